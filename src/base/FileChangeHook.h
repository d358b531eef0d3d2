#pragma once
// Lets a journal learn of every change of a file's bytes or name before it happens, so
// that the change can be taken back later. A listener hears only the thread that
// installed it: a batch of writes belongs to one thread.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

// Bytes of a file about to become others: the new ones and where they will lie in the
// changed file, and the old ones they replace.
struct TRegionChange {
  int64_t NewBegin = 0;
  std::string_view NewBytes;
  std::string OldBytes;
};

struct TFileChange {
  std::string Path;
  int64_t OldSize = 0;
  int64_t NewSize = 0;
  // In order and apart; together with the unchanged bytes they give the old file.
  std::vector<TRegionChange> Regions;
  // New bytes no caller holds, which regions point into.
  std::deque<std::string> OwnedBytes;
  // The new bytes go into the file itself and may reach the disk as soon as they are
  // written; otherwise into a replacement, which is put on the disk before a rename puts
  // it in the file's place.
  bool InPlace = true;
};

class TFileChangeListener {
 public:
  virtual ~TFileChangeListener() = default;
  // 0 lets the change go on; an errno stops it before anything changes.
  virtual int BeforeChange(const TFileChange& change) = 0;
  virtual int BeforeMove(const std::string& source, const std::string& target) = 0;
  // Puts the bytes just written in place into the open file `fd` on the disk, at the
  // latest when the listener goes; 0 or the errno of a failed write.
  virtual int SyncWritten(int fd) = 0;
};

// Installs a listener for this thread for as long as it lives.
class TListenToFileChanges {
 public:
  explicit TListenToFileChanges(TFileChangeListener& listener);
  ~TListenToFileChanges();
  TListenToFileChanges(const TListenToFileChanges&) = delete;
  TListenToFileChanges& operator=(const TListenToFileChanges&) = delete;

 private:
  TFileChangeListener* previous_;
};

// Where two byte strings of one size differ: [Begin, End).
struct TChangedRun {
  size_t Begin = 0;
  size_t End = 0;
};
// The runs of differing bytes of `now` and `was`, which have one size; runs fewer than
// 16 equal bytes apart count as one, as a record of each costs more than the gap.
std::vector<TChangedRun> ChangedRuns(std::string_view now, std::string_view was);

// This thread's listener, or null.
TFileChangeListener* FileChangeListener();

// 0 when no listener stops the move of `source` to `target`.
int NotifyBeforeMove(const std::string& source, const std::string& target);

}  // namespace bd
