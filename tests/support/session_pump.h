#pragma once
// Lets waits that do not belong to a TerminalSession (the modem simulator's
// transcript, for one) keep every live session's output flowing, so that a
// program never blocks on a full terminal while a test waits for something
// else.
#include <chrono>

namespace tavlik::testing::detail {

// Waits at most `slice` for output of any live session and feeds it to its
// emulator; returns at once after reading something.
void PumpLiveSessions(std::chrono::milliseconds slice);

}  // namespace tavlik::testing::detail
