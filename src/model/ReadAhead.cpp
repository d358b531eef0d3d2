#include "model/ReadAhead.h"

#include "model/Song.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>

namespace bd {
namespace {

// The page at `offset` is in the page cache: reading it would not wait for the disk.
bool PageCached(int fd, off_t offset) {
  char byte = 0;
  iovec buffer{&byte, 1};
  return ::preadv2(fd, &buffer, 1, offset, RWF_NOWAIT) == 1;
}

// How often the calling thread has given up its core to wait.
long WaitsOfThisThread() {
  rusage usage{};
  return ::getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_nvcsw : 0;
}

}  // namespace

bool HintSongFile(const std::string& path) {
  // O_NONBLOCK: a file replaced by a pipe since it was listed must not hold the walk.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // A file whose first and last pages are cached was read lately: asking costs more than it gains.
  const bool ask =
      ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !(PageCached(fd, 0) && PageCached(fd, st.st_size - 1));
  if (ask) {
    ::posix_fadvise(fd, 0, std::min<off_t>(st.st_size, kHintedHeadBytes), POSIX_FADV_WILLNEED);
    if (st.st_size > kHintedHeadBytes) {
      const off_t tail = std::max<off_t>(kHintedHeadBytes, st.st_size - kHintedTailBytes);
      ::posix_fadvise(fd, tail, st.st_size - tail, POSIX_FADV_WILLNEED);
    }
  }
  ::close(fd);
  return ask;
}

bool TCachedRun::WorthALook() { return run_ < kRunBeforeSpotChecks || ++passedOver_ % kSpotCheckEvery == 0; }

void TCachedRun::Looked(bool asked) { run_ = asked ? 0 : run_ + 1; }

TReadAhead::TReadAhead(std::string folder)
    : listingWaits_(WaitsOfThisThread()), walker_([this, folder = std::move(folder)] { Walk(folder); }) {}

TReadAhead::TReadAhead() : listingWaits_(WaitsOfThisThread()), walker_([this] { HintExpected(); }) {}

TReadAhead::~TReadAhead() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  walker_.join();
}

void TReadAhead::Advance() {
  const auto now = std::chrono::steady_clock::now();
  const bool longFile = lastAdvance_ != std::chrono::steady_clock::time_point() && now - lastAdvance_ > kSlowFile;
  lastAdvance_ = now;
  bool wake = false;
  {
    const std::lock_guard lock(mutex_);
    ++listed_;
    if (resting_ && longFile && ListingWaited()) resting_ = false;
    wake = waiting_ && !resting_ && RoomForABatch();
  }
  if (wake) wake_.notify_one();
}

void TReadAhead::Expect(std::vector<std::string> paths) {
  {
    const std::lock_guard lock(mutex_);
    for (std::string& path : paths) expected_.push_back(std::move(path));
    while (expected_.size() > kFilesAhead) expected_.pop_front();
  }
  wake_.notify_one();
}

// A walker woken for every file listed would cost two thread switches per song.
bool TReadAhead::RoomForABatch() const { return hinted_ + kFilesAhead / 2 <= listed_ + kFilesAhead; }

bool TReadAhead::WaitForRoom() {
  std::unique_lock lock(mutex_);
  if (!stop_ && hinted_ >= listed_ + kFilesAhead) {
    waiting_ = true;
    wake_.wait(lock, [this] { return stop_ || RoomForABatch(); });
    waiting_ = false;
  }
  ++hinted_;
  return !stop_;
}

// A thread that waits for a disk gives up its core; one that other threads took the core
// from did not: only the first says the files have stopped being cached.
bool TReadAhead::ListingWaited() {
  const long waits = WaitsOfThisThread();
  const bool waited = waits > listingWaits_;
  listingWaits_ = waits;
  return waited;
}

bool TReadAhead::RestUntilASlowFile() {
  std::unique_lock lock(mutex_);
  resting_ = waiting_ = true;
  wake_.wait(lock, [this] { return stop_ || !resting_; });
  waiting_ = false;
  passedOverUpTo_ = listed_;
  cachedRun_ = TCachedRun();
  return !stop_;
}

void TReadAhead::Hint(const std::string& path) {
  if (cachedRun_.WorthALook()) cachedRun_.Looked(HintSongFile(path));
}

void TReadAhead::HintExpected() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !expected_.empty(); });
    if (stop_) return;
    const std::string path = std::move(expected_.front());
    expected_.pop_front();
    lock.unlock();
    Hint(path);
    lock.lock();
  }
}

// The same folders and files, in the same order, as TfrLocalFiles::ShowFolder lists.
void TReadAhead::Walk(const std::string& folder) {
  const std::optional<TFileIdentity> identity = FileIdentityOf(folder);
  if (identity && !visitedFolders_.insert(*identity).second) return;
  TStringFileList subfolders("*", ftDirectory);
  TStringFileList songFiles(std::string(kSongFilesMask), ftNormal);
  TStringFileList::ListFolder(folder, {&subfolders, &songFiles});
  for (const std::string& name : subfolders.Names()) {
    Walk(JoinPath(folder, name));
    if (const std::lock_guard lock(mutex_); stop_) return;
  }
  for (const std::string& name : songFiles.Names()) {
    if (!WaitForRoom()) return;
    if (hinted_ <= passedOverUpTo_) continue;
    Hint(JoinPath(folder, name));
    if (cachedRun_.Long() && !RestUntilASlowFile()) return;
  }
}

}  // namespace bd
