// "Sort the telephone list": the order is picked in a small window, the
// entries are chosen pass by pass (ESC stops at once, nothing written), the
// old list file is kept as the backup and the sorted list replaces it.
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/file_ops.h"
#include "base/save_lock.h"
#include "base/text_rules.h"
#include "phonelist/list_file.h"
#include "phonelist/sort.h"
#include "shell/app.h"
#include "shell/failure_answers.h"
#include "shell/list_store.h"
#include "shell/screen_parts.h"
#include "shell/trap.h"

namespace tavlik {
namespace {

constexpr int kFrameRow = 7;  // the bottom frame line, screen row 22

// The order picked, or none for ESC.
std::optional<SortOrder> PickOrder(App& app) {
  textwin::Kit& kit = app.kit;
  kit.MakeWindow(kSortWindow, "@ Sort telephone list ", 15, 49, 29, 8, kBackgroundAttr,
                 textwin::kFrameShadow + textwin::kFrameDouble);
  kit.WindowPrint(" ENTER=pick  ESC=exit ", kFrameRow, textwin::kCentre);
  kit.FlushKeys();

  std::vector<std::string> items;
  for (int i = 1; i <= kSortOrderCount; ++i) {
    items.emplace_back(SortOrderText(*SortOrderFromItem(i)));
  }
  kit.WindowColor(kFieldAttr);
  kit.PickListSetup(textwin::kPickEnds, "");
  const textwin::PickResult pick =
      kit.PickList(items, items, "", 1, 1, kNoHighlight, false);
  if (pick.endKey == textwin::kEndEsc) return std::nullopt;
  return SortOrderFromItem(pick.current);
}

// The passes: one entry chosen and appended to the sorted list per pass.
// False when ESC stopped them.
bool RunPasses(App& app, SortOrder order, std::vector<PhoneEntry>& sorted) {
  textwin::Kit& kit = app.kit;
  const std::vector<PhoneEntry>& entries = app.list.entries;
  std::vector<bool> written(entries.size(), false);
  int left = app.list.count();
  while (auto chosen = ChooseNext(entries, written, order)) {
    if (auto key = kit.KeyNow(); key && key->Is(textwin::KeyCode::Esc)) return false;
    --left;
    kit.WindowPrint(SignedNumberText(left) + " ", kFrameRow, 19);  // shown by KeyNow
    sorted.push_back(entries[*chosen]);
    written[*chosen] = true;
  }
  return true;
}

// Keeps the list file as the backup and writes the sorted list over it,
// under the save lock. When another program changed the file meanwhile, the
// list as it now is gets sorted instead. False when nothing was written: the
// file did not settle, or ends inside an entry.
bool SaveSortedUnderLock(App& app, SortOrder order, std::vector<PhoneEntry> sorted) {
  const SaveLock lock(app.list.FileName());
  std::optional<ListOnDisk> settled = ReadSettledList(app);
  if (!settled) return false;
  ListOnDisk& now = *settled;
  if (ChangedOnDisk(app, now)) {
    if (now.contents.end != ListFileContents::End::Complete) return false;
    sorted.clear();
    for (const std::size_t i : SortedIndices(now.contents.entries, order)) {
      sorted.push_back(now.contents.entries[i]);
    }
  }
  // The backup is the list file as it was; a list without a file (the sample
  // list) gets none. A backup that cannot be made is not noticed: the list
  // is sorted all the same.
  if (now.exists) {
    static_cast<void>(
        Attempt([&] { CopyFile(app.list.FileName(), app.list.BackupName()); }));
  }
  WriteListEntries(app, std::move(sorted));
  return true;
}

Step SaveSorted(App& app, SortOrder order, const std::vector<PhoneEntry>& sorted) {
  const bool saved = SavedAfresh([&] { return SaveSortedUnderLock(app, order, sorted); });
  // The lock is let go before the message waits for a key.
  return saved ? Step::Restart : ListChangedMessage(app);
}

}  // namespace

Step SortList(App& app) {
  textwin::Kit& kit = app.kit;
  app.list.tags.clear();
  RepaintMenuArea(app);
  kit.CloseWindow(kSortWindow);

  const std::optional<SortOrder> order = PickOrder(app);
  if (!order) return Step::BackToMainList;

  kit.WindowColor(kBackgroundAttr);
  kit.WindowPrint("\xCD\xCD\xCD\xCD Please wait:     \xCD\xCD\xCD\xCD", kFrameRow, 2);
  OnFailure(app, Step::FilesProblemBox);
  app.CloseAllFiles();
  OnFailure(app, Step::DiskFullBox);

  app.ResetListPosition();

  // The sorted list is built in memory, so no scratch file is ever left.
  std::vector<PhoneEntry> sorted;
  if (!RunPasses(app, *order, sorted)) return Step::Restart;

  kit.WindowColor(kBackgroundAttr);
  kit.WindowPrint("\xCD\xCD\xCD\xCD Saving your list \xCD\xCD\xCD\xCD", kFrameRow, 2);
  kit.HideCursor();
  kit.Present();

  Step next = Step::Restart;
  // A list file that cannot be replaced stays as it was and the list comes
  // back; only a full disk ends the program.
  const auto failed = Attempt([&] { next = SaveSorted(app, *order, sorted); });
  if (failed && DiskIsFull(*failed)) return Step::DiskFullBox;
  if (failed) {
    if (const std::optional<Step> answer = AnswerOfItsOwn(app, *failed)) return *answer;
  }
  OnFailure(app, Step::FilesProblemBox);
  return next;
}

}  // namespace tavlik
