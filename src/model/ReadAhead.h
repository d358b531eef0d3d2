#pragma once
// Asks the kernel early for the bytes a folder listing is about to read, so that a cold
// disk serves many song files at once instead of one read after another. A hint only:
// it reads no tags, and the listing sees the same files in the same order without it.

#include "model/FileControl.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bd {

// A library read lately is cached whole, and looking at each of its files costs the
// listing five system calls a song for nothing: after a run of files that needed no
// asking, only every few files is looked at, until one of them needs asking again.
class TCachedRun {
 public:
  static constexpr int kRunBeforeSpotChecks = 32;
  static constexpr int kSpotCheckEvery = 8;

  bool WorthALook();
  // `asked`: the file's pages had to be asked for.
  void Looked(bool asked);
  // The files looked at lately were all cached.
  bool Long() const { return run_ >= kRunBeforeSpotChecks; }

 private:
  int run_ = 0;
  int passedOver_ = 0;
};

class TReadAhead {
 public:
  // How many song files the hints run ahead of the listing: enough to keep a disk's
  // queue full, few enough that the pages are still cached when they are read.
  static constexpr size_t kFilesAhead = 64;
  // A song file the listing spends longer on than this, giving up its core meanwhile,
  // waited for the disk: a walk that rests after a run of cached files takes up its
  // hints again.
  static constexpr std::chrono::microseconds kSlowFile{1000};

  // Walks `folder` and every folder below it, each once, on a thread of its own, in the
  // order the listing of the local files panel reads them. After a run of cached files
  // the walk rests: a library read lately is cached whole, and walking it beside the
  // listing would list every folder twice for nothing. It goes on from the listing's
  // file once the listing comes to one that is slow to read.
  explicit TReadAhead(std::string folder);
  // Hints only the files named by Expect: the listing of one folder knows its files
  // already. A second list of a large folder, made and let go of on this thread, would
  // leave its thread's heap holding the room of a hundred thousand small names.
  TReadAhead();
  // Stops the hints; waits at most for the file or folder at hand.
  ~TReadAhead();
  TReadAhead(const TReadAhead&) = delete;
  TReadAhead& operator=(const TReadAhead&) = delete;

  // The listing has come to its next song file; the time since the last call is what
  // the last file took.
  void Advance();
  // Song files the listing will come to, in its order: a batch every kFilesAhead / 2
  // files keeps the hints up to kFilesAhead ahead for one wake of the thread. Files
  // still waiting for their hint when the listing has reached them are dropped.
  void Expect(std::vector<std::string> paths);

 private:
  void Walk(const std::string& folder);
  void HintExpected();
  // False when the walk is to stop.
  bool WaitForRoom();
  bool RoomForABatch() const;
  // False when the walk is to stop.
  bool RestUntilASlowFile();
  // The listing's thread has waited for something since last asked.
  bool ListingWaited();
  void Hint(const std::string& path);

  TFileIdentitySet visitedFolders_;  // the walker's own
  TCachedRun cachedRun_;             // the walker's own
  size_t passedOverUpTo_ = 0;        // the walker's own: files the listing read while it rested
  std::chrono::steady_clock::time_point lastAdvance_;  // the listing's own; none before its first file
  long listingWaits_ = 0;                              // the listing's own
  std::mutex mutex_;
  std::condition_variable wake_;
  size_t listed_ = 0;  // song files the listing has come to
  size_t hinted_ = 0;
  bool waiting_ = false;  // the walker waits for the listing to catch up
  bool resting_ = false;  // the walker waits for a file slow to read
  bool stop_ = false;
  std::deque<std::string> expected_;
  std::thread walker_;
};

// Asks for the ranges of one file that every engine reads first: its head and its tail.
// False when there was nothing to ask for: the file is cached, or not a file to read.
bool HintSongFile(const std::string& path);
// Tags and the first audio frames sit at the head of most song files; ID3v1, APE tags
// and an MP4 index written last sit at the tail. Covers lie at the head too, but songs
// are read for their texts and step over them: a longer head reads the covers from the
// disk for nothing, which costs a cold listing more than the read of its own that a song
// with its texts behind a large cover waits for.
inline constexpr int64_t kHintedHeadBytes = 64 * 1024;
inline constexpr int64_t kHintedTailBytes = 128 * 1024;

}  // namespace bd
