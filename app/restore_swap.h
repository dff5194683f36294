// The swap that puts restored files in place of the data directory's, and
// its settling after the process doing it was stopped half way.
//
// Each file of the swap is one item: the file in place (when there is one)
// is renamed into an aside folder, then the restored file is renamed to its
// name. Renames within one file system are atomic, so a stopped swap leaves
// every item either untouched, with its old file aside, or complete. Before
// the first rename the swap writes its plan (the items, paths relative to
// the data directory) into its work folder; the next copy of the program
// that opens the data finds the plan, tells from which files exist how far
// the swap went, and finishes it or, when it cannot, puts back what it
// moved. Plain C++: tests run swaps in child processes and stop them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zl::app {

// One file of a swap, each name relative to the data directory; an empty
// name is a step the item does not have.
struct TSwapItem {
  // Where the file in place goes (empty: there is none).
  std::string Aside;
  // The restored file (empty: the old file only goes).
  std::string Staged;
  // The data directory's file.
  std::string Target;
  bool operator==(const TSwapItem&) const = default;
};

// How a swap, or the settling of an interrupted one, ended.
enum class TSwapOutcome {
  kDone,    // every restored file is in place
  kUndone,  // every file is back as it was before the swap
  kStuck,   // neither: the plan and the moved files stay in the work folder
};

struct TSwapResult {
  TSwapOutcome Outcome = TSwapOutcome::kDone;
  // The code of the rename that failed (0 when none did).
  int Code = 0;
  // The items whose restored file is in place at the end (their Target).
  std::vector<std::string> Replaced;
};

// Called before each rename with its number (from 0 for each swap or
// settling); a code other than 0 fails that rename. Tests stop or fail
// renames with it.
using TRenameHook = std::function<int(int)>;

// Name of the plan file in a work folder.
inline constexpr char kSwapPlanFile[] = "plan";

class TRestoreSwap {
 public:
  // `data_dir` ends with '/'; `work_folder` is the swap's folder inside it
  // (with its trailing '/'), where the plan is written.
  TRestoreSwap(std::string data_dir, std::string work_folder, std::vector<TSwapItem> items,
               TRenameHook hook = {});

  // Writes the plan and makes it durable (the file and its folder synced);
  // 0 or the code of the failure. REQUIRES: before Run.
  int WritePlan();
  // Performs the items in order. When a rename fails, the renames done are
  // reversed, the last first; a reversal that fails too leaves the swap
  // stuck where it stands. The plan goes once the swap is done or undone.
  TSwapResult Run();

 private:
  friend std::optional<TSwapResult> SettleInterruptedSwap(const std::string&, const std::string&,
                                                          TRenameHook);
  // One rename through the hook, never onto an existing name; 0 or its
  // code.
  int Rename(const std::string& from, const std::string& to);
  // Finishes items `from` on, each from its step in steps_.
  int Finish(std::size_t from);
  // Reverses every step done, the last item first; false when a rename
  // failed (the steps then say where the swap stands).
  bool Undo();
  void RemovePlan();
  // The result with the items in place.
  TSwapResult Result(TSwapOutcome outcome, int code) const;

  std::string data_dir_;
  std::string work_folder_;
  std::vector<TSwapItem> items_;
  // The step each item has reached: 0 none, 1 the old file out of the way
  // (aside, or there was none), 2 complete.
  std::vector<int> steps_;
  TRenameHook hook_;
  int renames_ = 0;
};

// Settles the swap whose plan lies in `work_folder` (a folder of
// `data_dir` that no running process owns): finishes it, or puts the files
// back when finishing fails. nullopt when the folder holds no plan. A plan
// that cannot be read, or files that match no point of it, leave
// everything as it is (kStuck).
std::optional<TSwapResult> SettleInterruptedSwap(const std::string& data_dir,
                                                 const std::string& work_folder,
                                                 TRenameHook hook = {});

}  // namespace zl::app
