// tavlik: a full-screen telephone dialer.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "base/version.h"
#include "base/visible_text.h"
#include "contacts/contacts_command.h"
#include "dialing/serial_port.h"
#include "shell/app.h"
#include "shell/command_line.h"
#include "shell/startup.h"
#include "terminal/curses_console.h"
#include "textwin/kit.h"

namespace {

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
      return std::string("tavlik: ") + port.option + " " + port.device +
             " is the terminal tavlik runs on, not a modem";
    }
  }
  return "";
}

// The console is destroyed (terminal restored) and the modem's port closed
// before this returns, whatever way the program ends.
int RunDialer(const tavlik::Options& options) {
  tavlik::textwin::CursesConsole console;
  tavlik::textwin::Kit kit(console);
  tavlik::Clock clock;
  tavlik::App app(kit, clock, options);
  return tavlik::RunSteps(app, tavlik::StartProgram);
}

// A transfer of contacts runs instead of the full screen; -1 when none was
// asked for.
int RunTransfer(const tavlik::Options& options) {
  namespace contacts = tavlik::contacts;
  switch (options.transfer) {
    case tavlik::Transfer::None:
      return -1;
    case tavlik::Transfer::Import:
      return contacts::RunImport(
          options.importFile, options.listName,
          {options.plusPrefix, options.keepMacros, options.withFax});
    case tavlik::Transfer::ExportVcf:
      return contacts::RunExport(contacts::ListFormat::VCard, options.listName);
    case tavlik::Transfer::ExportCsv:
      return contacts::RunExport(contacts::ListFormat::Csv, options.listName);
    case tavlik::Transfer::ExportLogCsv:
      return contacts::RunExportLog(options.listName);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const std::vector<std::string> args(argv + 1, argv + argc);
  const tavlik::CommandLineResult parsed = tavlik::ParseCommandLine(args);
  if (!parsed.options) {
    PrintMessage(parsed.error);
    return 2;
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
  if (const int status = RunTransfer(*parsed.options); status >= 0) return status;
  if (const std::string refusal = tavlik::ListFileRefusal(*parsed.options);
      !refusal.empty()) {
    PrintMessage(refusal);
    return 1;
  }

  tavlik::textwin::InstallSignalHandlers();
  try {
    return RunDialer(*parsed.options);
  } catch (const tavlik::textwin::SignalExit& signal) {
    tavlik::CloseAllSerialPorts();
    // Ended by the signal itself, so the caller sees the usual status.
    std::signal(signal.signo, SIG_DFL);
    std::raise(signal.signo);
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
