// Reading the list file at every restart, the one-entry sample list, and
// the saves that the add and edit screens end with.
#include "shell/list_store.h"

#include <optional>
#include <utility>

#include "base/file_ops.h"
#include "base/save_lock.h"
#include "base/settled_read.h"
#include "phonelist/entry_match.h"
#include "shell/app.h"
#include "shell/screen_parts.h"
#include "shell/trap.h"

namespace tavlik {
namespace {

const std::string kListChangedText =
    " The list was changed by another program; nothing was saved. ";
const std::string kListHeldOpenText =
    " Another program held the list open for writing too long; nothing was saved. ";
const std::string kListSharedText =
    " Another Tavlik has this list open too.  Press a key to continue. ";

// Memory takes the form the file now holds, so that what the screens show
// before the next restart matches what a re-read would give.
void TakeFileForm(std::vector<PhoneEntry>& entries) {
  for (PhoneEntry& entry : entries) {
    entry = MakeEntry(entry.name, entry.note, entry.number, entry.calls);
  }
}

bool SameOnDisk(const ListOnDisk& a, const ListOnDisk& b) {
  return a.exists == b.exists && a.contents.end == b.contents.end &&
         SameEntries(a.contents.entries, b.contents.entries);
}

// A file that may be half-way through an in-place rewrite: emptied or
// shrunk since it was read, or ending inside an entry.
bool MayBeHalfWritten(const ListSeen& seen, const ListOnDisk& now) {
  if (now.exists && now.contents.end != ListFileContents::End::Complete) return true;
  return seen.exists &&
         (!now.exists || now.contents.entries.size() < seen.entries.size());
}

// Memory takes the entries the file now holds. When another program changed
// the list, the tags and the place of a run of tagged entries go with the
// entries that carried them. The tags stand for the list as last read or
// written (memory may have let go of its texts, as the log viewer does).
// Where each entry as it was now stands comes back.
EntryMatches TakeEntriesFromFile(App& app, std::vector<PhoneEntry> now) {
  PhoneList& list = app.list;
  const std::vector<PhoneEntry>& before =
      list.seen.exists ? list.seen.entries : list.entries;
  EntryMatches matches = MatchEntries(before, now);
  if (list.tags.size() == before.size()) {
    FollowGoneMarks(list.tags, matches, app.dial.goneTags);
    list.tags = FollowMarks(list.tags, matches, now.size());
  }
  app.dial.taggedDialPos = FollowPosition(app.dial.taggedDialPos, matches);
  list.entries = std::move(now);
  return matches;
}

// Memory takes the list of a file that another program changed, as the
// file holds it, and the file is what was last read.
EntryMatches TakeChangedList(App& app, ListOnDisk& now) {
  EntryMatches matches = TakeEntriesFromFile(app, now.contents.entries);
  app.list.seen = ListSeen{now.exists, std::move(now.contents.entries)};
  return matches;
}

}  // namespace

ListOnDisk ReadListOnDisk(App& app) {
  app.CloseAllFiles();
  std::optional<FileReader> file = FileReader::Open(app.list.FileName());
  if (!file) return {};
  const ByteSource source = [&file](char* buffer, std::size_t size) {
    return file->Read(buffer, size);
  };
  return {true, ParseListFile(source, file->Size())};
}

std::optional<ListOnDisk> ReadSettledList(App& app) {
  app.listHeldOpen = false;
  return ReadSettled<ListOnDisk>(
      app.list.FileName(), [&app] { return ReadListOnDisk(app); },
      [&app](const ListOnDisk& now) { return MayBeHalfWritten(app.list.seen, now); },
      SameOnDisk, &app.listHeldOpen);
}

bool ChangedOnDisk(const App& app, const ListOnDisk& now) {
  const ListSeen& seen = app.list.seen;
  return now.exists != seen.exists ||
         now.contents.end != ListFileContents::End::Complete ||
         !SameEntries(now.contents.entries, seen.entries);
}

Step ReadListFile(App& app) {
  PhoneList& list = app.list;
  OnFailure(app, Step::UseSampleList);
  app.CloseAllFiles();
  const bool shared = app.listMark.Mark(list.FileName());

  // Only a list that is not there is the sample list: a list that is there
  // but cannot be read is a failure, and nothing is ever written over it.
  OnFailure(app, Step::FilesProblemBox);
  ListOnDisk disk = ReadListOnDisk(app);
  if (shared) {
    StatusMessage(app, kListSharedText, 1);
    WaitAnyKey(app);
  }
  if (std::string state = TakeStateFolderNotice(); !state.empty())
    app.startNotices.push_back(" Not used: " + state + ". ");
  for (const std::string& notice : app.startNotices) {
    StatusMessage(app, notice, 1);
    WaitAnyKey(app);
  }
  app.startNotices.clear();
  if (!disk.exists) {
    list.seen = ListSeen{};
    return Step::UseSampleList;
  }
  ListFileContents& contents = disk.contents;
  TakeEntriesFromFile(app, contents.entries);
  switch (contents.end) {
    case ListFileContents::End::InsideFirst:
      return Step::FilesProblemBox;
    case ListFileContents::End::InsideLater:
      return Step::MemoryProblemBox;
    case ListFileContents::End::Complete:
      break;
  }
  list.seen = ListSeen{true, std::move(contents.entries)};
  OnFailure(app, Step::EnterMainScreen);
  return Step::EnterMainScreen;
}

Step UseSampleList(App& app) {
  PhoneList& list = app.list;
  list.tags.clear();
  list.entries.assign(1, SampleEntry());
  OnFailure(app, Step::FilesProblemBox);
  app.CloseAllFiles();
  return Step::EnterMainScreen;
}

void WriteListEntries(App& app, std::vector<PhoneEntry> entries) {
  PhoneList& list = app.list;
  app.CloseAllFiles();
  WriteFileAtomic(list.FileName(), FormatListFile(entries));
  TakeFileForm(entries);
  list.entries = entries;
  list.seen = ListSeen{true, std::move(entries)};
}

void WriteListFile(App& app) { WriteListEntries(app, app.list.entries); }

namespace {

bool SaveListChangeOnce(App& app, const ListChange& change) {
  PhoneList& list = app.list;
  const PhoneEntry* before = change.index >= 1 && change.index <= list.count()
                                 ? &list.entry(change.index)
                                 : nullptr;
  const PhoneEntry was = before != nullptr ? *before : PhoneEntry{};
  const SaveLock lock(list.FileName());
  std::optional<ListOnDisk> settled = ReadSettledList(app);
  if (!settled) return false;
  ListOnDisk& now = *settled;
  std::vector<PhoneEntry> entries = list.entries;
  if (ChangedOnDisk(app, now)) {
    if (now.contents.end != ListFileContents::End::Complete) return false;
    TakeChangedList(app, now);
    entries = list.entries;
    // Nothing to apply: the file already holds the list as it now is.
    if (change.kind == ListChange::Kind::None) return true;
  }
  if (!ApplyChange(entries, change, before != nullptr ? &was : nullptr)) return false;
  WriteListEntries(app, std::move(entries));
  return true;
}

}  // namespace

bool SaveListChange(App& app, const ListChange& change) {
  return SavedAfresh([&] { return SaveListChangeOnce(app, change); });
}

ListReread RereadChangedList(App& app) {
  // No save lock: a read changes nothing, and a reader who may not write the
  // list must still dial from it. A file half-way through another program's
  // rewrite is waited for as a save waits for it.
  std::optional<ListOnDisk> settled = ReadSettledList(app);
  if (!settled || settled->contents.end != ListFileContents::End::Complete)
    return {ListReread::Kind::Unsettled, {}};
  if (!ChangedOnDisk(app, *settled)) return {ListReread::Kind::Same, {}};
  return {ListReread::Kind::Changed, TakeChangedList(app, *settled)};
}

Step ListChangedMessage(App& app) {
  return ListChangedMessage(app, app.listHeldOpen ? kListHeldOpenText : kListChangedText);
}

Step ListChangedMessage(App& app, std::string_view text) {
  TwoBeeps(app);
  StatusMessage(app, text, 1);
  WaitAnyKey(app);
  return Step::Restart;
}

void ListFullMessage(App& app) {
  TwoBeeps(app);
  StatusMessage(app, "There is only enough room for " + std::to_string(kListCapacity) +
                         " entries.   Press a key to continue.");
  WaitAnyKey(app);
}

ListFileContents ReadListBack(App& app) {
  ListOnDisk disk = ReadListOnDisk(app);
  if (disk.exists && disk.contents.end == ListFileContents::End::Complete) {
    app.list.seen = ListSeen{true, disk.contents.entries};
  }
  return std::move(disk.contents);
}

Step AddEntry(App& app, std::string_view name, std::string_view note,
              std::string_view number) {
  OnFailure(app, Step::FilesProblemBox);
  PhoneList& list = app.list;
  if (list.count() >= kListCapacity) return Step::Restart;
  ListChange change{ListChange::Kind::Add, 0, MakeEntry(name, note, number)};
  if (!SaveListChange(app, change)) {
    // Another program (an import) filled the list meanwhile: that is why.
    if (list.count() >= kListCapacity) {
      ListFullMessage(app);
      return Step::Restart;
    }
    return ListChangedMessage(app);
  }
  return Step::Restart;
}

Step StoreEntry(App& app, std::string_view name, std::string_view note,
                std::string_view number) {
  PhoneList& list = app.list;
  if (!name.empty() && !number.empty() && list.selected >= 1 &&
      list.selected <= list.count()) {
    OnFailure(app, Step::FilesProblemBox);
    ListChange change{ListChange::Kind::Replace, list.selected,
                      MakeEntry(name, note, number)};
    if (!SaveListChange(app, change)) return ListChangedMessage(app);
  }
  return Step::Restart;
}

}  // namespace tavlik
