#pragma once
// The undo journal: every operation that changes many files keeps, in a batch of its
// own, what each file held before, written and on the disk before the file changes.
// Only the bytes a write changed are kept, never the audio; renames keep both names.
// Each record carries a checksum, and a batch with one bad record is refused whole.

#include "base/FileChangeHook.h"
#include "base/Result.h"

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

// $XDG_STATE_HOME/Brevant Durova/undo.
std::string DefaultUndoFolder();

// How much the journal keeps: the oldest batches go first once the batches take more
// than `MaxBytes` together, and any older than `MaxAgeDays`.
struct TUndoLimits {
  int64_t MaxBytes = int64_t{200} << 20;
  int MaxAgeDays = 30;
  // False: saves keep no journal at all.
  bool Enabled = true;
  // "Undo" "JournalSizeMB", "JournalDays" and "Enabled" of the settings.
  static TUndoLimits FromSettings();
};

// Bytes of a region that the write changed: where they lie in its new bytes, how many,
// and the old bytes that go back in their place.
struct TUndoPatch {
  int64_t At = 0;
  int64_t NewSize = 0;
  std::string OldBytes;
};

// A region of a changed file: where its new bytes lie, how they and the old ones can be
// recognised, and the patches that make the old of the new; its other bytes are the
// same in both, and are not kept.
struct TUndoRegion {
  int64_t NewBegin = 0;
  int64_t NewSize = 0;
  uint32_t NewChecksum = 0;
  int64_t OldSize = 0;
  uint32_t OldChecksum = 0;
  std::vector<TUndoPatch> Patches;  // in order and apart
};

struct TUndoRewrite {
  std::string Path;
  int64_t OldSize = 0;
  int64_t NewSize = 0;
  std::vector<TUndoRegion> Regions;  // in order and apart
};

struct TUndoMove {
  std::string Source;
  std::string Target;
  bool Folder = false;
};

struct TUndoEntry {
  enum class TKind { Rewrite, Move } Kind = TKind::Rewrite;
  TUndoRewrite Rewrite;
  TUndoMove Move;
  const std::string& Path() const { return Kind == TKind::Rewrite ? Rewrite.Path : Move.Target; }
};

// CRC-32 of bytes, as the journal checks them.
uint32_t UndoChecksum(std::string_view bytes);

// Records the changes of one batch, made on the threads it listens on (the one that made
// it, and those a batch saver puts it on) while it lives. Nothing is written until the
// first change; a failed journal write stops that change and every later one, so that no
// file changes without its record. A journal the settings switch off records nothing.
//
// A record is on the disk before the change it records can reach it. Changes made at
// once on several threads share one flush of the disk (group commit): the first to wait
// flushes the records of all that were appended before it. One flush also serves twice
// where the journal and the files share a disk that overwrites in place: the flush that
// puts a record on the disk before a file is written in place also makes durable the
// bytes the files before it had written, and the sync of a replacement before its rename
// makes durable the record written before it.
class TUndoBatch final : public TFileChangeListener {
 public:
  // `operation` names the batch for the user ("сохранение"). The journal is pruned to
  // its limits first.
  explicit TUndoBatch(std::string operation, std::string folder = DefaultUndoFolder(),
                      TUndoLimits limits = TUndoLimits::FromSettings());
  ~TUndoBatch() override;
  TUndoBatch(const TUndoBatch&) = delete;
  TUndoBatch& operator=(const TUndoBatch&) = delete;

  int BeforeChange(const TFileChange& change) override;
  int BeforeMove(const std::string& source, const std::string& target) override;
  int SyncWritten(int fd) override;

  // False when the settings switch the journal off: there is nothing to listen to.
  bool Enabled() const { return limits_.Enabled; }
  bool Failed() const;
  // Why the batch stopped, for the user; empty while it did not.
  std::string FailureText() const;

 private:
  // Where a record was put in the batch's file.
  struct TAppended {
    int64_t Begin = 0;
    int64_t End = 0;
  };
  int Append(const std::string& record, TAppended& appended);
  int Open();
  void MakeRoom(size_t size);
  int WaitUntilOnDisk(std::unique_lock<std::mutex>& lock, int64_t end);
  int WriteBackRecord(std::unique_lock<std::mutex>& lock, const TAppended& record);
  void WriteSummary();
  bool SharesFlushes(const std::string& path) const;
  bool SharesFlushes(int fd) const;

  std::string operation_;
  std::string folder_;
  TUndoLimits limits_;
  mutable std::mutex mutex_;  // guards all below
  std::condition_variable flushed_;
  std::string path_;
  int fd_ = -1;
  int64_t end_ = 0;      // of the records written
  int64_t room_ = 0;     // of the zeros made for them
  int64_t settled_ = 0;  // of the zeros on the disk, where a record is data alone
  int64_t durable_ = 0;  // of the records on the disk
  bool flushing_ = false;
  bool overwritesInPlace_ = false;  // the journal's file system
  dev_t device_ = 0;                // the journal's
  // Files written whose bytes the disk may hold only in its cache until a flush: how
  // many were, and how many of them had been when the last flush began.
  int64_t writtenFiles_ = 0;
  int64_t flushedFiles_ = 0;
  int error_ = 0;
  std::set<std::string> files_;    // changed or renamed
  std::set<std::string> folders_;  // renamed
  std::optional<TListenToFileChanges> listening_;
};

// A batch as the journal holds it. A list of batches holds what the list shows: the
// batch's start and the counts its end keeps, which a batch that never ended can only
// give read whole; its changes come with ReadUndoBatch, which checks every record.
struct TUndoBatchInfo {
  std::string Path;
  std::time_t Time = 0;
  std::string Operation;
  int FileCount = 0;
  int FolderCount = 0;
  int64_t Bytes = 0;
  // Empty for a whole batch; else why it cannot be undone (damaged, still written).
  std::string Problem;
  std::vector<TUndoEntry> Entries;  // in the order they were made
};

// The batches of `folder`, the most recent first, without their changes.
std::vector<TUndoBatchInfo> ListUndoBatches(const std::string& folder = DefaultUndoFolder());
// Reads one batch file whole, with its changes.
TUndoBatchInfo ReadUndoBatch(const std::string& path);
// Marks a batch that reading it whole found damaged, so that the list says so without
// reading it.
void MarkUndoBatchDamaged(const TUndoBatchInfo& batch);
// Removes what the limits allow no longer, the most recent batch always kept, and
// batches being written never.
void PruneUndoJournal(const std::string& folder, const TUndoLimits& limits);

// "сохранение 240 файлов, 14:02", "переименование 1 папки, 9:15": the operation, its
// files and folders, and when (with the date when it was not today).
std::string UndoBatchCaption(const TUndoBatchInfo& batch, std::time_t now = std::time(nullptr));

}  // namespace bd
