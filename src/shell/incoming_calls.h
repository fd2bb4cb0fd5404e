#pragma once
// Calls that come in on the SIP line, watched on the main list as caller ID
// watches the modem: the call that rang first is shown on row 25, a new
// one with one beep, ENTER answers it (see StartIncomingCall), and a call
// that ended before it was answered is logged as missed at once.
#include <string>

#include "textwin/kit.h"

namespace tavlik {

struct App;

class SipCallWatch final : public textwin::PickWatch {
 public:
  explicit SipCallWatch(App& app) : app_(app) {}

  int Fd() override;
  int TimeoutMs() override;
  textwin::PickNotice Wake(bool fdReady) override;

 private:
  App& app_;
  std::string shownId_;       // the call row 25 shows; empty: none
  std::string shownProblem_;  // the problem last shown, while it may still show
};

// Reads what the SIP line has told since it was last watched (while a menu
// was open, say): its problems wait to be said on the main list, and calls
// that ended unanswered are logged. Nothing without a SIP line.
void CatchUpSipCalls(App& app);

}  // namespace tavlik
