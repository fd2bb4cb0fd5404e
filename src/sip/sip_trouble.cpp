/*
 * Sorts baresip's error texts into sentences for the user by looking for status codes and known
 * phrases, the first match winning. TroubleOfRegistration cleans its reason with PlainText before
 * it looks at it, so colour codes can hide neither the code nor a phrase. TroubleOfStart and
 * NoNetworkAddress search the raw output and clean single lines of it. Nothing is kept between
 * calls, so the functions may be called in any order.
 */
#include "sip/sip_trouble.h"

#include <algorithm>
#include <array>

#include "base/text_rules.h"

namespace tavlik::sip {
namespace {

// At 36 characters this just fills kResultRoom of sip_outcome.h; a longer text would not fit row
// 25.
constexpr std::string_view kAccountRefused = "SIP account refused: check password.";

// The three-digit status code a reason begins with; 0 when it has none.
int StatusCode(std::string_view reason) {
  // A blank or the end must follow the three digits: "401" and "401 Unauthorized" give 401, "4010"
  // gives 0.
  if (reason.size() < 3 || (reason.size() > 3 && reason[3] != ' ')) return 0;
  int code = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    if (reason[i] < '0' || reason[i] > '9') return 0;
    code = code * 10 + (reason[i] - '0');
  }
  return code >= 100 && code <= 699 ? code : 0;
}

bool Holds(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string Cut(std::string text) {
  if (text.size() > kTroubleWidth) text.resize(kTroubleWidth);
  return text;
}

// Errors of the system (their C-locale texts, as baresip writes them) that
// mean this machine has no way to the registrar.
constexpr std::array<std::string_view, 6> kNoNetwork = {
    "Network is unreachable",          "No route to host",
    "Cannot assign requested address", "Network is down",
    "Address family not supported",    "Protocol not supported"};

}  // namespace

std::string PlainText(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0x1b) {
      // ESC [ parameters... final letter (a colour code), or ESC and one more.
      if (i + 1 < text.size() && text[i + 1] == '[') {
        // The loop stops on the final letter and the outer ++i steps over it: for ESC [31m it
        // skips "31" and rests on "m". A sequence cut off by the end of the text just ends both
        // loops.
        i += 2;
        while (i < text.size() && !(static_cast<unsigned char>(text[i]) >= 0x40 &&
                                    static_cast<unsigned char>(text[i]) <= 0x7e))
          ++i;
      } else {
        // ESC, intermediate bytes (such as "(" of ESC ( B), one final byte.
        ++i;
        while (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x20 &&
               static_cast<unsigned char>(text[i]) <= 0x2f)
          ++i;
      }
      continue;
    }
    if (c == '\t') {
      plain += ' ';
    } else if (c >= 0x20 && c != 0x7f) {
      // Bytes from 0x80 up are kept, so UTF-8 letters survive.
      plain += static_cast<char>(c);
    }
  }
  return std::string(TrimBlanks(plain));
}

RegistrationTrouble TroubleOfRegistration(std::string_view reason) {
  const std::string plain = PlainText(reason);
  const int code = StatusCode(plain);
  // The status line in brackets; its code alone where the line is long.
  const auto said = [&](std::string_view before, std::string_view after) {
    // Used only where a code was found, so the first three characters are that code. "407 Proxy
    // Authentication Required" would make the refusal 88 characters long, so it becomes "(407)",
    // 58 in all.
    std::string words = std::string(before) + "(" + plain + ")" + std::string(after);
    if (words.size() > kTroubleWidth)
      words = std::string(before) + "(" + plain.substr(0, 3) + ")" + std::string(after);
    return Cut(std::move(words));
  };
  if (code == 401 || code == 403 || code == 407) {
    return {said("The SIP account was refused ", ": wrong user or password."),
            "wrong login", true};
  }
  if (code == 404)
    return {said("The registrar knows no such SIP account ", "."), "no account", false};
  if (code == 408)
    return {said("The SIP registrar did not answer ", "."), "no answer", false};
  // Catches the system's "Connection timed out", which has no code.
  if (Holds(plain, "timed out"))
    return {"The SIP registrar did not answer.", "no answer", false};
  // Must follow the branches for single codes, or it would take their cases.
  if (code != 0) {
    return {said("The SIP account could not register ", "."),
            "error " + plain.substr(0, 3), false};
  }
  if (std::any_of(kNoNetwork.begin(), kNoNetwork.end(),
                  [&](std::string_view part) { return Holds(plain, part); })) {
    // The fixed words take 47 characters, so a reason of up to 31 fits whole; a longer one loses
    // its end.
    return {Cut("No network: the SIP account cannot register (" + plain + ")."),
            "no network", false};
  }
  if (Holds(plain, "Connection refused")) {
    return {"The SIP registrar refused the connection: is it running?", "server down",
            false};
  }
  if (Holds(plain, "No such file or directory") || Holds(plain, "Destination address")) {
    return {"The SIP registrar's name was not found (no DNS answer).", "no DNS name",
            false};
  }
  if (plain.empty()) return {"The SIP account could not register.", "error", false};
  return {Cut("The SIP account could not register: " + plain + "."), "error", false};
}

std::string TroubleOfStart(std::string_view output, std::string_view sipListen) {
  if (Holds(output, "Address already in use")) {
    const std::string where = sipListen.empty() ? "port 5060" : std::string(sipListen);
    return "baresip cannot listen for SIP on " + where +
           ": another program uses it (see sip_listen in baresip-config)";
  }
  if (Holds(output, "could not get network address") ||
      Holds(output, "network init failed") ||
      Holds(output, "Cannot assign requested address")) {
    return "baresip found no network address to use (see net_interface in "
           "baresip-config)";
  }
  // Otherwise the last warning it wrote (baresip writes them in red,
  // ESC [31m), else its last line, made plain.
  std::string last;
  std::string warning;
  std::size_t start = 0;
  while (start < output.size()) {
    // Without a newline find gives npos, and min turns that into the end of the output, so an
    // unfinished last line counts too.
    const std::size_t end = std::min(output.find('\n', start), output.size());
    const std::string_view raw = output.substr(start, end - start);
    if (std::string line = PlainText(raw); !line.empty()) {
      // Looked for in the raw line, since PlainText has already taken the colour out of the other.
      if (Holds(raw, "\x1b[31m")) warning = line;
      last = std::move(line);
    }
    start = end + 1;
  }
  if (!warning.empty()) last = warning;
  if (last.size() > 160) last.resize(160);
  return "baresip stopped at start" + (last.empty() ? "" : ": " + last);
}

bool NoNetworkAddress(std::string_view output) {
  constexpr std::string_view kLocal = "Local network address:";
  // The last such line counts; output without one is not taken as a missing address.
  const std::size_t at = output.rfind(kLocal);
  if (at == std::string_view::npos) return false;
  if (Holds(output.substr(at), "IP-address changed")) return false;
  const std::string_view line = output.substr(at + kLocal.size());
  return PlainText(line.substr(0, std::min(line.find('\n'), line.size()))).empty();
}

DialResult AccountRefused() { return {DialOutcome::LineRefused, kAccountRefused}; }

}  // namespace tavlik::sip
