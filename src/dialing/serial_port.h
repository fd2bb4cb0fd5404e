#pragma once
// The serial port beneath the modem channel: termios at the configured speed,
// even parity, 7 data bits, 1 stop bit, raw, no flow control. Taken
// exclusively (UUCP lock file, flock, TIOCEXCL). Where the device has modem
// control lines the open waits up to 10 s for DSR and each write up to 1 s
// for CTS and DSR. Close drops DTR first. Every failure throws Failure.
#include <string>
#include <string_view>

namespace tavlik {

class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort();  // closes (DTR dropped)
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  void Open(const std::string& device, int baud);
  void Write(std::string_view bytes);
  // Number of received characters waiting, and taking them.
  int Waiting() const;
  std::string ReadWaiting();
  void Close();  // safe when closed; never throws
  bool IsOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  bool modemLines_ = false;
  std::string lockPath_;
};

// True when device (symbolic links followed) is the terminal this program
// runs on: /dev/tty, the terminal of its standard input, output or error, or
// its controlling terminal. Such a device is never taken as a modem.
bool IsOwnTerminal(const std::string& device);

// Closes every SerialPort still open (DTR dropped, lock removed); for the
// signal and failure exits. Safe to call more than once.
void CloseAllSerialPorts();

}  // namespace tavlik
