#include "base/SafeFile.h"

#include "base/FileChangeHook.h"
#include "base/ProcessStart.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <mutex>

namespace bd {

bool IsOpenForWritingElsewhere(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  // A read lease is granted only while no process has the file open for writing.
  const std::unique_lock noStarts(ProcessStartLock());
  bool busy = false;
  if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
  } else {
    busy = errno == EAGAIN;
  }
  ::close(fd);
  return busy;
}

namespace {

// FNV-1a: the same name gives the same checksum in every run and every build.
std::string Checksum(std::string_view text) {
  uint64_t hash = 14695981039346656037ull;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

// The longest start of `name` of at most `size` bytes that ends between characters.
std::string_view CutBetweenCharacters(std::string_view name, size_t size) {
  if (name.size() <= size) return name;
  while (size > 0 && (static_cast<unsigned char>(name[size]) & 0xC0) == 0x80) --size;
  return name.substr(0, size);
}

// The stat of an open file and of a name agree: the name still leads to that file.
bool SameFile(int fd, const std::string& path) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

// A new replacement, locked for as long as `lock` (a second handle of it) stays open.
std::unique_ptr<TFileStream> CreateLocked(const std::string& path, int& lock, int& error) {
  auto stream = TFileStream::Open(path, TOpenMode::CreateNew, &error);
  if (!stream) return nullptr;
  lock = ::fcntl(stream->Handle(), F_DUPFD_CLOEXEC, 0);
  // Between the creation and the lock another save may have taken the file for a
  // leftover and removed it: it is that save's now.
  if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0 && SameFile(lock, path)) return stream;
  error = lock < 0 ? errno : EBUSY;
  if (lock >= 0) ::close(lock);
  return nullptr;
}

// Removes the replacement at `path` when a crash left it: a file of ours that no running
// save holds. EBUSY while a save holds it, EEXIST when it is not ours to remove.
int RemoveLeftover(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP ? EEXIST : errno;
  struct stat st {};
  int error = EEXIST;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
    error = ::flock(fd, LOCK_EX | LOCK_NB) != 0 ? EBUSY : 0;
    if (error == 0 && SameFile(fd, path) && ::unlink(path.c_str()) != 0) error = errno;
  }
  ::close(fd);
  return error;
}

}  // namespace

std::string ReplacementPathOf(const std::string& path) {
  const std::filesystem::path original(path);
  const std::string name = original.filename().string();
  std::string hidden = "." + name + std::string(kReplacementEnding);
  if (hidden.size() > NAME_MAX) {
    const std::string checksum = Checksum(name);
    const size_t room = NAME_MAX - 2 - checksum.size() - kReplacementEnding.size();
    hidden = "." + std::string(CutBetweenCharacters(name, room)) + "~" + checksum + std::string(kReplacementEnding);
  }
  return (original.parent_path() / hidden).string();
}

std::unique_ptr<TReplacementFile> TReplacementFile::Create(const std::string& path, int* error) {
  std::string temporaryPath = ReplacementPathOf(path);
  int lock = -1;
  int failure = 0;
  auto stream = CreateLocked(temporaryPath, lock, failure);
  if (!stream && failure == EEXIST && (failure = RemoveLeftover(temporaryPath)) == 0)
    stream = CreateLocked(temporaryPath, lock, failure);
  if (!stream) {
    if (error) *error = failure;
    errno = failure;
    return nullptr;
  }
  // While it is written, the new content is no more exposed than the old.
  struct stat original {};
  if (::stat(path.c_str(), &original) == 0) ::fchmod(stream->Handle(), original.st_mode & 07777);
  return std::unique_ptr<TReplacementFile>(
      new TReplacementFile(path, std::move(temporaryPath), std::move(stream), lock));
}

TReplacementFile::TReplacementFile(std::string path, std::string temporaryPath, std::unique_ptr<TFileStream> stream,
                                   int lock)
    : path_(std::move(path)),
      temporaryPath_(std::move(temporaryPath)),
      stream_(std::move(stream)),
      lock_(lock),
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
  stream_.reset();
  if (!committed_) ::unlink(temporaryPath_.c_str());
  ::close(lock_);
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
    // Keeping the owner needs privileges we may lack; the group, only that we belong to it.
    if (::fchown(stream_->Handle(), original.st_uid, original.st_gid) != 0) {
      if (errno != EPERM) return fail(errno);
      ::fchown(stream_->Handle(), static_cast<uid_t>(-1), original.st_gid);
    }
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

// The path a rewrite replaces: the file at the end of a chain of symbolic links, so that
// the links stay, even when that file is yet to be created. A loop is left to the open
// to report (ELOOP).
std::string RewriteTarget(const std::string& path) {
  namespace fs = std::filesystem;
  constexpr int kMostLinks = 40;  // as the kernel follows
  fs::path current(path);
  std::error_code error;
  for (int links = 0; links < kMostLinks && fs::is_symlink(current, error); ++links) {
    const fs::path next = fs::read_symlink(current, error);
    if (error) break;
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return current.string();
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

// 0 when the file may be written, in place or rebuilt. Its owner's read-only bit holds
// for everyone, root included; otherwise the system says whether we may write it.
int WriteRefusal(const std::string& path, const TFileStream& file) {
  struct stat st {};
  if (::fstat(file.Handle(), &st) != 0) return errno;
  if ((st.st_mode & S_IWUSR) == 0) return kReadOnlyFile;
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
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

// Stands in for the target of a rest writer to learn, without writing, which bytes it
// would change: each write is compared with the old bytes it would take the place of,
// `shift` bytes before it in `old`.
class TRestChanges final : public TStream {
 public:
  TRestChanges(TStream& old, int64_t start, int64_t shift, TFileChange& change)
      : old_(old), position_(start), shift_(shift), change_(change) {}

  size_t Read(void*, size_t) override { return 0; }
  size_t Write(const void* buffer, size_t count) override {
    std::string was;
    if (!old_.Seek(position_ - shift_) || !old_.ReadBytes(was, count)) return 0;
    Compare({static_cast<const char*>(buffer), count}, was);
    position_ += static_cast<int64_t>(count);
    return count;
  }
  bool Seek(int64_t position) override {
    position_ = position;
    return true;
  }
  int64_t Position() const override { return position_; }
  int64_t Size() const override { return old_.Size() + shift_; }
  bool Truncate(int64_t) override { return false; }

 private:
  void Compare(std::string_view now, std::string_view was) {
    for (const TChangedRun& run : ChangedRuns(now, was)) {
      const size_t size = run.End - run.Begin;
      const std::string& bytes = change_.OwnedBytes.emplace_back(now.substr(run.Begin, size));
      change_.Regions.push_back(
          {position_ + static_cast<int64_t>(run.Begin), bytes, std::string(was.substr(run.Begin, size))});
    }
  }

  TStream& old_;
  int64_t position_;
  int64_t shift_;
  TFileChange& change_;
};

// Learns what the rest writer changes after the regions by running it on a second view of
// the old file into a TRestChanges. 0 or the errno of a failed read.
int AddRestChanges(const std::string& path, const TFileRegion& last, int64_t newEnd, const TRestWriter& rest,
                   TFileChange& change) {
  int error = 0;
  const auto source = TFileStream::Open(path, TOpenMode::Read, &error);
  const auto old = source ? TFileStream::Open(path, TOpenMode::Read, &error) : nullptr;
  if (!old) return error;
  const int64_t oldEnd = EndIn(last, source->Size());
  TRestChanges target(*old, newEnd, newEnd - oldEnd, change);
  if (!source->Seek(oldEnd) || !rest(*source, target)) return source->LastError() ? source->LastError() : EIO;
  return 0;
}

// Tells this thread's listener, if any, which bytes of the file are about to change and
// what they were. 0 lets the write go on.
int TellListener(const std::string& path, int64_t size, const std::vector<TFileRegion>& regions,
                 const std::vector<std::string>& old, const TRestWriter& rest, bool inPlace) {
  TFileChangeListener* listener = FileChangeListener();
  if (listener == nullptr) return 0;
  TFileChange change{path, size, SizeAfter(regions, size), {}, {}, inPlace};
  int64_t shift = 0;
  for (size_t i = 0; i < regions.size(); ++i) {
    change.Regions.push_back({regions[i].Begin + shift, regions[i].Bytes, old[i]});
    shift += Growth(regions[i], size);
  }
  const TFileRegion& last = regions.back();
  if (rest) {
    const int64_t newEnd = last.Begin + (shift - Growth(last, size)) + static_cast<int64_t>(last.Bytes.size());
    if (const int error = AddRestChanges(path, last, newEnd, rest, change)) return error;
  }
  return listener->BeforeChange(change);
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

// Bytes that took the place of others may reach the disk with the flushes of this
// thread's listener; a new size is the file's metadata too, which only its own sync keeps.
int SyncInPlace(TFileStream& file, bool sizeKept) {
  TFileChangeListener* listener = FileChangeListener();
  if (listener == nullptr || !sizeKept) return file.Sync() ? 0 : file.LastError();
  return file.Flush() ? listener->SyncWritten(file.Handle()) : file.LastError();
}

TReplaceResult WriteInPlace(const std::string& path, int64_t plannedSize, const std::vector<TFileRegion>& regions,
                            const TRestWriter& rest) {
  int error = 0;
  const auto file = TFileStream::Open(path, TOpenMode::ReadWrite, &error);
  if (!file) return Failure(TReplaceStatus::CannotOpen, error);
  const int64_t size = file->Size();
  if (size != plannedSize) return Failure(TReplaceStatus::FailedInPlace, EBUSY);  // changed meanwhile
  std::vector<std::string> old;
  if (!ReadOldBytes(*file, regions, old)) return Failure(TReplaceStatus::FailedInPlace, file->LastError());
  if (const int refused = TellListener(path, size, regions, old, rest, true))
    return Failure(TReplaceStatus::FailedRewrite, refused);
  const int64_t newSize = SizeAfter(regions, size);
  const bool written = WriteRegions(*file, regions, newSize) && WriteRestInPlace(*file, regions, rest);
  const int writeError = written ? SyncInPlace(*file, newSize == size) : file->LastError();
  if (written && writeError == 0) return {};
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

using TBeforeCommit = std::function<int()>;

// Makes the new content in a temporary file beside the original and puts it in its
// place. `fill` writes it, or fails with the errno of the failure in `error`;
// `beforeCommit` may still stop it, with an errno, once it is complete.
TReplaceResult Rebuild(const std::string& path, const std::function<bool(TFileStream& target, int& error)>& fill,
                       const TBeforeCommit& beforeCommit = {}) {
  int error = 0;
  const auto replacement = TReplacementFile::Create(path, &error);
  if (!replacement)
    return Failure(error == EBUSY ? TReplaceStatus::Busy : TReplaceStatus::CannotCreateTemporary, error);
  if (!fill(replacement->Stream(), error)) return Failure(TReplaceStatus::FailedRewrite, error);
  if (beforeCommit && (error = beforeCommit()) != 0) return Failure(TReplaceStatus::FailedRewrite, error);
  if (!replacement->Commit(&error)) return Failure(TReplaceStatus::FailedRewrite, error);
  return {};
}

TReplaceResult RebuildFrom(TFileStream& source, const std::string& path, const std::vector<TFileRegion>& regions,
                           const TRestWriter& rest) {
  const auto tellListener = [&] {
    if (FileChangeListener() == nullptr) return 0;
    std::vector<std::string> old;
    if (!ReadOldBytes(source, regions, old)) return source.LastError() != 0 ? source.LastError() : EIO;
    return TellListener(path, source.Size(), regions, old, rest, false);
  };
  return Rebuild(
      path,
      [&](TFileStream& target, int& error) {
        if (CopyWithRegions(source, target, regions, rest)) return true;
        error = target.LastError() != 0 ? target.LastError() : source.LastError();
        return false;
      },
      tellListener);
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
  if (const int refusal = WriteRefusal(path, *source)) return Failure(TReplaceStatus::CannotOpen, refusal);
  if (inPlace) {
    // A rebuild clears what a crash left of an earlier one as it starts; so does this,
    // and it waits for no rebuild under way, whose result would undo it.
    if (RemoveLeftover(ReplacementPathOf(path)) == EBUSY) return Failure(TReplaceStatus::Busy, EBUSY);
    return WriteInPlace(path, size, regions, options.Rest);
  }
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

TWriteResult WriteWholeFile(const std::string& path, std::string_view bytes) {
  int error = 0;
  const auto file = TReplacementFile::Create(path, &error);
  if (!file) return TWriteResult::FromError(error);
  if (!file->Stream().WriteBytes(bytes)) return TWriteResult::FromError(file->Stream().LastError());
  if (!file->Commit(&error)) return TWriteResult::FromError(error);
  return TWriteResult::Success();
}

}  // namespace bd
