#pragma once
// Folder listings and the path helpers every part uses. Paths use "/"; a name
// beginning with "." is hidden.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace bd {

// A file or folder as the system knows it, the same through every link and name.
struct TFileIdentity {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  auto operator<=>(const TFileIdentity&) const = default;
};

struct TFileIdentityHash {
  size_t operator()(const TFileIdentity& identity) const noexcept {
    return std::hash<uint64_t>{}(identity.Inode ^ (identity.Device * 0x9E3779B97F4A7C15));
  }
};
// The files or folders met so far, as a listing that follows links remembers them.
using TFileIdentitySet = std::unordered_set<TFileIdentity, TFileIdentityHash>;

enum TFileAttr : uint8_t {
  ftReadOnly = 0x01,
  ftHidden = 0x02,
  ftSystem = 0x04,
  ftVolumeID = 0x08,
  ftDirectory = 0x10,
  ftArchive = 0x20,
  ftNormal = 0x80,  // adds no attribute bit to a search
};
using TFileType = uint8_t;  // a set of TFileAttr

// The names (without folder) in a folder that match a mask and file type, in the
// user's locale order with letter case ignored. One pass over the folder serves every
// pattern, so no name is listed twice.
class TStringFileList {
 public:
  explicit TStringFileList(std::string mask = "*.*", TFileType fileType = ftNormal);

  // Lists the folder. False, with the system's message in `error`, when it cannot be
  // opened; the list is then empty.
  bool SetDirectory(const std::string& directory, std::string* error = nullptr);
  // Lists the folder into each of `lists`, by each one's own mask and file type, in one
  // pass over its entries; as SetDirectory otherwise.
  static bool ListFolder(const std::string& directory, std::initializer_list<TStringFileList*> lists,
                         std::string* error = nullptr);

  const std::string& Directory() const { return directory_; }
  int Count() const { return static_cast<int>(names_.size()); }
  const std::string& operator[](int index) const { return names_[static_cast<size_t>(index)]; }
  const std::vector<std::string>& Names() const { return names_; }
  // The names, leaving the list empty, so that a long listing can let go of each one
  // once it is used.
  std::vector<std::string> TakeNames() { return std::move(names_); }

  // Keeps what each name listed from now on is, as the folder's entries tell without a
  // look at each file: for a listing that meets files through links more than once.
  void KeepIdentities() { keepIdentities_ = true; }
  // Of a name listed while identities were kept.
  std::optional<TFileIdentity> IdentityOf(const std::string& name) const;

 private:
  void Clear(const std::string& directory);

  std::string directory_;
  std::string mask_;  // wildcard patterns separated by ";", matched ignoring case
  TFileType fileType_;
  std::vector<std::string> names_;
  bool keepIdentities_ = false;
  std::unordered_map<std::string, TFileIdentity> identities_;
};

// Trims blanks, folds doubled separators and drops a trailing one; "/" stays "/".
std::string NormalizePath(std::string_view path);
// The components of the normalised path; an absolute path begins with an empty one.
std::vector<std::string> SplitPath(std::string_view path);
// All components but the last, each followed by "/"; a one-component path unchanged.
std::string ParentFolder(std::string_view path);
// Replaces the characters file names may not hold: " * / : < > ? \ |
void ReplaceInvalidChars(std::string& text, char replacement);
// `folder` + "/" + `name`, without doubling the separator.
std::string JoinPath(std::string_view folder, std::string_view name);
// The path itself when no file has it, else "name (1).ext", "name (2).ext", ...
std::string UniqueFileName(const std::string& path);

// "~" and "~/..." with the user's home folder; every other path unchanged.
std::string ExpandHome(std::string_view path);

bool FileExists(const std::string& path);
// 0 when the path names a regular file, else the errno that says why not (EISDIR for a
// folder, kNotRegularFile for a pipe, socket or device).
int RegularFileError(const std::string& path);
bool DirectoryExists(const std::string& path);
// Empty when the folder's entries can be listed and reached, else the system's message
// why not.
std::string FolderOpenError(const std::string& folder);

// Follows links; none when the path cannot be reached.
std::optional<TFileIdentity> FileIdentityOf(const std::string& path);

}  // namespace bd
