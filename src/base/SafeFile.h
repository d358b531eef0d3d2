#pragma once
// Safe replacement of files the user owns: a rewrite goes to a temporary file beside
// the original, which is put in place only once it is complete and on the disk, so
// the original is never lost, whatever fails.

#include "base/Stream.h"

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
  // and `error` holds errno.
  bool Commit(int* error = nullptr);

 private:
  TReplacementFile(std::string path, std::string temporaryPath, std::unique_ptr<TFileStream> stream);

  std::string path_;
  std::string temporaryPath_;
  std::unique_ptr<TFileStream> stream_;
  bool committed_ = false;
};

// Renames a file or folder, never replacing an existing `target`: the move fails with
// EEXIST instead. False with errno in `error` on failure; the source then stays.
bool MoveFileNoReplace(const std::string& source, const std::string& target, int* error = nullptr);

// The system's message for an errno value, as the user sees it.
std::string SystemErrorMessage(int error);

}  // namespace bd
