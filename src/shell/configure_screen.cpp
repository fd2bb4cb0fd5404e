// The form on which the user edits the modem and dialing settings.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "dialing/settings_file.h"
#include "dialing/settings_table.h"
#include "shell/app.h"
#include "shell/line_state_view.h"
#include "shell/screen_parts.h"
#include "shell/settings_save.h"
#include "shell/trap.h"

namespace tavlik {
namespace {

// The configure window's frame: top row 3, centred, 54 columns wide. The
// table places questions and fields in the window's own rows and columns.
constexpr int kTop = 3;
constexpr int kLeft = 14;
constexpr int kWidth = 54;

// The settings asked here, in the order of the form's fields.
std::vector<const SettingRow*> AskedRows() {
  std::vector<const SettingRow*> rows;
  for (const SettingRow& row : SettingRows()) {
    if (row.question.order != 0) rows.push_back(&row);
  }
  std::ranges::sort(rows, {}, [](const SettingRow* row) { return row->question.order; });
  return rows;
}

void DrawScreen(App& app) {
  textwin::Kit& kit = app.kit;
  kit.MouseHide();
  kit.ClearScreen(kClearedAttr);
  kit.CloseWindow(kConfigureWindow);
  kit.MakeWindow(kConfigureWindow, "@ Configure The Tavlik ", kTop, textwin::kCentre,
                 kWidth, 22, kWindowAttr, textwin::kFrameDouble);
  kit.WindowColor(kWindowAttr);
  for (const SettingRow* row : AskedRows())
    kit.WindowPrint(row->question.text, row->question.row, 2);
  // Joins the frame's sides between the port questions and the modem commands.
  kit.PutText(kTop + 11, kLeft, "\xC7" + std::string(kWidth - 2, '\xC4') + "\xB6",
              kWindowAttr);
  kit.WindowPrint(" F1=Save      ESC=Abort ", 21, textwin::kCentre);
  kit.MousePlace(12, 67);
  kit.MouseShow();
}

void DefineForm(App& app, const std::vector<const SettingRow*>& rows) {
  app.kit.FormStart(kConfigureForm, 25, textwin::kFormEnds, kFirstLetterAttr);
  for (const SettingRow* row : rows) {
    const SettingQuestion& q = row->question;
    const int kind =
        q.typed == Letters::kCapitals ? textwin::kFieldCapitals : textwin::kFieldAsTyped;
    app.kit.FormField(kConfigureForm, q.order, kind, kTop + q.fieldRow,
                      kLeft + q.fieldColumn, q.width, kFieldAttr, kFieldAttr, kFieldAttr,
                      q.allowed);
  }
}

}  // namespace

Step ConfigureScreen(App& app) {
  OnFailure(app, Step::ConfigureScreen);
  app.CloseAllFiles();  // the port may change here: caller ID lets it go
  DrawScreen(app);
  GiveDefaults(app.settings);

  OnFailure(app, Step::MemoryProblemBox);
  const std::vector<const SettingRow*> rows = AskedRows();
  DefineForm(app, rows);
  std::vector<std::string> texts;
  texts.reserve(rows.size());
  for (const SettingRow* row : rows) texts.push_back(TextOf(app.settings, *row));
  // The SIP account's state above the window, kept as it changes.
  std::optional<LineStateWatch> state;
  if (ShowsLineState(app)) state.emplace(app, LineStateOnConfigure);
  int startField = 1;
  for (;;) {
    app.kit.InputOptions(1, 1, 1, 1, 1);
    textwin::FormResult result =
        app.kit.FormScreen(kConfigureForm, startField, texts, state ? &*state : nullptr);
    if (result.endKey == textwin::kEndEsc) return Step::RestartWithoutSettings;

    for (std::size_t i = 0; i < rows.size(); ++i)
      TakeAnswer(app.settings, *rows[i], texts[i]);
    if (const SettingRow* refused = FirstRefusedSetting(app.settings);
        refused != nullptr) {
      TwoBeeps(app);
      startField = refused->question.order;
      continue;
    }
    PrepareForSave(app.settings);
    return SaveSettings(app);
  }
}

}  // namespace tavlik
