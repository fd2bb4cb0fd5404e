/*
 * Puts the modem settings and the stop question into one LineNeeds and lets the chosen kind of
 * line make itself from it.
 */
#include "program/line_choice.h"

#include <utility>

#include "lines/line_kinds.h"

namespace tavlik {

std::unique_ptr<Line> MakeChosenLine(const Options& options,
                                     std::function<bool()> stopAsked) {
  LineNeeds needs;
  needs.modem.com1 = options.com1;
  needs.modem.com2 = options.com2;
  needs.modem.plusPrefix = options.plusPrefix;
  // The options hold a default command even with caller ID off, so it is passed on only when asked
  // for.
  if (options.callerId) needs.modem.callerIdCommand = options.callerIdCommand;
  needs.stopAsked = std::move(stopAsked);
  return options.line->make(needs);
}

}  // namespace tavlik
