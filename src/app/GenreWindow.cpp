/*
 * Copies the user genres and the save flag in; Close stores both back.
 */
#include "app/GenreWindow.h"

#include "operations/Genres.h"

namespace bd {

TfGenreCtr::TfGenreCtr() : memoLines_(UserGenres()), genreSaveChecked_(GenreSave()) {}

void TfGenreCtr::Close() const {
  SetUserGenres(memoLines_);
  SetGenreSave(genreSaveChecked_);
}

}  // namespace bd
