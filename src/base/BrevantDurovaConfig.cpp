#include "base/BrevantDurovaConfig.h"

#include "base/Text.h"
#include "base/UserFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace bd {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSettingsFolderName = "Brevant Durova";
constexpr std::string_view kFactorySettingsFolderName = "default-settings";
constexpr std::string_view kMainSection = "Main";
constexpr std::string_view kCodePageKey = "CodePage";
constexpr std::string_view kDefaultCodePage = "windows-1251";
// The settings hold an access token: only their owner may read them.
constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;

struct TSettingsState {
  TIniFile settings;
  std::string folder;
  std::string file;
};

TSettingsState& State() {
  static TSettingsState state;
  return state;
}

// Beside the program in the build tree; in the data folder of the prefix it was installed
// into, wherever that is; else where the build was told it would be installed.
std::string FactorySettingsFolder(const std::string& executablePath) {
  const fs::path programFolder = fs::path(executablePath).parent_path();
  for (const fs::path& folder : {programFolder / kFactorySettingsFolderName,
                                 programFolder.parent_path() / "share" / "brevant-durova" / kFactorySettingsFolderName}) {
    std::error_code error;
    if (fs::is_directory(folder, error)) return folder.string();
  }
  return (fs::path(BD_DATA_DIR) / kFactorySettingsFolderName).string();
}

// True when the folder exists afterwards.
bool CreatePrivateFolder(const std::string& folder) {
  std::error_code error;
  fs::create_directories(fs::path(folder).parent_path(), error);
  return ::mkdir(folder.c_str(), kPrivateFolderMode) == 0 || fs::is_directory(folder, error);
}

// The copies are the user's own files from now on: private and writable, whatever
// the modes of the installed ones.
void CopyPrivately(const fs::path& from, const fs::path& to) {
  std::error_code error;
  if (fs::copy_file(from, to, error)) fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, error);
}

void CopyFactorySettings(const std::string& factoryFolder, const std::string& settingsFolder) {
  std::error_code listError;
  for (fs::directory_iterator entry(factoryFolder, listError), end; !listError && entry != end;
       entry.increment(listError)) {
    std::error_code fileError;
    if (entry->is_regular_file(fileError))
      CopyPrivately(entry->path(), fs::path(settingsFolder) / entry->path().filename());
  }
}

// A rewrite keeps the permission bits of the file it replaces, so those are set
// first, on a new empty file when there is none yet.
bool MakePrivateFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, kPrivateFileMode);
  if (fd < 0) return false;
  const bool changed = ::fchmod(fd, kPrivateFileMode) == 0;
  ::close(fd);
  return changed;
}

void ApplyCodePage(const TIniFile& settings) {
  if (!text::SetCodePage(settings.ReadString(kMainSection, kCodePageKey, kDefaultCodePage)))
    text::SetCodePage(kDefaultCodePage);
}

}  // namespace

std::string SettingsFileName(std::string_view executableName) {
  // Without a "/", rfind gives npos and npos + 1 wraps to the start.
  const std::string_view name = executableName.substr(executableName.rfind('/') + 1);
  return std::string(name.substr(0, name.rfind('.'))) + ".ini";
}

TConfigLocations DefaultConfigLocations(const std::string& executablePath) {
  const std::string folder = (fs::path(UserConfigFolder()) / kSettingsFolderName).string();
  return {folder, FactorySettingsFolder(executablePath), (fs::path(folder) / SettingsFileName(kProgramFileName)).string()};
}

void LoadSettings(const TConfigLocations& locations) {
  TSettingsState& state = State();
  state.folder = locations.SettingsFolder;
  state.file = locations.SettingsFile;
  std::error_code error;
  if (!fs::exists(state.folder, error) && CreatePrivateFolder(state.folder))
    CopyFactorySettings(locations.DefaultSettingsFolder, state.folder);
  state.settings.LoadFromFile(state.file);
  ApplyCodePage(state.settings);
}

bool SaveSettings() {
  const TSettingsState& state = State();
  if (state.file.empty()) return false;  // nothing was loaded
  return CreatePrivateFolder(state.folder) && MakePrivateFile(state.file) && state.settings.SaveToFile(state.file);
}

TIniFile& Settings() { return State().settings; }

const std::string& SettingsFolder() { return State().folder; }

}  // namespace bd
