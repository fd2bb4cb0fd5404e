// The form on which the user edits the modem and dialing settings.
#include <array>
#include <string>
#include <vector>

#include "base/file_ops.h"
#include "base/text_rules.h"
#include "dialing/settings_file.h"
#include "shell/app.h"
#include "shell/screen_parts.h"
#include "shell/settings_save.h"

namespace tavlik {
namespace {

constexpr int kAsTyped = textwin::kFieldAsTyped;
constexpr int kCapitals = textwin::kFieldCapitals;

struct Question {
  const char* text;
  int windowRow;
  int row, column, width;  // the answer field, on the screen
  int kind;
  const char* allowed;  // "" = any character
};

constexpr std::array<Question, 8> kQuestions{{
    {"What COM port does your modem use?", 2, 5, 58, 1, kAsTyped, "12"},
    {"What baud rate do you want to use?", 4, 7, 58, 4, kAsTyped, "0123469"},
    {"Do you prefer Pulse or Tone dialing?", 6, 9, 58, 1, kCapitals, "TP"},
    {"What file viewer do you use?", 8, 11, 58, 8, kAsTyped, ""},
    {"How many seconds to delay for the ~ sign?", 10, 13, 58, 1, kAsTyped, "123456789"},
    {"What is your modem's initialization string?", 12, 16, 16, 50, kAsTyped, ""},
    {"What is your modem's hang up command?", 15, 19, 16, 50, kAsTyped, ""},
    {"What numbers to ignore when dialing a phone number?", 18, 22, 16, 50, kAsTyped,
     "0123456789-()"},
}};

void DrawScreen(App& app) {
  textwin::Kit& kit = app.kit;
  kit.MouseHide();
  kit.ClearScreen(kClearedAttr);
  kit.CloseWindow(kConfigureWindow);
  kit.MakeWindow(kConfigureWindow, "@ Configure The Tavlik ", 3, textwin::kCentre, 54, 22,
                 kWindowAttr, textwin::kFrameDouble);
  kit.WindowColor(kWindowAttr);
  for (const Question& q : kQuestions) kit.WindowPrint(q.text, q.windowRow, 2);
  // Joins the frame's sides between the port questions and the modem commands.
  kit.PutText(14, 14, "\xC7" + std::string(52, '\xC4') + "\xB6", kWindowAttr);
  kit.WindowPrint(" F1=Save      ESC=Abort ", 21, textwin::kCentre);
  kit.MousePlace(12, 67);
  kit.MouseShow();
}

void DefineForm(App& app) {
  app.kit.FormStart(kConfigureForm, 25, textwin::kFormEnds, kFirstLetterAttr);
  for (size_t i = 0; i < kQuestions.size(); ++i) {
    const Question& q = kQuestions[i];
    app.kit.FormField(kConfigureForm, static_cast<int>(i) + 1, q.kind, q.row, q.column,
                      q.width, kFieldAttr, kFieldAttr, kFieldAttr, q.allowed);
  }
}

void TakeAnswers(Settings& s, const std::vector<std::string>& texts) {
  s.comPort = texts[0];
  s.baudRate = texts[1];
  s.dialMode = texts[2];
  s.fileViewer = texts[3];
  s.pauseSeconds = texts[4];
  s.initString = InCapitals(texts[5]);
  s.hangUpCommand = InCapitals(texts[6]);
  s.ignoreDigits = texts[7];
}

}  // namespace

Step ConfigureScreen(App& app) {
  app.trap = Step::ConfigureScreen;
  app.CloseAllFiles();  // the port may change here: caller ID lets it go
  DrawScreen(app);
  GiveDefaults(app.settings);

  app.trap = Step::MemoryProblemBox;
  DefineForm(app);
  const Settings& s = app.settings;
  std::vector<std::string> texts = {s.comPort,       s.baudRate,     s.dialMode,
                                    s.fileViewer,    s.pauseSeconds, s.initString,
                                    s.hangUpCommand, s.ignoreDigits};
  int startField = 1;
  for (;;) {
    app.kit.InputOptions(1, 1, 1, 1, 1);
    textwin::FormResult result = app.kit.FormScreen(kConfigureForm, startField, texts);
    if (result.endKey == textwin::kEndEsc) return Step::RestartWithoutSettings;

    TakeAnswers(app.settings, texts);
    if (int faulty = CheckSettings(app.settings); faulty != 0) {
      TwoBeeps(app);
      startField = faulty;
      continue;
    }
    // The pause register is set from the pause seconds before every dial.
    app.settings.initString =
        CutTrailingSeparator(RemovePauseRegister(app.settings.initString));

    return SaveSettings(app);
  }
}

}  // namespace tavlik
