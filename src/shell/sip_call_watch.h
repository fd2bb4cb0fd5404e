#pragma once
// Calls that come in on the SIP line, watched on the main list as caller ID
// watches the modem: the caller is shown on row 25 with one beep, ENTER
// answers (see StartIncomingCall), and a call the caller gave up before it
// was answered is logged as missed at once.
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
  bool callShown_ = false;    // the shown line is a call's
  std::string shownProblem_;  // the problem last shown, while it may still show
};

// Reads what the SIP line has told since it was last watched (while a menu
// was open, say) into the caller state: what a call that rings needs
// before it is answered. Nothing without a SIP line.
void CatchUpSipCalls(App& app);

}  // namespace tavlik
