#pragma once
// Writes of different files run on a few threads at once, so that their records in the
// undo journal share flushes of the disk; their results come back on the calling thread
// in the order the writes were given. Two writes of one file never run at once.

#include "base/Result.h"
#include "model/FileControl.h"
#include "operations/UndoJournal.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace bd {

class TParallelWrites {
 public:
  using TWrite = std::function<TWriteResult()>;
  using TDone = std::function<void(const TWriteResult&)>;

  // The writes run with `undo` listening, when the journal is on.
  explicit TParallelWrites(TUndoBatch& undo) : undo_(undo) {}
  // Waits for the writes under way; results not handed back yet are dropped.
  ~TParallelWrites();
  TParallelWrites(const TParallelWrites&) = delete;
  TParallelWrites& operator=(const TParallelWrites&) = delete;

  // Runs `write` of the file at `path` on another thread once the earlier writes of that
  // file are over; `done` gets its result on this thread, after those of the writes given
  // before it.
  void Add(const std::string& path, TWrite write, TDone done);
  // Returns once the writes of the file at `path` given so far are over, their results
  // and those before them handed back: the file may be read.
  void WaitFor(const std::string& path);
  // Hands back the results of all writes given.
  void Finish();

 private:
  // A file by what it is, or by its path when it cannot be reached.
  using TFileKey = std::variant<TFileIdentity, std::string>;
  struct TPending {
    TFileKey File;
    std::future<TWriteResult> Result;
    TDone Done;
  };
  void HandBackOldest();
  static TFileKey FileOf(const std::string& path);
  bool Pending(const TFileKey& file) const;
  void StartThreads();
  void Work();

  TUndoBatch& undo_;
  std::deque<TPending> pending_;  // of the calling thread, in order
  std::mutex mutex_;              // guards the queue and stopping_
  std::condition_variable queued_;
  std::deque<std::packaged_task<TWriteResult()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace bd
