#include "restore_swap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "platform/os/errors.h"
#include "platform/os/file.h"

namespace zl::app {

namespace {

// First line of a plan file: what it is and the layout of its lines.
constexpr char kPlanHeading[] = "ZEBROLITH SWAP 1";
// The plan is written under this name, then renamed to its own.
constexpr char kPlanDraft[] = "plan.new";

// Steps of an item: nothing done; the old file out of the way (moved aside,
// or there was none, or it is gone); the item complete.
constexpr int kUntouched = 0;
constexpr int kOldAside = 1;
constexpr int kComplete = 2;

// True when the name exists as written (no lookup ignoring case: the plan
// holds the names as they were found).
bool Exists(const std::string& name) {
  struct stat st;
  return lstat(name.c_str(), &st) == 0;
}

// The step an item starts from: one without a file in place has nothing to
// put aside.
int FirstStep(const TSwapItem& item) { return item.Aside.empty() ? kOldAside : kUntouched; }

// A name of a plan line: relative, and never climbing out of the data
// directory.
bool SafeName(const std::string& name) {
  if (name.empty() || name.front() == '/') return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::string part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// Reads a plan file; nullopt when it cannot be read or is not one.
std::optional<std::vector<TSwapItem>> ReadPlan(const std::string& file) {
  zl::os::File plan;
  if (plan.Open(file, zl::os::kModeReadShared) != zl::os::kOk) return std::nullopt;
  uint64_t size = 0;
  constexpr uint64_t kLargestPlan = 1 << 20;
  if (plan.GetSize(&size) != zl::os::kOk || size > kLargestPlan) return std::nullopt;
  std::string text(size, '\0');
  std::size_t done = 0;
  if (plan.ReadAt(0, text.data(), text.size(), &done) != zl::os::kOk || done != size)
    return std::nullopt;
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != kPlanHeading) return std::nullopt;
  std::vector<TSwapItem> items;
  while (std::getline(lines, line)) {
    const std::size_t tab1 = line.find('\t');
    const std::size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab2 == std::string::npos || line.find('\t', tab2 + 1) != std::string::npos)
      return std::nullopt;
    TSwapItem item{line.substr(0, tab1), line.substr(tab1 + 1, tab2 - tab1 - 1),
                   line.substr(tab2 + 1)};
    if ((!item.Aside.empty() && !SafeName(item.Aside)) ||
        (!item.Staged.empty() && !SafeName(item.Staged)) || !SafeName(item.Target) ||
        (item.Aside.empty() && item.Staged.empty()))
      return std::nullopt;
    items.push_back(std::move(item));
  }
  return items;
}

// The step an interrupted item reached, told from which of its files
// exist; -1 for files that no step of the item leaves.
int StepFromFiles(const std::string& data_dir, const TSwapItem& item) {
  const bool aside = !item.Aside.empty() && Exists(data_dir + item.Aside);
  const bool staged = !item.Staged.empty() && Exists(data_dir + item.Staged);
  const bool target = Exists(data_dir + item.Target);
  if (item.Staged.empty()) {
    // The old file only goes: gone (aside or not) is complete.
    if (target) return aside ? -1 : kUntouched;
    return kComplete;
  }
  if (staged) {
    if (target) return aside ? -1 : FirstStep(item);
    // Out of the way: aside, or gone before it could be put there.
    return kOldAside;
  }
  // The restored file has moved: it is in place, or it was lost.
  return target ? kComplete : -1;
}

}  // namespace

TRestoreSwap::TRestoreSwap(std::string data_dir, std::string work_folder,
                           std::vector<TSwapItem> items, TRenameHook hook)
    : data_dir_(std::move(data_dir)),
      work_folder_(std::move(work_folder)),
      items_(std::move(items)),
      hook_(std::move(hook)) {
  for (const TSwapItem& item : items_) steps_.push_back(FirstStep(item));
}

int TRestoreSwap::WritePlan() {
  std::string text = std::string(kPlanHeading) + "\n";
  for (const TSwapItem& item : items_) {
    text += item.Aside + "\t" + item.Staged + "\t" + item.Target + "\n";
  }
  const std::string draft = work_folder_ + kPlanDraft;
  {
    zl::os::File plan;
    int code = plan.Create(draft);
    if (code == zl::os::kOk) code = plan.WriteAt(0, text.data(), text.size());
    if (code == zl::os::kOk) code = plan.Flush();
    if (code != zl::os::kOk) return code;
  }
  if (const int code = zl::os::RenameFile(draft, work_folder_ + kSwapPlanFile, true);
      code != zl::os::kOk) {
    return code;
  }
  // The plan's name is durable only once its folder is.
  const int folder = open(work_folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return zl::os::CodeFromErrno(errno);
  const int code = fsync(folder) == 0 ? zl::os::kOk : zl::os::CodeFromErrno(errno, true);
  close(folder);
  return code;
}

TSwapResult TRestoreSwap::Run() {
  const int code = Finish(0);
  if (code == zl::os::kOk) {
    RemovePlan();
    return Result(TSwapOutcome::kDone, 0);
  }
  if (!Undo()) return Result(TSwapOutcome::kStuck, code);
  RemovePlan();
  return Result(TSwapOutcome::kUndone, code);
}

TSwapResult TRestoreSwap::Result(TSwapOutcome outcome, int code) const {
  TSwapResult result{outcome, code, {}};
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (steps_[i] == kComplete && !items_[i].Staged.empty())
      result.Replaced.push_back(items_[i].Target);
  }
  return result;
}

int TRestoreSwap::Rename(const std::string& from, const std::string& to) {
  const int code = hook_ ? hook_(renames_) : zl::os::kOk;
  ++renames_;
  if (code != zl::os::kOk) return code;
  // Never over an existing file: what is there is not the swap's.
  return zl::os::RenameFile(data_dir_ + from, data_dir_ + to);
}

int TRestoreSwap::Finish(std::size_t from) {
  for (std::size_t i = from; i < items_.size(); ++i) {
    const TSwapItem& item = items_[i];
    int& step = steps_[i];
    if (step == kUntouched) {
      // An old file that is already gone has nothing to put aside.
      if (Exists(data_dir_ + item.Target)) {
        if (const int code = Rename(item.Target, item.Aside); code != zl::os::kOk) return code;
      }
      step = item.Staged.empty() ? kComplete : kOldAside;
    }
    if (step == kOldAside) {
      if (const int code = Rename(item.Staged, item.Target); code != zl::os::kOk) return code;
      step = kComplete;
    }
  }
  return zl::os::kOk;
}

bool TRestoreSwap::Undo() {
  for (std::size_t i = items_.size(); i-- > 0;) {
    const TSwapItem& item = items_[i];
    int& step = steps_[i];
    if (step == kComplete && !item.Staged.empty()) {
      if (Rename(item.Target, item.Staged) != zl::os::kOk) return false;
      step = kOldAside;
    }
    if (step != kUntouched && !item.Aside.empty()) {
      // An old file that was gone before the swap stays gone.
      if (Exists(data_dir_ + item.Aside) && Rename(item.Aside, item.Target) != zl::os::kOk) {
        return false;
      }
      step = kUntouched;
    }
  }
  return true;
}

void TRestoreSwap::RemovePlan() { unlink((work_folder_ + kSwapPlanFile).c_str()); }

std::optional<TSwapResult> SettleInterruptedSwap(const std::string& data_dir,
                                                 const std::string& work_folder, TRenameHook hook) {
  const std::string plan_file = work_folder + kSwapPlanFile;
  if (!Exists(plan_file)) return std::nullopt;
  const std::optional<std::vector<TSwapItem>> items = ReadPlan(plan_file);
  if (!items) return TSwapResult{TSwapOutcome::kStuck, 0, {}};
  TRestoreSwap swap(data_dir, work_folder, *items, std::move(hook));
  // The swap went through its items in order: those before the one it
  // stopped at are complete, those after it untouched.
  bool consistent = true;
  std::size_t reached = items->size();
  for (std::size_t i = 0; i < items->size(); ++i) {
    const int step = StepFromFiles(data_dir, (*items)[i]);
    if (step < 0) {
      consistent = false;
      continue;
    }
    swap.steps_[i] = step;
    if (step != kComplete && reached == items->size()) reached = i;
  }
  for (std::size_t i = reached + 1; consistent && i < items->size(); ++i) {
    const TSwapItem& item = (*items)[i];
    const bool moved_aside = !item.Aside.empty() && Exists(data_dir + item.Aside);
    if (swap.steps_[i] == kComplete || moved_aside) consistent = false;
  }
  // Files that no point of the swap leaves are not the swap's to move.
  if (!consistent) return swap.Result(TSwapOutcome::kStuck, 0);
  return swap.Run();
}

}  // namespace zl::app
