#pragma once
// Shared steps of the list screen tests: start the dialer in a scratch
// directory, reach an options menu item, read list files line by line.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "terminal_session.h"

namespace tavlik::testing {

inline constexpr std::string_view kMainTitle = "ENTER=dial  F1=options  ESC=done";
inline constexpr std::string_view kMenuTitle = "ENTER=pick     ESC=back";

// The settings file with the defaults, its viewer line replaced.
inline std::string SettingsWithViewer(const std::string& viewer) {
  Settings settings = DefaultSettings();
  settings.fileViewer = viewer;
  return SettingsFileBytes(settings);
}

inline std::string TotalText(int count) {
  return " Total entries: " + std::to_string(count) + " ";
}

// Waits until the main list shows count entries and no longer shows gone
// (a text of the screen that was left), then until the output settles.
inline bool MainListShows(TerminalSession& s, int count, std::string_view gone = {}) {
  const bool shown = s.WaitUntil([&] {
    return s.RowText(10).find(kMainTitle) != std::string::npos &&
           s.RowText(22).find(TotalText(count)) != std::string::npos &&
           (gone.empty() || s.ScreenText().find(gone) == std::string::npos);
  });
  if (shown) s.Settle();
  return shown;
}

// Waits until pred holds, then until the output settles (a window is
// checked whole, not half drawn).
inline bool ShowsSettled(TerminalSession& s, const std::function<bool()>& pred) {
  const bool shown = s.WaitUntil(pred);
  if (shown) s.Settle();
  return shown;
}

// Starts the dialer in dir (writing the default settings unless a settings
// file is there) and waits for the main list with count entries.
inline std::unique_ptr<TerminalSession> StartDialer(const ScratchDir& dir, int count,
                                                    std::vector<std::string> args = {}) {
  if (!dir.Exists("tavlik.cnf")) dir.Write("tavlik.cnf", DefaultSettingsBytes());
  SessionOptions options;
  options.dir = dir.path();
  options.args = std::move(args);
  auto session = std::make_unique<TerminalSession>(options);
  EXPECT_TRUE(MainListShows(*session, count)) << session->ScreenText();
  return session;
}

// F1, then keys in the options menu (an item's first letter or Down
// presses), then ENTER.
inline bool OpenMenuItem(TerminalSession& s, std::string_view keys) {
  s.Type(keys::kF1);
  if (!s.WaitForText(kMenuTitle)) return false;
  s.Type(keys);
  s.Type(keys::kEnter);
  return true;
}

// The first column at which row shows text, or 0.
inline int ColumnOf(TerminalSession& s, int row, std::u32string_view text) {
  for (int col = 1; col + static_cast<int>(text.size()) - 1 <= 80; ++col) {
    bool same = true;
    for (std::size_t i = 0; same && i < text.size(); ++i) {
      same = s.Cell(row, col + static_cast<int>(i)).glyph == text[i];
    }
    if (same) return col;
  }
  return 0;
}

inline std::string Repeat(std::string_view keys, int n) {
  std::string all;
  for (int i = 0; i < n; ++i) all += keys;
  return all;
}

// Rows of names: "Name 1" ... "Name n", number "555-<i>", note "note <i>".
inline std::vector<ListRow> NumberedRows(int n) {
  std::vector<ListRow> rows;
  for (int i = 1; i <= n; ++i) {
    rows.push_back({"Name " + std::to_string(i), "note " + std::to_string(i),
                    "555-" + std::to_string(i), 0});
  }
  return rows;
}

}  // namespace tavlik::testing
