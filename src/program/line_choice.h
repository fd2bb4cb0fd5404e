#pragma once
// The line the options chose, made from what they give it: the modem's
// devices, its caller-ID command and the --plus digits; the SIP line reads
// its own account.
#include <functional>
#include <memory>

#include "lines/line.h"
#include "program/command_line.h"

namespace tavlik {

// stopAsked: asked while the line's start waits; true cuts it short.
// Throws Failure saying why the line cannot be had.
std::unique_ptr<Line> MakeChosenLine(const Options& options,
                                     std::function<bool()> stopAsked);

}  // namespace tavlik
