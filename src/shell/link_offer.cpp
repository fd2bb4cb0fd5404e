#include "shell/link_offer.h"

#include <optional>
#include <vector>

#include "base/sip_number.h"
#include "base/sip_uri.h"
#include "base/text_rules.h"
#include "calls/caller_id.h"
#include "dialing/dial_text.h"
#include "dialing/phone_link.h"
#include "shell/app.h"
#include "shell/dial_sequence.h"

namespace tavlik {

std::string LinkOfferText(const PhoneLink& link) {
  // The context goes last: a long one is cut at the row's end, not the key.
  std::string text = "Link: " + link.dialNumber + "   ENTER=dial it";
  if (!link.context.empty()) text += "   (local to " + link.context + ")";
  return text;
}

int LinkEntry(const App& app, const PhoneLink& link) {
  const std::vector<PhoneEntry>& entries = app.list.entries;
  // A SIP address is the same address however its host is written, and
  // sip:alice is at the account's host.
  const bool sip = link.kind == PhoneLink::Kind::Sip;
  const std::string domain = sip ? SipAddressDomain(app.line->State().address) : "";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& number = entries[i].number;
    if (sip ? SameSipAddress(TrimTrailingBlanks(number), link.dialNumber, domain)
            : SameDialledNumber(number, link.dialNumber, app.options.plusPrefix))
      return static_cast<int>(i + 1);
  }
  return 0;
}

int LinkBarEntry(const App& app, const PhoneLink& link) {
  if (const int entry = LinkEntry(app, link); entry > 0) return entry;
  std::vector<std::string> numbers;
  numbers.reserve(app.list.entries.size());
  for (const PhoneEntry& entry : app.list.entries) numbers.push_back(entry.number);
  return callerid::MatchNumber(numbers, link.number);
}

int LinkOfferWatch::TimeoutMs() {
  // Zero until the offer is up, so that Wake is called without delay; if inner's descriptor is
  // ready first, the timeout stays zero and the offer follows on a later call.
  if (!shown_) return 0;
  return inner_ == nullptr ? -1 : inner_->TimeoutMs();
}

textwin::PickNotice LinkOfferWatch::Wake(bool fdReady) {
  using textwin::PickNotice;
  // What made the descriptor readable is inner's to take, even now.
  if (!shown_ && !fdReady) {
    shown_ = true;
    return PickNotice{PickNotice::Kind::Show, text_};
  }
  if (inner_ == nullptr) return PickNotice{};
  PickNotice news = inner_->Wake(fdReady);
  if (news.kind == PickNotice::Kind::Show) replaced_ = true;
  // Inner clears only a notice of its own.
  if (news.kind == PickNotice::Kind::Clear && !replaced_) return PickNotice{};
  return news;
}

Step DialLink(App& app, const PhoneLink& link) {
  // The entry is the one with the link's number in the list as it is now.
  const std::optional<int> now = EntryInListNow(app, 0);
  if (!now) return EntryNotDialled(app, now);
  const int entry = LinkEntry(app, link);
  CallTarget& target = app.dial.target;
  if (entry > 0) {
    const PhoneEntry& matched = app.list.entry(entry);
    target.shownName = std::string(TrimTrailingBlanks(matched.name));
    target.logName = target.shownName;
    target.shownNote = std::string(
        TrimTrailingBlanks(std::string_view(matched.note).substr(0, kNoteWidth)));
  } else {
    target = CallTarget{"Dialing", link.dialNumber, "", ""};
  }
  target.dialNumber = link.dialNumber;
  app.dial.peer =
      CallPeer{false,
               entry > 0 ? std::string(TrimTrailingBlanks(app.list.entry(entry).number))
                         : link.dialNumber,
               entry > 0 ? target.shownName : ""};
  app.dial.dialledEntry = entry;
  app.list.selected = entry > 0 ? entry : app.list.selected;
  app.dial.taggedDialPos = 0;
  return Step::DialTypedNumber;
}

}  // namespace tavlik
