#include "calls/call_log.h"

#include "calls/time_texts.h"

namespace tavlik {
namespace {

constexpr std::size_t kLogNameWidth = 36;

}  // namespace

std::string LogHeader() {
  std::string header = " Name" + std::string(41, ' ') + "Date" + std::string(11, ' ') +
                       "Time" + std::string(7, ' ') + "Length\r\n";
  header += " " + std::string(78, '\xCD') + "\r\n";
  return header;
}

std::string LogRecord(std::string_view logName, std::string_view startDate,
                      std::string_view startTime, std::string_view lengthText,
                      const CallNotes& notes) {
  std::string name(logName.substr(0, kLogNameWidth));
  name.resize(kLogNameWidth, ' ');
  std::string record = " " + name + "     ";
  if (logName.size() > kLogNameWidth) record[39] = '>';  // position 40
  record += ZeroToLetterO(LogDateText(startDate)) + "   " + ClockText(startTime) + "   " +
            ZeroToLetterO(lengthText) + "\r\n";

  std::size_t written = 0;  // note lines up to the last one that holds text
  for (std::size_t i = notes.size(); i > 0; --i) {
    if (!notes[i - 1].empty()) {
      written = i;
      break;
    }
  }
  for (std::size_t i = 0; i < written; ++i) record += "   " + notes[i] + "\r\n";
  return record;
}

}  // namespace tavlik
