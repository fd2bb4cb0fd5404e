#pragma once
// Saving the list: every whole-file rewrite is atomic, and a save never
// drops what another program wrote to the file in the meantime.
#include <optional>
#include <string_view>
#include <vector>

#include "phonelist/entry_match.h"
#include "phonelist/list_file.h"
#include "phonelist/list_merge.h"
#include "shell/steps.h"

namespace tavlik {

struct App;

// The list file as it is on disk now, read as far as its 300th entry.
struct ListOnDisk {
  bool exists = false;
  ListFileContents contents;
};

// Reads the list file; throws Failure when it exists but cannot be read.
ListOnDisk ReadListOnDisk(App& app);
// The list file as it now is, read again a moment later (up to about 5 s)
// while it may be half-way through another program's in-place rewrite (it
// shrank, ends inside an entry, or is open for writing) until it reads the
// same twice; none when it does not settle. A save takes it under the save
// lock.
std::optional<ListOnDisk> ReadSettledList(App& app);
// True when the file no longer holds what this program last read or wrote.
bool ChangedOnDisk(const App& app, const ListOnDisk& now);

// What a re-read of the list before a dial found.
struct ListReread {
  enum class Kind { Same, Changed, Unsettled };
  Kind kind = Kind::Same;
  EntryMatches matches;  // Changed: where each entry as it was now stands
};
// When another program changed the list file since it was read, memory
// takes the list as the file now holds it (the tags and a run of tagged
// entries go with their entries, as in a save). Unsettled, memory
// unchanged, when the file does not settle or ends inside an entry. Closes
// all files first; throws Failure when the file cannot be read.
ListReread RereadChangedList(App& app);

// Saves the list with the change applied, and memory takes the list saved.
// The save lock is held from the re-read to the rename. When another
// program changed the file since it was read, the change is applied to the
// list as the file now holds it (an added entry is added; an edit, a delete
// or a call count goes to the same entry when it is still there unchanged).
// A file that shrank, ends inside an entry or is open for writing elsewhere
// may be half-way through an in-place rewrite: it is taken only once it reads
// the same twice, a moment apart. Where the change no longer applies, or the
// file does not settle, nothing is written, memory takes the list as the
// file holds it and false comes back.
bool SaveListChange(App& app, const ListChange& change);
// Writes entries as the whole list file; memory and the file then agree.
void WriteListEntries(App& app, std::vector<PhoneEntry> entries);
// Rewrites listName + ".lst" from the list in memory. Sets no trap of its
// own: a failure throws to the caller's trap.
void WriteListFile(App& app);
// Row 25 tells that another program changed the list and nothing was saved
// (that another held it open for writing too long, when the last settled
// read gave up on such a writer; or what text says instead); two beeps, a
// key; returns Step::Restart, which shows the list as it is.
Step ListChangedMessage(App& app);
Step ListChangedMessage(App& app, std::string_view text);
// Row 25 tells that the list holds all the entries it can; two beeps, a key.
void ListFullMessage(App& app);

// Reads listName + ".lst" as the delete screen's read-back does (at most 300
// entries); throws Failure when it cannot be read.
ListFileContents ReadListBack(App& app);
// Appends an entry, saves, and returns Step::Restart.
Step AddEntry(App& app, std::string_view name, std::string_view note,
              std::string_view number);
// Replaces entry `selected` when name and number are both non-empty, saves,
// and returns Step::Restart.
Step StoreEntry(App& app, std::string_view name, std::string_view note,
                std::string_view number);

}  // namespace tavlik
