/*
 * Finds the next list entry that holds a typed text and moves the highlight to it. FindInList asks
 * for the text and searches on from app.list.current; FindNextEntry folds the text once and goes
 * round the list, and Holds folds each field the same way before comparing. The entries themselves
 * are not changed.
 */
#include "shell/list_find.h"

#include <array>

#include "base/text_rules.h"
#include "calls/caller_id.h"
#include "shell/app.h"
#include "shell/letter_search.h"
#include "shell/screen_parts.h"

namespace tavlik {
namespace {

// The letters of code page 437 from 128 (Ç) to 165 (Ñ) without their
// accents, in small letters; "" where the code is no letter.
constexpr std::array<std::string_view, 38> kAccented = {
    "c", "u", "e", "a", "a",  "a",  "a", "c", "e", "e", "e", "i", "i",   // 128-140
    "i", "a", "a", "e", "ae", "ae", "o", "o", "o", "u", "u", "y",        // 141-152
    "o", "u", "",  "",  "",   "",   "",  "a", "i", "o", "u", "n", "n"};  // 153-165
constexpr unsigned char kSharpS = 225;  // ß (also the Greek beta)

// A text that holds digits and nothing but digits and the separators a
// number is written with: compared with the number's digits alone.
bool IsDigitsText(std::string_view text) {
  // At least one digit is required: a text of separators alone, such as "-", would leave no digits
  // to look for, and an empty text is found in every number.
  return text.find_first_of("0123456789") != std::string_view::npos &&
         text.find_first_not_of("0123456789 -./()") == std::string_view::npos;
}

bool Holds(const PhoneEntry& entry, const std::string& folded, bool digits) {
  const auto holds = [&](std::string_view field) {
    return FoldForFind(field).find(folded) != std::string::npos;
  };
  if (holds(entry.name) || holds(entry.note) || holds(entry.number)) return true;
  return digits && callerid::Digits(entry.number).find(callerid::Digits(folded)) !=
                       std::string::npos;
}

}  // namespace

std::string FoldForFind(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (const char c : cp437) {
    const auto code = static_cast<unsigned char>(c);
    // Codes with an empty place in the table, such as 155, go on to the last branch and are kept.
    if (code >= 128 && code < 128 + kAccented.size() && !kAccented[code - 128].empty()) {
      out += kAccented[code - 128];
    } else if (code == kSharpS) {
      out += "ss";
    } else {
      out.push_back(SmallLetter(c));
    }
  }
  return out;
}

std::optional<int> FindNextEntry(const std::vector<PhoneEntry>& entries,
                                 std::string_view text, int after) {
  const std::string folded = FoldForFind(text);
  if (folded.empty() || entries.empty()) return std::nullopt;
  const bool digits = IsDigitsText(folded);
  const int count = static_cast<int>(entries.size());
  for (int step = 1; step <= count; ++step) {
    // With 5 entries and after 5, step 1 gives index 0 (entry 1) and step 5 gives index 4, entry 5
    // itself. The second modulo keeps the index from going negative when after is below 0.
    const int index = ((after - 1 + step) % count + count) % count;
    if (Holds(entries[static_cast<std::size_t>(index)], folded, digits)) return index + 1;
  }
  return std::nullopt;
}

bool FindInList(App& app) {
  const textwin::InputResult typed =
      AskSearchText(app, "  Find (ENTER=next  ESC=back):      ", app.view.findText);
  app.kit.WindowColor(kWindowAttr);
  if (typed.endKey == textwin::kEndEsc || typed.text.empty()) return false;
  // Kept before the search, so that a text no entry holds is offered again too.
  app.view.findText = typed.text;
  if (const std::optional<int> found =
          FindNextEntry(app.list.entries, typed.text, app.list.current)) {
    app.list.current = *found;
    return true;
  }
  TwoBeeps(app);
  return false;
}

}  // namespace tavlik
