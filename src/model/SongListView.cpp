#include "model/SongListView.h"

#include "model/FileControl.h"
#include "model/MetaData.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <ranges>
#include <utility>

namespace bd {

std::vector<std::string> FileSongColumns() {
  return {"Имя", "Номер", "Название", "Исполнитель", "Альбом", "Год", "Жанр"};
}

namespace {

// The columns of a file song's row after its name.
constexpr TCompactText TSong::*kFileSongCells[] = {&TSong::Track, &TSong::Title, &TSong::Artist,
                                                   &TSong::Album, &TSong::Year,  &TSong::Genre};

// The song of a row's Data, which counts from 1; null for a row that is no song.
const TSong* SongOfData(int data, const TSongs& songs) {
  return data > 0 && static_cast<size_t>(data) <= songs.size() ? &songs[static_cast<size_t>(data - 1)] : nullptr;
}

// A song row's name: the end of its path.
std::string_view FileNameIn(std::string_view path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

TSubItems FileSongSubItems(const TSong& song) {
  const auto cell = [&](TCompactText TSong::*field) -> const TCompactText& { return song.*field; };
  const auto cells = kFileSongCells | std::views::transform(cell);
  TSubItems subItems;
  subItems.assign(cells.begin(), cells.end());
  return subItems;
}

std::string_view TFileSongTexts::Cell(int data, size_t column) const {
  const TSong* song = SongOfData(data, songs_);
  if (song == nullptr || column > std::size(kFileSongCells)) return {};
  return column == 0 ? FileNameIn(song->FileName) : (song->*kFileSongCells[column - 1]).view();
}

TSubItems TFileSongTexts::SubItems(int data) const {
  const TSong* song = SongOfData(data, songs_);
  return song ? FileSongSubItems(*song) : TSubItems();
}

std::string OneLineText(std::string_view value) {
  std::string line;
  line.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\r' && value[i] != '\n') {
      line += value[i];
      continue;
    }
    if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
    line += kOneLineSeparator;
  }
  return line;
}

std::vector<std::string> VKSongColumns() { return {"Название", "Исполнитель", "Альбом"}; }

namespace {

// The texts that songs of one album or one encoder mostly repeat.
constexpr TCompactText TSong::*kAlbumFields[] = {&TSong::Artist,  &TSong::Album,     &TSong::Year, &TSong::Genre,
                                                 &TSong::Comment, &TSong::Lang,      &TSong::Composer,
                                                 &TSong::Band,    &TSong::Copyright, &TSong::URL,
                                                 &TSong::Encoder, &TSong::Publisher};
constexpr TCompactText TSongPerformance::*kStreamFields[] = {&TSongPerformance::BitRate, &TSongPerformance::SampleRate,
                                                             &TSongPerformance::Channel, &TSongPerformance::Encoder};

// A folder lists an album's songs one after another: a text equal to the song
// before's takes its copy, which shares the storage.
void ShareTextsOf(const TSong& previous, TSong& song) {
  for (TCompactText TSong::*field : kAlbumFields)
    if (song.*field == previous.*field) song.*field = previous.*field;
  for (TCompactText TSongPerformance::*field : kStreamFields)
    if (song.Performance.*field == previous.Performance.*field) song.Performance.*field = previous.Performance.*field;
}

// The caption of a song's row: the end of its path, sharing the path's storage.
TCompactText FileNameOf(const TCompactText& path) { return path.Tail(path.size() - FileNameIn(path).size()); }

}  // namespace

// The last few distinct texts of one field, the latest first. Few enough that looking
// through them costs little beside reading a song.
class TListingTexts::TRecentTexts {
 public:
  // A text equal to a recent one takes its copy; any other goes into the pool and
  // becomes the latest.
  void Share(TCompactText& text, TTextPool& pool) {
    if (text.empty()) return;
    const auto found = std::find(texts_.begin(), texts_.end(), text);
    if (found != texts_.end()) {
      text = *found;
      std::rotate(texts_.begin(), found, found + 1);
      return;
    }
    pool.Take(text);
    std::rotate(texts_.begin(), texts_.end() - 1, texts_.end());
    texts_.front() = text;
  }

 private:
  std::array<TCompactText, 8> texts_;
};

TListingTexts::TListingTexts() : recent_(std::size(kAlbumFields) + std::size(kStreamFields)) {}

TListingTexts::~TListingTexts() = default;

void TListingTexts::Share(TSong& song) {
  auto recent = recent_.begin();
  for (TCompactText TSong::*field : kAlbumFields) (recent++)->Share(song.*field, pool_);
  for (TCompactText TSongPerformance::*field : kStreamFields) (recent++)->Share(song.Performance.*field, pool_);
  for (TCompactText* text : {&song.FileName, &song.Track, &song.Title, &song.Lyrics}) pool_.Take(*text);
}

void AddSongItem(TListItem& row, const std::string& fileName, TSongs& songs, TListingTexts* listing) {
  TSong& song = songs.emplace_back();
  const std::string path = NormalizePath(fileName);
  song.FileName = path;
  ReadSong(path, song);
  // ID3v1 and MP4 store a missing track number as 0.
  if (song.Track == "0") song.Track.clear();
  if (listing)
    listing->Share(song);
  else if (songs.size() > 1)
    ShareTextsOf(songs[songs.size() - 2], song);
  row.ImageIndex = ListImageOf(FormatOfFile(song.FileName));
  row.Data = static_cast<int>(songs.size());
  row.TextsOfSong = true;
}

const TSong* SongOfRow(const TListItem& row, const TSongs& songs) { return SongOfData(row.Data, songs); }

TSong* SongOfRow(const TListItem& row, TSongs& songs) {
  return const_cast<TSong*>(SongOfRow(row, std::as_const(songs)));
}

void RefreshSongRow(TListView& view, int row, const TSongs& songs) {
  if (view.ReadsSongTexts())
    view.UseSongTexts(row, row);
  else if (const TSong* song = SongOfRow(view.Item(row), songs))
    view.UpdateTexts(row, FileNameOf(song->FileName), FileSongSubItems(*song));
}

void RefreshSongRows(TListView& view, const TSongs& songs) {
  view.SetColumnTitle(0, "Имя");
  if (view.ReadsSongTexts()) {
    view.UseSongTexts(0, view.Count() - 1);
    return;
  }
  for (int i = 0; i < view.Count(); ++i) RefreshSongRow(view, i, songs);
}

void RefreshVKRows(TListView& view, const TSongs& songs) {
  for (int i = 0; i < view.Count(); ++i)
    if (const TSong* song = SongOfRow(view.Item(i), songs)) view.UpdateTexts(i, song->Title, {song->Artist, song->Album});
}

bool HasSelection(const TListView& view) {
  return std::any_of(view.Items().begin(), view.Items().end(),
                     [](const TListItem& row) { return row.Selected && row.Data != 0; });
}

bool HasSeveralSongsSelected(const TListView& view) {
  const auto songRows = std::count_if(view.Items().begin(), view.Items().end(),
                                      [](const TListItem& row) { return row.Selected && row.Data != 0; });
  return songRows >= 2;
}

int FirstSelectedSong(const TListView& view) {
  for (int i = 0; i < view.Count(); ++i)
    if (view.Item(i).Selected && view.Item(i).Data > 0) return i;
  return -1;
}

}  // namespace bd
