// The main list: the program's resting state. The names in window 2, the
// highlighted entry's note and calls (or its number) on row 25, the total,
// and the keys that dial, search, toggle, open the menu or end the program.
#include <string>

#include "shell/app.h"
#include "shell/caller_id_watch.h"
#include "shell/letter_search.h"
#include "shell/link_offer.h"
#include "shell/list_find.h"
#include "shell/name_list.h"
#include "shell/screen_parts.h"
#include "shell/sip_call_watch.h"
#include "shell/sip_line.h"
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
  return app.kit.PickList(items.names, items.infos, TagsFor(list), list.current,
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

// The watch over calls that come in while the list is shown: the SIP
// line's, or with --caller-id caller ID's, whose port is opened now and
// stays open while the list is shown; none without either, and then none
// of their code runs.
textwin::PickWatch* CallsWatch(App& app, CallerIdWatch& callerId,
                               SipCallWatch& sipCalls) {
  if (app.sipLine != nullptr) return &sipCalls;
  if (!app.options.callerId) return nullptr;
  callerId.Start();
  return &callerId;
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
  textwin::Kit& kit = app.kit;
  PhoneList& list = app.list;
  DrawListWindow(app);
  PlaceLinkBar(app);
  if (list.current < 1 || list.current > list.count()) list.current = 1;

  for (;;) {
    kit.PickListSetup(
        std::string{textwin::kEndsOnEsc, textwin::kEndsOnEnter, textwin::kEndsOnF1,
                    textwin::kEndsOnF5, textwin::kMouse, textwin::kEndsOnDoubleClick,
                    textwin::kEndsOnTab, textwin::kEndsOnSlash},
        std::string(1, textwin::kTagging));
    kit.FlushKeys();
    kit.HideCursor();
    if (list.count() < 1) return Step::UseSampleList;

    CallerIdWatch callerId(app);
    SipCallWatch sipCalls(app);
    textwin::PickWatch* watch = CallsWatch(app, callerId, sipCalls);
    const PhoneLink* link = PendingLink(app);
    LinkOfferWatch linkOffer(link == nullptr ? "" : LinkOfferText(*link), watch);
    if (link != nullptr) watch = &linkOffer;
    const textwin::PickResult pick = PickFromList(app, watch);
    app.view.linkOffered = app.view.linkOffered || link != nullptr;
    list.current = pick.current;
    app.view.barRow = pick.top;
    list.tags = pick.marks;
    list.selected = list.current;

    switch (pick.endKey) {
      case textwin::kEndEnter:
        // A call that rings on the SIP line is answered first.
        CatchUpSipCalls(app);
        if (app.sipLine != nullptr && app.sipLine->ringing() != nullptr)
          return Step::StartIncomingCall;
        if (link != nullptr && linkOffer.Standing(pick)) return DialLink(app, *link);
        // A new dial counts its tries from 1, whatever a dial given up
        // before it came to.
        app.dial.tryCount = 1;
        return Step::DialFromList;
      case textwin::kEndTab:
        app.view.infoShowsNumber = !app.view.infoShowsNumber;
        break;
      case textwin::kEndEsc:
        return Step::EndProgram;
      case textwin::kEndF5:
        LetterSearch(app);
        EraseSearchPrompt(app);
        break;
      case textwin::kEndSlash:
        FindInList(app);
        EraseSearchPrompt(app);
        break;
      default:  // F1 or Shift-TAB
        return Step::OptionsMenu;
    }
  }
}

Step BackToMainList(App& app) {
  RepaintMenuAreaAndVersion(app);
  return Step::ShowMainList;
}

}  // namespace tavlik
