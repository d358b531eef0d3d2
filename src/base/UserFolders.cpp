/*
 * Works out the user's home, config, cache, state and music folders from environment variables,
 * the account entry and the desktop's user-dirs.dirs file. The config, cache and state getters
 * fall back to paths under HomeFolder. The music folder reads user-dirs.dirs under
 * UserConfigFolder, then checks that each candidate exists as a directory.
 */
#include "base/UserFolders.h"

#include "base/Text.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace bd {
namespace {

bool IsFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// XDG_MUSIC_DIR="$HOME/Music" in user-dirs.dirs, with $HOME expanded.
std::string XdgMusicFolder() {
  std::ifstream in(UserConfigFolder() + "/user-dirs.dirs");
  constexpr std::string_view key = "XDG_MUSIC_DIR=";
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(key)) continue;
    std::string value = line.substr(key.size());
    // Quotes are removed only when they are at both ends. For example, with HOME=/home/u the value
    // "$HOME/Music" in quotes becomes /home/u/Music.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    text::ReplaceAll(value, "$HOME", HomeFolder());
    return value;
  }
  // A missing file or missing XDG_MUSIC_DIR line gives an empty path, and IsFolder rejects it.
  return {};
}

}  // namespace

std::string HomeFolder() {
  // An unset or empty HOME falls through to the account entry. With neither, the result is empty,
  // so UserConfigFolder would give "/.config".
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  const passwd* user = ::getpwuid(::getuid());
  return user && user->pw_dir ? user->pw_dir : "";
}

std::string UserConfigFolder() {
  // A relative XDG_CONFIG_HOME is invalid and ignored.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') return config;
  return HomeFolder() + "/.config";
}

std::string UserCacheFolder() {
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/') return cache;
  return HomeFolder() + "/.cache";
}

std::string UserStateFolder() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') return state;
  return HomeFolder() + "/.local/state";
}

std::string UserMusicFolder() {
  // The first candidate that is an existing directory wins, with the XDG entry tried before
  // ~/Music.
  for (const std::string& candidate : {XdgMusicFolder(), HomeFolder() + "/Music"})
    if (IsFolder(candidate)) return candidate;
  return {};
}

}  // namespace bd
