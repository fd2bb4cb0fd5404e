// The main list: the program's resting state. The names in window 2, the
// highlighted entry's note and calls (or its number) on row 25, the total,
// and the keys that dial, search, toggle, open the menu or end the program.
#include <optional>
#include <string>

#include "shell/app.h"
#include "shell/call_history.h"
#include "shell/incoming_calls.h"
#include "shell/letter_search.h"
#include "shell/line_state_view.h"
#include "shell/link_offer.h"
#include "shell/list_find.h"
#include "shell/name_list.h"
#include "shell/screen_parts.h"
#include "shell/trap.h"

namespace tavlik {
namespace {

void DrawListWindow(App& app) {
  DrawNameList(app, {"@ENTER=dial  F1=options  ESC=done", kWindowAttr,
                     textwin::kFrameTitle + textwin::kFrameShadow + textwin::kFrameDouble,
                     5, " F5=narrow search      TAB=toggle "});
}

// Tags from an earlier list of another length mean nothing here.
std::string TagsFor(const PhoneList& list) {
  return list.tags.size() == static_cast<std::size_t>(list.count()) ? list.tags : "";
}

textwin::PickResult PickFromList(App& app, textwin::PickWatch* watch) {
  const PhoneList& list = app.list;
  const NameListItems items = ListItems(list, app.view.infoShowsNumber);
  return app.kit.PickListInPlace(items.names, items.infos, TagsFor(list), list.current,
                                 app.view.barRow, kFirstLetterAttr, true, watch);
}

void EraseSearchPrompt(App& app) {
  const std::string blanks(36, ' ');
  app.kit.WindowColor(kWindowAttr);
  app.kit.WindowPrint(blanks, 9, 2);
  app.kit.WindowPrint(blanks, 10, 2);
}

// The command line's link, while it has not been offered yet.
const PhoneLink* PendingLink(const App& app) {
  return app.options.link && !app.view.linkOffered ? &*app.options.link : nullptr;
}

// The first showing of a link puts the bar on the entry with its number.
void PlaceLinkBar(App& app) {
  const PhoneLink* link = PendingLink(app);
  if (link == nullptr) return;
  if (const int entry = LinkBarEntry(app, *link); entry > 0) app.list.current = entry;
}

void SetUpPick(App& app) {
  std::string ends{textwin::kEndsOnEsc, textwin::kEndsOnEnter,
                   textwin::kEndsOnF1,  textwin::kEndsOnF5,
                   textwin::kMouse,     textwin::kEndsOnDoubleClick,
                   textwin::kEndsOnTab, textwin::kEndsOnSlash};
  // F2 opens the recent calls of a line that hears calls.
  if (history::Kept(app)) ends += textwin::kEndsOnF2;
  app.kit.PickListSetup(ends, std::string(1, textwin::kTagging));
  history::ShowMissedLine(app);
  app.kit.FlushKeys();
  app.kit.HideCursor();
}

// The watch over calls that come in, made in calls on a line that hears
// them, which gets ready to; none otherwise, and then none of its code runs.
// A line with an account keeps its state drawn in the version box through
// it (state).
textwin::PickWatch* CallsWatch(App& app, std::optional<IncomingCallWatch>& calls,
                               std::optional<LineStateWatch>& state) {
  if (!app.line->HearsCalls()) return nullptr;
  app.line->WatchForCalls();
  textwin::PickWatch* watch = &calls.emplace(app);
  if (ShowsLineState(app)) watch = &state.emplace(app, LineStateInVersionBox, watch);
  return watch;
}

// How the pick list ended, and whether the command line's link stood on
// row 25 then.
struct ListPick {
  textwin::PickResult pick;
  const PhoneLink* link = nullptr;  // the link offered in this pick
  bool linkStands = false;
};

// The pick list, watching calls that come in and offering the link; what
// it ended with is kept for the list's next showing.
ListPick PickWatched(App& app) {
  std::optional<IncomingCallWatch> calls;
  std::optional<LineStateWatch> state;
  textwin::PickWatch* watch = CallsWatch(app, calls, state);
  ListPick ended;
  ended.link = PendingLink(app);
  LinkOfferWatch linkOffer(ended.link == nullptr ? "" : LinkOfferText(*ended.link),
                           watch);
  if (ended.link != nullptr) watch = &linkOffer;
  {
    // The list's watch follows the line here; a call that rings on a line
    // that answers calls is shown by the kit's notice, over whatever the
    // bar's entry shows.
    const RingNoticeAt notice(app, RingPlace::Row, true);
    ended.pick = PickFromList(app, watch);
  }
  ended.linkStands = ended.link != nullptr && linkOffer.Standing(ended.pick);
  app.view.linkOffered = app.view.linkOffered || ended.link != nullptr;

  PhoneList& list = app.list;
  list.current = ended.pick.current;
  app.view.barRow = ended.pick.top;
  // Tagged entries gone since they were tagged wait for their turn in the
  // run only while the tags stand as the run left them: tags changed here,
  // or none left, forget them.
  const std::string& marks = ended.pick.marks;
  if (marks != TagsFor(list) ||
      marks.find(static_cast<char>(textwin::kTagMark)) == std::string::npos)
    app.dial.goneTags.clear();
  list.tags = marks;
  list.selected = list.current;
  return ended;
}

// ENTER: the call row 25 shows is answered first (on a line that answers
// calls), then the link still offered is dialled, else the entry.
Step DialChosen(App& app, const ListPick& ended) {
  if (ShownCall(app)) return Step::StartIncomingCall;
  if (ended.linkStands) return DialLink(app, *ended.link);
  // A new dial counts its tries from 1, whatever a dial given up before it
  // came to.
  app.dial.tryCount = 1;
  return Step::DialFromList;
}

// The step the key that ended the pick leads to; none when the list is
// shown again.
std::optional<Step> FollowListKey(App& app, const ListPick& ended) {
  switch (ended.pick.endKey) {
    case textwin::kEndEnter:
      return DialChosen(app, ended);
    case textwin::kEndTab:
      app.view.infoShowsNumber = !app.view.infoShowsNumber;
      return std::nullopt;
    case textwin::kEndEsc:
      // The call row 25 shows is declined; with none, ESC ends the program.
      if (const std::optional<RingingCall> shown = ShownCall(app)) {
        DeclineCall(app, *shown);
        return std::nullopt;
      }
      return Step::EndProgram;
    case textwin::kEndF5:
      LetterSearch(app);
      EraseSearchPrompt(app);
      return std::nullopt;
    case textwin::kEndSlash:
      FindInList(app);
      EraseSearchPrompt(app);
      return std::nullopt;
    case textwin::kEndF2:
      return Step::RecentCallsScreen;
    default:  // F1 or Shift-TAB
      return Step::OptionsMenu;
  }
}

}  // namespace

Step EnterMainScreen(App& app) {
  VersionBox(app);
  app.kit.MousePlace(13, 41);
  app.dial.tryCount = 1;
  OnFailure(app, Step::EnterMainScreen);
  return Step::ShowMainList;
}

Step ShowMainList(App& app) {
  PhoneList& list = app.list;
  DrawListWindow(app);
  app.view.listShown = true;
  PlaceLinkBar(app);
  if (list.current < 1 || list.current > list.count()) list.current = 1;
  for (;;) {
    SetUpPick(app);
    if (list.count() < 1) return Step::UseSampleList;
    if (const std::optional<Step> next = FollowListKey(app, PickWatched(app)))
      return *next;
  }
}

Step BackToMainList(App& app) {
  RepaintMenuAreaAndVersion(app);
  return Step::ShowMainList;
}

}  // namespace tavlik
