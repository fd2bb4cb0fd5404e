#pragma once
// The text window toolkit: numbered windows, pick lists, input boxes and
// forms drawn into one 80 x 25 Picture, shown through a Console. Screens
// use only this; nothing else touches the terminal.
//
// Geometry (1-based screen rows and columns):
//  - MakeWindow(n, title, top, left, width, rows, colour, frame): frame corner
//    at (top, left); width and rows include the frame; 100 centres top or
//    left. Frame code: hundreds 1 = title line with a separator line under
//    it; tens 1 = shadow two columns wide, one row deep, lower right, drawn in
//    the KitInit shadow attribute; units 0/1/2 = blank/single/double frame.
//    A title beginning with "@" is centred without the "@"; otherwise it
//    starts at the first inner column. Window row r is screen row top + r
//    (top + 2 + r with a title line, row 0 then being the separator line);
//    window column c is screen column left + c.
//  - WindowPrint column 100 centres: column ((width - length - 2) / 2) + 1
//    when the text is shorter than width - 3, else column 1.
#include <array>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "textwin/console.h"
#include "textwin/keys.h"
#include "textwin/picture.h"

namespace tavlik::textwin {

inline constexpr std::uint8_t kTagMark = 16;  // ► marks a tagged pick list item
inline constexpr int kCentre = 100;           // a top, left or column that centres

// Frame codes of MakeWindow, added together: kFrameTitle + kFrameShadow +
// kFrameDouble is a titled, shadowed window with a double frame.
inline constexpr int kFrameNone = 0;
inline constexpr int kFrameSingle = 1;
inline constexpr int kFrameDouble = 2;
inline constexpr int kFrameShadow = 10;
inline constexpr int kFrameTitle = 100;

// Field kinds of FormField.
inline constexpr int kFieldAsTyped = 7;
inline constexpr int kFieldCapitals = 17;    // letters turned into capitals
inline constexpr int kFieldAutoSkip = 1007;  // on to the next field when full

// InputBox kinds.
inline constexpr std::string_view kBoxAsTyped = "A";
inline constexpr std::string_view kBoxCapitals = "U";

// End codes shared by pick lists, input boxes and forms: a function key Fn
// ends with n (F10 with 10).
inline constexpr int kEndF1 = 1;
inline constexpr int kEndF2 = 2;
inline constexpr int kEndF5 = 5;
inline constexpr int kEndF10 = 10;
inline constexpr int kEndEnter = 13;
inline constexpr int kEndBackTab = 14;
inline constexpr int kEndTab = 15;
inline constexpr int kEndEsc = 27;
inline constexpr int kEndSlash = '/';  // "/" on a pick list set up with kEndsOnSlash

// The letters of the end-option texts (PickListSetup, InputBoxKeys,
// FormStart): a digit n is the function key Fn, "0" F10.
inline constexpr char kEndsOnF1 = '1';
inline constexpr char kEndsOnF2 = '2';
inline constexpr char kEndsOnF5 = '5';
inline constexpr char kEndsOnF10 = '0';
inline constexpr char kEndsOnEsc = 'E';
inline constexpr char kEndsOnEnter = 'R';
inline constexpr char kEndsOnTab = 'T';          // TAB and Shift-TAB
inline constexpr char kEndsOnDoubleClick = 'C';  // with kMouse
inline constexpr char kEndsOnSlash = '/';        // "/" ends instead of jumping
inline constexpr char kMouse = 'M';
inline constexpr char kTagging = 'M';  // the marks text of PickListSetup
// A pick of one item: ESC, ENTER or a double click on an item end the list.
inline constexpr std::string_view kPickEnds = "ERMC";
// Forms end only on F1 and ESC.
inline constexpr std::string_view kFormEnds = "E1";

struct PickResult {
  int endKey = 0;            // Fn gives n (F10 gives 10), ESC 27, ENTER 13, TAB 15,
                             // Shift-TAB 14, a double click 13
  int current = 1;           // item under the bar, 1-based (0 for a list without items)
  int top = 1;               // row of the bar inside the window, 1-based
  std::string marks;         // one character per item (kTagMark or blank), or
                             // empty when no item is tagged
  bool noticeShown = false;  // the watch's notice was on the help line at the end
};

struct InputResult {
  int endKey = 0;    // 13 ENTER or 27 ESC (or an extra end key's code)
  std::string text;  // as typed, without leading or trailing blanks
};

struct FormResult {
  int endKey = 0;  // 1 for F1, 27 for ESC (the form's end keys)
  int field = 1;   // the field in which the cursor stood
};

// What a pick list's watch asks for its help line.
struct PickNotice {
  enum class Kind { None, Show, Clear };
  Kind kind = Kind::None;
  std::string text;  // Show: shown in place of the item's info
};

// Something a pick list watches besides the keyboard (the modem's port on the
// main list). Before each wait the list asks for the descriptor and how long
// it may sleep; when the descriptor is readable or that time is over it calls
// Wake and goes on waiting. A notice shown stays until the bar moves (a
// double click moves it, even onto the item it stood on) or a later Wake
// clears it. Wake must take what made the descriptor readable (or
// stop naming it), or the list would wake again at once.
class PickWatch {
 public:
  virtual ~PickWatch() = default;
  virtual int Fd() = 0;         // -1: none
  virtual int TimeoutMs() = 0;  // -1: no limit
  virtual PickNotice Wake(bool fdReady) = 0;
};

// Text that stands over a part of one row of the picture shown (the
// picture itself keeps what the screens drew there).
struct RowOverlay {
  int row = 25;
  int column = 1;
  std::string text;  // code page 437, drawn as it is
  int attr = 31;
};

// Something every wait of the kit looks after, on whatever screen it runs
// (a call that may ring while any screen waits for a key). Its descriptor is
// watched beside the wait's own when the wait watches none or the same one;
// when it is readable or the watch's time has come the watch is woken, and
// the wait goes on (a wait of its own time may end early then: it is told
// Timeout, and its caller looks at the clock). What it has to say it gives
// as an overlay, drawn over each picture shown; when it gives none, the
// screen's own cells show again.
class KitWatch {
 public:
  virtual int Fd() = 0;         // -1: none
  virtual int TimeoutMs() = 0;  // -1: no limit
  virtual void Wake(bool fdReady) = 0;
  virtual std::optional<RowOverlay> Overlay() = 0;

 protected:
  ~KitWatch() = default;
};

class Kit {
 public:
  explicit Kit(Console& console);

  // The watch every wait looks after from now on; nullptr: none.
  void SetKitWatch(KitWatch* watch) { kitWatch_ = watch; }

  // --- set-up -------------------------------------------------------------
  // Only shadowAttr is used; a, b, c and d keep the call's shape (the click's
  // pitch and length: every beep is the terminal bell).
  void KitInit(int a, int b, int shadowAttr, int c, int d);

  // --- windows ------------------------------------------------------------
  // Throws std::logic_error when the number is 0-20 and still open.
  void MakeWindow(int number, std::string_view title, int top, int left, int width,
                  int rows, int colour, int frame);
  void CloseWindow(int number);  // the picture stays
  void WindowColor(int colour);
  void WindowPrint(std::string_view text, int row, int column);
  // As WindowPrint, in window number (when it is open) and in colour; the
  // active window and its colour stay as they are, so that a pick list or
  // a form running in another window is not disturbed.
  void PrintInWindow(int number, std::string_view text, int row, int column, int colour);
  void ClearWindow();  // blanks the inside of the active window
  int ActiveWindow() const { return active_; }

  // --- help line ----------------------------------------------------------
  // The help line holds until InfoLineClose or the next InfoLine.
  void InfoLine(int row, int column, int width, int colour);
  void InfoLineClose(int flag);  // puts back what lay under it; flag unused

  // --- pick lists ---------------------------------------------------------
  // options: digits n = Fn ends (0 = F10), E = ESC, R = ENTER, T = TAB and
  // Shift-TAB, M with C = a double click on an item, "/" = the "/" key
  // (code kEndSlash) instead of a letter jump. marks "M" allows
  // tagging: "+"/Insert tag and move down, "-"/Delete untag and move down,
  // Space tags all or none. Holds for every later PickList until the next
  // PickListSetup.
  void PickListSetup(std::string_view options, std::string_view marks);
  // Runs the list in the active window. items[i] is item i + 1; infos[i] is
  // shown on the help line while the bar is on it. marks holds the tags going
  // in (one character per item, or empty). hotColour 0: no highlight. watch,
  // when given, is looked after while the list waits for keys.
  PickResult PickList(const std::vector<std::string>& items,
                      const std::vector<std::string>& infos, std::string_view marks,
                      int current, int top, int hotColour, bool scrollArrows,
                      PickWatch* watch = nullptr);
  // The same over texts that live elsewhere meanwhile (a list's entries).
  PickResult PickListInPlace(const std::vector<std::string_view>& items,
                             const std::vector<std::string_view>& infos,
                             std::string_view marks, int current, int top, int hotColour,
                             bool scrollArrows, PickWatch* watch = nullptr);

  // Names (capitals, no path) of the ordinary files of the current directory
  // matching mask ("*.lst"), compared without regard to case, sorted. Hidden
  // files (names beginning with ".") are left out.
  std::vector<std::string> FilePicker(std::string_view mask) const;

  // --- input boxes and forms -------------------------------------------------
  // cursorAtStart 1: the cursor starts at the beginning of a field, 0: after
  // its text. typeOver 1: the first accepted character typed into a field
  // that holds text replaces it (editing keys cancel that for the field).
  // Holds for every later form and input box. a, b and beep are unused: a
  // refused key always clicks.
  void InputOptions(int a, int b, int cursorAtStart, int typeOver, int beep);
  // endKeys: extra end keys ("E" ESC, "R" ENTER); allowed "" = any character.
  // Holds for every later InputBox until the next InputBoxKeys.
  void InputBoxKeys(std::string_view endKeys, std::string_view allowed);
  // kind "A": any text, "U": letters turned into capitals.
  InputResult InputBox(std::string_view kind, int row, int column, int width, int colour,
                       int editColour, std::string_view text);
  void InputBoxClose(int flag);  // does nothing: the field stays drawn

  // kind 7: any text; 17: letters turned into capitals before the allowed
  // set is applied; 1007: moves to the next field when its last position is
  // filled. endKeys "E1": ends only on F1 (1) and ESC (27). form is 0-3;
  // lines and cursorColour are unused (the cursor is the terminal's own).
  void FormStart(int form, int lines, std::string_view endKeys, int cursorColour);
  // mouseColour is unused: the mouse does not edit fields.
  void FormField(int form, int n, int kind, int row, int column, int width, int colour,
                 int editColour, int mouseColour, std::string_view allowed);
  // In field n of form, typing the character `typed` enters `text` instead
  // (a number field's "+" enters the international prefix's digits).
  void FieldTypedText(int form, int n, std::uint8_t typed, std::string_view text);
  // In field n of form, a text that begins with scheme (in any case: a
  // number field's "sip:") takes the characters of allowed after it, as
  // typed, letters not turned into capitals; the scheme's own letters are
  // taken as typed while the text is on its way to it.
  void FieldAfterScheme(int form, int n, std::string_view scheme,
                        std::string_view allowed);
  // texts[n - 1] is the text of field n, edited in place and returned trimmed.
  // A watch is woken as a pick list's is while the form waits for a key; it
  // draws what it has to say itself (its notice is not shown).
  FormResult FormScreen(int form, int startField, std::vector<std::string>& texts,
                        PickWatch* watch = nullptr);

  // --- mouse, keys, cursor ------------------------------------------------
  // The four mouse calls do nothing: the terminal draws its own pointer, and
  // a double click reaches the pick lists as a key.
  void MouseCursor(int flag);
  void MouseShow();
  void MouseHide();
  void MousePlace(int row, int column);
  void FlushKeys();  // keys typed so far, not those kept
  void HideCursor();
  void PlaceCursor(int row, int column);  // also shows it

  // --- raw screen -----------------------------------------------------------
  Picture& picture() { return picture_; }
  const Picture& picture() const { return picture_; }
  const CursorState& cursor() const { return cursor_; }
  // Writes text straight into the picture at a screen position.
  void PutText(int row, int column, std::string_view text, int attr);
  void PutRepeat(int row, int column, std::uint8_t ch, int count, int attr);
  // Blanks the whole screen in attr; the cursor goes to row 1, column 1.
  void ClearScreen(int attr);
  Picture SaveScreen() const { return picture_; }
  void RestoreScreen(const Picture& saved) { picture_ = saved; }

  // --- sound and waiting ----------------------------------------------------
  void Beep();            // the program's plain beep
  void Beeps(int count);  // plain beeps that sound one by one (two, three)
  void Click();           // the toolkit's click for a refused key (also a bell)
  // The one wait: shows the picture, then waits up to timeoutMs (-1 no
  // limit) for a key or for watchFd to become readable. Keys kept by
  // WaitKeepingKeys come first, in the order typed.
  WaitResult Wait(int timeoutMs, int watchFd = -1);
  // As Wait, for work that takes no keys (a hang-up): a key typed meanwhile
  // ends the wait (KeyPressed) but is kept for the waits that follow, so it
  // acts on the screen after. FlushKeys leaves kept keys alone.
  WaitResult WaitKeepingKeys(int timeoutMs, int watchFd);
  Key WaitKey();  // waits for a key without limit
  // Waits for a key, waking watch (when there is one) meanwhile.
  Key WaitKeyWatched(PickWatch* watch);
  std::optional<Key> KeyNow();  // a key if one is waiting, without waiting
  void Present();               // shows the picture now
  Console& console() { return console_; }

 private:
  struct Window {
    bool open = false;
    int top = 0, left = 0, width = 0, rows = 0;
    int colour = 0;
    bool titled = false;
    std::uint8_t side = ' ';  // the glyph of the left and right frame lines
  };
  struct Field {
    int kind = kFieldAsTyped;
    int row = 0, column = 0, width = 0;
    int colour = 112, editColour = 112;
    std::string allowed;
    std::vector<std::pair<std::uint8_t, std::string>> typedTexts;
    std::string scheme;         // see FieldAfterScheme; "" for none
    std::string schemeAllowed;  // what the text takes after the scheme
  };
  struct Form {
    std::string endKeys;
    std::vector<Field> fields;  // fields[n - 1] is field n
  };
  struct InfoArea {
    bool open = false;
    int row = 25, column = 1, width = 80, colour = 31;
    std::vector<Cell> under;
  };

  // Edits one field in place; returns the key that left it.
  struct EditEnd {
    enum class Kind { Next, Previous, End } kind;
    int endKey = 0;
  };
  // A running pick list (kit_picklist.cpp) and the steps of its loop.
  struct PickState;
  void DrawPickRows(const PickState& s);
  void DrawPick(PickState& s);
  std::optional<Key> WaitPickKey(PickState& s, PickWatch* watch);  // none: woken
  int PickEndCode(const PickState& s, const Key& key) const;
  bool PickTag(PickState& s, const Key& key);
  std::optional<PickResult> PickKey(PickState& s, const Key& key);  // the end, if any
  EditEnd EditField(const Field& field, std::string& text, bool formEnds,
                    std::string_view formEndKeys, std::string_view boxEndKeys);
  // A field being edited (kit_fields.cpp) and the handlers of its keys.
  struct EditState;
  bool EditMove(EditState& e, const Key& key);
  std::optional<EditEnd> TypeInto(EditState& e, std::uint8_t typed);
  std::optional<EditEnd> EditKey(EditState& e, const Key& key);  // the end, if any
  static std::optional<EditEnd> LeavesForm(const Key& key);
  void DrawField(const Field& field, const std::string& text, bool editing);
  void ShowInfo(std::string_view text);
  static std::string Trimmed(std::string_view text);
  Window& Active();

  Console& console_;
  Picture picture_;
  CursorState cursor_;
  std::array<Window, 21> windows_{};
  std::vector<int> order_;  // open windows, oldest first
  int active_ = -1;
  int printColour_ = 7;
  int shadowAttr_ = 7;
  InfoArea info_;
  std::string pickOptions_;
  bool pickMarks_ = false;
  bool cursorAtStart_ = true;
  bool typeOver_ = true;
  std::string boxEndKeys_;
  std::string boxAllowed_;
  std::array<Form, 4> forms_{};
  // One wait of the console with the kit's watch looked after (see
  // KitWatch).
  WaitResult ConsoleWait(int timeoutMs, int watchFd);

  std::deque<Key> kept_;            // keys typed during a WaitKeepingKeys
  PickWatch* formWatch_ = nullptr;  // the running form's watch
  KitWatch* kitWatch_ = nullptr;
  bool waking_ = false;  // the kit's watch is being woken: its waits are plain
};

}  // namespace tavlik::textwin
