#pragma once
// The SIP account the SIP line registers with, read from its own file:
// "key = value" lines, blank lines and "#" comments. The keys: address,
// user, password, proxy, transport, register, register_interval,
// user_phone and silence_timeout (see the README). Each value is checked
// here, so that nothing reaches baresip that it would read otherwise than
// meant. The file holds a password, so one that its group or others may
// read is refused, as ssh refuses such a key. A message about it names a
// line by its number, and a key only when it is one of these: a line that
// is none may be a password typed in the wrong place.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavlik::sip {

inline constexpr int kDefaultRegisterInterval = 600;
inline constexpr int kDefaultSilenceTimeout = 30;

struct SipAccount {
  std::string address;         // sip:alice@sip.example.net[:port], no parameters
  std::string user;            // the name to authenticate with, when not the address's
  std::string password;        // never shown, logged or put on a command line
  std::string proxy;           // outbound proxy: sip:host[:port], no parameters
  std::string proxyTransport;  // the proxy's own (its ;transport=); empty: transport's
  std::string transport;       // udp, tcp or tls; empty: the address decides
  std::string registers;       // "no": calls go straight to the address's host
  int registerInterval = kDefaultRegisterInterval;  // seconds between REGISTERs
  bool userPhone = false;                           // dialled numbers carry ";user=phone"
  // A call without sound from the far end for this long has ended (a lost
  // BYE, a dead network); 0: never.
  int silenceTimeout = kDefaultSilenceTimeout;
};

struct AccountRead {
  std::optional<SipAccount> account;
  std::string problem;  // why not, in one line (never holding the password)
};

// The file's text read as an account.
AccountRead ParseSipAccount(std::string_view text);

// Reads and checks the file at path: a regular file of this user, neither
// group nor others having any access to it.
AccountRead ReadSipAccount(const std::string& path);

// $XDG_CONFIG_HOME/tavlik/sip-account, else ~/.config/tavlik/sip-account;
// empty when neither variable is set.
std::string SipAccountPath();
// The same folder's file of that name.
std::string SipConfigPath(std::string_view name);

// Gives take each line of a settings file that holds something (CR LF or
// LF ends a line; blanks and tabs trimmed; blank lines and "#" comments
// passed over) with "line N " for its messages. A problem take returns
// ends the reading and is returned; "" when every line was taken.
std::string ForEachSettingLine(
    std::string_view text,
    const std::function<std::string(std::string_view line, const std::string& where)>&
        take);

// The bytes of a regular file of this user (at most limit of them) whose
// group and others have no access beyond othersMay (0: none; 044: reading);
// nullopt and the problem in one line otherwise. Anything but a regular
// file (a FIFO, a device) is refused at once: it is opened without waiting
// (O_NONBLOCK) and looked at before a byte is read.
std::optional<std::string> ReadOwnFile(const std::string& path, mode_t othersMay,
                                       std::size_t limit, std::string& problem);

// The account as baresip's account line (what "uanew" is given); nullopt
// when a value holds a character that the line could not carry (a blank,
// ";", a quote, an angle bracket, a control character) or the line would
// be longer than baresip's command takes. ParseSipAccount refuses those.
std::optional<std::string> BaresipAccountLine(const SipAccount& account);

// The parameters that a dialled address carries: ";user=phone" when the
// account asks for it, else "".
std::string DialParameters(const SipAccount& account);

}  // namespace tavlik::sip
