// Reading the list file at every restart, the one-entry sample list, and
// the saves that the add and edit screens end with.
#include "shell/list_store.h"

#include <utility>

#include "shell/app.h"
#include "base/file_ops.h"

namespace tavlik {
namespace {

// Memory takes the form the file now holds, so that what the screens show
// before the next restart matches what a re-read would give.
void TakeFileForm(std::vector<PhoneEntry>& entries) {
  for (PhoneEntry& entry : entries) {
    entry = MakeEntry(std::move(entry.name), std::move(entry.note),
                      std::move(entry.number), entry.calls);
  }
}

}  // namespace

Step ReadListFile(App& app) {
  PhoneList& list = app.list;
  app.trap = Step::UseSampleList;
  app.CloseAllFiles();
  const std::string bytes = ReadFile(list.FileName());

  app.trap = Step::FilesProblemBox;
  ListFileContents contents = ParseListFile(bytes);
  list.entries = std::move(contents.entries);
  switch (contents.end) {
    case ListFileContents::End::InsideFirst:
      return Step::FilesProblemBox;
    case ListFileContents::End::InsideLater:
      return Step::MemoryProblemBox;
    case ListFileContents::End::Complete:
      break;
  }
  app.trap = Step::EnterMainScreen;
  return Step::EnterMainScreen;
}

Step UseSampleList(App& app) {
  PhoneList& list = app.list;
  list.tags.clear();
  list.entries.assign(1, SampleEntry());
  app.trap = Step::FilesProblemBox;
  app.CloseAllFiles();
  return Step::EnterMainScreen;
}

void WriteListFile(App& app) {
  PhoneList& list = app.list;
  app.CloseAllFiles();
  WriteFileAtomic(list.FileName(), FormatListFile(list.entries));
  TakeFileForm(list.entries);
}

ListFileContents ReadListBack(App& app) {
  app.CloseAllFiles();
  return ParseListFile(ReadFile(app.list.FileName()));
}

Step AddEntry(App& app, std::string name, std::string note, std::string number) {
  app.trap = Step::FilesProblemBox;
  PhoneList& list = app.list;
  if (list.count() >= kListCapacity) return Step::Restart;
  list.entries.push_back(MakeEntry(std::move(name), std::move(note), std::move(number)));
  WriteListFile(app);
  return Step::Restart;
}

Step StoreEntry(App& app, std::string name, std::string note, std::string number) {
  PhoneList& list = app.list;
  if (!name.empty() && !number.empty() && list.selected >= 1 &&
      list.selected <= list.count()) {
    app.trap = Step::FilesProblemBox;
    PhoneEntry& entry = list.entry(list.selected);
    entry = MakeEntry(std::move(name), std::move(note), std::move(number), entry.calls);
    WriteListFile(app);
  }
  return Step::Restart;
}

}  // namespace tavlik
