// bdtag undo: lists the batches of the undo journal, or puts the files of the most
// recent ones back as they were before them.

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "operations/UndoJournal.h"
#include "operations/UndoRestore.h"

#include <cstdio>
#include <limits>

namespace bd::cli {
namespace {

// Defaults to undoing a single batch; List and DryRun are independent flags until validation.
struct TUndoOptions {
  bool List = false;
  bool DryRun = false;
  int Count = 1;
};

// Takes --list, --dry-run and at most one positive integer. A second number is reported as an
// extra parameter, and "-3" as an unknown option, because it is outside 1..INT_MAX and starts with
// "-".
std::string ParseUndoOptions(const std::vector<std::string>& args, TUndoOptions& options) {
  bool counted = false;
  for (const std::string& arg : args) {
    if (arg == "--list") {
      options.List = true;
    } else if (arg == "--dry-run") {
      options.DryRun = true;
    } else if (const auto count = IntegerIn(arg, 1, std::numeric_limits<int>::max()); count && !counted) {
      options.Count = *count;
      counted = true;
    } else {
      return arg.starts_with("-") ? "неизвестный параметр " + arg : "лишний параметр \"" + arg + "\"";
    }
  }
  // --list only reads the journal, so combining it with --dry-run or a count is a usage error.
  if (options.List && (options.DryRun || counted)) return "--list не сочетается с другими параметрами";
  return "";
}

// Prints the batches numbered from 1 in the order ListUndoBatches gives them, tab-separated, with
// a batch's problem appended in parentheses.
int ListBatches() {
  const std::vector<TUndoBatchInfo> batches = ListUndoBatches();
  if (batches.empty()) std::puts("Журнал отмены пуст.");
  int number = 0;
  for (const TUndoBatchInfo& batch : batches) {
    std::string line = std::to_string(++number) + "\t" + UndoBatchCaption(batch);
    if (!batch.Problem.empty()) line += "\t(" + batch.Problem + ")";
    std::puts(line.c_str());
  }
  return kExitOk;
}

// Restored and unchanged files go to stdout; each failure goes to stderr with the "bdtag:" prefix.
void PrintOutcome(const TUndoneBatch& undone, bool dryRun) {
  std::printf("%s %s\n", dryRun ? "Будет отменено:" : "Отменено:", undone.Caption.c_str());
  for (const std::string& path : undone.Outcome.Restored)
    std::printf("  %s %s\n", dryRun ? "будет восстановлен" : "восстановлен", path.c_str());
  for (const std::string& path : undone.Outcome.AlreadyOld)
    std::printf("  уже как до сохранения %s\n", path.c_str());
  for (const TFileFailure& failure : undone.Outcome.Failures.Failures())
    std::fprintf(stderr, "bdtag: %s: %s\n", failure.Name.c_str(), failure.Reason.c_str());
}

}  // namespace

int UndoCommand(const std::vector<std::string>& args, TConsoleInterface&) {
  TUndoOptions options;
  if (const std::string error = ParseUndoOptions(args, options); !error.empty()) return UsageError(error);
  if (options.List) return ListBatches();
  // Dry runs go through the same call and differ only in the flag passed.
  const std::vector<TUndoneBatch> undone = UndoRecentBatches(options.Count, options.DryRun);
  if (undone.empty()) std::puts("Отменять нечего: журнал отмены пуст.");
  bool failed = false;
  for (const TUndoneBatch& batch : undone) {
    PrintOutcome(batch, options.DryRun);
    // Any batch with at least one failure makes the whole command exit with kExitFailed.
    failed = failed || !batch.Outcome.Failures.Empty();
  }
  return failed ? kExitFailed : kExitOk;
}

}  // namespace bd::cli
