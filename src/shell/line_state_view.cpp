/*
 * Puts the line's address and registration state on the version box or the configure screen and
 * keeps them current while a screen waits. Both drawing functions read the state afresh from the
 * line and cut long text to fit. The watch remembers the state it last compared; each wake first
 * lets the inner watch or CatchUpCalls follow the line, then redraws only when the state differs.
 */
#include "shell/line_state_view.h"

#include <algorithm>
#include <string>

#include "shell/incoming_calls.h"
#include "shell/screen_parts.h"

namespace tavlik {
namespace {

// The version box's inside is 27 columns wide.
constexpr std::size_t kBoxRoom = 27;

std::string StateWords(const LineState& state) {
  switch (state.registration) {
    case Registration::Ok:
      return "Registered";
    case Registration::Unknown:
      return "Registering...";
    case Registration::Failed:
      return "Not registered";
    case Registration::NoRegistrar:
      return "No registrar: direct calls";
    case Registration::NoAccount:
      break;
  }
  return "";
}

// text in room characters; a longer one ends in "...".
std::string Fitted(std::string text, std::size_t room) {
  // The result is exactly room long: with room 27, a 30-character address keeps 24 characters and
  // gets three dots. The subtraction needs a room of at least 3.
  if (text.size() > room) text = text.substr(0, room - 3) + "...";
  return text;
}

// Row blanked in attr and text centred on it.
void CentredRow(App& app, int row, const std::string& text, int attr) {
  app.kit.PutRepeat(row, 1, ' ', textwin::kCols, attr);
  const int column =
      std::max(1, (textwin::kCols - static_cast<int>(text.size())) / 2 + 1);
  app.kit.PutText(row, column, text, attr);
}

}  // namespace

void LineStateInVersionBox(App& app) {
  const LineState state = app.line->State();
  std::string words = StateWords(state);
  if (state.registration == Registration::Failed && !state.brief.empty())
    words += ": " + state.brief;
  const std::string blank(kBoxRoom, ' ');
  textwin::Kit& kit = app.kit;
  for (const int row : {2, 3})
    kit.PrintInWindow(kVersionBoxWindow, blank, row, 1, kVersionBoxAttr);
  kit.PrintInWindow(kVersionBoxWindow, Fitted(state.address, kBoxRoom), 2,
                    textwin::kCentre, kVersionBoxAttr);
  kit.PrintInWindow(kVersionBoxWindow, Fitted(words, kBoxRoom), 3, textwin::kCentre,
                    kVersionBoxAttr);
}

void LineStateOnConfigure(App& app) {
  const LineState state = app.line->State();
  const std::string before = "SIP account ";
  const std::string after = ": " + StateWords(state);
  // Only the address gives way: the longest state words make after 28 characters, and they still
  // show in full beside a long address.
  const std::size_t room = textwin::kCols - 2 - before.size() - after.size();
  CentredRow(app, 1, before + Fitted(state.address, room) + after, kClearedAttr);
  CentredRow(app, 2,
             state.registration == Registration::Failed ? Fitted(state.trouble, 78) : "",
             kClearedAttr);
}

LineStateWatch::LineStateWatch(App& app, Draw draw, textwin::PickWatch* inner)
    : app_(app), draw_(draw), inner_(inner), shown_(app.line->State()) {
  draw_(app_);
}

int LineStateWatch::Fd() {
  return inner_ != nullptr ? inner_->Fd() : app_.line->WatchFd();
}

int LineStateWatch::TimeoutMs() {
  if (inner_ != nullptr) return inner_->TimeoutMs();
  const auto wake = app_.line->IdleWakeIn();
  // -1 means no timeout, when the line asks for no wake; the cap keeps a long wait within int.
  return wake ? static_cast<int>(std::min<long long>(wake->count(), 1 << 30)) : -1;
}

textwin::PickNotice LineStateWatch::Wake(bool fdReady) {
  textwin::PickNotice notice;
  if (inner_ != nullptr) {
    notice = inner_->Wake(fdReady);
  } else {
    CatchUpCalls(app_);
  }
  // Compared after the line was followed above, so that a change found there is drawn in this same
  // wake.
  if (LineState now = app_.line->State(); now != shown_) {
    shown_ = std::move(now);
    draw_(app_);
  }
  return notice;
}

}  // namespace tavlik
