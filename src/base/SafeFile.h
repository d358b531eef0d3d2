#pragma once
// Safe changes to files the user owns. A tag engine says which bytes of a file become
// which (`ReplaceFileRegions`); the file is then changed in place when no other byte has
// to move, with the old bytes put back if the write fails, and otherwise rebuilt in a
// temporary file beside the original, which takes its place only once it is complete and
// on the disk, so the original is never lost, whatever fails.

#include "base/Result.h"
#include "base/Stream.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

// Every file being rebuilt has its replacement beside it under one name: the original's,
// hidden, with this ending. While a save runs it holds a lock on its replacement; one
// that no save holds was left by a crash, and the next save of the file removes it.
inline constexpr std::string_view kReplacementEnding = ".brevant-durova.tmp";
// The replacement's path for the file `path`; a name too long for the file system keeps
// its start and a checksum of the whole.
std::string ReplacementPathOf(const std::string& path);

// True when another process holds the file open for writing; a rewrite must not go on
// then. A file system that cannot tell counts as not busy.
bool IsOpenForWritingElsewhere(const std::string& path);

class TReplacementFile {
 public:
  // Creates the replacement of `path`, with the permission bits of an existing original,
  // in place of one a crash left. Null on failure, with errno in `error`: EBUSY while
  // another save of the file runs, EEXIST when the name is taken by what is not ours.
  static std::unique_ptr<TReplacementFile> Create(const std::string& path, int* error = nullptr);
  // Removes the replacement unless Commit succeeded.
  ~TReplacementFile();
  TReplacementFile(const TReplacementFile&) = delete;
  TReplacementFile& operator=(const TReplacementFile&) = delete;

  TFileStream& Stream() { return *stream_; }
  const std::string& TemporaryPath() const { return temporaryPath_; }

  // Puts the new content on the disk, gives it the original's permission bits and
  // renames it over the original in one step. On failure the original is untouched
  // and `error` (and errno) holds why. Another program may have replaced the original
  // (EBUSY), removed it (ENOENT) or created it (EEXIST) since Create: its file is not
  // overwritten with content made from the old one.
  bool Commit(int* error = nullptr);

 private:
  // Which file a path names: none, or the device and inode of one.
  struct TFileIdentity {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    bool operator==(const TFileIdentity&) const = default;
  };
  static TFileIdentity IdentityOf(const std::string& path);
  int ChangedOriginalError() const;

  TReplacementFile(std::string path, std::string temporaryPath, std::unique_ptr<TFileStream> stream, int lock);

  std::string path_;
  std::string temporaryPath_;
  std::unique_ptr<TFileStream> stream_;
  int lock_;  // holds the replacement's lock until it has taken the original's place
  TFileIdentity original_;
  bool committed_ = false;
};

// A region's end that is the end of the file, whatever its size when it is written.
inline constexpr int64_t kToEndOfFile = std::numeric_limits<int64_t>::max();

// The bytes [Begin, End) of a file, to become `Bytes`, which may be longer or shorter.
struct TFileRegion {
  int64_t Begin = 0;
  int64_t End = 0;
  std::string_view Bytes;
};

// Writes what follows the last region when it changes too, in place of a plain copy.
// `source` stands at the old end of the last region, `target` where its new bytes end;
// in place both are the same stream, and every byte written must then take the place of
// one read. What the writer leaves unread is kept as it is.
using TRestWriter = std::function<bool(TStream& source, TStream& target)>;

struct TReplaceOptions {
  TRestWriter Rest;
  // A missing file is created holding the regions' bytes.
  bool CreateMissing = false;
  // A write in place that keeps the file's size goes on while another process writes
  // the file; any other write of a busy file is refused.
  bool BusyMayWriteInPlace = false;
};

enum class TReplaceStatus {
  Written,
  Busy,                   // another process writes the file
  CannotOpen,             // missing, unreadable, or neither writable nor ours
  CannotCreateTemporary,  // the file had to be rebuilt, and its temporary file could not be made
  FailedInPlace,          // the old bytes were put back as far as the disk let
  FailedRewrite,          // the original is untouched
};

// An engine's own result codes for the ways a replace ends.
struct TReplaceCodes {
  int Written;
  int Busy;
  int CannotOpen;
  int CannotCreateTemporary;
  int FailedInPlace;
  int FailedRewrite;
};

struct [[nodiscard]] TReplaceResult {
  TReplaceStatus Status = TReplaceStatus::Written;
  int Error = 0;  // errno of a failure

  bool Ok() const { return Status == TReplaceStatus::Written; }
  int CodeIn(const TReplaceCodes& codes) const;
};

// Gives the file `path` (the file a symbolic link points to) the `regions` with their new
// bytes. The file is written in place when no other byte has to move: every region keeps
// its size, but for the last one when it runs to the end of the file; a failed write then
// puts the old bytes back. Otherwise, and when one region is the whole file, the file is
// rebuilt beside the original and renamed over it. A file another process writes is
// refused (EBUSY); a missing one too (ENOENT), unless the options say otherwise. A file
// without its owner's write permission is refused (kReadOnlyFile), as is one we may not
// write (EACCES). Regions out of order, overlapping or outside the file change nothing
// (EINVAL). On failure errno, like the result's Error, says why.
TReplaceResult ReplaceFileRegions(const std::string& path, const std::vector<TFileRegion>& regions,
                                  const TReplaceOptions& options = {});

// Writes `bytes` as the whole content of `path` through a replacement file, so that a
// failed write leaves an existing file as it was.
TWriteResult WriteWholeFile(const std::string& path, std::string_view bytes);

// Renames a file or folder, never replacing an existing `target`: the move fails with
// EEXIST instead. False with errno in `error` on failure; the source then stays.
bool MoveFileNoReplace(const std::string& source, const std::string& target, int* error = nullptr);

}  // namespace bd
