#include "contacts/entry_mapping.h"

#include <algorithm>

#include "base/list_text.h"
#include "base/text_rules.h"
#include "phonelist/list_file.h"
#include "phonelist/number_text.h"

namespace tavlik::contacts {
namespace {

constexpr std::string_view kFieldCharacters = "~#*()-0123456789ABCDEFGHIJT";

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// A number of this program's own export: kept as it stands when the number
// field could have held it (macro letters A to J and T included).
std::optional<std::string> OwnNumber(std::string_view number) {
  const std::string text = Trimmed(number);
  if (text.empty() || text.size() > static_cast<std::size_t>(kNumberWidth) ||
      text.find_first_not_of(kFieldCharacters) != std::string::npos)
    return std::nullopt;
  return text;
}

// Keeps the name part and cuts it so that the type after it still fits.
std::string NameWithType(const std::string& name, const std::string& type) {
  const std::string suffix = " (" + type + ")";
  const std::size_t width = kNameWidth;
  if (suffix.size() > width / 2) return (name + suffix).substr(0, width);
  std::string cut = name.substr(0, width - suffix.size());
  while (!cut.empty() && cut.back() == ' ') cut.pop_back();
  return cut + suffix;
}

std::string ContactName(const Contact& contact) {
  if (contact.ownExport) return ToListText(contact.formattedName);
  std::string name = Trimmed(ToListText(contact.formattedName));
  if (name.empty()) {
    for (const std::string& part : contact.nameParts) {
      const std::string text = Trimmed(ToListText(part));
      if (!text.empty()) name += (name.empty() ? "" : " ") + text;
    }
  }
  if (name.empty()) name = Trimmed(ToListText(contact.organization));
  return name;
}

std::string ContactNote(const Contact& contact) {
  if (contact.ownExport) return ToListText(contact.note);
  std::string note = Trimmed(ToListText(contact.organization));
  for (std::size_t i = 0; note.empty() && i < contact.emails.size(); ++i)
    note = Trimmed(ToListText(contact.emails[i]));
  if (note.empty()) note = Trimmed(ToListText(contact.note));
  return note;
}

std::int16_t ContactCalls(const Contact& contact) {
  if (!contact.ownExport || !contact.calls) return 0;
  return static_cast<std::int16_t>(std::clamp(*contact.calls, -32768L, 32767L));
}

struct Number {
  std::string text;
  std::string type;
};

// The contact's numbers as the list holds them, each once.
std::vector<Number> ContactNumbers(const Contact& contact,
                                   const MappingOptions& options) {
  std::vector<Number> numbers;
  for (const ContactPhone& phone : contact.phones) {
    std::optional<std::string> own;
    if (contact.ownExport) own = OwnNumber(phone.number);
    const std::string text = own ? *own : ListNumber(phone.number, options.plusPrefix);
    if (text.empty()) continue;
    const bool seen = std::any_of(numbers.begin(), numbers.end(),
                                  [&](const Number& n) { return n.text == text; });
    if (!seen) numbers.push_back({text, Trimmed(ToListText(phone.type))});
  }
  return numbers;
}

}  // namespace

MappedEntries ContactsToEntries(const std::vector<Contact>& contacts,
                                const MappingOptions& options) {
  MappedEntries mapped;
  for (const Contact& contact : contacts) {
    const std::vector<Number> numbers = ContactNumbers(contact, options);
    if (numbers.empty()) {
      ++mapped.withoutNumber;
      continue;
    }
    const std::string name = ContactName(contact);
    const std::string note = ContactNote(contact);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      std::string entryName =
          name.find_first_not_of(' ') == std::string::npos ? numbers[i].text : name;
      if (numbers.size() > 1) {
        const std::string type =
            numbers[i].type.empty() ? std::to_string(i + 1) : numbers[i].type;
        entryName = NameWithType(entryName, type);
      }
      PhoneEntry entry =
          MakeEntry(entryName, note, numbers[i].text, ContactCalls(contact));
      // A name of blanks only (or blanks up to the cut) would be no name.
      if (entry.name.empty())
        entry = MakeEntry(numbers[i].text, note, numbers[i].text, entry.calls);
      mapped.entries.push_back(std::move(entry));
    }
  }
  return mapped;
}

}  // namespace tavlik::contacts
