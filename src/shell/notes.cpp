// The notes form of a call.
#include "shell/notes.h"

#include <vector>

#include "shell/app.h"
#include "shell/incoming_calls.h"
#include "shell/screen_parts.h"

namespace tavlik {

// The form edits a working copy of the call's notes, which is copied back whichever key ended it.
// The screen is saved before anything is drawn, so that the final restore brings back what stood
// under the form.
void TakeNotes(App& app, std::string_view title, textwin::PickWatch* watch) {
  auto& kit = app.kit;
  const textwin::Picture saved = kit.SaveScreen();

  kit.ClearScreen(kWindowAttr);
  kit.CloseWindow(kNotesWindow);
  kit.InputOptions(1, 1, 0, 0, 1);
  kit.MakeWindow(kNotesWindow, title, 1, 2, 78, 25, kWindowAttr,
                 textwin::kFrameTitle + textwin::kFrameDouble);
  kit.FormStart(kNotesForm, 25, textwin::kFormEnds, kNoHighlight);
  for (int line = 1; line <= kNoteLines; ++line) {
    const int kind = line < kNoteLines ? textwin::kFieldAutoSkip : textwin::kFieldAsTyped;
    kit.FormField(kNotesForm, line, kind, line + 3, 3, 76, kFieldAttr, kFieldAttr,
                  kProblemAttr, "");
  }

  CallRecord& call = app.call;
  // A notesLine of 0 marks a call whose notes were never opened; clearing them here keeps an
  // earlier call's text out.
  if (call.notesLine == 0) {
    call.notes.fill(std::string());
    call.notesLine = 1;
  }
  std::vector<std::string> texts(call.notes.begin(), call.notes.end());
  // A call that rings meanwhile stands over the form's bottom line.
  const RingNoticeAt notice(app, RingPlace::Row);
  const textwin::FormResult result =
      kit.FormScreen(kNotesForm, call.notesLine, texts, watch);
  for (int i = 0; i < kNoteLines; ++i)
    call.notes[static_cast<std::size_t>(i)] = texts[static_cast<std::size_t>(i)];
  // Never 0 after a visit, so the next form keeps the text.
  call.notesLine = result.field;

  kit.RestoreScreen(saved);
  kit.PlaceCursor(1, 1);
  kit.WindowColor(kWindowAttr);
  kit.HideCursor();
}

}  // namespace tavlik
