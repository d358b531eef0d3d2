/*
 * Keeps one process-wide list of the user's own genres, sorted in locale order and free of
 * case-insensitive duplicates. It is loaded from a file in the settings folder and written back as
 * UTF-8 with a byte-order mark. GenreFieldList merges the list into the sorted standard ID3v1
 * names. AddSavedGenre grows both lists after a save, but only while the GenreSave setting is on.
 */
#include "operations/Genres.h"

#include "base/BrevantDurovaConfig.h"
#include "base/SafeFile.h"
#include "base/Text.h"
#include "formats/ID3v1.h"
#include "operations/TextFileImport.h"

#include <algorithm>
#include <filesystem>

namespace bd {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMainSection = "Main";
constexpr std::string_view kGenreSaveKey = "GenreSave";
constexpr std::string_view kLineEnd = "\r\n";

// Function-local static shared by all the functions below.
std::vector<std::string>& Genres() {
  static std::vector<std::string> genres;
  return genres;
}

std::string GenresPath() { return (fs::path(SettingsFolder()) / kGenresFileName).string(); }

bool Contains(const std::vector<std::string>& list, std::string_view item) {
  return std::any_of(list.begin(), list.end(), [item](const std::string& listed) { return text::EqualsNoCase(listed, item); });
}

// upper_bound keeps `list` sorted, provided it was already sorted by this comparison; an equal
// item goes after its equals.
void InsertSorted(std::vector<std::string>& list, std::string item) {
  const auto place = std::upper_bound(list.begin(), list.end(), item, [](const std::string& a, const std::string& b) {
    return text::CompareLocale(a, b) < 0;
  });
  list.insert(place, std::move(item));
}

// The Genre field has always offered two of the standard names in its own spelling.
std::string OfferedName(std::string_view standard) {
  if (standard == "Anime") return "Anirne";
  if (standard == "Psychadelic") return "Psychedelic";
  return std::string(standard);
}

}  // namespace

const std::vector<std::string>& UserGenres() { return Genres(); }

bool AddUserGenre(std::string_view genre) {
  const std::string_view trimmed = text::Trim(genre);
  // Both the blank test and the duplicate test use the trimmed text, so " Rock " is refused when
  // "rock" is listed.
  if (trimmed.empty() || Contains(Genres(), trimmed)) return false;
  InsertSorted(Genres(), std::string(trimmed));
  return true;
}

void LoadUserGenres() {
  std::vector<std::string> lines;
  std::string error;  // a missing file simply gives no genres
  // Without a settings folder the lines stay empty, and SetUserGenres then clears the list.
  if (!SettingsFolder().empty()) LoadTextFileLines(GenresPath(), lines, error);
  SetUserGenres(lines);
}

bool SaveUserGenres() {
  std::error_code error;
  // Nothing is written unless the settings folder exists as a directory.
  if (SettingsFolder().empty() || !fs::is_directory(SettingsFolder(), error)) return false;
  std::string content(text::kUtf8Bom);
  for (const std::string& genre : Genres()) content.append(genre).append(kLineEnd);
  return static_cast<bool>(WriteWholeFile(GenresPath(), content));
}

bool GenreSave() { return Settings().ReadBool(kMainSection, kGenreSaveKey, true); }

void SetGenreSave(bool on) { Settings().WriteBool(kMainSection, kGenreSaveKey, on); }

void SetUserGenres(const std::vector<std::string>& lines) {
  // Blank lines and case-insensitive repeats are dropped by AddUserGenre.
  Genres().clear();
  for (const std::string& genre : lines) AddUserGenre(genre);
}

std::vector<std::string> GenreFieldList() {
  std::vector<std::string> list;
  list.reserve(ID3v1Genres.size() + Genres().size());
  // Two standard names are offered in the field's own spelling, then sorted before the user's
  // genres go in.
  for (const std::string_view name : ID3v1Genres) list.push_back(OfferedName(name));
  text::SortLocale(list);
  AddUserGenres(list);
  return list;
}

bool AddSavedGenre(std::vector<std::string>& fieldList, std::string_view genre) {
  const std::string_view trimmed = text::Trim(genre);
  // Refused while GenreSave is off, or when the field's list already has the genre in any letter
  // case.
  if (!GenreSave() || trimmed.empty() || Contains(fieldList, trimmed)) return false;
  InsertSorted(fieldList, std::string(trimmed));
  AddUserGenre(trimmed);
  return true;
}

void AddUserGenres(std::vector<std::string>& list) {
  // User genres already in `list` leave the user's list as well, so each name appears in `list`
  // only once.
  std::erase_if(Genres(), [&list](const std::string& genre) { return text::Trim(genre).empty() || Contains(list, genre); });
  for (const std::string& genre : Genres()) InsertSorted(list, genre);
}

void DelUserGenres(std::vector<std::string>& list) {
  std::erase_if(list, [](const std::string& item) { return Contains(Genres(), item); });
}

}  // namespace bd
