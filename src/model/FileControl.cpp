/*
 * Reads a folder once into one or more sorted name lists and provides the path and file-test
 * helpers around them. ListFolder splits each list's mask into patterns, classifies every entry
 * once with KindOf, and offers the entry to each list through Accepts. Stat calls happen only for
 * links, unknown entry types or read-only checks. Identities come from stat where an entry was
 * followed, otherwise from the folder's device and the entry's inode. Names are sorted by locale
 * once reading ends.
 */
#include "model/FileControl.h"

#include "base/SafeFile.h"
#include "base/Text.h"
#include "base/UserFolders.h"
#include "model/MetaData.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace bd {
namespace {

// Deleter for unique_ptr, so the folder is closed on every return from ListFolder.
struct TDirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// One wildcard pattern of a mask. Most are "*.ext": matching those by the name's last
// bytes spares a conversion to wide characters per name and pattern.
struct TNamePattern {
  std::string Glob;
  std::string Suffix;  // ".ext" of a "*.ext" glob with no other wildcard, else empty
};

bool IsAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The search for wildcards starts at index 1, past the leading '*': "*.mp3" gets Suffix ".mp3",
// while "*.mp?" or a non-ASCII "*.é" keeps an empty Suffix and is matched only by fnmatch.
TNamePattern ParsePattern(std::string glob) {
  TNamePattern pattern;
  const bool plainSuffix = glob.starts_with("*.") && glob.find_first_of("*?[\\", 1) == std::string::npos &&
                           std::all_of(glob.begin(), glob.end(), IsAscii);
  if (plainSuffix) pattern.Suffix = glob.substr(1);
  pattern.Glob = std::move(glob);
  return pattern;
}

// With a suffix, "Song.MP3" against ".mp3" compares its last four bytes in ASCII lower case and
// returns true without fnmatch. A name shorter than the suffix fails at once.
bool Matches(const std::string& name, const TNamePattern& pattern) {
  const std::string_view suffix = pattern.Suffix;
  if (!suffix.empty()) {
    if (name.size() < suffix.size()) return false;
    const std::string_view tail = std::string_view(name).substr(name.size() - suffix.size());
    // A tail beyond ASCII is left to the locale's case folding.
    if (std::all_of(tail.begin(), tail.end(), IsAscii))
      return std::equal(tail.begin(), tail.end(), suffix.begin(), suffix.end(),
                        [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
  }
  return ::fnmatch(pattern.Glob.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

bool MatchesAnyPattern(const std::string& name, const std::vector<TNamePattern>& patterns) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const TNamePattern& pattern) { return Matches(name, pattern); });
}

// "*.mp3;;*.flac" gives two patterns, because empty pieces are skipped. An empty mask gives none,
// and MatchesAnyPattern then accepts no name.
std::vector<TNamePattern> SplitMask(const std::string& mask) {
  std::vector<TNamePattern> patterns;
  for (std::string& pattern : text::Split(mask, ';')) {
    // "*.*" means every name, with or without an extension.
    if (pattern == "*.*") pattern = "*";
    if (!pattern.empty()) patterns.push_back(ParsePattern(std::move(pattern)));
  }
  return patterns;
}

// What a folder entry is, following links.
struct TEntryKind {
  uint8_t Attributes = 0;  // as far as a search asks for them
  // False also for pipes, sockets and devices: opening one could wait forever, and none is a song.
  bool Exists = false;
  // Known for an entry that had to be looked at; any other is its own inode on the folder's device.
  std::optional<TFileIdentity> Identity;
};

// d_type DIR or REG is trusted without a system call. Only links and unknown types are stat'ed, so
// a broken link fails stat, gets Exists false and is skipped. access runs only when some list asks
// for ftReadOnly, since it costs a call per entry.
TEntryKind KindOf(const std::string& folder, const std::string& name, const dirent& entry, TFileType searchBits) {
  TEntryKind kind;
  kind.Attributes = name.front() == '.' ? ftHidden : 0;
  bool directory = entry.d_type == DT_DIR;
  kind.Exists = directory || entry.d_type == DT_REG;
  if (entry.d_type == DT_UNKNOWN || entry.d_type == DT_LNK) {  // follow links to what they name
    struct stat st {};
    const bool found = ::stat((folder + "/" + name).c_str(), &st) == 0;
    directory = found && S_ISDIR(st.st_mode);
    kind.Exists = directory || (found && S_ISREG(st.st_mode));
    if (found) kind.Identity = TFileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  }
  if (directory) kind.Attributes |= ftDirectory;
  if ((searchBits & ftReadOnly) && ::access((folder + "/" + name).c_str(), W_OK) != 0) kind.Attributes |= ftReadOnly;
  return kind;
}

// Whether a list of `fileType` whose mask has `patterns` takes the entry.
bool Accepts(TFileType fileType, const std::vector<TNamePattern>& patterns, const std::string& name,
             const TEntryKind& kind) {
  // Each of hidden, system and directory that the entry has must be asked for. A hidden folder
  // therefore needs both ftHidden and ftDirectory. Without ftNormal, the entry must also carry at
  // least one asked bit.
  const TFileType searchBits = fileType & ~ftNormal;
  const uint8_t special = kind.Attributes & (ftHidden | ftSystem | ftDirectory);
  if ((special & searchBits) != special) return false;  // never found unless asked for
  if (!(fileType & ftNormal) && !(kind.Attributes & searchBits)) return false;
  return MatchesAnyPattern(name, patterns);
}

}  // namespace

TStringFileList::TStringFileList(std::string mask, TFileType fileType) : mask_(std::move(mask)), fileType_(fileType) {}

// Lists this one list; ListFolder can fill several lists from one pass over the folder.
bool TStringFileList::SetDirectory(const std::string& directory, std::string* error) {
  return ListFolder(directory, {this}, error);
}

void TStringFileList::Clear(const std::string& directory) {
  directory_ = directory;
  names_.clear();
  identities_.clear();
}

// Every list is cleared and given the normalized folder before anything can fail, so a failed
// listing leaves them all empty. An empty path fails without setting `error`.
bool TStringFileList::ListFolder(const std::string& directory, std::initializer_list<TStringFileList*> lists,
                                 std::string* error) {
  const std::string folder = NormalizePath(directory);
  for (TStringFileList* list : lists) list->Clear(folder);
  if (folder.empty()) return false;
  std::unique_ptr<DIR, TDirCloser> dir(::opendir(folder.c_str()));
  if (!dir) {
    if (error) *error = SystemErrorMessage(errno);
    return false;
  }
  const bool keepIdentities = std::any_of(lists.begin(), lists.end(), [](const auto* list) { return list->keepIdentities_; });
  struct stat folderStat {};
  // The folder's device is needed only to build identities from d_ino, so it is read only when
  // some list keeps them.
  const bool folderKnown = keepIdentities && ::fstat(::dirfd(dir.get()), &folderStat) == 0;
  // The union over all lists, so KindOf makes the access call at most once per entry.
  TFileType searchBits = 0;  // of all the lists: what an entry must be looked at for
  std::vector<std::vector<TNamePattern>> patterns;
  for (const TStringFileList* list : lists) {
    searchBits |= list->fileType_ & ~ftNormal;
    patterns.push_back(SplitMask(list->mask_));
  }
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const TEntryKind kind = KindOf(folder, name, *entry, searchBits);
    if (!kind.Exists) continue;
    // patterns was filled in the order of `lists`, so this iterator advances in step with the list
    // loop.
    auto listPatterns = patterns.begin();
    for (TStringFileList* list : lists) {
      if (!Accepts(list->fileType_, *listPatterns++, name, kind)) continue;
      if (list->keepIdentities_ && kind.Identity)
        list->identities_.emplace(name, *kind.Identity);
      else if (list->keepIdentities_ && folderKnown)
        list->identities_.emplace(
            name, TFileIdentity{static_cast<uint64_t>(folderStat.st_dev), static_cast<uint64_t>(entry->d_ino)});
      list->names_.push_back(name);
    }
  }
  for (TStringFileList* list : lists) text::SortLocale(list->names_);
  return true;
}

std::optional<TFileIdentity> TStringFileList::IdentityOf(const std::string& name) const {
  const auto found = identities_.find(name);
  if (found == identities_.end()) return std::nullopt;
  return found->second;
}

// "  /a//b/ " becomes "/a/b": trimmed, doubled slashes collapsed, trailing slash dropped. "/"
// alone stays "/".
std::string NormalizePath(std::string_view path) {
  std::string normal(text::Trim(path));
  const auto doubledSeparator = [](char a, char b) { return a == '/' && b == '/'; };
  normal.erase(std::unique(normal.begin(), normal.end(), doubledSeparator), normal.end());
  if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

// "/a/b" gives {"", "a", "b"}; the leading empty part stands for the root, and "/" alone gives
// {""}.
std::vector<std::string> SplitPath(std::string_view path) {
  const std::string normal = NormalizePath(path);
  if (normal.empty()) return {};
  if (normal == "/") return {""};
  return text::Split(normal, '/');
}

// "/a/b" gives "/a/" and "a/b" gives "a/". A path with one part or none is returned unchanged,
// untrimmed.
std::string ParentFolder(std::string_view path) {
  const std::vector<std::string> parts = SplitPath(path);
  if (parts.size() <= 1) return std::string(path);
  std::string parent;
  for (size_t i = 0; i + 1 < parts.size(); ++i) parent += parts[i] + "/";
  return parent;
}

// Each of the nine listed characters is replaced one for one, so the text keeps its length.
void ReplaceInvalidChars(std::string& text, char replacement) {
  constexpr std::string_view invalid = "\"*/:<>?\\|";
  std::replace_if(text.begin(), text.end(), [&](char c) { return invalid.find(c) != std::string_view::npos; },
                  replacement);
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path.append(folder);
  if (path.empty() || path.back() != '/') path += '/';
  return path.append(name);
}

// Counts up from 1, inserting " (n)" before the extension that ExtractFileExt returns, until a
// name does not exist. It does not reserve the name, so a file created afterwards can take it.
std::string UniqueFileName(const std::string& path) {
  if (!FileExists(path)) return path;
  const std::string extension = ExtractFileExt(path);
  const std::string stem = path.substr(0, path.size() - extension.size());
  for (int counter = 1;; ++counter) {
    std::string candidate = stem + " (" + std::to_string(counter) + ")" + extension;
    if (!FileExists(candidate)) return candidate;
  }
}

// Only "~" and "~/..." expand. "~/Music" becomes HomeFolder() + "/Music", while "~other" is
// returned as written.
std::string ExpandHome(std::string_view path) {
  if (path != "~" && !path.starts_with("~/")) return std::string(path);
  return HomeFolder() + std::string(path.substr(1));
}

// Returns 0 for a regular file and stat's errno when the path cannot be read. A folder gives
// EISDIR; a pipe, socket or device gives kNotRegularFile.
int RegularFileError(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  if (S_ISREG(st.st_mode)) return 0;
  return S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
}

// Follows links, and is true for any entry that is not a folder, devices and pipes included.
bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Empty when the folder can be both read and entered; otherwise the message for access's errno.
std::string FolderOpenError(const std::string& folder) {
  return ::access(folder.c_str(), R_OK | X_OK) == 0 ? std::string() : SystemErrorMessage(errno);
}

std::optional<TFileIdentity> FileIdentityOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return TFileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

}  // namespace bd
