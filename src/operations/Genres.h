#pragma once
// The genres the tag editor's Genre field offers: the standard ID3v1 names and the
// user's own genres, which live in Genres.txt in the settings folder, are edited in
// their own window and grow as tags are saved.

#include <string>
#include <string_view>
#include <vector>

namespace bd {

inline constexpr std::string_view kGenresFileName = "Genres.txt";

// The user's genres, in the user's locale order with letter case ignored.
const std::vector<std::string>& UserGenres();
// Puts the genre, trimmed, in its place; false, adding nothing, for a blank genre or
// one that a listed genre equals but for letter case.
bool AddUserGenre(std::string_view genre);

// Start: the user's genres from Genres.txt when it exists (encoding by its byte-order
// mark; without one UTF-8 when valid, else the code page).
void LoadUserGenres();
// Exit: writes Genres.txt, UTF-8 with a byte-order mark, when the settings folder
// exists. False when the file was not written.
bool SaveUserGenres();

// "Main" "GenreSave": whether saved genres join the user's genres (default true).
bool GenreSave();
void SetGenreSave(bool on);

// The lines, without blank ones and duplicates, become the user's genres.
void SetUserGenres(const std::vector<std::string>& lines);

// The Genre field's list, sorted: the standard names and the user's genres.
std::vector<std::string> GenreFieldList();

// After a successful save in the tag editor: a new genre joins the field's list and
// the user's genres while GenreSave is on. True when it was added.
bool AddSavedGenre(std::vector<std::string>& fieldList, std::string_view genre);

// User genres that are blank or already in the sorted `list` (letter case ignored)
// leave the user's genres; the others join `list` in their places.
void AddUserGenres(std::vector<std::string>& list);
// Takes every user genre out of `list`.
void DelUserGenres(std::vector<std::string>& list);

}  // namespace bd
