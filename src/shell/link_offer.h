#pragma once
// A tel: or callto: link from the command line, offered on the main list:
// the entry with that number highlighted, the number on row 25, and a dial
// only when the user presses ENTER while it is shown there. Moving the bar
// or any other key that leaves the list forgets it: a web page can send
// codes such as *21#, so nothing is dialled unasked.
#include <string>

#include "shell/steps.h"
#include "textwin/kit.h"

namespace tavlik {

struct App;
struct PhoneLink;

// What row 25 shows for the link.
std::string LinkOfferText(const PhoneLink& link);

// The 1-based entry whose number is the link's, or 0: the whole number,
// extension included, the same once "+" is the --plus digits and the
// characters a dial passes over are left out. Only such an entry is the
// link's: its name, note and call count go with the call.
int LinkEntry(const App& app, const PhoneLink& link);
// Where the bar goes for the link: that entry, else one whose number is
// near it as caller ID matches (the same digits, or the same last seven),
// else 0.
int LinkBarEntry(const App& app, const PhoneLink& link);

// Shows the offer on row 25 at once, then hands the waits to inner (the
// caller-ID watch, or none). A notice of inner's replaces the offer.
class LinkOfferWatch final : public textwin::PickWatch {
 public:
  LinkOfferWatch(std::string text, textwin::PickWatch* inner)
      : text_(std::move(text)), inner_(inner) {}
  int Fd() override { return inner_ == nullptr ? -1 : inner_->Fd(); }
  int TimeoutMs() override;
  textwin::PickNotice Wake(bool fdReady) override;
  // True when the list ended with the offer still on row 25.
  bool Standing(const textwin::PickResult& pick) const {
    return shown_ && !replaced_ && pick.noticeShown;
  }

 private:
  std::string text_;
  textwin::PickWatch* inner_;
  bool shown_ = false;
  bool replaced_ = false;
};

// The link's number as the call to make: the matching entry's name and note
// (its call is counted), or "Dialing" and the number; then the dial.
Step DialLink(App& app, const PhoneLink& link);

}  // namespace tavlik
