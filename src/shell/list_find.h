#pragma once
// "/" on the main list: finds the next entry whose name, number or note
// holds a text, case and accents ignored ("zoe" finds "Zoë", "mull" finds
// "Jürgen Müller"); digits are also compared with the number's separators
// left out ("5552" finds "555-2002"). "/" and ENTER again find the next.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "phonelist/phone_list.h"

namespace tavlik {

struct App;

// CP437 text in small letters without accents (ß becomes "ss", æ "ae");
// other characters stay as they are.
std::string FoldForFind(std::string_view cp437);

// The first entry (1-based) after `after`, wrapping round to `after` itself
// last, that holds text (CP437); none when no entry does or text is empty.
std::optional<int> FindNextEntry(const std::vector<PhoneEntry>& entries,
                                 std::string_view text, int after);

// Asks for the text (the last one offered again) in the active window's
// rows 9 and 10 and moves app.list.current; false and two beeps when no
// entry holds it, false without a beep on ESC or an empty text.
bool FindInList(App& app);

}  // namespace tavlik
