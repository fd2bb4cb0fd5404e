#pragma once
// The terminal set up and given back as curses' newterm, keypad, mousemask,
// refresh and endwin do it, through the terminfo database's low-level
// interface alone: the same control strings in the same order and the same
// terminal modes, without curses' screens and windows. A Ctrl-Z gives the
// terminal back before the program stops, as curses does.
#include <termios.h>

#include <string>

namespace tavlik::terminal {

class TerminalModes {
 public:
  // Reads the terminal's modes on standard output (the shell's, to give
  // back); false when it is no terminal.
  bool ReadModes();
  // Reads the description of the terminal that TERM names; false when there
  // is none (TERM not set, or unknown).
  bool Load();
  ~TerminalModes();  // frees the description; the modes stay as they are
  TerminalModes() = default;
  TerminalModes(const TerminalModes&) = delete;
  TerminalModes& operator=(const TerminalModes&) = delete;

  // A string capability as curses leaves it to a program, "" when absent:
  // where the terminal has magic cookies, the video attributes (and with
  // cookies that take room, the line drawing) are taken away.
  std::string Capability(const char* name) const;
  // A number capability (-1 when absent), a flag, a string with its
  // parameters filled in.
  static int Number(const char* name);
  static bool Flag(const char* name);
  static std::string Param(const std::string& capability, int a, int b = 0);

  // Takes the program's modes and returns what sets the terminal up, up to
  // the cleared screen. ttyRows is the height the terminal reports, 0 when
  // it reports none.
  std::string Begin(int ttyRows);
  // What gives a terminal back that cannot be used after Load (it has no
  // cursor addressing): as curses' endwin right after newterm.
  std::string Abandon(int ttyRows);
  // Gives the terminal back: the shell's modes, and what ends the program's
  // screen. Again after Suspend, it sends that once more, as endwin does.
  std::string End();
  // For a program run meanwhile: End, after keeping the program's modes as
  // they are now; Resume takes them and sets the screen up again.
  std::string Suspend();
  std::string Resume(int ttyRows);
  // Whether the program was stopped (Ctrl-Z) and went on since the last
  // call; then ResumeAfterStop is what sets the screen up again (the modes
  // are the program's again already).
  static bool StoppedSince();
  std::string ResumeAfterStop(int ttyRows);

 private:
  void Lines(int ttyRows);
  std::string InitText() const;
  std::string ScreenText() const;
  std::string MouseOn();
  std::string ScreenAgain(int ttyRows);
  std::string EndText(bool mouse) const;
  void StopText();

  bool loaded_ = false;
  termios shell_{};
  termios program_{};
  int lines_ = 24;     // the height curses works with
  std::string mouse_;  // the mouse's on/off string, "" for no mouse
  bool mouseOn_ = false;
  std::string stopText_;  // End's text while the screen is the program's
};

}  // namespace tavlik::terminal
