#pragma once
// The user's settings: one INI document for the whole process, loaded at start from
// the settings folder and written back at the end, and the folder itself, which also
// holds the other per-user data files.

#include "base/IniFile.h"

#include <string>
#include <string_view>

namespace bd {

// The GUI's executable name. Every front end names its settings file after it, so
// that the GUI and the command-line tool share their settings.
inline constexpr std::string_view kProgramFileName = "brevant-durova";

// The executable's file name with its extension replaced by ".ini" ("prog.bin" gives
// "prog.ini"); a name without an extension gets ".ini" appended.
std::string SettingsFileName(std::string_view executableName);

struct TConfigLocations {
  std::string SettingsFolder;
  // The factory content of the settings folder, copied into it on first start.
  std::string DefaultSettingsFolder;
  // Full path of the settings file, inside SettingsFolder.
  std::string SettingsFile;
};

// Where the settings of this user live: "Brevant Durova" in $XDG_CONFIG_HOME (by
// default ~/.config). The factory settings are "default-settings" beside the
// executable (its absolute path, as /proc/self/exe gives it), else in the installed
// data folder.
TConfigLocations DefaultConfigLocations(const std::string& executablePath);

// Start-up: creates a missing settings folder (private to the user) with the factory
// settings in it, then loads the settings file; a missing or unreadable one gives an
// empty document. Applies the configured 8-bit code page.
void LoadSettings(const TConfigLocations& locations);
// Writes the whole document to the settings file, recreating the folder when it has
// gone. The file is readable by its owner only. False when the write failed.
bool SaveSettings();

// The process-wide settings and their folder; empty until LoadSettings.
TIniFile& Settings();
const std::string& SettingsFolder();

}  // namespace bd
