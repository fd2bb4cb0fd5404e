#pragma once
// The date, the clock and the call timer on row 25.
namespace tavlik {

struct App;

void ShowStatusDate(App& app);   // "│  " + long date, ending at column 58
void ShowStatusClock(App& app);  // the date, then "│ Time: " + clock at 61
void ShowCallTimer(App& app);    // elapsed time at column 14, then the date

}  // namespace tavlik
