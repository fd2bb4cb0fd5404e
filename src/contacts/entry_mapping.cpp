#include "contacts/entry_mapping.h"

#include <algorithm>
#include <set>

#include "base/list_text.h"
#include "base/sip_number.h"
#include "base/text_rules.h"
#include "phonelist/list_file.h"

namespace tavlik::contacts {
namespace {

constexpr std::string_view kFieldCharacters = "~#*()-0123456789ABCDEFGHIJT";
constexpr std::string_view kMacroLetters = "ABCDEFGHIJ";

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// A number of this program's own export: kept as it stands when the number
// field could have held it (macro letters A to J and T included).
std::optional<std::string> OwnNumber(std::string_view number) {
  std::string text = Trimmed(number);
  if (text.empty() || text.size() > static_cast<std::size_t>(kNumberWidth) ||
      text.find_first_not_of(kFieldCharacters) != std::string::npos)
    return std::nullopt;
  return text;
}

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while ((at = text.find_first_not_of(' ', at)) != std::string_view::npos) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    words.emplace_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// Reads word[0], so the word must not be empty; Words yields none that are.
bool IsParticle(const std::string& word) { return word[0] >= 'a' && word[0] <= 'z'; }

// "Katarzyna" -> "K."; a word of one letter, an initial or an abbreviation
// ("Dr.") stays.
void MakeInitial(std::string& word) {
  // A word of two bytes is left alone, since an initial with its dot would be no shorter.
  if (word.size() > 2 && word.back() != '.') word = word.substr(0, 1) + ".";
}

std::string ContactName(const Contact& contact) {
  // An own export keeps its blanks and gets no fallback to another field, so an empty name stays
  // empty here.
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
  if (note.empty()) note = Trimmed(ToListText(contact.note));
  for (std::size_t i = 0; note.empty() && i < contact.emails.size(); ++i)
    note = Trimmed(ToListText(contact.emails[i]));
  return note;
}

std::int16_t ContactCalls(const Contact& contact) {
  if (!contact.ownExport || !contact.calls) return 0;
  // The result has 16 bits: a count of 40000 becomes 32767 instead of wrapping to a negative one.
  return static_cast<std::int16_t>(std::clamp(*contact.calls, -32768L, 32767L));
}

bool IsFaxOrPager(std::string_view type) {
  const std::string small = InSmallLetters(type);
  return small.find("fax") != std::string::npos ||
         small.find("pager") != std::string::npos;
}

struct Number {
  std::string text;
  std::string type;
};

// The number of an own export, its macro letters kept or left off as asked.
std::string OwnExportNumber(std::string text, const MappingOptions& options,
                            MappedEntries& mapped) {
  if (text.find_first_of(kMacroLetters) == std::string::npos) return text;
  if (options.keepMacros) {
    ++mapped.macrosKept;
    return text;
  }
  ++mapped.macrosLeftOff;
  std::erase_if(text, [](char c) { return kMacroLetters.find(c) != std::string::npos; });
  // Letters alone leave nothing to dial: "AB" ends as "" and gives no entry, while "A555" goes on
  // as "555".
  return NumberDigits(text).empty() ? "" : text;
}

// A SIP address as the list keeps it, or "" (counted) when no entry can
// hold it or call it.
std::string SipAddressNumber(std::string address, MappedEntries& mapped) {
  if (address.size() > static_cast<std::size_t>(kNumberWidth)) {
    ++mapped.tooLong;
    return "";
  }
  if (!IsWellFormedSipNumber(address)) {
    ++mapped.unreadableNumbers;
    return "";
  }
  return address;
}

// One phone as the list's number, or "" when it gives no entry (counted in
// mapped where the summary tells the reason).
std::string PhoneNumber(const Contact& contact, const ContactPhone& phone,
                        const MappingOptions& options, MappedEntries& mapped) {
  if (!options.withFax && IsFaxOrPager(phone.type)) {
    ++mapped.faxOrPager;
    return "";
  }
  if (phone.unreadable) {
    ++mapped.unreadableNumbers;
    return "";
  }
  if (contact.ownExport) {
    if (std::optional<std::string> own = OwnNumber(phone.number))
      return OwnExportNumber(std::move(*own), options, mapped);
  }
  if (options.sipAddresses && IsSipNumber(Trimmed(phone.number)))
    return SipAddressNumber(Trimmed(phone.number), mapped);
  std::string text = ListNumber(phone.number, options.plusPrefix);
  if (text.empty()) {
    // A blank TEL holds no number; any other text is one that was not read.
    if (!Trimmed(phone.number).empty()) ++mapped.unreadableNumbers;
    return "";
  }
  if (text.size() > static_cast<std::size_t>(kNumberWidth)) {
    ++mapped.tooLong;
    return "";
  }
  return text;
}

// The contact's numbers as the list holds them, each once.
std::vector<Number> ContactNumbers(const Contact& contact, const MappingOptions& options,
                                   MappedEntries& mapped) {
  std::vector<Number> numbers;
  const auto add = [&](const ContactPhone& phone) {
    const std::string text = PhoneNumber(contact, phone, options, mapped);
    if (text.empty()) return;
    const bool seen = std::any_of(numbers.begin(), numbers.end(), [&](const Number& n) {
      return SameNumberKey(n.text) == SameNumberKey(text);
    });
    if (!seen) numbers.push_back({text, Trimmed(ToListText(phone.type))});
  };
  for (const ContactPhone& phone : contact.phones) add(phone);
  if (options.sipAddresses) {
    for (const std::string& address : contact.sipAddresses) add({address, "sip"});
  }
  return numbers;
}

PhoneEntry ContactEntry(const std::string& name, const std::string& note,
                        const Number& number, const std::string& type,
                        std::int16_t calls) {
  const std::string shown =
      name.find_first_not_of(' ') == std::string::npos ? number.text : name;
  PhoneEntry entry = MakeEntry(ShortenedName(shown, type), note, number.text, calls);
  // A name of blanks only (or blanks up to the cut) would be no name.
  if (entry.name.empty()) entry = MakeEntry(number.text, note, number.text, calls);
  return entry;
}

}  // namespace

std::string ShortenedName(std::string_view name, std::string_view type) {
  const std::string suffix = type.empty() ? "" : " (" + std::string(type) + ")";
  const std::size_t width = kNameWidth;
  // A suffix over half the width would leave the name too little room, so name and suffix are cut
  // as one text and the end of the type may be lost.
  if (suffix.size() > width / 2) return (std::string(name) + suffix).substr(0, width);
  const std::size_t room = width - suffix.size();
  if (name.size() <= room) return std::string(name) + suffix;

  // Splitting also folds runs of blanks, which alone may make the name fit.
  std::vector<std::string> words = Words(name);
  // The surname is the last word with the lower-case particles before it.
  std::size_t surname = words.empty() ? 0 : words.size() - 1;
  while (surname > 1 && IsParticle(words[surname - 1])) --surname;
  // Middle names from the left, then the given name.
  std::vector<std::size_t> order;
  // With "Maria Magdalena von der Lange-Hohenberg" and type "cell", the suffix takes 7 of 36
  // characters and leaves 29. The surname starts at word 2, "von", so the order is 1, 0. The name
  // shrinks from 39 to 32 with "M." for Magdalena, then to 29 as "M. M. von der Lange-Hohenberg",
  // which fits uncut.
  for (std::size_t i = 1; i < surname; ++i) order.push_back(i);
  // A name of one word is all surname: nothing is abbreviated and the cut below does the work.
  if (surname > 0) order.push_back(0);
  for (const std::size_t i : order) {
    if (Joined(words).size() <= room) break;
    MakeInitial(words[i]);
  }
  std::string cut = Joined(words);
  if (cut.size() > room) cut.resize(room);
  while (!cut.empty() && cut.back() == ' ') cut.pop_back();
  return cut + suffix;
}

std::pair<std::string, std::string> SamePersonKey(const PhoneEntry& entry) {
  std::string name = Trimmed(entry.name);
  if (name.ends_with(')')) {
    if (const std::size_t open = name.rfind(" ("); open != std::string::npos)
      name = Trimmed(name.substr(0, open));
  }
  return {name, SameNumberKey(entry.number)};
}

MappedEntries ContactsToEntries(const std::vector<Contact>& contacts,
                                const MappingOptions& options) {
  MappedEntries mapped;
  std::set<std::pair<std::string, std::string>> given;
  for (const Contact& contact : contacts) {
    const auto counted = [&mapped] {
      return mapped.faxOrPager + mapped.tooLong + mapped.unreadableNumbers;
    };
    const int skippedBefore = counted();
    const std::vector<Number> numbers = ContactNumbers(contact, options, mapped);
    if (numbers.empty()) {
      // A contact whose numbers were all counted for a reason is told there.
      if (counted() == skippedBefore) ++mapped.withoutNumber;
      continue;
    }
    const std::string name = ContactName(contact);
    const std::string note = ContactNote(contact);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      std::string type;
      if (numbers.size() > 1)
        type = numbers[i].type.empty() ? std::to_string(i + 1) : numbers[i].type;
      PhoneEntry entry =
          ContactEntry(name, note, numbers[i], type, ContactCalls(contact));
      if (!given.insert(SamePersonKey(entry)).second) {
        ++mapped.repeated;
        continue;
      }
      mapped.entries.push_back(std::move(entry));
    }
  }
  return mapped;
}

}  // namespace tavlik::contacts
