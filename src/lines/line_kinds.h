#pragma once
// The kinds of line, one row each: the option that chooses it, the options
// it cannot run beside, what --help and the completion say of it, and how
// it is made from what the command line gave. The options table makes each
// row's option from here (program/option_table.cpp), the start makes the
// chosen kind's line (program/line_choice.cpp), and the screens ask the
// Line itself what it can do.
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "lines/line.h"
#include "lines/modem_channel.h"

namespace tavlik {

// What a line is made from: the command line's words for it.
struct LineNeeds {
  ModemSetup modem;
  // Asked while a line's start waits (baresip's): true cuts it short, so
  // that a signal to end the program does not wait for it.
  std::function<bool()> stopAsked;
};

// An option that cannot go with a line's option, and why (the refusal's
// words).
struct LineClash {
  std::string_view other;
  std::string_view why;
};

struct LineKind {
  // The option that chooses the line; "" for the one a run without any
  // of these options dials on.
  std::string_view option = "";
  std::span<const LineClash> clashes = {};
  // A "+" typed in a number field or leading a link stays "+": the line
  // calls an international number in that form itself (else it becomes
  // the --plus digits).
  bool keepsPlus = false;
  // A number may be a SIP address ("sip:alice@example.org", or "sip:alice"
  // at the account's host), called as it stands: the number fields take
  // one, imports and links bring one (else such a number is not dialled).
  bool callsSipAddresses = false;
  std::string_view brief = "";  // what zsh's completion says of the option
  std::string_view help = "";   // --help's text of it, its lines at "\n"
  // Made before the screen, so that what stops a line's start is said on
  // the terminal as it was; throws Failure saying why it cannot be had.
  std::unique_ptr<Line> (*make)(const LineNeeds& needs) = nullptr;
};

std::unique_ptr<Line> MakeHayesLine(const LineNeeds& needs);  // hayes_line.cpp
std::unique_ptr<Line> MakeSipLine(const LineNeeds& needs);    // sip_line.cpp

inline constexpr LineClash kSipLineClashes[] = {
    {"--caller-id",
     "--caller-id watches a modem; on the SIP line (--sip) callers show anyway"},
};

// The first row is the line a run without any of the options dials on.
inline constexpr LineKind kLineKinds[] = {
    {.make = MakeHayesLine},
    {.option = "--sip",
     .clashes = kSipLineClashes,
     .keepsPlus = true,
     .callsSipAddresses = true,
     .brief = "dial over the SIP account, through baresip",
     .help = "dial over a SIP account instead of the modem, through\n"
             "baresip (see \"A SIP line\" below)",
     .make = MakeSipLine},
};

}  // namespace tavlik
