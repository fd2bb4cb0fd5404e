// The file lister for pick lists of file names.
#include "textwin/kit.h"

namespace tavlik::textwin {

std::vector<std::string> Kit::FilePicker(std::string_view) const { return {}; }

}  // namespace tavlik::textwin
