// tavlik: a full-screen telephone dialer.
#include <malloc.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/version.h"
#include "base/visible_text.h"
#include "contacts/contacts_command.h"
#include "dialing/serial_port.h"
#include "program/command_line.h"
#include "program/line_choice.h"
#include "program/lists_folder.h"
#include "program/options_file.h"
#include "shell/app.h"
#include "shell/incoming_calls.h"
#include "shell/startup.h"
#include "terminal/curses_console.h"
#include "terminal/terminal_signals.h"
#include "textwin/kit.h"

namespace {

constexpr int kHeapStep = 256 * 1024;

// Prints one line of the program's own on standard error; outside text in
// it shows its control characters in a visible form.
void PrintMessage(const std::string& message) {
  std::fprintf(stderr, "%s\n", tavlik::VisibleText(message).c_str());
}

// A device named on the command line that is this program's own terminal:
// the message refusing it, or "" when the devices are fine.
std::string OwnTerminalRefusal(const tavlik::Options& options) {
  const tavlik::Options defaults;
  const struct {
    const char* option;
    const std::string& device;
    const std::string& fallback;
  } ports[] = {{"--com1", options.com1, defaults.com1},
               {"--com2", options.com2, defaults.com2}};
  for (const auto& port : ports) {
    if (port.device != port.fallback && tavlik::IsOwnTerminal(port.device)) {
      const auto remembered = options.givenIn.find(port.option);
      const std::string where =
          remembered == options.givenIn.end() ? "" : remembered->second + ": ";
      return "tavlik: " + where + port.option + " " + port.device +
             " is the terminal tavlik runs on, not a modem";
    }
  }
  return "";
}

// The console is destroyed (terminal restored) and the modem's port closed
// before this returns, whatever way the program ends.
int RunDialer(const tavlik::Options& options) {
  // The line is made (the SIP line's baresip started) before the screen,
  // so that what stops it is said on a terminal as it was. A signal to end
  // the program cuts baresip's start short: the program then ends by it,
  // as everywhere else.
  std::unique_ptr<tavlik::Line> line;
  const auto stopAsked = [] { return tavlik::terminal::PendingSignal() != 0; };
  try {
    line = tavlik::MakeChosenLine(options, stopAsked);
  } catch (const tavlik::Failure&) {
    if (const int signo = tavlik::terminal::PendingSignal(); signo != 0)
      throw tavlik::textwin::SignalExit{signo};
    throw;
  }
  tavlik::terminal::CursesConsole console;
  tavlik::textwin::Kit kit(console);
  tavlik::Clock clock;
  tavlik::App app(kit, clock, options, std::move(line));
  try {
    return tavlik::RunSteps(app, tavlik::StartProgram);
  } catch (const tavlik::textwin::SignalExit&) {
    // A call that rang and was not taken is missed however the program
    // ends (the terminal closed, Ctrl-C), not only by ESC.
    tavlik::LogMissedCalls(app, true);
    throw;
  }
}

// A transfer of contacts runs instead of the full screen; -1 when none was
// asked for.
int RunTransfer(const tavlik::Options& options) {
  namespace contacts = tavlik::contacts;
  switch (options.transfer) {
    case tavlik::Transfer::None:
      return -1;
    case tavlik::Transfer::Import:
      return contacts::RunImport(options.importFile, options.listName,
                                 {options.plusPrefix, options.keepMacros, options.withFax,
                                  options.line->callsSipAddresses});
    case tavlik::Transfer::Export:
      return contacts::RunExport(*options.exportFormat, options.listName);
    case tavlik::Transfer::ExportLogCsv:
      return contacts::RunExportLog(options.listName);
  }
  return -1;
}

// The options file first, then the command line; --help and --version
// answer even when the file is bad.
tavlik::CommandLineResult ParseWithRememberedOptions(const std::vector<std::string>& args,
                                                     int& status) {
  status = 2;
  tavlik::CommandLineResult alone = tavlik::ParseCommandLine(args);
  if (alone.options && (alone.options->help || alone.options->version)) return alone;
  const char* home = std::getenv("HOME");
  const std::string path = tavlik::OptionsFilePath(std::getenv("XDG_CONFIG_HOME"), home);
  const tavlik::RememberedRead remembered =
      tavlik::ReadRememberedOptions(path, home == nullptr ? "" : home);
  if (!remembered.error.empty()) {
    status = 1;
    return {std::nullopt, "tavlik: " + remembered.error};
  }
  return tavlik::ParseCommandLine(args, remembered.lines, path);
}

// Into the lists folder; the message when that fails, or "".
std::string EnterListsFolder(tavlik::Options& options) {
  const tavlik::FolderChoice choice =
      tavlik::ChooseListsFolder(options, std::getenv("TAVLIK_DIR"),
                                std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  if (choice.path.empty() && !choice.make) return "";
  std::vector<char> start(4096);
  if (::getcwd(start.data(), start.size()) != nullptr)
    tavlik::AnchorRelativePaths(options, start.data());
  return tavlik::EnterListsFolder(choice);
}

}  // namespace

int main(int argc, char** argv) {
  // Only what the program uses of the locale: the character type (the
  // terminal's encoding, the width of a glyph), and the messages of the C
  // library's error texts once one is shown (ErrorText). The rest would be
  // as many files to open.
  std::setlocale(LC_CTYPE, "");
  // The heap grown in steps that hold a start's needs: one step to the
  // first screen, not one for each screen's worth.
  mallopt(M_TOP_PAD, kHeapStep);
  const std::vector<std::string> args(argv + 1, argv + argc);
  int refusedStatus = 2;
  tavlik::CommandLineResult parsed = ParseWithRememberedOptions(args, refusedStatus);
  if (!parsed.options) {
    PrintMessage(parsed.error);
    return refusedStatus;
  }
  if (parsed.options->help) {
    std::fputs(tavlik::UsageText().c_str(), stdout);
    return 0;
  }
  if (parsed.options->version) {
    std::printf("tavlik %s\n", tavlik::kVersionText);
    return 0;
  }
  if (const std::string refusal = OwnTerminalRefusal(*parsed.options); !refusal.empty()) {
    PrintMessage(refusal);
    return 2;
  }
  if (const std::string problem = EnterListsFolder(*parsed.options); !problem.empty()) {
    PrintMessage(problem);
    return 1;
  }
  // A fault of the program in a transfer is said, not a crash.
  try {
    if (const int status = RunTransfer(*parsed.options); status >= 0) return status;
  } catch (const std::exception& error) {
    PrintMessage(std::string("tavlik: ") + error.what());
    return 1;
  }
  if (const std::string refusal = tavlik::ListFileRefusal(*parsed.options);
      !refusal.empty()) {
    PrintMessage(refusal);
    return 1;
  }

  tavlik::terminal::InstallSignalHandlers();
  try {
    return RunDialer(*parsed.options);
  } catch (const tavlik::textwin::SignalExit& signal) {
    tavlik::CloseAllSerialPorts();
    // Ended by the signal itself, so the caller sees the usual status.
    tavlik::terminal::EndBySignal(signal.signo);
    return 128 + signal.signo;
  } catch (const std::exception& error) {
    tavlik::CloseAllSerialPorts();
    PrintMessage(std::string("tavlik: ") + error.what());
    return 1;
  } catch (...) {
    tavlik::CloseAllSerialPorts();
    PrintMessage("tavlik: stopped by an unexpected failure");
    return 1;
  }
}
