#pragma once
// Taking batches of the undo journal back: every file goes back to the bytes or the name
// it had before the batch, through the same safe rewrite as every save. A file changed
// since the batch, by us or anyone, is left as it is and listed with the reason.

#include "base/Result.h"
#include "operations/UndoJournal.h"

#include <string>
#include <utility>
#include <vector>

namespace bd {

struct TUndoOutcome {
  std::vector<std::string> Restored;    // put back, or to be put back in a dry run
  std::vector<std::string> AlreadyOld;  // found as they were before the batch
  TBatchResult Failures;                // left as they are
  // Of the renames put back: the name the batch gave, then the name given back.
  std::vector<std::pair<std::string, std::string>> Renamed;
};

// Undoes the batch `batch` lists, read whole, its last change first. A damaged batch,
// or one still being written, changes nothing and is its own failure. Unless `dryRun`, the batch then leaves the
// journal.
TUndoOutcome UndoBatch(const TUndoBatchInfo& batch, bool dryRun = false);

// Undoes the `count` most recent batches of `folder`, the most recent first; a batch
// that cannot be undone stops there, so that no older batch is undone under it.
// Each undone batch's caption with its outcome.
struct TUndoneBatch {
  std::string Caption;
  TUndoOutcome Outcome;
};
std::vector<TUndoneBatch> UndoRecentBatches(int count, bool dryRun = false,
                                            const std::string& folder = DefaultUndoFolder());

}  // namespace bd
