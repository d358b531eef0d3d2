#include "base/Stream.h"

#include "base/Bytes.h"
#include "base/Result.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace bd {

int64_t TStream::Remaining() const { return std::max<int64_t>(0, Size() - Position()); }

bool TStream::Skip(int64_t count) {
  const int64_t target = Position() + count;
  if (target < 0 || target > Size()) return false;
  return Seek(target);
}

bool TStream::ReadExact(void* buffer, size_t count) { return Read(buffer, count) == count; }

bool TStream::ReadBytes(std::string& out, size_t count) {
  out.clear();
  if (static_cast<uint64_t>(count) > static_cast<uint64_t>(Remaining())) return false;
  out.resize(count);
  if (ReadExact(out.data(), count)) return true;
  out.clear();
  return false;
}

bool TStream::WriteBytes(std::string_view bytes) { return Write(bytes.data(), bytes.size()) == bytes.size(); }

bool TStream::CopyFrom(TStream& source, int64_t count) {
  std::vector<char> chunk(static_cast<size_t>(std::min<int64_t>(count, 1 << 20)));
  while (count > 0) {
    const auto n = static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(chunk.size())));
    if (!source.ReadExact(chunk.data(), n) || Write(chunk.data(), n) != n) return false;
    count -= static_cast<int64_t>(n);
  }
  return true;
}

namespace {
template <typename T, size_t N, typename Decode>
bool ReadInt(TStream& s, T& v, Decode decode) {
  unsigned char b[N];
  if (!s.ReadExact(b, N)) return false;
  v = static_cast<T>(decode(b));
  return true;
}
}  // namespace

bool TStream::ReadU8(uint8_t& v) { return ReadInt<uint8_t, 1>(*this, v, bytes::U8); }
bool TStream::ReadU16LE(uint16_t& v) { return ReadInt<uint16_t, 2>(*this, v, bytes::U16LE); }
bool TStream::ReadU16BE(uint16_t& v) { return ReadInt<uint16_t, 2>(*this, v, bytes::U16BE); }
bool TStream::ReadU24BE(uint32_t& v) { return ReadInt<uint32_t, 3>(*this, v, bytes::U24BE); }
bool TStream::ReadU32LE(uint32_t& v) { return ReadInt<uint32_t, 4>(*this, v, bytes::U32LE); }
bool TStream::ReadU32BE(uint32_t& v) { return ReadInt<uint32_t, 4>(*this, v, bytes::U32BE); }
bool TStream::ReadU64LE(uint64_t& v) { return ReadInt<uint64_t, 8>(*this, v, bytes::U64LE); }
bool TStream::ReadU64BE(uint64_t& v) { return ReadInt<uint64_t, 8>(*this, v, bytes::U64BE); }

namespace {
template <typename T, typename Encode>
bool WriteInt(TStream& s, T v, Encode encode) {
  std::string b;
  encode(b, v);
  return s.WriteBytes(b);
}
}  // namespace

bool TStream::WriteU8(uint8_t v) { return WriteInt(*this, v, bytes::AppendU8); }
bool TStream::WriteU16LE(uint16_t v) { return WriteInt(*this, v, bytes::AppendU16LE); }
bool TStream::WriteU16BE(uint16_t v) { return WriteInt(*this, v, bytes::AppendU16BE); }
bool TStream::WriteU24BE(uint32_t v) { return WriteInt(*this, v, bytes::AppendU24BE); }
bool TStream::WriteU32LE(uint32_t v) { return WriteInt(*this, v, bytes::AppendU32LE); }
bool TStream::WriteU32BE(uint32_t v) { return WriteInt(*this, v, bytes::AppendU32BE); }
bool TStream::WriteU64LE(uint64_t v) { return WriteInt(*this, v, bytes::AppendU64LE); }
bool TStream::WriteU64BE(uint64_t v) { return WriteInt(*this, v, bytes::AppendU64BE); }

// --- TFileStream ---

std::unique_ptr<TFileStream> TFileStream::Open(const std::string& path, TOpenMode mode, int* error) {
  // Non-blocking: a named pipe or a file under another program's lease must not hold
  // the caller; such an open fails at once, and anything but a regular file is refused.
  int flags = O_CLOEXEC | O_NONBLOCK;
  switch (mode) {
    case TOpenMode::Read: flags |= O_RDONLY; break;
    case TOpenMode::ReadWrite: flags |= O_RDWR; break;
    case TOpenMode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case TOpenMode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
  }
  const int fd = ::open(path.c_str(), flags, 0666);
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    return std::unique_ptr<TFileStream>(new TFileStream(fd, st.st_size));
  const int reason = fd < 0 ? errno : (S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile);
  if (fd >= 0) ::close(fd);
  if (error) *error = reason;
  return nullptr;
}

TFileStream::TFileStream(int fd, int64_t size) : fd_(fd), size_(size) {}

namespace {
// The read buffer of a stream closed on this thread, for the next one opened: a listing
// opens thousands of files one after another, and a block this large freed each time
// makes the allocator sweep all its small free blocks.
thread_local std::unique_ptr<char[]> spareReadBuffer;
}  // namespace

TFileStream::~TFileStream() {
  FlushWriteBuffer();
  ::close(fd_);
  if (readBuffer_ && !spareReadBuffer) spareReadBuffer = std::move(readBuffer_);
}

namespace {
// Engines jump from a header to the tail to the first audio frame and read a few hundred
// bytes at each: a fill after a jump reads one page, and each fill that goes on where
// the one before ended reads twice as much, up to the whole buffer. A skip of less than
// two pages past the last fill also goes on: stepping page by page over an Ogg packet's
// data would otherwise cost one read of the file a page, and a longer skip (over an MP4
// table, say) is left to start small.
constexpr size_t kFirstFillSize = 4 * 1024;
constexpr int64_t kShortSkip = 2 * kFirstFillSize;

size_t NextFillSize(size_t lastFill, int64_t lastFillStart, int64_t position, size_t bufferSize) {
  const int64_t gap = position - (lastFillStart + static_cast<int64_t>(lastFill));
  const bool goesOn = lastFill > 0 && gap >= 0 && gap < kShortSkip;
  return goesOn ? std::min(bufferSize, std::max(kFirstFillSize, 2 * lastFill)) : kFirstFillSize;
}
}  // namespace

bool TFileStream::FillReadBuffer() {
  const size_t size = NextFillSize(readLength_, readStart_, position_, kBufferSize);
  // Room for the largest fill at once, left unset: every fill overwrites what it uses.
  if (!readBuffer_)
    readBuffer_ = spareReadBuffer ? std::move(spareReadBuffer) : std::make_unique_for_overwrite<char[]>(kBufferSize);
  readStart_ = position_;
  readLength_ = 0;
  ssize_t n;
  do {
    n = ::pread(fd_, readBuffer_.get(), size, position_);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    lastError_ = errno;
    return false;
  }
  readLength_ = static_cast<size_t>(n);
  return n > 0;
}

size_t TFileStream::Read(void* buffer, size_t count) {
  if (!writeBuffer_.empty() && !FlushWriteBuffer()) return 0;
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count && position_ < size_) {
    const int64_t offset = position_ - readStart_;
    if (offset < 0 || offset >= static_cast<int64_t>(readLength_)) {
      // A read larger than the next fill bypasses the buffer.
      if (count - done >= NextFillSize(readLength_, readStart_, position_, kBufferSize)) {
        ssize_t n = ::pread(fd_, out + done, count - done, position_);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          if (n < 0) lastError_ = errno;
          break;
        }
        done += static_cast<size_t>(n);
        position_ += n;
        continue;
      }
      if (!FillReadBuffer()) break;
      continue;
    }
    const size_t n = std::min(count - done, readLength_ - static_cast<size_t>(offset));
    std::memcpy(out + done, readBuffer_.get() + offset, n);
    done += n;
    position_ += static_cast<int64_t>(n);
  }
  return done;
}

bool TFileStream::FlushWriteBuffer() {
  size_t done = 0;
  while (done < writeBuffer_.size()) {
    ssize_t n = ::pwrite(fd_, writeBuffer_.data() + done, writeBuffer_.size() - done,
                         writeStart_ + static_cast<int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      lastError_ = n < 0 ? errno : EIO;
      writeBuffer_.clear();
      return false;
    }
    done += static_cast<size_t>(n);
  }
  writeBuffer_.clear();
  return true;
}

size_t TFileStream::Write(const void* buffer, size_t count) {
  readLength_ = 0;  // the bytes under it may change
  const bool contiguous = position_ == writeStart_ + static_cast<int64_t>(writeBuffer_.size());
  if (!contiguous || writeBuffer_.size() + count > kBufferSize) {
    if (!FlushWriteBuffer()) return 0;
    writeStart_ = position_;
  }
  writeBuffer_.append(static_cast<const char*>(buffer), count);
  if (writeBuffer_.size() >= kBufferSize && !FlushWriteBuffer()) return 0;
  position_ += static_cast<int64_t>(count);
  size_ = std::max(size_, position_);
  return count;
}

bool TFileStream::Seek(int64_t position) {
  if (position < 0) return false;
  position_ = position;
  return true;
}

bool TFileStream::Truncate(int64_t size) {
  if (!FlushWriteBuffer()) return false;
  readLength_ = 0;
  if (::ftruncate(fd_, size) != 0) {
    lastError_ = errno;
    return false;
  }
  size_ = size;
  return true;
}

bool TFileStream::Flush() { return FlushWriteBuffer(); }

namespace {
// Kernels and file systems that cannot copy between these two files say so with these.
bool KernelCannotCopy(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}
}  // namespace

bool TFileStream::CopyFrom(TStream& source, int64_t count) {
  auto* file = dynamic_cast<TFileStream*>(&source);
  if (file == nullptr || file == this) return TStream::CopyFrom(source, count);
  if (count > file->Remaining()) return false;
  if (!FlushWriteBuffer() || !file->FlushWriteBuffer()) return false;
  readLength_ = 0;  // the bytes under it change
  while (count > 0) {
    loff_t from = file->position_;
    loff_t to = position_;
    const ssize_t n = ::copy_file_range(file->fd_, &from, fd_, &to, static_cast<size_t>(count), 0);
    if (n < 0 && errno == EINTR) continue;
    // Nothing copied before the end: some file systems copy nothing and say no more.
    if (n == 0 || (n < 0 && KernelCannotCopy(errno))) return TStream::CopyFrom(source, count);
    if (n < 0) {
      lastError_ = errno;
      return false;
    }
    file->position_ += n;
    position_ += n;
    size_ = std::max(size_, position_);
    count -= n;
  }
  return true;
}

bool TFileStream::Sync() {
  if (!FlushWriteBuffer()) return false;
  if (::fsync(fd_) != 0) {
    lastError_ = errno;
    return false;
  }
  return true;
}

// --- TMemoryStream ---

size_t TMemoryStream::Read(void* buffer, size_t count) {
  if (position_ >= Size()) return 0;
  const size_t n = std::min(count, static_cast<size_t>(Size() - position_));
  std::memcpy(buffer, data_.data() + position_, n);
  position_ += static_cast<int64_t>(n);
  return n;
}

size_t TMemoryStream::Write(const void* buffer, size_t count) {
  const auto end = static_cast<size_t>(position_) + count;
  if (end > data_.size()) data_.resize(end, '\0');
  std::memcpy(data_.data() + position_, buffer, count);
  position_ = static_cast<int64_t>(end);
  return count;
}

bool TMemoryStream::Seek(int64_t position) {
  if (position < 0) return false;
  position_ = position;
  return true;
}

bool TMemoryStream::Truncate(int64_t size) {
  if (size < 0) return false;
  data_.resize(static_cast<size_t>(size), '\0');
  return true;
}

std::string TMemoryStream::TakeBytes() {
  position_ = 0;
  return std::exchange(data_, {});
}

bool ReadFileBytes(const std::string& path, std::string& bytes, int* error) {
  int openError = 0;
  const auto file = TFileStream::Open(path, TOpenMode::Read, &openError);
  if (!file) {
    if (error) *error = openError;
    return false;
  }
  if (file->ReadBytes(bytes, static_cast<size_t>(file->Size()))) return true;
  if (error) *error = file->LastError();
  return false;
}

}  // namespace bd
