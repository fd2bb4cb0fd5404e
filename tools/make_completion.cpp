// Makes a shell's completion script from its template and the program's
// table of options, at build time:
//
//   make_completion bash|zsh TEMPLATE OUTPUT
//
// The template's @OPTIONS@ (bash: the option words) and @ARGUMENTS@ (what
// each option's argument is offered) are replaced by what the rows give.
// Every name and word is checked to be one that the shell takes literally
// in the place it goes, so that a row can never put code into the script.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "program/option_table.h"

namespace {

using tavlik::OptionArgument;
using tavlik::OptionCompletion;
using tavlik::OptionKind;
using tavlik::OptionRow;

struct Unfit {
  std::string what;
};

bool AllOf(std::string_view text, std::string_view allowed) {
  return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
}

constexpr std::string_view kSmall = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kDigits = "0123456789";

// An option's name or a word of its argument, as it goes into the script
// unquoted.
std::string Plain(std::string_view text) {
  const std::string allowed =
      std::string(kSmall) + "ABCDEFGHIJKLMNOPQRSTUVWXYZ" + std::string(kDigits) + "-._+";
  if (!AllOf(text, allowed))
    throw Unfit{"not a plain word: \"" + std::string(text) + "\""};
  return std::string(text);
}

// A description inside zsh's '...[TEXT]...'.
std::string Described(std::string_view text) {
  for (const char c : text) {
    if (c < 0x20 || c == 0x7f ||
        std::string_view("'\\[]:").find(c) != std::string_view::npos)
      throw Unfit{"a description zsh cannot take as it is: \"" + std::string(text) +
                  "\""};
  }
  return std::string(text);
}

std::string Brief(const OptionRow& row) {
  std::string brief(row.brief);
  if (const std::size_t at = brief.find("{}"); at != std::string::npos && row.fill)
    brief.replace(at, 2, row.fill());
  return Described(brief);
}

std::string WordList(const OptionRow& row) {
  std::string list;
  for (const std::string& word : tavlik::OptionWords(row)) {
    list += (list.empty() ? "" : " ") + Plain(word);
  }
  return list;
}

std::string Names(const OptionRow& row, std::string_view between) {
  std::string names = Plain(row.name);
  if (!row.alias.empty()) names += std::string(between) + Plain(row.alias);
  return names;
}

// bash: the words of _tavlik_options.
std::string BashOptions() {
  std::string words;
  for (const OptionRow& row : tavlik::OptionRows()) {
    const std::string name = Plain(row.name);
    std::vector<std::string> spelt;
    if (row.argument != OptionArgument::Joined) spelt.push_back(name);
    if (row.argument == OptionArgument::Joined ||
        row.argument == OptionArgument::Optional)
      spelt.push_back(name + "=");
    if (!row.alias.empty()) spelt.push_back(Plain(row.alias));
    for (const std::string& word : spelt) {
      // Lines of at most 78 columns, the first after "_tavlik_options=(".
      const std::size_t lineStart = words.rfind('\n');
      const std::size_t column =
          lineStart == std::string::npos
              ? std::string_view("_tavlik_options=(").size() + words.size()
              : words.size() - lineStart - 1;
      if (!words.empty()) words += column + 1 + word.size() + 1 > 78 ? "\n  " : " ";
      words += word;
    }
  }
  return words;
}

// What offers an argument: a function of bash's template, or zsh's
// action.
std::string Offered(const OptionRow& row, bool bash) {
  switch (row.completion) {
    case OptionCompletion::Nothing:
      return "";
    case OptionCompletion::Files:
      return bash ? "_tavlik_files" : "_files";
    case OptionCompletion::Folders:
      return bash ? "_tavlik_folders" : "_directories";
    case OptionCompletion::Devices:
      return bash ? "_tavlik_devices"
                  : "{[[ -z $PREFIX$SUFFIX ]] && PREFIX=/dev/tty; _files}";
    case OptionCompletion::Words:
      return bash ? "_tavlik_words " + WordList(row) : "(" + WordList(row) + ")";
  }
  return "";
}

// bash: a case of "case $prev in" for each option that takes an argument.
std::string BashArguments() {
  std::string cases;
  for (const OptionRow& row : tavlik::OptionRows()) {
    if (row.argument == OptionArgument::None) continue;
    const std::string action = Offered(row, true);
    const std::string offer = action.empty() ? "return" : action + "; return";
    cases += "    " + Names(row, " | ") + ") ";
    if (row.argument == OptionArgument::Optional) {
      cases += action.empty() ? "[[ -n $equals ]] && return ;;\n"
                              : "[[ -n $equals ]] && { " + offer + "; } ;;\n";
    } else {
      cases += offer + " ;;\n";
    }
  }
  if (!cases.empty()) cases.pop_back();
  return cases;
}

// zsh: the options a row excludes, as _arguments writes them: "(- *)"
// for one that answers alone, else those it clashes with either way and,
// for a transfer, the other transfers.
std::string ZshExcluded(const OptionRow& row) {
  if (row.kind == OptionKind::Answer) return "(- *)";
  std::set<std::string> others;
  for (const tavlik::OptionClash& clash : row.clashes) others.insert(Plain(clash.other));
  for (const OptionRow& other : tavlik::OptionRows()) {
    const bool names = std::any_of(other.clashes.begin(), other.clashes.end(),
                                   [&](const auto& c) { return c.other == row.name; });
    const bool transfers = row.kind == OptionKind::Transfer &&
                           other.kind == OptionKind::Transfer && &other != &row;
    if (names || transfers) others.insert(Plain(other.name));
  }
  if (others.empty()) return "";
  std::string list;
  for (const std::string& name : others) list += (list.empty() ? "" : " ") + name;
  return "(" + list + ")";
}

// zsh: an _arguments description of each option.
std::string ZshArguments() {
  std::string specs;
  for (const OptionRow& row : tavlik::OptionRows()) {
    std::string message;
    for (const char c : row.argumentName) message += static_cast<char>(std::tolower(c));
    std::string rest;
    switch (row.argument) {
      case OptionArgument::None:
        rest = "[" + Brief(row) + "]";
        break;
      case OptionArgument::Separate:
      case OptionArgument::Joined:
        rest = "=[" + Brief(row) + "]:" + Plain(message) + ":" + Offered(row, false);
        break;
      case OptionArgument::Optional:
        rest = "=-[" + Brief(row) + "]::" + Plain(message) + ":" + Offered(row, false);
        break;
    }
    const std::string excluded = ZshExcluded(row);
    specs += row.alias.empty()
                 ? "  '" + excluded + Plain(row.name) + rest + "' \\\n"
                 : "  '" + excluded + "'{" + Names(row, ",") + "}'" + rest + "' \\\n";
  }
  if (!specs.empty()) specs.pop_back();
  return specs;
}

// The template with each of its marks replaced; a mark missing, or one
// left that no table fills, is a fault of the template.
std::string Filled(std::string text,
                   const std::vector<std::pair<std::string, std::string>>& marks) {
  for (const auto& [mark, value] : marks) {
    const std::size_t at = text.find(mark);
    if (at == std::string::npos) throw Unfit{"the template has no " + mark};
    text.replace(at, mark.size(), value);
  }
  for (std::size_t at = text.find('@'); at != std::string::npos;
       at = text.find('@', at + 1)) {
    const std::size_t end = text.find('@', at + 1);
    if (end == std::string::npos) break;
    if (AllOf(std::string_view(text).substr(at + 1, end - at - 1),
              "ABCDEFGHIJKLMNOPQRSTUVWXYZ_"))
      throw Unfit{"the template's " + text.substr(at, end - at + 1) +
                  " is filled by nothing"};
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 ||
      (std::string_view(argv[1]) != "bash" && std::string_view(argv[1]) != "zsh")) {
    std::fprintf(stderr, "usage: make_completion bash|zsh TEMPLATE OUTPUT\n");
    return 2;
  }
  const bool bash = std::string_view(argv[1]) == "bash";
  std::ifstream in(argv[2], std::ios::binary);
  const std::string source(std::istreambuf_iterator<char>(in), {});
  if (!in.is_open() || in.bad()) {
    std::fprintf(stderr, "make_completion: cannot read %s\n", argv[2]);
    return 1;
  }
  std::string script;
  try {
    script = bash ? Filled(source, {{"@OPTIONS@", BashOptions()},
                                    {"@ARGUMENTS@", BashArguments()}})
                  : Filled(source, {{"@ARGUMENTS@", ZshArguments()}});
  } catch (const Unfit& unfit) {
    std::fprintf(stderr, "make_completion: %s: %s\n", argv[2], unfit.what.c_str());
    return 1;
  }
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out << script;
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_completion: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
