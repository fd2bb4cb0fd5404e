// tavlik: a full-screen telephone dialer.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "contacts/contacts_command.h"
#include "dialing/serial_port.h"
#include "shell/app.h"
#include "shell/command_line.h"
#include "shell/startup.h"
#include "textwin/curses_console.h"
#include "textwin/kit.h"

namespace {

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
    case tavlik::Transfer::None: return -1;
    case tavlik::Transfer::Import:
      return contacts::RunImport(options.importFile, options.listName, options.plusPrefix);
    case tavlik::Transfer::ExportVcf:
      return contacts::RunExport(contacts::ListFormat::VCard, options.listName);
    case tavlik::Transfer::ExportCsv:
      return contacts::RunExport(contacts::ListFormat::Csv, options.listName);
    case tavlik::Transfer::ExportLogCsv: return contacts::RunExportLog(options.listName);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const std::vector<std::string> args(argv + 1, argv + argc);
  const tavlik::CommandLineResult parsed = tavlik::ParseCommandLine(args);
  if (!parsed.options) {
    std::fprintf(stderr, "%s\n", parsed.error.c_str());
    return 2;
  }
  if (parsed.options->help) {
    std::fputs(tavlik::UsageText().c_str(), stdout);
    return 0;
  }
  if (parsed.options->version) {
    std::puts("tavlik 2.30");
    return 0;
  }
  if (const int status = RunTransfer(*parsed.options); status >= 0) return status;

  tavlik::textwin::InstallSignalHandlers();
  // A file-size limit must show as a failed write, not kill the program.
  std::signal(SIGXFSZ, SIG_IGN);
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
    std::fprintf(stderr, "tavlik: %s\n", error.what());
    return 1;
  } catch (...) {
    tavlik::CloseAllSerialPorts();
    std::fputs("tavlik: stopped by an unexpected failure\n", stderr);
    return 1;
  }
}
