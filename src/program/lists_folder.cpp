#include "program/lists_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "base/failure.h"
#include "base/links.h"

namespace tavlik {
namespace {

bool Given(const char* value) { return value != nullptr && value[0] != '\0'; }

void Anchor(std::string& path, const std::string& startFolder) {
  if (!path.empty() && path != "-" && path.front() != '/')
    path = startFolder + "/" + path;
}

// mkdir -p, each new folder private to its owner (as the XDG folders are).
bool MakeFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

// A path of nothing but "/" and "." steps: no link can be on its way.
bool HasNoSteps(std::string_view path) {
  return path.find_first_not_of("/.") == std::string_view::npos &&
         path.find("..") == std::string_view::npos;
}

// Into the folder at path, every link on the way resolved by the rule the
// list's own links are (another user's link to what is not theirs is
// refused), and entered by the descriptor of the folder found, so that a
// link swapped in meanwhile is not followed either. Throws Failure.
void EnterFolderByTheLinksRule(const std::string& path) {
  const std::string what = "cannot use the lists folder " + path;
  if (HasNoSteps(path)) {
    if (::chdir(path.c_str()) != 0) FailFromErrno(what);
    return;
  }
  const PlacedFile folder = PlaceFile(path, Opening::Look, what);
  if (!folder.there() || !S_ISDIR(folder.info.st_mode)) {
    errno = folder.there() ? ENOTDIR : ENOENT;
    FailFromErrno(what);
  }
  if (::fchdir(folder.file.get()) != 0) FailFromErrno(what);
}

}  // namespace

FolderChoice ChooseListsFolder(const Options& options, const char* tavlikDir,
                               const char* xdgDataHome, const char* home) {
  if (!options.dir.empty()) return {options.dir, false};
  if (Given(tavlikDir)) return {tavlikDir, false};
  if (!options.rememberedDir.empty()) {
    const auto line = options.givenIn.find("--dir");
    return {options.rememberedDir, false,
            line == options.givenIn.end() ? "" : line->second};
  }
  if (!options.useDataDir) return {};
  // A relative XDG_DATA_HOME is to be ignored, as the XDG rules say.
  if (Given(xdgDataHome) && xdgDataHome[0] == '/')
    return {std::string(xdgDataHome) + "/tavlik", true};
  if (Given(home)) return {std::string(home) + "/.local/share/tavlik", true};
  return {"", true};
}

void AnchorRelativePaths(Options& options, const std::string& startFolder) {
  Anchor(options.importFile, startFolder);
  Anchor(options.com1, startFolder);
  Anchor(options.com2, startFolder);
}

std::string EnterListsFolder(const FolderChoice& choice) {
  if (choice.make && choice.path.empty())
    return "tavlik: no lists folder: neither TAVLIK_DIR, XDG_DATA_HOME nor HOME is set";
  if (choice.path.empty()) return "";
  if (choice.make && !MakeFolders(choice.path))
    return "tavlik: cannot make the lists folder " + choice.path + ": " +
           ErrorText(errno);
  try {
    EnterFolderByTheLinksRule(choice.path);
  } catch (const Failure& failure) {
    return "tavlik: " + (choice.from.empty() ? "" : choice.from + ": ") + failure.what();
  }
  return "";
}

}  // namespace tavlik
