#include "model/SongListView.h"

#include "model/FileControl.h"
#include "model/MetaData.h"

#include <algorithm>
#include <utility>

namespace bd {

std::vector<std::string> FileSongColumns() {
  return {"Имя", "Номер", "Название", "Исполнитель", "Альбом", "Год", "Жанр"};
}

TSubItems FileSongSubItems(const TSong& song) {
  return {song.Track, song.Title, song.Artist, song.Album, song.Year, song.Genre};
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

void PoolTextsOf(TSong& song, TTextPool& pool) {
  for (TCompactText TSong::*field : kAlbumFields) pool.Take(song.*field);
  for (TCompactText TSongPerformance::*field : kStreamFields) pool.Take(song.Performance.*field);
  for (TCompactText* text : {&song.FileName, &song.Track, &song.Title, &song.Lyrics}) pool.Take(*text);
}

void KeepIfSet(const TCompactText& text, TCompactText& kept) {
  if (!text.empty()) kept = text;
}

// The caption of a song's row: the end of its path, sharing the path's storage.
TCompactText FileNameOf(const TCompactText& path) {
  const size_t slash = path.view().rfind('/');
  return slash == std::string_view::npos ? path : path.Tail(slash + 1);
}

}  // namespace

void TListingTexts::Share(TSong& song) {
  ShareTextsOf(recent_, song);
  PoolTextsOf(song, pool_);
  for (TCompactText TSong::*field : kAlbumFields) KeepIfSet(song.*field, recent_.*field);
  for (TCompactText TSongPerformance::*field : kStreamFields)
    KeepIfSet(song.Performance.*field, recent_.Performance.*field);
}

void AddSongItem(TListItem& row, const std::string& fileName, TSongs& songs, TListingTexts* listing) {
  TSong& song = songs.emplace_back();
  song.FileName = NormalizePath(fileName);
  ReadSong(song.FileName, song);
  // ID3v1 and MP4 store a missing track number as 0.
  if (song.Track == "0") song.Track.clear();
  if (listing)
    listing->Share(song);
  else if (songs.size() > 1)
    ShareTextsOf(songs[songs.size() - 2], song);
  row.ImageIndex = ListImageOf(FormatOfFile(song.FileName));
  row.Caption = FileNameOf(song.FileName);
  row.Data = static_cast<int>(songs.size());
  row.SubItems = FileSongSubItems(song);
}

const TSong* SongOfRow(const TListItem& row, const TSongs& songs) {
  if (row.Data <= 0 || static_cast<size_t>(row.Data) > songs.size()) return nullptr;
  return &songs[static_cast<size_t>(row.Data - 1)];
}

TSong* SongOfRow(const TListItem& row, TSongs& songs) {
  return const_cast<TSong*>(SongOfRow(row, std::as_const(songs)));
}

void RefreshSongRows(TListView& view, const TSongs& songs) {
  view.SetColumnTitle(0, "Имя");
  for (int i = 0; i < view.Count(); ++i)
    if (const TSong* song = SongOfRow(view.Item(i), songs))
      view.UpdateTexts(i, FileNameOf(song->FileName), FileSongSubItems(*song));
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
