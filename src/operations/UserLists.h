#pragma once
// The user's own lists kept beside the settings: the replacement tables and the
// genres. Front ends load them once the settings are loaded and save them at exit.

namespace bd {

void LoadUserLists();
// The tables are written at every change, so only the genres are left to write.
// False when they could not be.
bool SaveUserLists();

}  // namespace bd
