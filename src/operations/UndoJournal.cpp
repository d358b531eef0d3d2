#include "operations/UndoJournal.h"

#include "base/BrevantDurovaConfig.h"
#include "base/Stream.h"
#include "base/UserFolders.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>

namespace bd {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMagic = "BDUNDO2\n";
constexpr std::string_view kBatchEnding = ".undo";
// Beside a batch an undo found damaged, its name with this ending.
constexpr std::string_view kDamagedMark = ".damaged";
constexpr std::string_view kDamaged = "журнал повреждён";
// A record's length and checksum precede it.
constexpr size_t kRecordHead = 8;
// No record is larger: a damaged length is not taken for a reason to allocate.
constexpr uint32_t kLargestRecord = 1u << 30;

// A batch starts with a Batch record and, once it is over, ends with a Summary.
enum class TRecordKind : uint8_t { Batch = 1, Rewrite = 2, Move = 3, Summary = 4 };
// Kind, files and folders.
constexpr size_t kSummaryPayload = 1 + 4 + 4;
// No batch record is larger: its operation is a word or two.
constexpr uint32_t kLargestBatchRecord = 1u << 16;

void PutString(TMemoryStream& out, std::string_view text) {
  out.WriteU32LE(static_cast<uint32_t>(text.size()));
  out.WriteBytes(text);
}

bool GetString(TMemoryStream& in, std::string& text) {
  uint32_t size = 0;
  return in.ReadU32LE(size) && in.ReadBytes(text, size);
}

bool GetInt(TMemoryStream& in, int64_t& value) {
  uint64_t raw = 0;
  if (!in.ReadU64LE(raw)) return false;
  value = static_cast<int64_t>(raw);
  return true;
}

// The payload framed by its length and checksum.
std::string Framed(TMemoryStream&& payload) {
  const std::string body = payload.TakeBytes();
  TMemoryStream record;
  record.WriteU32LE(static_cast<uint32_t>(body.size()));
  record.WriteU32LE(UndoChecksum(body));
  record.WriteBytes(body);
  return record.TakeBytes();
}

std::string BatchRecord(std::time_t time, std::string_view operation) {
  TMemoryStream out;
  out.WriteU8(static_cast<uint8_t>(TRecordKind::Batch));
  out.WriteU64LE(static_cast<uint64_t>(time));
  PutString(out, operation);
  return Framed(std::move(out));
}

// Bytes that stand in both, moved: at NewBegin in the new, at OldBegin in the old.
struct TSharedBlock {
  size_t NewBegin = 0;
  size_t OldBegin = 0;
  size_t Size = 0;
};

// A long run of old bytes found again, moved, among the new: what follows a field whose
// length changed, a cover say, inside a tag that keeps its size. Old bytes at a few
// distances from the start are looked for among the new bytes up to kFarthest past
// them; the first found is widened both ways.
std::optional<TSharedBlock> SharedBlock(std::string_view now, std::string_view was) {
  constexpr size_t kProbe = 32;
  constexpr size_t kShortest = 256;
  constexpr size_t kFarthest = 1 << 20;
  for (size_t probeAt = 64; probeAt + kProbe <= was.size() && probeAt <= kFarthest; probeAt *= 4) {
    const std::string_view near = now.substr(0, std::min(now.size(), probeAt + kFarthest));
    const size_t found = near.find(was.substr(probeAt, kProbe));
    if (found == std::string_view::npos) continue;
    TSharedBlock block{found, probeAt, kProbe};
    while (block.NewBegin > 0 && block.OldBegin > 0 && now[block.NewBegin - 1] == was[block.OldBegin - 1]) {
      --block.NewBegin;
      --block.OldBegin;
      ++block.Size;
    }
    while (block.NewBegin + block.Size < now.size() && block.OldBegin + block.Size < was.size() &&
           now[block.NewBegin + block.Size] == was[block.OldBegin + block.Size])
      ++block.Size;
    if (block.Size >= kShortest) return block;
  }
  return std::nullopt;
}

// Adds the patches that make `was` of `now`, which lies at `offset` in its region: the
// runs that differ when little differs in place, else what lies between the start and
// the end both share, split around bytes both hold moved, `depth` times at most.
void AddPatches(std::string_view now, std::string_view was, size_t offset, int depth,
                std::vector<TUndoPatch>& patches) {
  const auto add = [&](size_t at, size_t newSize, std::string_view old) {
    if (newSize > 0 || !old.empty())
      patches.push_back({static_cast<int64_t>(at), static_cast<int64_t>(newSize), std::string(old)});
  };
  if (now.size() == was.size()) {
    const std::vector<TChangedRun> runs = ChangedRuns(now, was);
    size_t changed = 0;
    for (const TChangedRun& run : runs) changed += run.End - run.Begin;
    if (depth == 0 || changed <= now.size() / 8) {
      for (const TChangedRun& run : runs)
        add(offset + run.Begin, run.End - run.Begin, was.substr(run.Begin, run.End - run.Begin));
      return;
    }
  }
  const size_t shorter = std::min(now.size(), was.size());
  size_t start = 0;
  while (start < shorter && now[start] == was[start]) ++start;
  size_t end = 0;
  while (end < shorter - start && now[now.size() - 1 - end] == was[was.size() - 1 - end]) ++end;
  now = now.substr(start, now.size() - start - end);
  was = was.substr(start, was.size() - start - end);
  offset += start;
  const std::optional<TSharedBlock> block = depth > 0 ? SharedBlock(now, was) : std::nullopt;
  if (!block) return add(offset, now.size(), was);
  AddPatches(now.substr(0, block->NewBegin), was.substr(0, block->OldBegin), offset, depth - 1, patches);
  const size_t newAfter = block->NewBegin + block->Size;
  const size_t oldAfter = block->OldBegin + block->Size;
  AddPatches(now.substr(newAfter), was.substr(oldAfter), offset + newAfter, depth - 1, patches);
}

// The patches of a region, in order and apart.
std::vector<TUndoPatch> PatchesOf(std::string_view now, std::string_view was) {
  constexpr int kSplits = 4;
  std::vector<TUndoPatch> patches;
  AddPatches(now, was, 0, kSplits, patches);
  return patches;
}

std::string RewriteRecord(const TFileChange& change) {
  TMemoryStream out;
  out.WriteU8(static_cast<uint8_t>(TRecordKind::Rewrite));
  PutString(out, change.Path);
  out.WriteU64LE(static_cast<uint64_t>(change.OldSize));
  out.WriteU64LE(static_cast<uint64_t>(change.NewSize));
  out.WriteU32LE(static_cast<uint32_t>(change.Regions.size()));
  for (const TRegionChange& region : change.Regions) {
    out.WriteU64LE(static_cast<uint64_t>(region.NewBegin));
    out.WriteU64LE(region.NewBytes.size());
    out.WriteU32LE(UndoChecksum(region.NewBytes));
    out.WriteU64LE(region.OldBytes.size());
    out.WriteU32LE(UndoChecksum(region.OldBytes));
    const std::vector<TUndoPatch> patches = PatchesOf(region.NewBytes, region.OldBytes);
    out.WriteU32LE(static_cast<uint32_t>(patches.size()));
    for (const TUndoPatch& patch : patches) {
      out.WriteU64LE(static_cast<uint64_t>(patch.At));
      out.WriteU64LE(static_cast<uint64_t>(patch.NewSize));
      PutString(out, patch.OldBytes);
    }
  }
  return Framed(std::move(out));
}

std::string SummaryRecord(size_t files, size_t folders) {
  TMemoryStream out;
  out.WriteU8(static_cast<uint8_t>(TRecordKind::Summary));
  out.WriteU32LE(static_cast<uint32_t>(files));
  out.WriteU32LE(static_cast<uint32_t>(folders));
  return Framed(std::move(out));
}

std::string MoveRecord(const std::string& source, const std::string& target, bool folder) {
  TMemoryStream out;
  out.WriteU8(static_cast<uint8_t>(TRecordKind::Move));
  PutString(out, source);
  PutString(out, target);
  out.WriteU8(folder ? 1 : 0);
  return Framed(std::move(out));
}

// The patches turn the region's new size into its old one, each inside it after the last.
bool ReadPatches(TMemoryStream& in, TUndoRegion& region) {
  uint32_t count = 0;
  if (!in.ReadU32LE(count)) return false;
  int64_t end = 0;
  int64_t growth = 0;
  for (uint32_t i = 0; i < count; ++i) {
    TUndoPatch& patch = region.Patches.emplace_back();
    if (!GetInt(in, patch.At) || !GetInt(in, patch.NewSize) || !GetString(in, patch.OldBytes)) return false;
    if (patch.At < end || patch.NewSize < 0 || patch.NewSize > region.NewSize - patch.At) return false;
    end = patch.At + patch.NewSize;
    growth += patch.NewSize - static_cast<int64_t>(patch.OldBytes.size());
  }
  return region.OldSize >= 0 && region.NewSize - growth == region.OldSize;
}

bool ReadRewrite(TMemoryStream& in, TUndoRewrite& rewrite) {
  uint32_t count = 0;
  if (!GetString(in, rewrite.Path) || !GetInt(in, rewrite.OldSize) || !GetInt(in, rewrite.NewSize) ||
      !in.ReadU32LE(count) || rewrite.NewSize < 0)
    return false;
  int64_t end = 0;
  for (uint32_t i = 0; i < count; ++i) {
    TUndoRegion& region = rewrite.Regions.emplace_back();
    if (!GetInt(in, region.NewBegin) || !GetInt(in, region.NewSize) || !in.ReadU32LE(region.NewChecksum) ||
        !GetInt(in, region.OldSize) || !in.ReadU32LE(region.OldChecksum))
      return false;
    if (region.NewBegin < end || region.NewSize < 0 || region.NewBegin > rewrite.NewSize - region.NewSize ||
        !ReadPatches(in, region))
      return false;
    end = region.NewBegin + region.NewSize;
  }
  return rewrite.OldSize >= 0 && in.Remaining() == 0;
}

// One record's payload into `batch`; false when it makes no sense.
bool ReadRecord(std::string payload, TUndoBatchInfo& batch) {
  TMemoryStream in(std::move(payload));
  uint8_t kind = 0;
  if (!in.ReadU8(kind)) return false;
  const bool first = batch.Time == 0;
  switch (static_cast<TRecordKind>(kind)) {
    case TRecordKind::Batch: {
      int64_t time = 0;
      if (!first || !GetInt(in, time) || !GetString(in, batch.Operation) || time <= 0) return false;
      batch.Time = static_cast<std::time_t>(time);
      return in.Remaining() == 0;
    }
    case TRecordKind::Rewrite: {
      TUndoEntry& entry = batch.Entries.emplace_back();
      return !first && ReadRewrite(in, entry.Rewrite);
    }
    case TRecordKind::Move: {
      TUndoEntry& entry = batch.Entries.emplace_back();
      entry.Kind = TUndoEntry::TKind::Move;
      uint8_t folder = 0;
      if (first || !GetString(in, entry.Move.Source) || !GetString(in, entry.Move.Target) || !in.ReadU8(folder))
        return false;
      entry.Move.Folder = folder != 0;
      return folder <= 1 && in.Remaining() == 0;
    }
    case TRecordKind::Summary: {
      uint32_t files = 0;
      uint32_t folders = 0;
      if (first || !in.ReadU32LE(files) || !in.ReadU32LE(folders)) return false;
      batch.FileCount = static_cast<int>(files);
      batch.FolderCount = static_cast<int>(folders);
      return in.Remaining() == 0;
    }
  }
  return false;
}

// The payload of the record at the stream's position whose checksum holds, no larger
// than `largest`; false when there is none.
bool ReadFramed(TStream& in, uint32_t largest, std::string& payload) {
  uint32_t size = 0;
  uint32_t checksum = 0;
  return in.ReadU32LE(size) && in.ReadU32LE(checksum) && size <= largest && in.ReadBytes(payload, size) &&
         UndoChecksum(payload) == checksum;
}

bool ReadFramedAt(TFileStream& file, int64_t at, uint32_t largest, std::string& payload) {
  return file.Seek(at) && ReadFramed(file, largest, payload);
}

// The batch's first record, and the counts of its Summary when it ends with one.
bool ReadHeadAndSummary(TFileStream& file, TUndoBatchInfo& batch) {
  std::string magic;
  std::string head;
  if (!file.ReadBytes(magic, kMagic.size()) || magic != kMagic ||
      !ReadFramedAt(file, static_cast<int64_t>(kMagic.size()), kLargestBatchRecord, head) ||
      !ReadRecord(std::move(head), batch))
    return false;
  constexpr auto kSummarySize = static_cast<int64_t>(kRecordHead + kSummaryPayload);
  const int64_t summaryAt = file.Size() - kSummarySize;
  std::string summary;
  return summaryAt >= file.Position() && ReadFramedAt(file, summaryAt, kSummaryPayload, summary) &&
         summary.size() == kSummaryPayload && summary[0] == static_cast<char>(TRecordKind::Summary) &&
         ReadRecord(std::move(summary), batch);
}

// Parses a whole batch file; false at the first damaged or missing byte.
bool ParseBatch(std::string bytes, TUndoBatchInfo& batch) {
  TMemoryStream in(std::move(bytes));
  if (!in.Bytes().starts_with(kMagic)) return false;
  in.Seek(static_cast<int64_t>(kMagic.size()));
  bool summarized = false;
  while (in.Remaining() > 0) {
    // The zeros a batch still being written has made room with end its records.
    const std::string_view rest = std::string_view(in.Bytes()).substr(static_cast<size_t>(in.Position()));
    if (rest.find_first_not_of('\0') == std::string_view::npos) return batch.Time != 0;
    std::string payload;
    // Nothing follows the Summary.
    if (summarized || !ReadFramed(in, kLargestRecord, payload)) return false;
    summarized = !payload.empty() && payload[0] == static_cast<char>(TRecordKind::Summary);
    if (!ReadRecord(std::move(payload), batch)) return false;
  }
  return batch.Time != 0;
}

void CountFilesAndFolders(TUndoBatchInfo& batch) {
  std::set<std::string> files;
  std::set<std::string> folders;
  for (const TUndoEntry& entry : batch.Entries) {
    if (entry.Kind == TUndoEntry::TKind::Rewrite)
      files.insert(entry.Rewrite.Path);
    else
      (entry.Move.Folder ? folders : files).insert(entry.Move.Source);
  }
  batch.FileCount = static_cast<int>(files.size());
  batch.FolderCount = static_cast<int>(folders.size());
}

// True while a batch writes the file: it holds the file's lock for as long as it lives.
bool IsBeingWritten(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return locked;
}

// A batch that died before its first record, which goes first: it holds nothing but the
// zeros made for its records, or not even those, and nothing to undo.
bool IsLeftEmpty(const std::string& path) {
  char first = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const ssize_t read = ::read(fd, &first, 1);
  ::close(fd);
  return read >= 0 && first == '\0' && !IsBeingWritten(path);
}

bool MakePrivateFolder(const std::string& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (!fs::is_directory(folder, error)) return false;
  ::chmod(folder.c_str(), 0700);
  const fs::path parent = fs::path(folder).parent_path();
  if (parent.filename() == "Brevant Durova") ::chmod(parent.c_str(), 0700);
  return true;
}

// Whether the file system writes a file's new bytes over its old ones, so that bytes
// the disk has taken become durable with any later flush of the disk. A copy-on-write
// one needs the file's own sync to make the file point at them, and so does XFS for
// the blocks a reflinked copy shares, which cp makes by default there.
bool OverwritesInPlace(int fd) {
  struct statfs fileSystem {};
  return ::fstatfs(fd, &fileSystem) == 0 && fileSystem.f_type == EXT4_SUPER_MAGIC;
}

// Sends the bytes of `fd` written so far to the disk, without a flush of its cache.
int WriteBack(int fd, int64_t begin, int64_t size) {
  constexpr unsigned kWriteAndWait =
      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  return ::sync_file_range(fd, begin, size, kWriteAndWait) == 0 ? 0 : errno;
}

// Batch files sort by their names as by time: milliseconds since the epoch come first.
std::string NewBatchName() {
  static std::atomic<unsigned> sequence{0};
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  char name[64];
  std::snprintf(name, sizeof name, "%015lld-%d-%06u%s",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()),
                static_cast<int>(::getpid()), sequence++, std::string(kBatchEnding).c_str());
  return name;
}

std::vector<std::string> BatchFiles(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
    if (entry.is_regular_file(error) && entry.path().extension() == kBatchEnding) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// "240 файлов", "1 папки": the count as the object of the operation.
std::string Counted(int count, std::string_view one, std::string_view many) {
  const bool single = count % 10 == 1 && count % 100 != 11;
  return std::to_string(count) + " " + std::string(single ? one : many);
}

}  // namespace

std::string DefaultUndoFolder() { return UserStateFolder() + "/Brevant Durova/undo"; }

TUndoLimits TUndoLimits::FromSettings() {
  TUndoLimits limits;
  const int megabytes = Settings().ReadInteger("Undo", "JournalSizeMB", 200);
  const int days = Settings().ReadInteger("Undo", "JournalDays", 30);
  if (megabytes > 0) limits.MaxBytes = int64_t{megabytes} << 20;
  if (days > 0) limits.MaxAgeDays = days;
  limits.Enabled = Settings().ReadBool("Undo", "Enabled", true);
  return limits;
}

// The CRC-32 of zlib, from a library that computes it several times as fast: a batch
// checksums every region a save rewrites, covers included.
uint32_t UndoChecksum(std::string_view bytes) { return libdeflate_crc32(0, bytes.data(), bytes.size()); }

// --- TUndoBatch ---

TUndoBatch::TUndoBatch(std::string operation, std::string folder, TUndoLimits limits)
    : operation_(std::move(operation)), folder_(std::move(folder)), limits_(limits) {
  if (!limits_.Enabled) return;
  listening_.emplace(*this);
  PruneUndoJournal(folder_, limits_);
}

// The threads that wrote through the batch are done by now.
TUndoBatch::~TUndoBatch() {
  if (fd_ < 0) return;
  if (error_ == 0) WriteSummary();
  ::ftruncate(fd_, end_);  // the room made and not taken
  if (writtenFiles_ > flushedFiles_) ::fdatasync(fd_);
  ::close(fd_);  // releases the lock
  PruneUndoJournal(folder_, limits_);
}

bool TUndoBatch::Failed() const {
  const std::lock_guard lock(mutex_);
  return error_ != 0;
}

std::string TUndoBatch::FailureText() const {
  const std::lock_guard lock(mutex_);
  if (error_ == 0) return {};
  return "Не удалось записать журнал отмены (" + SystemErrorMessage(error_) +
         "), поэтому остальные файлы не изменены";
}

// Creates the batch's file, locked while the batch lives; what starts it is written with
// its first record.
int TUndoBatch::Open() {
  if (!MakePrivateFolder(folder_)) return errno != 0 ? errno : EACCES;
  path_ = folder_ + "/" + NewBatchName();
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd_ < 0) return errno;
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) return errno;
  struct stat journal {};
  if (::fstat(fd_, &journal) != 0) return errno;
  device_ = journal.st_dev;
  overwritesInPlace_ = OverwritesInPlace(fd_);
  // The batch's name in its folder must last as long as its records.
  const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return errno;
  const int error = ::fsync(dir) == 0 ? 0 : errno;
  ::close(dir);
  return error;
}

// Zeros where the next records go: a record written over them changes no size and no
// block map, so that putting it on the disk is a flush of its data alone. Only a speed-up:
// where a disk or a file size limit has no room for them, the record is appended alone.
void TUndoBatch::MakeRoom(size_t size) {
  constexpr int64_t kRoomStep = 1 << 20;
  if (end_ + static_cast<int64_t>(size) <= room_) return;
  const int64_t room = (end_ + static_cast<int64_t>(size) + kRoomStep - 1) / kRoomStep * kRoomStep;
  const std::string zeros(static_cast<size_t>(room - room_), '\0');
  if (::pwrite(fd_, zeros.data(), zeros.size(), room_) == static_cast<ssize_t>(zeros.size())) room_ = room;
}

// One write per record: a process that dies never leaves half of one. It stays in the
// system's cache, which outlives the process; the change decides how it reaches the disk.
int TUndoBatch::Append(const std::string& record, TAppended& appended) {
  if (error_ != 0) return error_;
  const bool first = fd_ < 0;
  int error = first ? Open() : 0;
  const std::string bytes =
      first ? std::string(kMagic) + BatchRecord(std::time(nullptr), operation_) + record : record;
  if (error == 0) {
    MakeRoom(bytes.size());
    const ssize_t written = ::pwrite(fd_, bytes.data(), bytes.size(), end_);
    if (written != static_cast<ssize_t>(bytes.size())) {
      error = written < 0 ? errno : ENOSPC;
    } else {
      appended = {end_, end_ + written};
      end_ += written;
    }
  }
  error_ = error;
  return error;
}

// The counts a list of batches shows, so that it need not read the batch.
void TUndoBatch::WriteSummary() {
  const std::string record = SummaryRecord(files_.size(), folders_.size());
  if (::pwrite(fd_, record.data(), record.size(), end_) == static_cast<ssize_t>(record.size()))
    end_ += static_cast<int64_t>(record.size());
}

// Returns once the records up to `end` are on the disk, and with them what the files
// written before the flush hold. The first thread to wait flushes for every record
// appended so far; those appended meanwhile wait for the next flush, which one of them
// makes for all. 0, or why the records may not be on the disk.
int TUndoBatch::WaitUntilOnDisk(std::unique_lock<std::mutex>& lock, int64_t end) {
  while (durable_ < end && error_ == 0) {
    if (flushing_) {
      flushed_.wait(lock);
      continue;
    }
    flushing_ = true;
    const int64_t records = end_;
    const int64_t room = room_;
    const int64_t files = writtenFiles_;
    lock.unlock();
    const int error = ::fdatasync(fd_) == 0 ? 0 : errno;
    lock.lock();
    flushing_ = false;
    if (error != 0) {
      error_ = error;
    } else {
      durable_ = std::max(durable_, records);
      settled_ = std::max(settled_, room);
      flushedFiles_ = std::max(flushedFiles_, files);
    }
    flushed_.notify_all();
  }
  return durable_ >= end ? 0 : error_;
}

// Sends a record to the disk for the next flush to make durable. Only a record over
// zeros already on the disk is data alone: a new block waits for the file system's own
// commit, so such a record is flushed.
int TUndoBatch::WriteBackRecord(std::unique_lock<std::mutex>& lock, const TAppended& record) {
  if (record.End > settled_) return WaitUntilOnDisk(lock, record.End);
  const int fd = fd_;
  lock.unlock();
  const int error = WriteBack(fd, record.Begin, record.End - record.Begin);
  lock.lock();
  if (error != 0 && error_ == 0) error_ = error;
  return error;
}

bool TUndoBatch::SharesFlushes(int fd) const {
  struct stat file {};
  return overwritesInPlace_ && ::fstat(fd, &file) == 0 && file.st_dev == device_;
}

bool TUndoBatch::SharesFlushes(const std::string& path) const {
  struct stat file {};
  return overwritesInPlace_ && ::stat(path.c_str(), &file) == 0 && file.st_dev == device_;
}

// A file written in place may reach the disk at once: its record must be there first. A
// replacement reaches the file's place only after its sync, which flushes the disk the
// record was sent to.
int TUndoBatch::BeforeChange(const TFileChange& change) {
  const std::string record = RewriteRecord(change);
  std::unique_lock lock(mutex_);
  TAppended appended;
  if (const int error = Append(record, appended)) return error;
  files_.insert(change.Path);
  if (change.InPlace || !SharesFlushes(change.Path)) return WaitUntilOnDisk(lock, appended.End);
  return WriteBackRecord(lock, appended);
}

int TUndoBatch::BeforeMove(const std::string& source, const std::string& target) {
  std::error_code error;
  const bool folder = fs::is_directory(fs::symlink_status(source, error));
  const std::string from = fs::absolute(source, error);
  const std::string record = MoveRecord(from, fs::absolute(target, error), folder);
  std::unique_lock lock(mutex_);
  TAppended appended;
  if (const int failed = Append(record, appended)) return failed;
  (folder ? folders_ : files_).insert(from);
  return WaitUntilOnDisk(lock, appended.End);
}

// Bytes written over others on the journal's disk become durable with the flush the next
// record or the end of the batch makes; the write itself is waited for, so that its
// failure is the file's.
int TUndoBatch::SyncWritten(int fd) {
  std::unique_lock lock(mutex_);
  if (fd_ < 0 || !SharesFlushes(fd)) {
    lock.unlock();
    return ::fsync(fd) == 0 ? 0 : errno;
  }
  lock.unlock();
  if (const int error = WriteBack(fd, 0, 0)) return error;
  lock.lock();
  ++writtenFiles_;
  return 0;
}

// --- Reading ---

TUndoBatchInfo ReadUndoBatch(const std::string& path) {
  TUndoBatchInfo batch;
  batch.Path = path;
  std::string bytes;
  int error = 0;
  if (!ReadFileBytes(path, bytes, &error)) {
    batch.Problem = SystemErrorMessage(error);
    return batch;
  }
  batch.Bytes = static_cast<int64_t>(bytes.size());
  const bool whole = ParseBatch(std::move(bytes), batch);
  CountFilesAndFolders(batch);
  if (IsBeingWritten(path))
    batch.Problem = "ещё записывается";
  else if (!whole)
    batch.Problem = kDamaged;
  if (!whole) batch.Entries.clear();
  return batch;
}

namespace {

// A batch as a list shows it. One without a Summary is still written, or was stopped by
// a crash and is read whole to learn what it holds.
TUndoBatchInfo ListedBatch(const std::string& path) {
  TUndoBatchInfo batch;
  batch.Path = path;
  int error = 0;
  const auto file = TFileStream::Open(path, TOpenMode::Read, &error);
  if (!file) {
    batch.Problem = SystemErrorMessage(error);
    return batch;
  }
  batch.Bytes = file->Size();
  const bool summarized = ReadHeadAndSummary(*file, batch);
  std::error_code ignored;
  if (fs::exists(path + std::string(kDamagedMark), ignored)) {
    batch.Problem = kDamaged;
    return batch;
  }
  if (summarized) return batch;
  if (IsBeingWritten(path)) {
    batch.Problem = "ещё записывается";
    return batch;
  }
  batch = ReadUndoBatch(path);
  batch.Entries.clear();
  return batch;
}

}  // namespace

void MarkUndoBatchDamaged(const TUndoBatchInfo& batch) {
  if (batch.Problem != kDamaged) return;
  const int fd = ::open((batch.Path + std::string(kDamagedMark)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

std::vector<TUndoBatchInfo> ListUndoBatches(const std::string& folder) {
  std::vector<TUndoBatchInfo> batches;
  const std::vector<std::string> files = BatchFiles(folder);
  for (auto file = files.rbegin(); file != files.rend(); ++file)
    if (!IsLeftEmpty(*file)) batches.push_back(ListedBatch(*file));
  return batches;
}

void PruneUndoJournal(const std::string& folder, const TUndoLimits& limits) {
  std::vector<std::string> files = BatchFiles(folder);
  std::error_code error;
  std::erase_if(files, [&](const std::string& file) { return IsLeftEmpty(file) && fs::remove(file, error); });
  if (files.size() <= 1) return;
  files.pop_back();  // the most recent stays
  const auto now = fs::file_time_type::clock::now();
  const auto oldest = now - std::chrono::hours(24) * limits.MaxAgeDays;
  int64_t total = 0;
  for (const std::string& file : BatchFiles(folder)) total += static_cast<int64_t>(fs::file_size(file, error));
  for (const std::string& file : files) {
    const bool tooOld = fs::last_write_time(file, error) < oldest;
    if (!tooOld && total <= limits.MaxBytes) break;
    if (IsBeingWritten(file)) continue;
    const auto size = static_cast<int64_t>(fs::file_size(file, error));
    if (!fs::remove(file, error)) continue;
    total -= size;
    fs::remove(file + std::string(kDamagedMark), error);
  }
}

std::string UndoBatchCaption(const TUndoBatchInfo& batch, std::time_t now) {
  std::tm when {};
  std::tm today {};
  localtime_r(&batch.Time, &when);
  localtime_r(&now, &today);
  char time[32];
  if (when.tm_year == today.tm_year && when.tm_yday == today.tm_yday)
    std::strftime(time, sizeof time, "%H:%M", &when);
  else
    std::strftime(time, sizeof time, "%d.%m.%Y %H:%M", &when);
  std::string objects;
  if (batch.FileCount > 0 || batch.FolderCount == 0) objects = Counted(batch.FileCount, "файла", "файлов");
  if (batch.FolderCount > 0)
    objects += (objects.empty() ? "" : " и ") + Counted(batch.FolderCount, "папки", "папок");
  return batch.Operation + " " + objects + ", " + time;
}

}  // namespace bd
