#pragma once
// The modem's channel: the serial device that the settings' port number
// names, opened at the configured speed, and the command lines sent on it.
// The Hayes line dials through it, caller ID listens on it.
#include <optional>
#include <string>
#include <string_view>

#include "dialing/serial_port.h"
#include "dialing/settings.h"
#include "phonelist/number_text.h"

namespace tavlik {

// The devices of ports 1 and 2 unless the command line names others.
inline constexpr std::string_view kDefaultPort1 = "/dev/ttyS0";
inline constexpr std::string_view kDefaultPort2 = "/dev/ttyS1";

// What a modem line is made from, as the command line gave it.
struct ModemSetup {
  std::string com1{kDefaultPort1};             // the device of port 1 (--com1)
  std::string com2{kDefaultPort2};             // the device of port 2 (--com2)
  std::string plusPrefix{kDefaultPlusPrefix};  // what it dials for a number's "+"
  // The command that turns caller ID on (--caller-id); none: no caller ID.
  std::optional<std::string> callerIdCommand;
};

// The device the port number names; throws Failure for another number.
const std::string& PortDevice(const ModemSetup& setup, int port);

// Opens port on the device the settings' port number names, at their
// speed; throws Failure when it cannot.
void OpenModemChannel(SerialPort& port, const ModemSetup& setup,
                      const Settings& settings);

// text and the line end (CR).
void SendModemLine(SerialPort& port, std::string_view text);

}  // namespace tavlik
