/*
 * Keeps fetched answers as files in a cache folder, one per address, and reads them back while
 * they are younger than the policy's age. Each entry is named by a hash of its address and holds
 * the magic line, the address, the content type and the raw body. Entries are written to a
 * temporary file and then renamed into place. After each store, TrimFolder deletes the oldest
 * files until the folder fits MaxBytes. A disabled policy makes both reading and storing do
 * nothing.
 */
#include "online/AnswerCache.h"

#include "base/UserFolders.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace bd {
namespace fs = std::filesystem;
namespace {

// First line of every entry; then the address and the content type on a line each,
// then the body.
constexpr std::string_view kMagic = "BDANSWER1";

// FNV-1a: a short stable file name; the address stored inside settles collisions.
std::string EntryName(const std::string& address) {
  // These are the 64-bit FNV-1a offset basis and prime; the hash is printed as 16 lowercase
  // hexadecimal digits.
  uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : address) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char name[24];
  std::snprintf(name, sizeof name, "%016" PRIx64, hash);
  return name;
}

// Age is measured from the file's modification time. A missing or unreadable file reports an error
// and counts as stale.
bool IsFresh(const fs::path& path, std::chrono::seconds maxAge) {
  std::error_code error;
  const auto written = fs::last_write_time(path, error);
  return !error && fs::file_time_type::clock::now() - written < maxAge;
}

// Counts every regular file in the folder, including unfinished ".part" files. A file whose size
// cannot be read is left out of both the list and the total.
void TrimFolder(const TCachePolicy& policy) {
  struct TEntry {
    fs::path Path;
    fs::file_time_type Written;
    uint64_t Size;
  };
  std::vector<TEntry> entries;
  uint64_t total = 0;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(policy.Folder, error)) {
    if (!entry.is_regular_file(error)) continue;
    const uint64_t size = entry.file_size(error);
    if (error) continue;
    entries.push_back({entry.path(), entry.last_write_time(error), size});
    total += size;
  }
  if (total <= policy.MaxBytes) return;
  // Sorted oldest first, so the least recently written answers go first. A file that cannot be
  // removed does not lower the total.
  std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.Written < b.Written; });
  for (const TEntry& entry : entries) {
    if (total <= policy.MaxBytes) break;
    if (fs::remove(entry.Path, error)) total -= entry.Size;
  }
}

}  // namespace

std::string DefaultAnswerCacheFolder() { return UserCacheFolder() + "/brevant-durova/online"; }

std::optional<TCachedAnswer> ReadCachedAnswer(const TCachePolicy& policy, const std::string& address) {
  if (!policy.Enabled()) return std::nullopt;
  const fs::path path = fs::path(policy.Folder) / EntryName(address);
  if (!IsFresh(path, policy.MaxAge)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::string magic, storedAddress;
  TCachedAnswer answer;
  // The body is used only when the magic line matches and the stored address equals the requested
  // one; anything else counts as a miss.
  if (!std::getline(in, magic) || magic != kMagic || !std::getline(in, storedAddress) || storedAddress != address ||
      !std::getline(in, answer.ContentType))
    return std::nullopt;
  std::ostringstream body;
  // Everything after the three header lines is copied as raw bytes.
  body << in.rdbuf();
  answer.Body = std::move(body).str();
  return answer;
}

void StoreCachedAnswer(const TCachePolicy& policy, const std::string& address, const TCachedAnswer& answer) {
  if (!policy.Enabled() || answer.Body.size() > policy.MaxBytes) return;
  // A newline in the address or the content type would shift the line-based header, so such
  // answers are not stored.
  if (address.find('\n') != std::string::npos || answer.ContentType.find('\n') != std::string::npos) return;
  std::error_code error;
  fs::create_directories(policy.Folder, error);
  const fs::path path = fs::path(policy.Folder) / EntryName(address);
  // Written aside and renamed, so that a reader never sees half an entry.
  const fs::path temporary = path.string() + ".part" + std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
  {
    // The temporary name carries a hash of the thread id, so two threads storing the same address
    // write to different files.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << kMagic << '\n' << address << '\n' << answer.ContentType << '\n' << answer.Body;
    if (!out.flush()) {
      fs::remove(temporary, error);
      return;
    }
  }
  // The rename replaces any existing entry for the address. If it fails, the temporary is removed
  // and the old entry stays.
  fs::rename(temporary, path, error);
  if (error) fs::remove(temporary, error);
  // Trimming runs only after a store, so the folder is brought back under MaxBytes each time an
  // answer is added.
  TrimFolder(policy);
}

}  // namespace bd
