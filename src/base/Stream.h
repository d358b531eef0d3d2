#pragma once
// Binary streams shared by every engine: files and memory, with byte-order helpers.
// Reads never trust sizes found in a file: a request for more bytes than remain fails
// before anything is allocated.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

class TStream {
 public:
  virtual ~TStream() = default;

  // Returns the number of bytes transferred; fewer than asked at the end or on error.
  virtual size_t Read(void* buffer, size_t count) = 0;
  virtual size_t Write(const void* buffer, size_t count) = 0;
  // Absolute position; a position past the end is allowed (reads there give nothing).
  virtual bool Seek(int64_t position) = 0;
  virtual int64_t Position() const = 0;
  virtual int64_t Size() const = 0;
  virtual bool Truncate(int64_t size) = 0;
  virtual bool Flush() { return true; }

  int64_t Remaining() const;
  bool Skip(int64_t count);
  bool ReadExact(void* buffer, size_t count);
  // Fails, leaving `out` empty, when fewer than `count` bytes remain.
  bool ReadBytes(std::string& out, size_t count);
  bool WriteBytes(std::string_view bytes);
  // Copies `count` bytes from the current position of `source` in chunks.
  virtual bool CopyFrom(TStream& source, int64_t count);

  bool ReadU8(uint8_t& v);
  bool ReadU16LE(uint16_t& v);
  bool ReadU16BE(uint16_t& v);
  bool ReadU24BE(uint32_t& v);
  bool ReadU32LE(uint32_t& v);
  bool ReadU32BE(uint32_t& v);
  bool ReadU64LE(uint64_t& v);
  bool ReadU64BE(uint64_t& v);

  bool WriteU8(uint8_t v);
  bool WriteU16LE(uint16_t v);
  bool WriteU16BE(uint16_t v);
  bool WriteU24BE(uint32_t v);
  bool WriteU32LE(uint32_t v);
  bool WriteU32BE(uint32_t v);
  bool WriteU64LE(uint64_t v);
  bool WriteU64BE(uint64_t v);
};

enum class TOpenMode {
  Read,       // existing file, read only
  ReadWrite,  // existing file, read and write in place
  Create,     // new or truncated file, read and write
  CreateNew,  // a file that must not exist yet, read and write
};

class TFileStream final : public TStream {
 public:
  // Returns null when the file cannot be opened; `error` then holds errno.
  static std::unique_ptr<TFileStream> Open(const std::string& path, TOpenMode mode, int* error = nullptr);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  bool Seek(int64_t position) override;
  int64_t Position() const override { return position_; }
  int64_t Size() const override { return size_; }
  bool Truncate(int64_t size) override;
  bool Flush() override;
  // From another file the kernel copies the bytes, sparing the round trip through ours.
  bool CopyFrom(TStream& source, int64_t count) override;
  // Flushes and asks the system to put the bytes on the disk.
  bool Sync();

  int Handle() const { return fd_; }
  // errno of the last failed operation, 0 when none failed.
  int LastError() const { return lastError_; }

 private:
  TFileStream(int fd, int64_t size);
  bool FillReadBuffer();
  bool FlushWriteBuffer();

  static constexpr size_t kBufferSize = 64 * 1024;
  int fd_;
  int64_t size_;
  int64_t position_ = 0;
  int lastError_ = 0;
  std::unique_ptr<char[]> readBuffer_;  // kBufferSize bytes once the first fill needs them
  size_t readLength_ = 0;                // of the bytes it holds
  int64_t readStart_ = 0;                // file offset of readBuffer_[0]
  std::string writeBuffer_;
  int64_t writeStart_ = 0;  // file offset of writeBuffer_[0]
};

// The whole content of a file. False, with errno in `error`, when it cannot be read.
bool ReadFileBytes(const std::string& path, std::string& bytes, int* error = nullptr);

class TMemoryStream final : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  bool Seek(int64_t position) override;
  int64_t Position() const override { return position_; }
  int64_t Size() const override { return static_cast<int64_t>(data_.size()); }
  bool Truncate(int64_t size) override;

  const std::string& Bytes() const { return data_; }
  std::string TakeBytes();

 private:
  std::string data_;
  int64_t position_ = 0;
};

}  // namespace bd
