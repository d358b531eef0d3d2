/*
 * Loads both user lists; saving writes only the genres and reports whether that worked.
 */
#include "operations/UserLists.h"

#include "operations/Genres.h"
#include "operations/ReplaceText.h"

namespace bd {

void LoadUserLists() {
  LoadReplaceTables();
  LoadUserGenres();
}

bool SaveUserLists() { return SaveUserGenres(); }

}  // namespace bd
