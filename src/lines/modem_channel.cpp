#include "lines/modem_channel.h"

#include "base/failure.h"
#include "dialing/settings_file.h"

namespace tavlik {

const std::string& PortDevice(const ModemSetup& setup, int port) {
  if (port == 1) return setup.com1;
  if (port == 2) return setup.com2;
  throw Failure("no serial port COM" + std::to_string(port));
}

void OpenModemChannel(SerialPort& port, const ModemSetup& setup,
                      const Settings& settings) {
  // Derived from the texts here, so a port chosen on a configure screen
  // left with ESC is the one used.
  port.Open(PortDevice(setup, NumericValue(settings.comPort)),
            NumericValue(settings.baudRate));
}

void SendModemLine(SerialPort& port, std::string_view text) {
  std::string line(text);
  line += '\r';
  port.Write(line);
}

}  // namespace tavlik
