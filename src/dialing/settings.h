#pragma once
// What the user configures, held as the texts of "tavlik.cnf".
#include <array>
#include <string>

namespace tavlik {

inline constexpr int kMacroCount = 10;  // letters A to J
using MacroTable = std::array<std::string, kMacroCount>;

struct Settings {
  std::string comPort;
  std::string baudRate;
  std::string fileViewer;
  std::string dialMode;
  std::string pauseSeconds;
  std::string initString;
  std::string hangUpCommand;
  std::string ignoreDigits;
  MacroTable macros;

  // The numbers the texts stand for (NumericValue of comPort, pauseSeconds).
  int PortNumber() const;
  int PauseLength() const;
};

}  // namespace tavlik
