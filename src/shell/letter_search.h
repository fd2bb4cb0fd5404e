#pragma once
// F5, "narrow search", on the main list and the delete screen.
#include <optional>
#include <string_view>
#include <vector>

#include "phonelist/phone_list.h"
#include "textwin/kit.h"

namespace tavlik {

struct App;

// The first entry (1-based) whose name begins with text, compared in small
// letters (A-Z only); none when nothing matches or text is empty.
std::optional<int> FindByPrefix(const std::vector<PhoneEntry>& entries,
                                std::string_view text);
// Asks for the letters (prompt at window row 9 of the active window, field
// at row 21) and moves app.list.current; false when the text
// was empty or nothing matched (two beeps then).
bool LetterSearch(App& app);

// The one-line question both searches ask: prompt at row 9 of the active
// window, a 36-character field at row 21 starting with text.
textwin::InputResult AskSearchText(App& app, std::string_view prompt,
                                   const std::string& text);

}  // namespace tavlik
