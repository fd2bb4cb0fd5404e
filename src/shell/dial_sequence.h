#pragma once
// The dial sequence's pieces that other screens share.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/steps.h"

namespace tavlik {

struct App;
struct DialResult;
struct PhoneList;

// The dialing window (window 3) drawn from app.dial.target: the name, the
// note (or "- No Description -") and the number. The try line is the dial's
// own, so an incoming call's window has none.
void EntryWindow(App& app);

// The entry a dial from the list takes, and the tagged position it leaves.
struct DialChoice {
  int entry = 0;          // 1-based entry to dial; 0 when a gone one comes first
  int taggedDialPos = 0;  // 0: not working through tagged entries
  std::optional<std::size_t> gone{};  // the index in gone of the one that comes
};
// tags: one mark per entry (textwin::kTagMark = tagged), or empty; gone:
// where tagged entries that are gone stood (DialState::goneTags). Looks for
// the first tag after taggedDialPos, wrapping to the first position once; a
// gone one comes in its turn, just after the entry it came after. Without
// any tag the selected entry is dialled and the tagged position becomes 0.
// Tags beyond count are not looked at.
DialChoice ChooseDialEntry(std::string_view tags, const std::vector<int>& gone,
                           int taggedDialPos, int selected, int count);

// Whether a run of tagged entries has any left: an entry still tagged, or
// one that another program changed or deleted, still to be said.
bool AnyTagLeft(const App& app);
// The tag of the entry just dialled in a run of tagged entries goes, while
// the tags still stand where they stood when it was dialled (a save may
// read the list again).
void UntagDialledEntry(App& app);

// Entry number `entry` (1-based) as the list file now holds it: when
// another program changed the file since it was read, memory takes the
// file's list and the entry is looked for there by its name, note and
// number (as the tags are); the bar goes with its entry (or keeps its place
// when that is gone). 0 when the entry is
// gone (or was 0: only the list is read again), none when the file does not
// settle. A file that cannot be read is the files problem box.
std::optional<int> EntryInListNow(App& app, int entry);
// Row 25 says why an entry was not dialled (`found` as EntryInListNow
// gave it), two beeps, a key; then the next tagged entry of a run while any
// is left (an entry found changed or gone, not a list that does not
// settle), else the list as it now is (Step::Restart).
Step EntryNotDialled(App& app, std::optional<int> found);

// A dial given up (ESC in the dial wait or at the lift-phone prompt, a
// CONNECT): the line hangs up whatever may still ring, row 25 saying so
// meanwhile; keys typed meanwhile are kept for the screen that follows.
void GiveUpDial(App& app);

// A failed try: the message, two seconds, then the next tagged entry, or
// the same number again (a number that cannot be reached is not).
Step ReportFailedTry(App& app, const DialResult& result);

// A typed number, its macros expanded, when it may be dialled; none when it
// holds what a dial must not send (or its macros name each other).
std::optional<std::string> NumberToDial(const App& app, std::string_view typed);
// Dials a number that is no list entry's (macros expanded), the call with
// name as the calls record keeps it.
Step DialNumber(App& app, const std::string& number, std::string name);
// Dials the list's entry at position (1-based) alone, as it now stands in
// the file, whatever is tagged; its call is counted.
Step DialEntry(App& app, int entry);

// What row 3 of the dialing window shows for a number: at most 70
// characters, longer ones cut and followed by " >>".
std::string ShownNumber(std::string_view number);

}  // namespace tavlik
