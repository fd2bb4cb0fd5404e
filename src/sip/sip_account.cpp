/*
 * Turns the account file into a checked SipAccount, and that into the one line baresip is given.
 * ReadSipAccount gets the bytes from ReadOwnFile, which judges owner and mode before handing them
 * on, and ParseSipAccount walks them through ForEachSettingLine, passing each value to Take.
 * Problems travel as strings: "" means success, and the first other one ends the reading, so a
 * half-filled account is not returned. BaresipAccountLine serves as the last test of a parsed
 * account too. No state is kept between calls.
 */
#include "sip/sip_account.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <vector>

#include "base/sip_uri.h"
#include "base/small_file.h"
#include "base/text_rules.h"

namespace tavlik::sip {
namespace {

// Each key listed here needs its own branch in Take: one without would fall through to the
// yes-or-no keys and set userPhone.
constexpr std::string_view kKeys[] = {
    "address",           "user",       "password",       "proxy", "transport", "register",
    "register_interval", "user_phone", "silence_timeout"};
// baresip's command line holds 1023 bytes, "uanew " and the line among them.
constexpr std::size_t kLongestLine = 900;

// A value baresip's account line can carry: its parameters end at a blank
// or ";", a quoted one at a quote, and the address is closed by ">".
bool Safe(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    // From 0x7f up everything is refused, so a UTF-8 letter such as an umlaut fails as well. An
    // empty value passes, which BaresipAccountLine relies on for fields left unset.
    return u <= 0x20 || u >= 0x7f || c == ';' || c == '"' || c == '<' || c == '>' ||
           c == '\\';
  });
}

bool IsTransport(std::string_view value) {
  return value == "udp" || value == "tcp" || value == "tls";
}

// The account's address: sip:user@host[:port], nothing more.
std::string TakeAddress(std::string_view value, SipAccount& account) {
  const std::optional<SipUri> uri = TakeApartSipUri(value);
  if (!uri || uri->user.empty()) {
    // sip:alice:secret@host: a password in the address.
    const std::size_t at = value.find('@');
    const std::size_t colon = value.find(':');
    // In sip:alice:secret@host the first colon is at 3, the next at 9 and the "@" at 16: a second
    // colon before the "@" means a password. It gets its own message, which does not repeat the
    // value.
    if (at != std::string_view::npos && colon < at && value.find(':', colon + 1) < at)
      return "the address holds a password: give it as password = ... on its own line";
    return "the address is no SIP address such as sip:alice@sip.example.net";
  }
  if (!uri->parameters.empty())
    return "the address holds parameters: give the transport as transport = tcp";
  if (uri->scheme == "sips")
    return "the address is sips:, which baresip 1.0.0 cannot reach: write sip: and "
           "transport = tls";
  // Set only after every check, from the parts and not from the raw value.
  account.address = JoinedSipUri(*uri);
  return "";
}

// The outbound proxy: sip:host[:port], with ;transport= and ;lr at most.
std::string TakeProxy(std::string_view value, SipAccount& account) {
  const std::optional<SipUri> uri = TakeApartSipUri(value);
  if (!uri || !uri->user.empty())
    return "the proxy is no SIP address such as sip:proxy.example.net:5060";
  std::string_view parameters = uri->parameters;
  // A sips: proxy starts out as tls, so it does not fall back to the account's transport when it
  // has no ;transport= of its own.
  std::string transport = uri->scheme == "sips" ? "tls" : "";
  // Each round takes one parameter: ";transport=tcp;lr" gives "transport=tcp" and leaves ";lr" for
  // the next. A ";" with nothing after it gives an empty parameter, which is refused. Of several
  // transports the last one counts.
  while (!parameters.empty()) {
    parameters.remove_prefix(1);  // the ";"
    const std::size_t end = std::min(parameters.find(';'), parameters.size());
    const std::string_view parameter = parameters.substr(0, end);
    parameters.remove_prefix(end);
    if (parameter == "lr") continue;  // baresip routes loosely anyway
    // 10 is the length of "transport=". The comparison is exact, so "transport=TCP" is refused.
    if (!parameter.starts_with("transport=") || !IsTransport(parameter.substr(10)) ||
        (uri->scheme == "sips" && parameter.substr(10) != "tls"))
      return "the proxy holds a parameter other than ;transport=udp, tcp or tls and ;lr";
    transport = std::string(parameter.substr(10));
  }
  account.proxy = JoinedSipUri(*uri);
  account.proxyTransport = transport;
  return "";
}

// A number of seconds a key may give: digits alone, from shortest to
// longest, or 0 where never is one of its values. Sets field; the problem
// otherwise.
struct SecondsRange {
  int shortest;
  int longest;
  bool zeroIsNever;
};

std::string TakeSeconds(std::string_view key, std::string_view value, SecondsRange range,
                        int& field) {
  // Five digits at most keep the sum at 99999 or less, so it cannot overflow an int.
  const bool digits = !value.empty() && value.size() <= 5 &&
                      std::all_of(value.begin(), value.end(),
                                  [](char c) { return c >= '0' && c <= '9'; });
  int seconds = 0;
  for (const char c : digits ? value : std::string_view())
    seconds = seconds * 10 + (c - '0');
  // Without the test of digits, a text such as "abc" would count as 0 here, since the loop above
  // then adds nothing, and would pass as never. For silence_timeout, 0 is taken although it lies
  // below the shortest 5, while 4 is refused.
  const bool never = digits && seconds == 0 && range.zeroIsNever;
  if (!never && (!digits || seconds < range.shortest || seconds > range.longest))
    return std::string(key) + " is no number of seconds from " +
           std::to_string(range.shortest) + " to " + std::to_string(range.longest) +
           (range.zeroIsNever ? " (or 0: never)" : "");
  field = seconds;
  return "";
}

// Checks the value of a key (one of kKeys) and sets its field; the problem
// otherwise, never holding the value.
std::string Take(std::string_view key, std::string_view value, SipAccount& account) {
  if (key == "address") return TakeAddress(value, account);
  if (key == "proxy") return TakeProxy(value, account);
  if (key == "register_interval")
    return TakeSeconds(key, value, {30, 86400, false}, account.registerInterval);
  if (key == "silence_timeout")
    return TakeSeconds(key, value, {5, 3600, true}, account.silenceTimeout);
  if (key == "user" || key == "password") {
    if (!Safe(value))
      return "the " + std::string(key) +
             " holds a blank or one of ; \" < > \\, which the SIP line cannot pass on";
    (key == "user" ? account.user : account.password) = std::string(value);
    return "";
  }
  if (key == "transport") {
    if (!IsTransport(value)) return "the transport is none of udp, tcp and tls";
    account.transport = std::string(value);
    return "";
  }
  // register and user_phone: yes or no.
  if (value != "yes" && value != "no") return std::string(key) + " is neither yes nor no";
  if (key == "register") {
    account.registers = std::string(value);
  } else {
    account.userPhone = value == "yes";
  }
  return "";
}

}  // namespace

std::string ForEachSettingLine(
    std::string_view text,
    const std::function<std::string(std::string_view line, const std::string& where)>&
        take) {
  int number = 0;
  while (!text.empty()) {
    // find gives npos for a last line without a line end; both min calls hold the positions within
    // the text, so that line is still read and the loop ends.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    // Counted before blank lines and comments are passed over, so the number is the one an editor
    // shows.
    ++number;
    // The CR goes first, so that blanks standing before it are trimmed too.
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = TrimBlanksAndTabs(line);
    if (line.empty() || line.front() == '#') continue;
    if (std::string problem = take(line, "line " + std::to_string(number) + " ");
        !problem.empty())
      return problem;
  }
  return "";
}

AccountRead ParseSipAccount(std::string_view text) {
  SipAccount account;
  // The line (its number) that set each key so far.
  std::vector<std::pair<std::string_view, std::string>> seen;
  std::string problem =
      ForEachSettingLine(text, [&](std::string_view line, const std::string& where) {
        const std::string number = where.substr(5, where.size() - 6);
        // The first "=" divides the line, so a password may hold others: "password = a=b" gives
        // "a=b". A "#" after the start of the line belongs to the value as well.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) return where + "is no \"key = value\" line";
        const std::string_view key = TrimBlanksAndTabs(line.substr(0, eq));
        const auto known = std::find(std::begin(kKeys), std::end(kKeys), key);
        // What stands before "=" is not repeated: it may be a password.
        if (known == std::end(kKeys)) return where + "names no setting of an account";
        const auto before =
            std::find_if(seen.begin(), seen.end(),
                         [&](const auto& entry) { return entry.first == key; });
        if (before != seen.end())
          return "lines " + before->second + " and " + number + " both set " +
                 std::string(key);
        // *known points into kKeys, which outlives the call. The key is noted before its value is
        // checked, even when that value is empty, so a second "user =" is refused too.
        seen.emplace_back(*known, number);
        const std::string trouble =
            Take(*known, TrimBlanksAndTabs(line.substr(eq + 1)), account);
        return trouble.empty() ? trouble : "line " + number + ": " + trouble;
      });
  if (problem.empty() && account.address.empty()) problem = "it names no address";
  // The length depends on all values together, so it can only be judged once every line is taken.
  // The line built here is thrown away.
  if (problem.empty() && !BaresipAccountLine(account))
    problem = "its values are too long together for baresip";
  if (!problem.empty()) return {std::nullopt, std::move(problem)};
  return {std::move(account), ""};
}

std::optional<std::string> ReadOwnFile(const std::string& path, mode_t othersMay,
                                       std::size_t limit, std::string& problem) {
  SmallFile file = ReadSmallFile(path, limit, false);
  const struct stat& st = file.info;
  switch (file.status) {
    case SmallFile::Status::Missing:
    case SmallFile::Status::Unopenable:
      problem = path + " cannot be opened";
      return std::nullopt;
    case SmallFile::Status::Unreadable:
      problem = path + " cannot be read";
      return std::nullopt;
    case SmallFile::Status::NotRegular:
      problem = path + " is no regular file";
      return std::nullopt;
    case SmallFile::Status::TooLong:
    case SmallFile::Status::Read:
      break;
  }
  // The effective user counts: run as root, this refuses a file that belongs to an ordinary user.
  // A file that is too long reaches this point as well, so that a wrong owner or mode is reported
  // before its length.
  if (st.st_uid != geteuid()) {
    problem = path + " belongs to another user";
  } else if ((st.st_mode & 077 & ~othersMay) != 0) {
    // With othersMay 0, mode 0640 leaves 040 and is refused. With 044, mode 0644 leaves nothing
    // and passes, but 0664 leaves 020.
    problem =
        path + ((othersMay & 044) == 0 ? " may be read by others: chmod 600 it"
                                       : " may be changed by others: chmod go-w it");
  } else if (file.status == SmallFile::Status::TooLong) {
    problem = path + " is too long";
  }
  if (!problem.empty()) return std::nullopt;
  return std::move(file.bytes);
}

AccountRead ReadSipAccount(const std::string& path) {
  // An account is a few lines; anything much longer is no account file.
  constexpr std::size_t kLimit = std::size_t{16} * 1024;
  std::string problem;
  const std::optional<std::string> bytes = ReadOwnFile(path, 0, kLimit, problem);
  if (!bytes) return {std::nullopt, problem};
  AccountRead account = ParseSipAccount(*bytes);
  // Only the parser's problems get the path here; those of ReadOwnFile hold it already.
  if (!account.account) account.problem = path + ": " + account.problem;
  return account;
}

std::string SipConfigPath(std::string_view name) {
  // A variable that is set but empty counts as unset; otherwise the path would start at
  // "/tavlik/".
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
    return std::string(config) + "/tavlik/" + std::string(name);
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::string(home) + "/.config/tavlik/" + std::string(name);
  }
  return "";
}

std::string SipAccountPath() { return SipConfigPath("sip-account"); }

std::optional<std::string> BaresipAccountLine(const SipAccount& account) {
  // Checked again here because an account need not come from ParseSipAccount. registers is left
  // out: it is only compared with "no" and never written to the line.
  for (const std::string* value :
       {&account.address, &account.user, &account.password, &account.proxy,
        &account.transport, &account.proxyTransport}) {
    if (!Safe(*value)) return std::nullopt;
  }
  std::string line = "<" + account.address;
  if (!account.transport.empty()) line += ";transport=" + account.transport;
  line += ">;answermode=manual;call_transfer=no";
  // An interval of 0 keeps baresip from registering. An empty registers, when the key was not
  // given, counts as yes.
  line += ";regint=" +
          std::to_string(account.registers == "no" ? 0 : account.registerInterval);
  if (!account.user.empty()) line += ";auth_user=" + account.user;
  if (!account.password.empty()) line += ";auth_pass=" + account.password;
  if (!account.proxy.empty()) {
    // Quoted, baresip takes the proxy's own parameters with it.
    const std::string& transport =
        account.proxyTransport.empty() ? account.transport : account.proxyTransport;
    line += ";outbound=\"" + account.proxy;
    if (!transport.empty()) line += ";transport=" + transport;
    line += "\"";
  }
  if (line.size() > kLongestLine) return std::nullopt;
  return line;
}

std::string DialParameters(const SipAccount& account) {
  return account.userPhone ? ";user=phone" : "";
}

}  // namespace tavlik::sip
