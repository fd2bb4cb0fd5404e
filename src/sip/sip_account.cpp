#include "sip/sip_account.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "base/small_file.h"
#include "base/text_rules.h"

namespace tavlik::sip {
namespace {

bool IsSipUri(std::string_view text) {
  return text.starts_with("sip:") || text.starts_with("sips:");
}

// Sets the field a key names; false for a key the file may not hold.
bool SetField(SipAccount& account, std::string_view key, std::string value) {
  struct Field {
    std::string_view key;
    std::string SipAccount::*member;
  };
  static constexpr std::array<Field, 6> kFields = {
      {{"address", &SipAccount::address},
       {"user", &SipAccount::user},
       {"password", &SipAccount::password},
       {"proxy", &SipAccount::proxy},
       {"transport", &SipAccount::transport},
       {"register", &SipAccount::registers}}};
  for (const Field& field : kFields) {
    if (key == field.key) {
      account.*field.member = std::move(value);
      return true;
    }
  }
  return false;
}

// A value baresip's accounts line can carry: its parameters end at a blank
// or ";", and the address is closed by ">".
bool Safe(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f || c == ';' || c == '"' || c == '<' || c == '>' ||
           c == '\\';
  });
}

std::string Checked(const SipAccount& account) {
  if (account.address.empty()) return "it names no address";
  if (!IsSipUri(account.address) || AddressDomain(account.address).empty() ||
      account.address.find('@') == std::string::npos) {
    return "its address is no SIP address such as sip:alice@sip.example.net";
  }
  if (!account.proxy.empty() && !IsSipUri(account.proxy)) {
    return "its proxy is no SIP address such as sip:proxy.example.net";
  }
  for (const std::string* value :
       {&account.address, &account.user, &account.password, &account.proxy}) {
    if (!Safe(*value)) {
      return "a value holds a blank or one of ; \" < > \\, which the SIP line cannot "
             "pass on";
    }
  }
  const std::string& t = account.transport;
  if (!t.empty() && t != "udp" && t != "tcp" && t != "tls") {
    return "its transport is none of udp, tcp and tls";
  }
  if (account.registers != "" && account.registers != "yes" &&
      account.registers != "no") {
    return "its register is neither yes nor no";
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
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    ++number;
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
  std::string problem =
      ForEachSettingLine(text, [&](std::string_view line, const std::string& where) {
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) return where + "is no \"key = value\"";
        const std::string key(TrimBlanksAndTabs(line.substr(0, eq)));
        if (!SetField(account, key, std::string(TrimBlanksAndTabs(line.substr(eq + 1)))))
          return where + "names no setting of an account: " + key;
        return std::string();
      });
  if (problem.empty()) problem = Checked(account);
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
  if (st.st_uid != geteuid()) {
    problem = path + " belongs to another user";
  } else if ((st.st_mode & 077 & ~othersMay) != 0) {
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
  if (!account.account) account.problem = path + ": " + account.problem;
  return account;
}

std::string SipConfigPath(std::string_view name) {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
    return std::string(config) + "/tavlik/" + std::string(name);
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::string(home) + "/.config/tavlik/" + std::string(name);
  }
  return "";
}

std::string SipAccountPath() { return SipConfigPath("sip-account"); }

std::string AddressDomain(std::string_view address) {
  std::size_t colon = address.find(':');
  if (colon == std::string_view::npos) return "";
  std::string_view rest = address.substr(colon + 1);
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
    rest.remove_prefix(at + 1);
  }
  rest = rest.substr(
      0, std::min({rest.find(';'), rest.find('?'), rest.find('>'), rest.size()}));
  return std::string(rest);
}

std::optional<std::string> BaresipAccountLine(const SipAccount& account) {
  for (const std::string* value : {&account.address, &account.user, &account.password,
                                   &account.proxy, &account.transport}) {
    if (!Safe(*value)) return std::nullopt;
  }
  std::string line = "<" + account.address;
  if (!account.transport.empty()) line += ";transport=" + account.transport;
  line += ">;answermode=manual";
  if (account.registers == "no") line += ";regint=0";
  if (!account.user.empty()) line += ";auth_user=" + account.user;
  if (!account.password.empty()) line += ";auth_pass=" + account.password;
  if (!account.proxy.empty()) line += ";outbound=" + account.proxy;
  return line;
}

}  // namespace tavlik::sip
