#include "base/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace bd {

bool IsOpenForWritingElsewhere(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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

bool ClearReadOnly(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  if (st.st_mode & S_IWUSR) return true;
  return ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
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

bool OverwriteInPlace(TStream& file, int64_t position, std::string_view bytes) {
  const int64_t size = file.Size();
  const int64_t kept = std::clamp<int64_t>(size - position, 0, static_cast<int64_t>(bytes.size()));
  std::string old;
  if (!file.Seek(position) || !file.ReadBytes(old, static_cast<size_t>(kept))) return false;
  if (file.Seek(position) && file.WriteBytes(bytes) && file.Flush()) return true;
  const int error = errno;
  if (file.Seek(position) && file.WriteBytes(old)) file.Truncate(size);
  file.Flush();
  errno = error;
  return false;
}

bool MoveFileNoReplace(const std::string& source, const std::string& target, int* error) {
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (error) *error = errno;
  return false;
}

}  // namespace bd
