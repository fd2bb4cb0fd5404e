#pragma once
// The notes form of a call: 21 lines over the whole screen.
#include <string_view>

#include "textwin/kit.h"

namespace tavlik {

struct App;

// Shows the notes of app.call under title and returns when the user leaves
// the form with F1 or ESC (both keep the typing). The screen is put back as
// it was. The first form of a call starts empty in line 1; later ones start
// in the line where the last one was left. watch: woken while the form
// waits (the call that goes on).
void TakeNotes(App& app, std::string_view title, textwin::PickWatch* watch = nullptr);

}  // namespace tavlik
