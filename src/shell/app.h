#pragma once
// The program-wide state: created at start, alive for the whole run, passed
// by reference to every step.
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/file_ops.h"
#include "base/save_lock.h"
#include "calls/call_log.h"
#include "dialing/serial_port.h"
#include "dialing/settings.h"
#include "lines/hayes_line.h"
#include "lines/line.h"
#include "lines/sip_line.h"
#include "phonelist/phone_list.h"
#include "program/command_line.h"
#include "shell/in_use_mark.h"
#include "shell/incoming_calls.h"
#include "shell/steps.h"
#include "textwin/kit.h"

namespace tavlik {

// How the main list looks between visits.
struct MainView {
  int barRow = 1;                // row of the bar inside the list window
  bool infoShowsNumber = false;  // TAB: row 25 shows the number
  std::string searchText;        // the letter search's last text
  std::string findText;          // "/": the find's last text
  bool linkOffered = false;      // the command line's link was offered (once)
  // The list window is on the screen as the main list drew it (a dial's
  // windows have not been drawn over it since).
  bool listShown = false;
};

struct CallTarget {
  std::string shownName;
  std::string logName;
  std::string shownNote;
  std::string dialNumber;
};

// Whom a call is with, as the calls record keeps it: the entry's (or the
// caller's) name and number, or the number typed.
struct CallPeer {
  bool incoming = false;
  std::string number;
  std::string name;
};

struct DialState {
  CallTarget target;
  CallPeer peer;
  std::string triedDate, triedTime;  // when the last try was dialled
  int tryCount = 1;
  int taggedDialPos = 0;  // 0: not working through tagged entries
  int dialledEntry = 0;   // 0: none (manual dial, incoming call)
  // Tagged entries that another program changed or deleted since they were
  // tagged (their tags went with them), each the entry number it came after
  // (0: before the first): a run says each when it comes to it.
  std::vector<int> goneTags;
  std::string lastManualNumber;
};

// The calls missed since the recent-calls window was last opened: the
// record as it was then, and as it was when they were counted.
struct MissedCalls {
  std::string record;                // the record file they are of
  std::optional<FileIdentity> seen;  // none: not looked at yet in this run
  std::optional<FileIdentity> counted;
  int count = 0;
};

struct CallRecord {
  std::string startTime;  // hh:mm:ss
  std::string startDate;  // mm-dd-yyyy
  std::chrono::steady_clock::time_point started{};
  // When the far end ended the call: the timer stops there.
  std::optional<std::chrono::steady_clock::time_point> ended;
  std::string lengthText = "OO:OO:OO";
  long lengthSeconds = 0;  // what lengthText says
  CallNotes notes;
  int notesLine = 0;
  // The keypad tones sent in the call, and until when row 25 shows them.
  std::string tones;
  std::optional<std::chrono::steady_clock::time_point> tonesShownUntil;
};

struct App;
// Row 25 tells that a save waits for another program's save of file.
void TellSaveWait(App& app, const std::string& file);

struct App {
  // line: the one the options chose; none: the modem, as a run without
  // options has it.
  App(textwin::Kit& kit, Clock& clock, Options options,
      std::unique_ptr<Line> line = nullptr)
      : kit(kit), clock(clock), options(std::move(options)) {
    UseLine(line ? std::move(line) : kLineKinds[0].make(LineNeeds{}));
  }
  ~App() { kit.SetKitWatch(nullptr); }
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  textwin::Kit& kit;
  Clock& clock;
  Options options;

  PhoneList list;
  Settings settings;
  std::optional<Settings> settingsRead;  // the settings file as last read whole
  MainView view;
  DialState dial;
  CallRecord call;
  // The line dials go out on and calls come in on; declared after what it
  // uses, so that it goes first and can still hang up an outstanding dial
  // on the way out.
  std::unique_ptr<Line> line;
  // A call that rings, told on every screen: made for a line that hears
  // calls, and every wait of the kit follows the line through it.
  std::unique_ptr<RingNotice> ringNotice;
  InUseMark listMark;  // the list file is open here
  // The line's trouble, a missed call not logged, an answer that failed:
  // said on the main list's next wait.
  std::string callNotice;
  // The add screen opens with these texts (name, note, number) once; none:
  // empty.
  std::vector<std::string> addTexts;
  MissedCalls missed;  // counted for the version box
  SaveWaitNotice saveWaitNotice{
      [this](const std::string& file) { TellSaveWait(*this, file); }};

  // The last settled read of the list gave up on a file that another
  // program kept open for writing (ListChangedMessage says so).
  bool listHeldOpen = false;
  // Said on row 25, one after another, the next time the list is read.
  std::vector<std::string> startNotices;
  std::string failureNotice;           // what the answer to a failure says
  Step trap = Step::MemoryProblemBox;  // the recovery action in force
  int exitStatus = 0;

  // The main list shows its first entry at the top again.
  void ResetListPosition() {
    list.current = 1;
    view.barRow = 1;
  }

  // Closing all files closes the line (and a port it holds open for calls
  // that come in).
  void CloseAllFiles() { line->Close(); }
  // The same, but a call that the line itself carries goes on.
  void CloseFilesKeepingCall() {
    if (!line->CarriesCall()) line->Close();
  }

  // The line dials go out on from now on; it follows the settings and the
  // clock.
  void UseLine(std::unique_ptr<Line> chosen) {
    chosen->Follow(settings, clock);
    line = std::move(chosen);
    if (line->HearsCalls() && !ringNotice) {
      ringNotice = std::make_unique<RingNotice>(*this);
      kit.SetKitWatch(ringNotice.get());
    }
  }
};

}  // namespace tavlik
