/*
 * Shared helpers for the safety tests: they apply one write to a file through the song model, pick
 * and copy the corpus files of a format, build a long, mostly Cyrillic song and a short Latin one,
 * and name the fields that read back differently. FieldDifferences walks two parallel tables, one
 * holding a member pointer per field and one its name. CorpusFilesOf and CopyInto prepare the
 * files; GrownSong, ShrunkSong and Apply make the writes.
 */
#include "SafetyFixtures.h"

#include "TestSupport.h"
#include "model/CoverImage.h"

#include <algorithm>
#include <iterator>

namespace bd::test {
namespace {

// Entry i here must name the same field as entry i of kWrittenFieldNames; the static_assert below
// checks only that the counts match.
constexpr TCompactText TSong::*kWrittenFields[] = {
    &TSong::Title,   &TSong::Artist,   &TSong::Album,     &TSong::Year, &TSong::Track,   &TSong::Genre,
    &TSong::Comment, &TSong::Composer, &TSong::Copyright, &TSong::URL,  &TSong::Encoder, &TSong::Lyrics,
};
constexpr const char* kWrittenFieldNames[] = {"Title",    "Artist",    "Album", "Year",    "Track",  "Genre",
                                              "Comment",  "Composer",  "Copyright", "URL", "Encoder", "Lyrics"};
static_assert(std::size(kWrittenFields) == std::size(kWrittenFieldNames));

// Appends separator and text until the size in bytes reaches minimumBytes, so the result may
// overshoot: "ab", 5, "-" gives "ab" (2), then "ab-ab" (5), and stops. Cyrillic letters take two
// bytes each in UTF-8, so the limits are counted in bytes, not letters.
std::string Repeated(const std::string& text, size_t minimumBytes, const std::string& separator) {
  std::string result = text;
  while (result.size() < minimumBytes) result += separator + text;
  return result;
}

// Long values are shown by their size and start: lyrics run to 100 KB.
std::string Shown(const std::string& value) {
  // A value of exactly 60 bytes is still shown whole.
  if (value.size() <= 60) return "\"" + value + "\"";
  return std::to_string(value.size()) + " bytes \"" + value.substr(0, 40) + "...\"";
}

// Maps "0" to empty, so a track written empty and read back as "0" compares equal.
std::string ReadTrack(const std::string& track) { return track == "0" ? std::string() : track; }

}  // namespace

bool Apply(const TSongWrite& write, const std::string& path) {
  switch (write.Kind) {
    case TSongWrite::Fields:
      return WriteSong(path, write.Song).Ok();
    case TSongWrite::SetCover:
      // SetCover is called only when the bytes load as a cover image.
      return CoverImage().LoadFromBytes(write.Cover) && SetCover(path);
    case TSongWrite::DeleteCover:
      return DeleteCover(path);
  }
  // Reached only for a Kind outside the three listed.
  return false;
}

std::vector<std::filesystem::path> CorpusFilesOf(TSongFormat format) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(CorpusDir()))
    if (entry.is_regular_file() && FormatOfFile(entry.path().string()) == format) files.push_back(entry.path());
  // Sorting gives a fixed path order whatever order the directory iteration yields.
  std::sort(files.begin(), files.end());
  return files;
}

std::string CopyInto(const std::filesystem::path& source, const std::filesystem::path& folder,
                     const std::string& stem) {
  const auto target = folder / (stem + source.extension().string());
  // The copy fails with an exception if the target already exists, so each stem must be unique in
  // the folder.
  std::filesystem::copy_file(source, target);
  // The corpus is read-only; its copies are not.
  std::filesystem::permissions(target, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  return target.string();
}

TSong GrownSong() {
  TSong song;
  song.Title = Repeated("Песня о безответной любви к Родине", 600, " ");
  song.Artist = Repeated("Наутилус Помпилиус", 300, " и ");
  song.Album = Repeated("Разлука", 300, ", ");
  song.Year = "1986";
  song.Track = "7";
  song.Genre = "Rock";
  song.Comment = Repeated("Комментарий", 1000, " ");
  song.Composer = "Вячеслав Бутусов";
  song.Copyright = "© 1986 Свердловский рок-клуб";
  song.URL = "http://example.org/пример?a=1&b=2";
  song.Encoder = "Алексей Могилевский";
  song.Lyrics = Repeated("Я хочу быть с тобой, я так хочу быть с тобой", 100 * 1024, "\r\n");
  return song;
}

TSong ShrunkSong() {
  TSong song;
  song.Title = "T";
  song.Artist = "A";
  song.Album = "B";
  song.Year = "2001";
  song.Track = "1";
  song.Genre = "Pop";
  song.Comment = "c";
  song.Composer = "m";
  song.Copyright = "p";
  song.URL = "http://a.b";
  song.Encoder = "e";
  return song;
}

std::string FieldDifferences(const TSong& written, const TSong& read) {
  std::string differences;
  for (size_t i = 0; i < std::size(kWrittenFields); ++i) {
    const auto field = kWrittenFields[i];
    // Only Track goes through ReadTrack, on both sides; the other fields are compared as their
    // plain strings.
    const bool track = field == &TSong::Track;
    const std::string expected = track ? ReadTrack(written.*field) : (written.*field).str();
    const std::string value = track ? ReadTrack(read.*field) : (read.*field).str();
    if (value == expected) continue;
    // For example: Title "T" read as ""; Year "2001" read as "2002".
    differences += std::string(differences.empty() ? "" : "; ") + kWrittenFieldNames[i] + " " + Shown(expected) +
                   " read as " + Shown(value);
  }
  return differences;
}

std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  // Sorted so two listings of the same folder compare equal whatever the iteration order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace bd::test
