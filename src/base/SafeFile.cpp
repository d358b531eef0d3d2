#include "base/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace bd {

bool IsOpenForWritingElsewhere(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  // A read lease is granted only while no process has the file open for writing.
  bool busy = false;
  if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
  } else {
    busy = errno == EAGAIN;
  }
  ::close(fd);
  return busy;
}

std::unique_ptr<TReplacementFile> TReplacementFile::Create(const std::string& path, std::string_view suffix,
                                                           int* error) {
  std::string temporaryPath = path + std::string(suffix);
  // A file already of that name may be the user's own: it is never overwritten.
  auto stream = TFileStream::Open(temporaryPath, TOpenMode::CreateNew, error);
  if (!stream) return nullptr;
  // While it is written, the new content is no more exposed than the old.
  struct stat original {};
  if (::stat(path.c_str(), &original) == 0) ::fchmod(stream->Handle(), original.st_mode & 07777);
  return std::unique_ptr<TReplacementFile>(new TReplacementFile(path, std::move(temporaryPath), std::move(stream)));
}

TReplacementFile::TReplacementFile(std::string path, std::string temporaryPath, std::unique_ptr<TFileStream> stream)
    : path_(std::move(path)),
      temporaryPath_(std::move(temporaryPath)),
      stream_(std::move(stream)),
      original_(IdentityOf(path_)) {}

TReplacementFile::TFileIdentity TReplacementFile::IdentityOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {true, st.st_dev, st.st_ino};
}

// 0 while the path still names the file it named at Create.
int TReplacementFile::ChangedOriginalError() const {
  const TFileIdentity now = IdentityOf(path_);
  if (now == original_) return 0;
  if (!original_.Exists) return EEXIST;
  return now.Exists ? EBUSY : ENOENT;
}

TReplacementFile::~TReplacementFile() {
  if (committed_) return;
  stream_.reset();
  ::unlink(temporaryPath_.c_str());
}

bool TReplacementFile::Commit(int* error) {
  const auto fail = [&](int code) {
    if (error) *error = code;
    errno = code;
    return false;
  };
  if (!stream_->Sync()) return fail(stream_->LastError());
  struct stat original {};
  if (::stat(path_.c_str(), &original) == 0) {
    if (::fchmod(stream_->Handle(), original.st_mode & 07777) != 0) return fail(errno);
    // Keeping the owner needs privileges we may lack; the permission bits are what matter.
    if (::fchown(stream_->Handle(), original.st_uid, original.st_gid) != 0 && errno != EPERM) return fail(errno);
  }
  stream_.reset();
  // Checked last, next to the rename, to leave the least time for a change to slip in.
  if (const int changed = ChangedOriginalError()) return fail(changed);
  if (::rename(temporaryPath_.c_str(), path_.c_str()) != 0) return fail(errno);
  committed_ = true;
  // Make the rename itself durable.
  const std::string folder = std::filesystem::path(path_).parent_path().string();
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

int TReplaceResult::CodeIn(const TReplaceCodes& codes) const {
  switch (Status) {
    case TReplaceStatus::Written: return codes.Written;
    case TReplaceStatus::Busy: return codes.Busy;
    case TReplaceStatus::CannotOpen: return codes.CannotOpen;
    case TReplaceStatus::CannotCreateTemporary: return codes.CannotCreateTemporary;
    case TReplaceStatus::FailedInPlace: return codes.FailedInPlace;
    case TReplaceStatus::FailedRewrite: break;
  }
  return codes.FailedRewrite;
}

namespace {

TReplaceResult Failure(TReplaceStatus status, int error) { return {status, error != 0 ? error : EIO}; }

// The path a rewrite replaces: the target of a symbolic link, so that the link stays.
std::string RewriteTarget(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(path, ec)) return path;
  const auto target = std::filesystem::canonical(path, ec);
  return ec ? path : target.string();
}

int64_t EndIn(const TFileRegion& region, int64_t size) { return std::min(region.End, size); }

int64_t Growth(const TFileRegion& region, int64_t size) {
  return static_cast<int64_t>(region.Bytes.size()) - (EndIn(region, size) - region.Begin);
}

int64_t SizeAfter(const std::vector<TFileRegion>& regions, int64_t size) {
  int64_t after = size;
  for (const TFileRegion& region : regions) after += Growth(region, size);
  return after;
}

// In order, apart, and inside the file.
bool RegionsFit(const std::vector<TFileRegion>& regions, int64_t size) {
  int64_t from = 0;
  for (const TFileRegion& region : regions) {
    if (region.Begin < from || region.End < region.Begin || region.Begin > size ||
        (region.End > size && region.End != kToEndOfFile))
      return false;
    from = region.End;
  }
  return !regions.empty();
}

// In place only the regions' bytes change: each keeps its size, or the last runs to the
// end of the file. A file that is one region is rebuilt: that costs no more, and no one
// ever sees it half written.
bool WritesInPlace(const std::vector<TFileRegion>& regions, int64_t size) {
  const TFileRegion& last = regions.back();
  if (regions.size() == 1 && last.Begin == 0 && EndIn(last, size) == size) return false;
  const bool othersKeepSize = std::all_of(regions.begin(), regions.end() - 1,
                                          [&](const TFileRegion& region) { return Growth(region, size) == 0; });
  return othersKeepSize && (Growth(last, size) == 0 || EndIn(last, size) == size);
}

// Opens a file to be written in place. One without its owner's write permission (files
// copied from CDs often are) has it only while it is opened: the handle writes, and the
// permission bits stay as they were. Another user's file stays refused.
std::unique_ptr<TFileStream> OpenForWriting(const std::string& path, int& error) {
  auto file = TFileStream::Open(path, TOpenMode::ReadWrite, &error);
  struct stat st {};
  if (file || error != EACCES || ::stat(path.c_str(), &st) != 0 || (st.st_mode & S_IWUSR)) return file;
  const mode_t mode = st.st_mode & 07777;
  if (::chmod(path.c_str(), mode | S_IWUSR) != 0) return nullptr;
  file = TFileStream::Open(path, TOpenMode::ReadWrite, &error);
  if (::chmod(path.c_str(), mode) == 0) return file;
  error = errno;
  return nullptr;
}

// 0 when the file may be rebuilt: it is writable, or ours, so that we may make it so.
int RebuildRefusal(const std::string& path, const TFileStream& file) {
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return 0;
  const int error = errno;
  struct stat st {};
  return ::fstat(file.Handle(), &st) == 0 && st.st_uid == ::geteuid() ? 0 : error;
}

bool ReadOldBytes(TStream& file, const std::vector<TFileRegion>& regions, std::vector<std::string>& old) {
  for (const TFileRegion& region : regions) {
    const auto count = static_cast<size_t>(EndIn(region, file.Size()) - region.Begin);
    if (!file.Seek(region.Begin) || !file.ReadBytes(old.emplace_back(), count)) return false;
  }
  return true;
}

bool WriteRegions(TStream& file, const std::vector<TFileRegion>& regions, int64_t newSize) {
  for (const TFileRegion& region : regions)
    if (!file.Seek(region.Begin) || !file.WriteBytes(region.Bytes)) return false;
  return file.Size() == newSize || file.Truncate(newSize);
}

// In place the rest follows the last region where it always stood.
bool WriteRestInPlace(TStream& file, const std::vector<TFileRegion>& regions, const TRestWriter& rest) {
  const TFileRegion& last = regions.back();
  return !rest || (file.Seek(last.Begin + static_cast<int64_t>(last.Bytes.size())) && rest(file, file));
}

void PutBack(TStream& file, const std::vector<TFileRegion>& regions, const std::vector<std::string>& old,
             int64_t size) {
  for (size_t i = 0; i < regions.size(); ++i)
    if (file.Seek(regions[i].Begin)) file.WriteBytes(old[i]);
  // A failed flush drops what it could not write, so the truncation still happens. It
  // also cuts what a write that failed part-way added past the old end.
  file.Flush();
  file.Truncate(size);
}

TReplaceResult WriteInPlace(const std::string& path, int64_t plannedSize, const std::vector<TFileRegion>& regions,
                            const TRestWriter& rest) {
  int error = 0;
  const auto file = OpenForWriting(path, error);
  if (!file) return Failure(TReplaceStatus::CannotOpen, error);
  const int64_t size = file->Size();
  if (size != plannedSize) return Failure(TReplaceStatus::FailedInPlace, EBUSY);  // changed meanwhile
  std::vector<std::string> old;
  if (!ReadOldBytes(*file, regions, old)) return Failure(TReplaceStatus::FailedInPlace, file->LastError());
  if (WriteRegions(*file, regions, SizeAfter(regions, size)) && WriteRestInPlace(*file, regions, rest) && file->Sync())
    return {};
  const int writeError = file->LastError();
  PutBack(*file, regions, old, size);
  return Failure(TReplaceStatus::FailedInPlace, writeError);
}

bool CopyWithRegions(TStream& source, TStream& target, const std::vector<TFileRegion>& regions,
                     const TRestWriter& rest) {
  int64_t from = 0;
  for (const TFileRegion& region : regions) {
    if (!source.Seek(from) || !target.CopyFrom(source, region.Begin - from) || !target.WriteBytes(region.Bytes))
      return false;
    from = EndIn(region, source.Size());
  }
  return source.Seek(from) && (!rest || rest(source, target)) && target.CopyFrom(source, source.Remaining());
}

// Makes the new content in a temporary file beside the original and puts it in its
// place. `fill` writes it, or fails with the errno of the failure in `error`.
TReplaceResult Rebuild(const std::string& path, const std::function<bool(TFileStream& target, int& error)>& fill) {
  int error = 0;
  const auto replacement = TReplacementFile::Create(path, kTemporarySuffix, &error);
  if (!replacement) return Failure(TReplaceStatus::CannotCreateTemporary, error);
  if (!fill(replacement->Stream(), error)) return Failure(TReplaceStatus::FailedRewrite, error);
  if (!replacement->Commit(&error)) return Failure(TReplaceStatus::FailedRewrite, error);
  return {};
}

TReplaceResult RebuildFrom(TFileStream& source, const std::string& path, const std::vector<TFileRegion>& regions,
                           const TRestWriter& rest) {
  return Rebuild(path, [&](TFileStream& target, int& error) {
    if (CopyWithRegions(source, target, regions, rest)) return true;
    error = target.LastError() != 0 ? target.LastError() : source.LastError();
    return false;
  });
}

TReplaceResult CreateWith(const std::string& path, const std::vector<TFileRegion>& regions) {
  return Rebuild(path, [&](TFileStream& target, int& error) {
    TMemoryStream nothing;
    if (CopyWithRegions(nothing, target, regions, {})) return true;
    error = target.LastError();
    return false;
  });
}

TReplaceResult Replace(const std::string& path, const std::vector<TFileRegion>& regions,
                       const TReplaceOptions& options) {
  int error = 0;
  const auto source = TFileStream::Open(path, TOpenMode::Read, &error);
  if (!source && error == ENOENT && options.CreateMissing && RegionsFit(regions, 0)) return CreateWith(path, regions);
  if (!source) return Failure(TReplaceStatus::CannotOpen, error);
  const int64_t size = source->Size();
  if (!RegionsFit(regions, size)) return Failure(TReplaceStatus::FailedRewrite, EINVAL);
  const bool inPlace = WritesInPlace(regions, size);
  const bool busyMayWrite = options.BusyMayWriteInPlace && inPlace && SizeAfter(regions, size) == size;
  if (!busyMayWrite && IsOpenForWritingElsewhere(path)) return Failure(TReplaceStatus::Busy, EBUSY);
  if (inPlace) return WriteInPlace(path, size, regions, options.Rest);
  if (const int refusal = RebuildRefusal(path, *source)) return Failure(TReplaceStatus::CannotOpen, refusal);
  return RebuildFrom(*source, path, regions, options.Rest);
}

}  // namespace

TReplaceResult ReplaceFileRegions(const std::string& path, const std::vector<TFileRegion>& regions,
                                  const TReplaceOptions& options) {
  const TReplaceResult result = Replace(RewriteTarget(path), regions, options);
  if (!result.Ok()) errno = result.Error;
  return result;
}

bool MoveFileNoReplace(const std::string& source, const std::string& target, int* error) {
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (error) *error = errno;
  return false;
}

}  // namespace bd
