#include "app/ParallelWrites.h"

#include <optional>
#include <utility>

namespace bd {
namespace {

// Enough writes at once for their journal records to share a flush: each waits twice
// for the disk (its record, then its bytes), and with four the waits left the journal
// slower than no journal; most of the threads' time is waiting, not work.
constexpr size_t kThreads = 8;
constexpr size_t kMostPending = 2 * kThreads;

}  // namespace

// The file a path leads to, whatever name, link or folder route was taken to it.
TParallelWrites::TFileKey TParallelWrites::FileOf(const std::string& path) {
  if (const std::optional<TFileIdentity> identity = FileIdentityOf(path)) return *identity;
  return path;
}

TParallelWrites::~TParallelWrites() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void TParallelWrites::Add(const std::string& path, TWrite write, TDone done) {
  TFileKey file = FileOf(path);
  while (pending_.size() >= kMostPending || Pending(file)) HandBackOldest();
  if (threads_.empty()) StartThreads();
  std::packaged_task<TWriteResult()> task(std::move(write));
  pending_.push_back({std::move(file), task.get_future(), std::move(done)});
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  queued_.notify_one();
}

void TParallelWrites::WaitFor(const std::string& path) {
  const TFileKey file = FileOf(path);
  while (Pending(file)) HandBackOldest();
}

void TParallelWrites::Finish() {
  while (!pending_.empty()) HandBackOldest();
}

void TParallelWrites::HandBackOldest() {
  TPending oldest = std::move(pending_.front());
  pending_.pop_front();
  oldest.Done(oldest.Result.get());
}

bool TParallelWrites::Pending(const TFileKey& file) const {
  for (const TPending& pending : pending_)
    if (pending.File == file) return true;
  return false;
}

void TParallelWrites::StartThreads() {
  for (size_t i = 0; i < kThreads; ++i) threads_.emplace_back([this] { Work(); });
}

// Changes of files made on this thread are journalled like those of the calling thread.
void TParallelWrites::Work() {
  std::optional<TListenToFileChanges> listening;
  if (undo_.Enabled()) listening.emplace(undo_);
  for (;;) {
    std::packaged_task<TWriteResult()> task;
    {
      std::unique_lock lock(mutex_);
      queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

}  // namespace bd
