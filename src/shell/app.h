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
#include "base/save_lock.h"
#include "calls/call_log.h"
#include "dialing/serial_port.h"
#include "dialing/settings.h"
#include "phonelist/phone_list.h"
#include "shell/caller_id_watch.h"
#include "shell/command_line.h"
#include "shell/hayes_line.h"
#include "shell/in_use_mark.h"
#include "shell/line.h"
#include "shell/sip_line.h"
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
};

struct CallTarget {
  std::string shownName;
  std::string logName;
  std::string shownNote;
  std::string dialNumber;
};

struct DialState {
  CallTarget target;
  int tryCount = 1;
  int taggedDialPos = 0;  // 0: not working through tagged entries
  int dialledEntry = 0;   // 0: none (manual dial, incoming call)
  std::string lastManualNumber;
};

struct CallRecord {
  std::string startTime;  // hh:mm:ss
  std::string startDate;  // mm-dd-yyyy
  std::chrono::steady_clock::time_point started{};
  // When the far end ended the call: the timer stops there.
  std::optional<std::chrono::steady_clock::time_point> ended;
  std::string lengthText = "OO:OO:OO";
  CallNotes notes;
  int notesLine = 0;
};

struct App;
// Row 25 tells that a save waits for another program's save of file.
void TellSaveWait(App& app, const std::string& file);

struct App {
  App(textwin::Kit& kit, Clock& clock, Options options)
      : kit(kit), clock(clock), options(std::move(options)) {}

  textwin::Kit& kit;
  Clock& clock;
  Options options;

  PhoneList list;
  Settings settings;
  std::optional<Settings> settingsRead;  // the settings file as last read whole
  MainView view;
  DialState dial;
  CallRecord call;
  SerialPort modem;  // the modem's port, for the line and caller ID
  // The line dials go out on; declared after what it uses, so that it goes
  // first and can still hang up an outstanding dial on the way out.
  std::unique_ptr<Line> line =
      std::make_unique<HayesLine>(modem, settings, options, clock);
  SipLine* sipLine = nullptr;  // the line, when it is the SIP account (--sip)
  InUseMark listMark;          // the list file is open here
  CallerIdState callerId;
  SaveWaitNotice saveWaitNotice{
      [this](const std::string& file) { TellSaveWait(*this, file); }};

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

  // Closing all files closes the line and the modem's port.
  void CloseAllFiles() {
    line->Close();
    modem.Close();
  }
  // The same, but a call that the line itself carries goes on.
  void CloseFilesKeepingCall() {
    if (!line->CarriesCall()) line->Close();
    modem.Close();
  }

  // The SIP line replaces the modem's.
  void UseSipLine(std::unique_ptr<SipLine> sip) {
    sip->FollowSettings(settings);
    sip->UseClock(clock);
    sipLine = sip.get();
    line = std::move(sip);
  }
};

}  // namespace tavlik
