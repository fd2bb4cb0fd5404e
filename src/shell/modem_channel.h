#pragma once
// The program's connection to the modem and its timed waits.
#include <string>
#include <string_view>

namespace tavlik {

struct App;

// Closes all files, sets the trap to ModemFailure, opens the port named by
// the settings' port number (--com1 / --com2) at the configured speed.
void OpenModemChannel(App& app);
// The device the settings' port number names; throws Failure for another.
const std::string& ModemDevice(const App& app);
void SendModemLine(App& app, std::string_view text);  // text + CR
void SendModemText(App& app, std::string_view text);
// What ended a timed wait.
enum class WaitEnd { Elapsed, Enter, Esc };

// Waits whole seconds (at least 1) with the status date and clock redrawn;
// ENTER or ESC end it at once. Other keys are thrown away.
WaitEnd ModemWait(App& app, int seconds);
// Sends hangUpCommand in its "^M" parts, each followed by a 1-second wait;
// Esc when ESC ended one of them (the rest are not sent), else Elapsed.
WaitEnd SendHangUp(App& app);

enum class PrepareOutcome { Done, Restart, AbandonDial };
PrepareOutcome PrepareModem(App& app);

}  // namespace tavlik
