/*
 * Undoes journal batches: each batch is read whole and its entries are walked last first. Rewrites
 * are checked against region checksums before patches put the old bytes back, and renames go back
 * without replacing anything. Every result lands in one TUndoOutcome. Outside a dry run, the batch
 * file is removed after the walk, whatever its results.
 */
#include "operations/UndoRestore.h"

#include "base/SafeFile.h"
#include "base/Stream.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>

namespace bd {
namespace {

constexpr std::string_view kChangedSince = "файл изменён после этого сохранения";

// New: every region holds the batch's bytes at the new size. Old: the same with the old bytes and
// size. Partly: the sizes are unchanged and each region is one or the other. Changed: anything
// else.
enum class TFileState { New, Old, Partly, Changed };

// A file rewritten several times in one batch is listed once.
void AddOnce(std::vector<std::string>& paths, const std::string& path) {
  if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
}

// lstat does not follow links, so a dangling symlink still counts as present.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// False for a negative range or one past the end, so a shortened file reads as neither new nor
// old.
bool BytesAt(TStream& file, int64_t begin, int64_t size, std::string& bytes) {
  return begin >= 0 && size >= 0 && begin + size <= file.Size() && file.Seek(begin) &&
         file.ReadBytes(bytes, static_cast<size_t>(size));
}

// Which regions hold the batch's bytes now (`isNew`), and so what the file is.
TFileState StateOf(TStream& file, const TUndoRewrite& rewrite, std::vector<bool>& isNew) {
  const int64_t size = file.Size();
  bool allNew = size == rewrite.NewSize;
  bool allOld = size == rewrite.OldSize;
  bool eachNewOrOld = rewrite.NewSize == rewrite.OldSize;
  // This is the growth of the earlier regions. A region that went from 10 to 30 bytes puts the
  // next region's old bytes 20 before its new start.
  int64_t shift = 0;  // where the old bytes stood, relative to the new
  for (const TUndoRegion& region : rewrite.Regions) {
    std::string bytes;
    const bool regionNew = BytesAt(file, region.NewBegin, region.NewSize, bytes) &&
                           UndoChecksum(bytes) == region.NewChecksum;
    const bool regionOld = BytesAt(file, region.NewBegin - shift, region.OldSize, bytes) &&
                           UndoChecksum(bytes) == region.OldChecksum;
    isNew.push_back(regionNew);
    allNew = allNew && regionNew;
    allOld = allOld && regionOld;
    // A region whose size changed rules out Partly, as does a region matching neither checksum.
    eachNewOrOld = eachNewOrOld && region.OldSize == region.NewSize && (regionNew || regionOld);
    shift += region.NewSize - region.OldSize;
  }
  if (allNew) return TFileState::New;
  if (allOld) return TFileState::Old;
  return eachNewOrOld ? TFileState::Partly : TFileState::Changed;
}

void UndoRewrite(const TUndoRewrite& rewrite, bool dryRun, TUndoOutcome& outcome) {
  int error = 0;
  const auto file = TFileStream::Open(rewrite.Path, TOpenMode::Read, &error);
  if (!file) return outcome.Failures.Fail(rewrite.Path, SystemErrorMessage(error));
  std::vector<bool> isNew;
  const TFileState state = StateOf(*file, rewrite, isNew);
  if (state == TFileState::Old) return AddOnce(outcome.AlreadyOld, rewrite.Path);
  if (state == TFileState::Changed) return outcome.Failures.Fail(rewrite.Path, std::string(kChangedSince));
  std::vector<TFileRegion> back;
  for (size_t i = 0; i < rewrite.Regions.size(); ++i) {
    const TUndoRegion& region = rewrite.Regions[i];
    // In Partly, regions already old are skipped. A patch with At 4 in a region at 100 replaces
    // NewSize bytes from 104.
    if (!isNew[i]) continue;
    for (const TUndoPatch& patch : region.Patches) {
      const int64_t begin = region.NewBegin + patch.At;
      back.push_back({begin, begin + patch.NewSize, patch.OldBytes});
    }
  }
  // Regions written with the bytes they held leave nothing to put back.
  if (!dryRun && !back.empty()) {
    if (const TReplaceResult written = ReplaceFileRegions(rewrite.Path, back); !written.Ok())
      return outcome.Failures.Fail(rewrite.Path, SystemErrorMessage(written.Error));
  }
  AddOnce(outcome.Restored, rewrite.Path);
}

void UndoMove(const TUndoMove& move, bool dryRun, TUndoOutcome& outcome) {
  // Target gone and source present means the rename is already undone. Both gone fails with
  // ENOENT. Both present fails as a taken name before anything moves.
  const bool renamed = Exists(move.Target);
  if (!renamed && Exists(move.Source)) return outcome.AlreadyOld.push_back(move.Source);
  if (!renamed) return outcome.Failures.Fail(move.Target, SystemErrorMessage(ENOENT));
  int error = Exists(move.Source) ? EEXIST : 0;
  if (error == 0 && !dryRun) MoveFileNoReplace(move.Target, move.Source, &error);
  if (error == EEXIST) return outcome.Failures.Fail(move.Target, "имя \"" + move.Source + "\" уже занято");
  if (error != 0) return outcome.Failures.Fail(move.Target, SystemErrorMessage(error));
  outcome.Restored.push_back(move.Source);
  outcome.Renamed.emplace_back(move.Target, move.Source);
}

// `dryRunSeen` holds the files a dry run has already met in later changes, whose state
// an earlier change cannot be checked against, as no file changes in a dry run.
TUndoOutcome Undo(const TUndoBatchInfo& batch, bool dryRun, std::set<std::string>& dryRunSeen) {
  TUndoOutcome outcome;
  if (!batch.Problem.empty()) {
    if (!dryRun) MarkUndoBatchDamaged(batch);
    outcome.Failures.Fail(UndoBatchCaption(batch), batch.Problem);
    return outcome;
  }
  for (auto entry = batch.Entries.rbegin(); entry != batch.Entries.rend(); ++entry) {
    if (entry->Kind == TUndoEntry::TKind::Move)
      UndoMove(entry->Move, dryRun, outcome);
    else if (!dryRun || dryRunSeen.insert(entry->Rewrite.Path).second)
      UndoRewrite(entry->Rewrite, dryRun, outcome);
    else
      AddOnce(outcome.Restored, entry->Rewrite.Path);
  }
  std::error_code error;
  // This overload does not throw, so a batch file that cannot be removed leaves the outcome as it
  // is.
  if (!dryRun) std::filesystem::remove(batch.Path, error);
  return outcome;
}

}  // namespace

TUndoOutcome UndoBatch(const TUndoBatchInfo& batch, bool dryRun) {
  std::set<std::string> dryRunSeen;
  // The listed batch carries no entries, so it is read again whole.
  return Undo(ReadUndoBatch(batch.Path), dryRun, dryRunSeen);
}

std::vector<TUndoneBatch> UndoRecentBatches(int count, bool dryRun, const std::string& folder) {
  std::vector<TUndoneBatch> undone;
  std::set<std::string> dryRunSeen;
  for (const TUndoBatchInfo& listed : ListUndoBatches(folder)) {
    if (static_cast<int>(undone.size()) >= count) break;
    const TUndoBatchInfo batch = ReadUndoBatch(listed.Path);
    undone.push_back({UndoBatchCaption(batch), Undo(batch, dryRun, dryRunSeen)});
    // A batch with a problem is reported and ends the walk.
    if (!batch.Problem.empty()) break;
  }
  return undone;
}

}  // namespace bd
