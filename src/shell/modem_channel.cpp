#include "shell/modem_channel.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "base/failure.h"
#include "base/text_rules.h"
#include "dialing/dial_text.h"
#include "dialing/settings_file.h"
#include "shell/app.h"
#include "shell/screen_parts.h"
#include "shell/status_row.h"

namespace tavlik {
namespace {

using textwin::KeyCode;
using textwin::WaitResult;

const std::string& DeviceForPort(const App& app, int port) {
  if (port == 1) return app.options.com1;
  if (port == 2) return app.options.com2;
  throw Failure("no serial port COM" + std::to_string(port));
}

}  // namespace

const std::string& ModemDevice(const App& app) {
  return DeviceForPort(app, NumericValue(app.settings.comPort));
}

void OpenModemChannel(App& app) {
  app.CloseAllFiles();
  app.trap = Step::ModemFailure;
  // Derived from the texts here, so a port chosen on a configure screen left
  // with ESC is the one used.
  int port = NumericValue(app.settings.comPort);
  int baud = NumericValue(app.settings.baudRate);
  app.modem.Open(DeviceForPort(app, port), baud);
}

void SendModemLine(App& app, std::string_view text) {
  std::string line(text);
  line += '\r';
  app.modem.Write(line);
}

void SendModemText(App& app, std::string_view text) { app.modem.Write(text); }

WaitEnd ModemWait(App& app, int seconds) {
  using namespace std::chrono;
  const auto end = app.clock.Now() + std::chrono::seconds(std::max(seconds, 1));
  for (;;) {
    ShowStatusClock(app);
    // Sleep until the clock's second changes or the wait is over, whichever
    // comes first, so the clock on row 25 stays current without spinning.
    auto left = ceil<milliseconds>(end - app.clock.Now()).count();
    int timeout =
        static_cast<int>(std::clamp<long long>(left, 0, app.clock.MillisToNextSecond()));
    const WaitResult result = app.kit.Wait(timeout);
    if (result.kind == WaitResult::Kind::KeyPressed) {
      if (result.key.Is(KeyCode::Esc)) return WaitEnd::Esc;
      if (result.key.Is(KeyCode::Enter)) return WaitEnd::Enter;
    }
    if (app.clock.Now() >= end) return WaitEnd::Elapsed;
  }
}

WaitEnd SendHangUp(App& app) {
  for (const std::string& line : HangUpLines(app.settings.hangUpCommand)) {
    SendModemLine(app, line);
    if (ModemWait(app, 1) == WaitEnd::Esc) return WaitEnd::Esc;
  }
  return WaitEnd::Elapsed;
}

PrepareOutcome PrepareModem(App& app) {
  StatusMessage(app, "Preparing your modem...", 2);

  if (SendHangUp(app) == WaitEnd::Esc) return PrepareOutcome::Restart;

  SendModemLine(app,
                "AT S8=" + std::string(TrimLeadingBlanks(app.settings.pauseSeconds)));
  if (ModemWait(app, 1) == WaitEnd::Esc) return PrepareOutcome::Restart;

  // The modem needs longer to settle after the last command at low speeds.
  const int lastWait = NumericValue(app.settings.baudRate) >= 2400 ? 1 : 2;
  const std::vector<std::string> lines = InitLines(app.settings.initString);
  for (size_t i = 0; i < lines.size(); ++i) {
    SendModemLine(app, lines[i]);
    if (ModemWait(app, i + 1 == lines.size() ? lastWait : 1) == WaitEnd::Esc) {
      return PrepareOutcome::AbandonDial;
    }
  }
  return PrepareOutcome::Done;
}

}  // namespace tavlik
