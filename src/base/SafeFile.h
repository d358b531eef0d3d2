#pragma once
// Safe replacement of files the user owns: a rewrite goes to a temporary file beside
// the original, which is put in place only once it is complete and on the disk, so
// the original is never lost, whatever fails.

#include "base/Result.h"
#include "base/Stream.h"

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

namespace bd {

// True when another process holds the file open for writing; a rewrite must not go on
// then. A file system that cannot tell counts as not busy.
bool IsOpenForWritingElsewhere(const std::string& path);

// Gives the owner write permission when the file lacks it, the counterpart of clearing
// a read-only attribute before a tag is written in place (files copied from CDs are often
// read-only). False when the permission could not be changed.
bool ClearReadOnly(const std::string& path);

class TReplacementFile {
 public:
  // Creates the temporary file `path` + `suffix` (".tmp", "~"), with the permission
  // bits of an existing original. Null on failure, with errno in `error`.
  static std::unique_ptr<TReplacementFile> Create(const std::string& path, std::string_view suffix,
                                                  int* error = nullptr);
  // Removes the temporary file unless Commit succeeded.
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

  TReplacementFile(std::string path, std::string temporaryPath, std::unique_ptr<TFileStream> stream);

  std::string path_;
  std::string temporaryPath_;
  std::unique_ptr<TFileStream> stream_;
  TFileIdentity original_;
  bool committed_ = false;
};

// Writes `bytes` over the file's bytes at `position` and flushes them. A write that
// fails part-way (a full disk, a size limit) puts the old bytes back, so the file stays
// as it was as far as the disk lets; errno then says why the write failed.
bool OverwriteInPlace(TStream& file, int64_t position, std::string_view bytes);

// Renames a file or folder, never replacing an existing `target`: the move fails with
// EEXIST instead. False with errno in `error` on failure; the source then stays.
bool MoveFileNoReplace(const std::string& source, const std::string& target, int* error = nullptr);


}  // namespace bd
