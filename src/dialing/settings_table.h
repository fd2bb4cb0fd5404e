#pragma once
// Every setting in one row: its line in "tavlik.cnf", its question and
// answer field on the configure screen, its default, its check and how a
// text becomes its value. The file's reader and writer, the defaults, the
// checks, the configure screen and the merge of a save all walk this
// table, so a setting is added or changed in one place.
#include <span>
#include <string>
#include <string_view>

#include "dialing/settings.h"

namespace tavlik {

// How a text is turned into the value kept.
enum class Letters { kAsGiven, kCapitals };

// A setting's question on the configure screen, in the configure window's own
// rows and columns. A setting without one (order 0) is not asked there.
struct SettingQuestion {
  int order = 0;  // its field number on the form, and the order of the checks
  const char* text = "";
  int row = 0;  // of the question, which starts at window column 2
  int fieldRow = 0;
  int fieldColumn = 0;
  int width = 0;
  Letters typed = Letters::kAsGiven;  // capitals: letters turned while typed
  const char* allowed = "";           // "" = any character
};

struct SettingRow {
  int line;                     // its line in "tavlik.cnf", from 1
  std::string Settings::*text;  // nullptr for a macro; names the setting
  int macro;                    // 0 for A to 9 for J; -1 for the others
  Letters onRead;               // as the file's line becomes the value
  SettingQuestion question;
  Letters onAnswer;         // as the configure screen's answer becomes the value
  const char* defaultText;  // nullptr: no default, stays empty
  bool (*accepts)(std::string_view);   // nullptr: every text is accepted
  std::string (*onSave)(std::string);  // nullptr: saved as it is
};

// The lines every settings file has held. A row after them was added later
// and is optional: a file that ends before its line is still whole, and the
// row takes its default.
inline constexpr int kRequiredLines = 18;
inline bool IsOptional(const SettingRow& row) { return row.line > kRequiredLines; }

// The rows in the order of the file's lines.
std::span<const SettingRow> SettingRows();
// The row of a setting, and of the macro 0 (A) to 9 (J).
const SettingRow& RowOf(std::string Settings::*text);
const SettingRow& MacroRow(int macro);

std::string& TextOf(Settings& settings, const SettingRow& row);
const std::string& TextOf(const Settings& settings, const SettingRow& row);

}  // namespace tavlik
