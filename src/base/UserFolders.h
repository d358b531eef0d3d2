#pragma once
// The user's folders as the desktop defines them.

#include <string>

namespace bd {

// $HOME, else the account's home folder.
std::string HomeFolder();
// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
std::string UserConfigFolder();
// $XDG_CACHE_HOME when it is an absolute path, else ~/.cache.
std::string UserCacheFolder();
// $XDG_STATE_HOME when it is an absolute path, else ~/.local/state.
std::string UserStateFolder();
// XDG_MUSIC_DIR of user-dirs.dirs, else ~/Music; empty when that folder does not exist.
std::string UserMusicFolder();

}  // namespace bd
