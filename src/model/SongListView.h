#pragma once
// The song rows of list views: columns, sub-items and the row-to-song convention
// (a row's Data is its song's index + 1, 0 for rows that are not songs).

#include "model/ListView.h"
#include "model/Song.h"

#include <string>
#include <string_view>
#include <vector>

namespace bd {

// The separator that puts the values of a multi-value field on one line.
inline constexpr std::string_view kOneLineSeparator = " / ";
// A value as one line of a table cell: its lines (the values of a multi-value field)
// joined by kOneLineSeparator.
std::string OneLineText(std::string_view value);

// The columns of song lists of files and of the VK collection.
std::vector<std::string> FileSongColumns();
std::vector<std::string> VKSongColumns();
// The six sub-items of a file song's row: track, title, artist, album, year, genre.
TSubItems FileSongSubItems(const TSong& song);

// The texts of file song rows, read from the songs they show when they are shown.
class TFileSongTexts final : public TRowTexts {
 public:
  explicit TFileSongTexts(const TSongs& songs) : songs_(songs) {}
  std::string_view Cell(int data, size_t column) const override;
  TSubItems SubItems(int data) const override;

 private:
  const TSongs& songs_;
};

// What the songs of a listing share. A text equal to one of the last few texts the
// songs listed before had in the same field takes its copy, even across songs without
// one (an album whose copyright only some tracks carry, tracks ripped by two encoders
// in turn); the songs' long texts of their own go into a pool.
class TListingTexts {
 public:
  TListingTexts();
  ~TListingTexts();
  TListingTexts(const TListingTexts&) = delete;
  TListingTexts& operator=(const TListingTexts&) = delete;

  void Share(TSong& song);

 private:
  class TRecentTexts;
  std::vector<TRecentTexts> recent_;  // of each field that songs repeat
  TTextPool pool_;
};

// Appends a song for the file to `songs`, reads it and fills `row` for it: a row that
// reads its texts from the song, for a view whose TFileSongTexts reads `songs`. The song
// shares the texts it repeats with the `listing`'s, or without one with the song before.
void AddSongItem(TListItem& row, const std::string& fileName, TSongs& songs, TListingTexts* listing = nullptr);
// The song of a row (its Data counts from 1); null for a row that is no song.
const TSong* SongOfRow(const TListItem& row, const TSongs& songs);
TSong* SongOfRow(const TListItem& row, TSongs& songs);
// Song rows show their songs' texts again, after a save, a rename or a preview.
void RefreshSongRow(TListView& view, int row, const TSongs& songs);
void RefreshSongRows(TListView& view, const TSongs& songs);
void RefreshVKRows(TListView& view, const TSongs& songs);
bool HasSelection(const TListView& view);
bool HasSeveralSongsSelected(const TListView& view);
// The row of the first selected song, or -1.
int FirstSelectedSong(const TListView& view);

}  // namespace bd
