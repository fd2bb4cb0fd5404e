// Writes the settings file with the configure screen's defaults to standard
// output, as the program would write it on a first start's F1: the demo
// scripts take their "tavlik.cnf" from here, made from the settings table.
//
//   default_settings > tavlik.cnf
#include <cstdio>
#include <string>

#include "dialing/settings.h"
#include "dialing/settings_file.h"

int main() {
  tavlik::Settings settings;
  tavlik::GiveDefaults(settings);
  const std::string bytes = tavlik::FormatSettings(settings);
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
      std::fflush(stdout) != 0) {
    std::perror("default_settings");
    return 1;
  }
  return 0;
}
