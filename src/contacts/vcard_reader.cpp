/*
 * Builds a contact from the lines between BEGIN:VCARD and END:VCARD and hands it to the sink as
 * soon as its end is met, so only one card is held at a time. CardBuilder gathers the properties
 * in whatever order they come; phones wait until Finish, because the label for a phone's group may
 * follow the phone. A value passes through its steps in a fixed order: quoted-printable, charset,
 * the split at semicolons where it has parts, and backslash escapes last.
 */
#include "contacts/vcard_reader.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>

#include "base/list_text.h"
#include "base/text_rules.h"
#include "contacts/vcard_lines.h"
#include "dialing/phone_link.h"

namespace tavlik::contacts {
namespace {

std::string Small(std::string_view text) { return InSmallLetters(text); }

std::string Trimmed(std::string_view text) {
  return std::string(TrimBlanksAndTabs(text));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string DecodeQuotedPrintable(std::string_view text) {
  std::string out;
  // "=C3=A9" becomes the two bytes C3 and A9. An "=" without two hex digits after it is kept as it
  // stands.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '=' && i + 2 < text.size()) {
      const int high = HexDigit(text[i + 1]);
      const int low = HexDigit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Splits a structured value at the semicolons that are not escaped.
std::vector<std::string> Components(std::string_view value) {
  // Starts with one part, so an empty value gives one empty component.
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      // The escape is copied whole, backslash included, for Unescaped to resolve later: "a\;b;c"
      // gives "a\;b" and "c". Unescaping before the split would break the first part in two.
      parts.back() += value.substr(i, 2);
      ++i;
    } else if (value[i] == ';') {
      parts.emplace_back();
    } else {
      parts.back() += value[i];
    }
  }
  return parts;
}

std::string Unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept. Otherwise "\n" and "\N" give
    // a line break, and any other escaped character stands for itself.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    const char next = text[++i];
    out.push_back(next == 'n' || next == 'N' ? '\n' : next);
  }
  return out;
}

bool IsEncodingWord(std::string_view capitals) {
  return capitals == "QUOTED-PRINTABLE" || capitals == "BASE64" || capitals == "8BIT" ||
         capitals == "7BIT" || capitals == "B";
}

// The value as UTF-8 text: quoted-printable decoded and a 2.1 CHARSET other
// than UTF-8 converted; escapes are left for the caller.
std::string DecodedValue(const VCardLine& line) {
  std::string value = line.value;
  std::string charset;
  for (const VCardParameter& p : line.parameters) {
    const std::string word = Small(p.value);
    if ((p.name == "ENCODING" || p.name.empty()) && word == "quoted-printable")
      value = DecodeQuotedPrintable(value);
    // Only noted here, since CHARSET may stand before ENCODING and the conversion needs the
    // decoded bytes. "=E9" in iso-8859-1 first becomes the byte E9, then the UTF-8 bytes C3 A9.
    if (p.name == "CHARSET") charset = word;
  }
  if (charset == "iso-8859-1" || charset == "iso-8859-15" || charset == "windows-1252" ||
      charset == "cp1252" || charset == "latin1") {
    value = Latin1ToUtf8(value);
  }
  return value;
}

// The type words of a TEL, in small letters, without the ones that say
// nothing about the number (pref, voice).
struct TelTypes {
  std::vector<std::string> words;
  bool voice = false;
};

// Gathers words from repeated TYPE parameters, comma lists and bare 2.1 parameters alike.
// "WORK,voice,work" gives the one word "work" and sets voice, which AddPhone falls back on.
TelTypes TypesOf(const VCardLine& line) {
  TelTypes types;
  for (const VCardParameter& p : line.parameters) {
    if (!p.name.empty() && p.name != "TYPE") continue;
    if (p.name.empty() && IsEncodingWord(p.value)) continue;
    std::size_t start = 0;
    while (start <= p.value.size()) {
      std::size_t comma = p.value.find(',', start);
      // The last word runs to the end of the value; start then lands one past the size, which ends
      // the loop.
      if (comma == std::string::npos) comma = p.value.size();
      const std::string word = Small(Trimmed(p.value.substr(start, comma - start)));
      start = comma + 1;
      if (word.empty() || word == "pref") continue;
      if (word == "voice") {
        types.voice = true;
      } else if (std::find(types.words.begin(), types.words.end(), word) ==
                 types.words.end()) {
        types.words.push_back(word);
      }
    }
  }
  return types;
}

// An Apple label "_$!<Mobile>!$_" as plain "mobile"; custom labels as given.
std::string LabelText(std::string_view label) {
  std::string text(label);
  // The two marks cannot overlap, so a text with both has at least 8 characters and the
  // subtraction does not wrap.
  if (text.starts_with("_$!<") && text.ends_with(">!$_"))
    text = text.substr(4, text.size() - 8);
  return Small(Trimmed(text));
}

// A TEL value as the number it gives: a tel: URI's number as written, then
// what its parameters give as on a link (an extension after a pause, the
// post-dial digits with "p" and "w" as pauses); none when a parameter
// carries what no list entry can dial (an ISDN subaddress, a broken value).
std::optional<std::string> TelNumber(std::string_view value) {
  std::string text = Trimmed(value);
  if (Small(text.substr(0, 4)) != "tel:") return text;
  const std::string_view rest = std::string_view(text).substr(4);
  // With no semicolon, find gives npos, which substr would throw on. min turns it into the size,
  // so the parameters are empty and the whole rest is the number.
  const std::size_t semicolon = std::min(rest.find(';'), rest.size());
  const TelParts parts = ReadTelParameters(rest.substr(semicolon));
  if (!parts.error.empty()) return std::nullopt;
  return std::string(rest.substr(0, semicolon)) + parts.dialled;
}

// A phone with the group it was written under, kept so that Finish can look up the group's label.
struct CardPhone {
  ContactPhone phone;
  std::string group;
};

// The state of one card. Add may be called for any number of lines, Finish once at the end, as it
// moves the contact and its phones out.
class CardBuilder {
 public:
  // A repeated FN, ORG or NOTE replaces the one before, while TEL, EMAIL and N add to what is
  // there. Properties not named here are passed over.
  void Add(const VCardLine& line) {
    const std::string value = DecodedValue(line);
    if (line.name == "FN") {
      contact_.formattedName = Unescaped(value);
    } else if (line.name == "N") {
      AddNameParts(value);
    } else if (line.name == "ORG") {
      contact_.organization = Organization(value);
    } else if (line.name == "EMAIL") {
      contact_.AddEmail(Trimmed(Unescaped(value)));
    } else if (line.name == "NOTE") {
      contact_.note = Unescaped(value);
    } else if (line.name == "TEL") {
      AddPhone(line, value);
    } else if (line.name == "IMPP" || line.name == "X-SIP") {
      AddSipAddress(line.name, Trimmed(Unescaped(value)));
    } else if (line.name == "X-ABLABEL" && !line.group.empty() &&
               labels_.size() < kMostPhones) {
      // The group is already in capitals from the line reader, so "item1" on the label and "Item1"
      // on the phone meet. The limit on labels bounds the map for a card with endless groups.
      labels_[line.group] = LabelText(Unescaped(value));
    } else if (line.name == "X-TAVLIK-CALLS") {
      AddCalls(value);
    }
  }

  // family;given;additional;prefix;suffix, shown as prefix given
  // additional family suffix.
  void AddNameParts(const std::string& value) {
    const std::vector<std::string> parts = Components(value);
    // The indexes put the parts in the order shown: "Family;Given;;Dr." gives "Dr.", "Given",
    // "Family". Parts that are absent or blank are skipped.
    for (const std::size_t i : {3u, 1u, 2u, 0u, 4u}) {
      if (i >= parts.size()) continue;
      const std::string part = Trimmed(Unescaped(parts[i]));
      if (!part.empty()) contact_.nameParts.push_back(part);
    }
  }

  static std::string Organization(const std::string& value) {
    std::string organization;
    for (const std::string& part : Components(value)) {
      const std::string text = Trimmed(Unescaped(part));
      // Skipped before the separator is added, so "Firm;;Sales" becomes "Firm, Sales" without a
      // doubled comma.
      if (text.empty()) continue;
      if (!organization.empty()) organization += ", ";
      organization += text;
    }
    return organization;
  }

  void AddCalls(const std::string& value) {
    const std::string text = Trimmed(value);
    long calls = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), calls);
    // Set by the property's presence alone, even if its count cannot be read.
    contact_.ownExport = true;
    // The number must fill the whole text: "12" is taken, while "12x" leaves calls unchanged.
    if (result.ec == std::errc() && result.ptr == text.data() + text.size())
      contact_.calls = calls;
  }

  Contact Finish() {
    for (CardPhone& p : phones_) {
      // A type written on the TEL itself wins over the label. A TEL in group item1 without one
      // gets "mobile" from the item1 label "_$!<Mobile>!$_".
      if (p.phone.type.empty() && !p.group.empty()) {
        const auto label = labels_.find(p.group);
        if (label != labels_.end()) p.phone.type = label->second;
      }
      contact_.AddPhone(std::move(p.phone));
    }
    return std::move(contact_);
  }

 private:
  void AddPhone(const VCardLine& line, const std::string& value) {
    const TelTypes types = TypesOf(line);
    std::string type;
    for (const std::string& word : types.words) type += (type.empty() ? "" : " ") + word;
    const std::string written = Unescaped(value);
    const std::optional<std::string> number = TelNumber(written);
    // A number that cannot be dialled is not dropped: the value is kept as written and the last
    // field marks it.
    CardPhone phone{{number.value_or(written), type, !number}, line.group};
    // "voice" is used only when nothing better can come. A phone in a group is left without a
    // type, as Finish gives a label only to an empty one.
    if (phone.phone.type.empty() && line.group.empty() && types.voice)
      phone.phone.type = "voice";
    if (phones_.size() < kMostPhones) {
      phones_.push_back(std::move(phone));
    } else {
      // Phones past the limit are counted, so that the loss can be told.
      ++contact_.phonesLeftOut;
    }
  }

  // IMPP names its scheme (sip:, xmpp:, ...): only a SIP address is one to
  // call. X-SIP is one, with or without its "sip:".
  void AddSipAddress(std::string_view name, std::string value) {
    // The scheme is matched in any case. "X-SIP:100" becomes "sip:100", whereas an IMPP value with
    // another scheme is ignored.
    if (Small(value.substr(0, 4)) == "sip:") {
      contact_.AddSipAddress(std::move(value));
    } else if (name == "X-SIP" && !value.empty()) {
      contact_.AddSipAddress("sip:" + value);
    }
  }

  Contact contact_;
  std::vector<CardPhone> phones_;
  std::map<std::string, std::string> labels_;
};

bool IsCardMark(const VCardLine& line, std::string_view name) {
  // Blanks around the value and its case do not matter, so "begin:vCard " opens a card too.
  return line.valid && line.name == name && Small(Trimmed(line.value)) == "vcard";
}

}  // namespace

ReadSummary ReadVCards(const ByteSource& source, const ContactSink& sink) {
  ReadSummary result;
  // Holds a value exactly while reading is between a BEGIN and its END.
  std::optional<CardBuilder> card;
  bool damaged = false;
  int begunOn = 0;
  VCardLineReader lines(source);
  while (const std::optional<VCardLine> line = lines.Next()) {
    if (IsCardMark(*line, "BEGIN")) {
      if (card) ++result.unreadable;  // the card before never ended
      // The new card replaces the open one, whose contents are discarded, and the damage mark
      // starts afresh with it.
      card.emplace();
      damaged = false;
      begunOn = line->lineNumber;
    } else if (!card) {
      continue;  // text between cards
    } else if (IsCardMark(*line, "END")) {
      if (damaged) {
        ++result.unreadable;
      } else {
        sink(card->Finish());
      }
      card.reset();
    } else if (!line->valid) {
      // Reading goes on to the card's END, where it is counted once however many bad lines it has,
      // and the cards after it are still read.
      damaged = true;
    } else {
      card->Add(*line);
    }
  }
  if (card) {
    // Only the last card can be found open here. The cards completed before it have already gone
    // to the sink by the time the error is set.
    result.error = "the vCard that begins on line " + std::to_string(begunOn) +
                   " has no END:VCARD: the file looks cut short";
  }
  return result;
}

}  // namespace tavlik::contacts
