/*
 * Tests the song metadata helpers and the song list view built on them: format detection by
 * extension, the outcomes of ReadSong and WriteSong, clearing and adding songs, and how TListView
 * rows get their caption and cells, either from a TSongs vector through TFileSongTexts or from
 * texts of their own. A row points at its song by a one-based Data index, and rows with Data 0 are
 * not songs; the selection queries and RefreshSongRows depend on this. TSubItems is checked for
 * value semantics, and TListingTexts for making equal texts share one buffer.
 */
#include "model/MetaData.h"
#include "model/SongListView.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace bd {
namespace {

TEST(MetaData, FormatIsToldByTheExtensionInAnyLetterCase) {
  const struct {
    const char* path;
    TSongFormat format;
    int image;
  } cases[] = {
      {"/a/song.mp3", TSongFormat::Mp3, 1},   {"/a/SONG.MP3", TSongFormat::Mp3, 1},
      {"/a/b.Mp4", TSongFormat::Mp4, 7},      {"/a/b.m4a", TSongFormat::Mp4, 7},
      {"/a/b.M4B", TSongFormat::Mp4, 7},      {"/a/b.flac", TSongFormat::Flac, 2},
      {"/a/b.ogg", TSongFormat::Ogg, 3},      {"/a/b.ape", TSongFormat::Ape, 8},
      {"/a/b.wma", TSongFormat::Wma, 9},      {"/a/b.WAV", TSongFormat::Wav, 10},
      {"/a/b.opus", TSongFormat::Ogg, 3},     {"/a/b.aif", TSongFormat::Aiff, 10},
      {"/a/b.AIFF", TSongFormat::Aiff, 10},   {"/a/b.aifc", TSongFormat::None, 0},
      {"/a/song.mp3.bak", TSongFormat::None, 0}, {"/a/song", TSongFormat::None, 0},
      {"/a.mp3/song", TSongFormat::None, 0},  {"/a/b.opus.part", TSongFormat::None, 0},
  };
  // Only the last extension counts, in any letter case, and a dot in a folder name never makes a
  // path a song; an unknown extension gives TSongFormat::None and image 0.
  for (const auto& c : cases) {
    EXPECT_EQ(FormatOfFile(c.path), c.format) << c.path;
    EXPECT_EQ(ListImageOf(FormatOfFile(c.path)), c.image) << c.path;
  }
  // The extension is taken only from the last path component, so a dotted folder gives none.
  EXPECT_EQ(ExtractFileExt("/a.b/c"), "");
  EXPECT_EQ(ExtractFileName("/music/Кино/Звезда.mp3"), "Звезда.mp3");
}

TEST(MetaData, ReadSongDispatchesByExtensionOnly) {
  test::TTempDir dir;
  // A FLAC stream behind an .mp3 name is handed to the .mp3 reader all the same.
  const std::string mp3 = dir.WriteFile("really-flac.mp3", std::string("fLaC\0\0\0\x22", 8));
  TSong song;
  song.Title = "kept";
  // The .mp3 name alone decides the reader, so the read succeeds whatever the bytes hold and
  // records the file's 8 bytes as its size.
  EXPECT_TRUE(ReadSong(mp3, song));
  EXPECT_EQ(song.Performance.FileSize, 8);

  const std::string text = dir.WriteFile("notes.txt", "hello");
  TSong untouched;
  untouched.Title = "kept";
  // An unsupported extension returns false and leaves the song untouched, its size included.
  EXPECT_FALSE(ReadSong(text, untouched));
  EXPECT_EQ(untouched.Title, "kept");
  EXPECT_EQ(untouched.Performance.FileSize, 0);
}

// A song read again takes the size its file has now, from the engine that opened it or,
// when none could parse it, from the file system.
TEST(MetaData, ReadSongTakesTheSizeTheFileHasNow) {
  test::TTempDir dir;
  // Files with unparsable text and empty files of every listed extension still read successfully,
  // and the stale size 12345 is replaced by the real byte count, 10 or 0.
  for (const char* extension : {"mp3", "ogg", "opus", "flac", "m4a", "ape", "wav", "wma", "aif"}) {
    SCOPED_TRACE(extension);
    for (const std::string& bytes : {std::string("not a song"), std::string()}) {
      const std::string file = dir.WriteFile(std::string("f.") + extension, bytes);
      TSong song;
      song.Performance.FileSize = 12345;
      ASSERT_TRUE(ReadSong(file, song));
      EXPECT_EQ(song.Performance.FileSize, static_cast<int64_t>(bytes.size()));
    }
  }
}

TEST(MetaData, WriteSongNeverReportsAWriteThatDidNotHappen) {
  test::TTempDir dir;
  // A format whose tag writer is not part of the program yet.
  const std::string flac = dir.WriteFile("a.flac", "x");
  // A refused write sets LastWriteError and leaves the file's single byte as it was.
  EXPECT_FALSE(WriteSong(flac, TSong{}));
  EXPECT_FALSE(LastWriteError().empty());
  EXPECT_EQ(test::ReadWholeFile(flac), "x");
  // A path that is not a song fails with an empty error text, so an empty LastWriteError does not
  // by itself mean the write succeeded.
  EXPECT_FALSE(WriteSong(dir / "a.txt", TSong{}));
  EXPECT_TRUE(LastWriteError().empty());
}

TEST(MetaData, IsCueFile) {
  test::TTempDir dir;
  const std::string cue = dir.WriteFile("album.CUE", "FILE \"a.wav\" WAVE\n");
  std::filesystem::create_directory(dir / "folder.cue");
  // The check ignores letter case and a trailing slash but needs an existing file that is not a
  // folder, so a folder or a missing path named .cue is rejected.
  EXPECT_TRUE(IsCueFile(cue));
  EXPECT_TRUE(IsCueFile(cue + "/"));
  EXPECT_FALSE(IsCueFile(dir / "folder.cue"));
  EXPECT_FALSE(IsCueFile(dir / "missing.cue"));
  EXPECT_FALSE(IsCueFile(dir.WriteFile("album.txt", "")));
}

TEST(MetaData, SongHelpers) {
  TSong song;
  song.Performance.Channel = "Multi Channel";
  EXPECT_TRUE(IsMultichannel(song));
  song.Performance.Channel = "Stereo";
  EXPECT_FALSE(IsMultichannel(song));

  song.Title = "Звезда";
  song.Lyrics = "a\r\nb";
  song.Performance.FileSize = 10;
  song.Performance.Duration = 2.5;
  song.Performance.BitRateInt = 320;
  song.ID = 7;
  // ClearSong empties the tag texts and the performance figures but keeps BitRateInt and ID.
  ClearSong(song);
  EXPECT_EQ(song.Title, "");
  EXPECT_EQ(song.Lyrics, "");
  EXPECT_EQ(song.Performance.Channel, "");
  EXPECT_EQ(song.Performance.FileSize, 0);
  EXPECT_EQ(song.Performance.Duration, 0.0);
  EXPECT_EQ(song.Performance.BitRateInt, 320);
  EXPECT_EQ(song.ID, 7);

  TSongs songs;
  song.Title = "one";
  // AddSong appends a copy, so renaming song afterwards does not change the entry already added.
  AddSong(song, songs);
  song.Title = "two";
  AddSong(song, songs);
  ASSERT_EQ(songs.size(), 2u);
  EXPECT_EQ(songs[0].Title, "one");
  ClearSongs(songs);
  EXPECT_TRUE(songs.empty());
}

TEST(MetaData, AddSongItemMakesARowThatPointsAtItsSong) {
  test::TTempDir dir;
  const std::string path = dir.WriteFile("Кино - Звезда.mp3", "data");
  TSongs songs(2);
  TListItem row;
  // Surrounding spaces and a trailing slash are trimmed from the path; the new song goes at index
  // 2, and the row's Data is 3, one past that index.
  AddSongItem(row, " " + path + "/ ", songs);
  ASSERT_EQ(songs.size(), 3u);
  EXPECT_EQ(songs[2].FileName, path);
  EXPECT_EQ(songs[2].Performance.FileSize, 4);
  EXPECT_EQ(row.ImageIndex, 1);
  EXPECT_EQ(row.Data, 3);
  TListView view(FileSongColumns());
  const TFileSongTexts texts(songs);
  view.SetRowTexts(&texts);
  view.Add(std::move(row));
  EXPECT_EQ(view.Caption(0), "Кино - Звезда.mp3");
  // The caption points into the song's FileName just past its last slash and is not a copy, so it
  // is valid only while that FileName stays unchanged.
  EXPECT_EQ(view.Cell(0, 0).data(), songs[2].FileName.data() + path.rfind('/') + 1) << "the caption shares the path";
  EXPECT_EQ(view.SubItems(0).size(), 6u);
}

// Rows of song lists keep six texts inside; other lists have more or fewer.
TEST(MetaData, SubItemsKeepAnyNumberOfTexts) {
  // Each count runs the same checks: at() past the end throws, copies are independent, a round
  // trip through std::vector<TCompactText> keeps the texts, and self-assignment and assigning from
  // a range of itself behave correctly.
  for (const size_t count : {0u, 1u, 2u, 6u, 7u, 12u}) {
    SCOPED_TRACE(count);
    std::vector<std::string> texts;
    for (size_t i = 0; i < count; ++i) texts.push_back("text number " + std::to_string(i));
    TSubItems items;
    items.assign(texts.begin(), texts.end());
    EXPECT_EQ(items.size(), count);
    EXPECT_EQ(items.empty(), count == 0);
    EXPECT_EQ(items, texts);
    EXPECT_THROW(static_cast<void>(items.at(count)), std::out_of_range);

    TSubItems copy = items;
    EXPECT_EQ(copy, items);
    if (count > 0) {
      copy[0] = "changed";
      EXPECT_EQ(items.front(), "text number 0") << "a copy is its own";
      EXPECT_EQ(copy.at(0), "changed");
    }
    const std::vector<TCompactText> asVector = items;
    EXPECT_EQ(TSubItems(asVector), items);

    TSubItems moved = std::move(copy);
    EXPECT_EQ(moved.size(), count);
    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from list is empty
    const TSubItems& same = moved;
    moved = same;
    EXPECT_EQ(moved.size(), count);
    // The source range lies in the list's own storage; dropping the first text must leave count -
    // 1 texts, or 0 for an empty list.
    moved.assign(moved.begin() + (count > 0 ? 1 : 0), moved.end());  // a part of itself
    EXPECT_EQ(moved.size(), count > 0 ? count - 1 : 0);
    moved = TSubItems{"a", "b"};
    EXPECT_EQ(moved, (std::vector<std::string>{"a", "b"}));
    items = std::move(moved);
    EXPECT_EQ(items, (std::vector<std::string>{"a", "b"}));
  }
}

// An album whose copyright only some tracks carry keeps one copy of it.
TEST(MetaData, ListingTextsShareWhatSongsRepeatAcrossSongsWithoutIt) {
  const std::string copyright = "(P) 1995 Агата Кристи";
  TSongs songs(4);
  for (size_t i = 0; i < songs.size(); ++i) {
    songs[i].FileName = "/music/Агата Кристи/Опиум/0" + std::to_string(i + 1) + " - Песня.mp3";
    songs[i].Title = "Песня номер " + std::to_string(i + 1);
    songs[i].Album = std::string("Опиум для никого");
  }
  songs[0].Copyright = copyright;
  songs[2].Copyright = copyright;
  songs[3].Copyright = "(P) 1996 Агата Кристи";
  TListingTexts listing;
  for (TSong& song : songs) listing.Share(song);

  EXPECT_EQ(songs[2].Copyright.data(), songs[0].Copyright.data());
  EXPECT_TRUE(songs[1].Copyright.empty());
  EXPECT_EQ(songs[3].Copyright, "(P) 1996 Агата Кристи");
  for (size_t i = 1; i < songs.size(); ++i) EXPECT_EQ(songs[i].Album.data(), songs[0].Album.data());
  for (size_t i = 0; i < songs.size(); ++i) {
    EXPECT_EQ(songs[i].Title, "Песня номер " + std::to_string(i + 1));
    EXPECT_EQ(songs[i].FileName, "/music/Агата Кристи/Опиум/0" + std::to_string(i + 1) + " - Песня.mp3");
  }
  // A new listing starts afresh: the texts it shares stay whole after it has gone.
  TSong later;
  later.Copyright = copyright;
  {
    TListingTexts next;
    next.Share(later);
  }
  songs.clear();
  EXPECT_EQ(later.Copyright, copyright);
}

// Tracks ripped by two encoders in turn keep one copy of each name.
TEST(MetaData, ListingTextsShareTextsThatAlternate) {
  const std::string encoders[] = {"Exact Audio Copy 1.6", "iTunes 12.9.4.102"};
  TSongs songs(6);
  // Even indexes get the first encoder and odd ones the second, so equal texts are never next to
  // each other.
  for (size_t i = 0; i < songs.size(); ++i) songs[i].Encoder = encoders[i % 2];
  TListingTexts listing;
  for (TSong& song : songs) listing.Share(song);
  for (size_t i = 2; i < songs.size(); ++i) {
    EXPECT_EQ(songs[i].Encoder, encoders[i % 2]);
    // Song i shares its buffer with song 0 or song 1, so sharing reaches back past the immediately
    // previous song.
    EXPECT_EQ(songs[i].Encoder.data(), songs[i % 2].Encoder.data()) << i;
  }
}

// Records each RowsChanged range so that a test can check how often, and over which rows, the view
// reported changes; all other notifications are ignored.
struct TRowChanges final : TListViewObserver {
  void RowsReset() override {}
  void RowsInserted(int, int) override {}
  void RowsChanged(int first, int last) override { Changes.emplace_back(first, last); }
  void ColumnsChanged() override {}
  void SelectionChanged() override {}
  void ScrollTo(int) override {}
  std::vector<std::pair<int, int>> Changes;
};

// A listed song's row shows what its song holds now, after a save or a rename, until
// a preview gives it texts of its own; a refresh shows the song's again.
TEST(MetaData, SongRowsReadTheirSongsTextsUntilGivenTheirOwn) {
  TSongs songs(2);
  songs[0].FileName = "/m/b.mp3";
  songs[0].Track = "1";
  songs[0].Title = "Title B";
  songs[1].FileName = "a.mp3";
  songs[1].Genre = "Rock";
  const TFileSongTexts texts(songs);
  TListView view(FileSongColumns());
  view.SetRowTexts(&texts);
  // Row 0 is a folder with Data 0 and no texts; rows 1 and 2 point at songs 1 and 2 and read from
  // them while TextsOfSong is set.
  view.Add({"folder", liFolder, {}, 0, false});
  for (int song = 1; song <= 2; ++song) {
    TListItem row;
    row.Data = song;
    row.TextsOfSong = true;
    view.Add(std::move(row));
  }
  TRowChanges observer;
  view.SetObserver(&observer);

  EXPECT_EQ(view.Caption(0), "folder");
  EXPECT_TRUE(view.SubItems(0).empty());
  EXPECT_EQ(view.Caption(1), "b.mp3");
  // Cell column 0 is the caption and columns 1 to 6 are the six sub-items, so Cell(1, 2) is the
  // title.
  EXPECT_EQ(view.SubItems(1), (std::vector<std::string>{"1", "Title B", "", "", "", ""}));
  EXPECT_EQ(view.Cell(1, 2).data(), songs[0].Title.data()) << "no copy of the song's text";
  EXPECT_EQ(view.Caption(2), "a.mp3") << "a name without a folder";
  // Column 6 is the last sub-item, here the genre; column 7 is past the end and reads as an empty
  // text.
  EXPECT_EQ(view.Cell(2, 6), "Rock");
  EXPECT_EQ(view.Cell(2, 7), "") << "past the last column";

  songs[0].Title = "Saved";
  songs[0].FileName = "/m/renamed.mp3";
  EXPECT_EQ(view.Cell(1, 2), "Saved");
  EXPECT_EQ(view.Caption(1), "renamed.mp3");

  // UpdateTexts gives row 1 its own caption and only two sub-items, and after that, edits to the
  // song no longer show.
  view.UpdateTexts(1, "preview.mp3", {"9", "Preview"});
  songs[0].Title = "Saved again";
  EXPECT_EQ(view.Caption(1), "preview.mp3");
  EXPECT_EQ(view.SubItems(1), (std::vector<std::string>{"9", "Preview"}));

  observer.Changes.clear();
  // RefreshSongRows puts song rows back on their songs' texts and reports all three rows as a
  // single change from 0 to 2.
  RefreshSongRows(view, songs);
  EXPECT_EQ(view.Caption(0), "folder");
  EXPECT_EQ(view.Caption(1), "renamed.mp3");
  EXPECT_EQ(view.Cell(1, 2), "Saved again");
  EXPECT_EQ(observer.Changes, (std::vector<std::pair<int, int>>{{0, 2}})) << "told once";
  // The observer is a local, so it is detached before it goes out of scope.
  view.SetObserver(nullptr);
}

TEST(MetaData, RefreshSongRowsRewritesOnlySongRows) {
  TSongs songs(2);
  songs[0].FileName = "/m/b.mp3";
  songs[0].Track = "1";
  songs[1].FileName = "/m/a.mp3";
  songs[1].Title = "Title A";
  TListView view(FileSongColumns());
  view.SetColumnTitle(0, "Папка");
  // These rows have TextsOfSong off and stale captions; because Data 2 comes before Data 1, the
  // refresh must match each row to its song by Data and not by position.
  view.Add({"folder", 0, {}, 0, false});
  view.Add({"old", 1, {}, 2, false});
  view.Add({"old", 1, {}, 1, false});
  RefreshSongRows(view, songs);
  // The refresh also puts a renamed first column title back to the song list's own title.
  EXPECT_EQ(view.Columns()[0], "Имя");
  EXPECT_EQ(view.Caption(0), "folder");
  EXPECT_EQ(view.Caption(1), "a.mp3");
  EXPECT_EQ(view.SubItems(1)[1], "Title A");
  EXPECT_EQ(view.Caption(2), "b.mp3");
  EXPECT_EQ(view.SubItems(2)[0], "1");

  TListView vk(VKSongColumns());
  vk.Add({"", 1, {}, 2, false});
  songs[1].Artist = "Artist";
  // VK rows take the title as their caption and hold the artist plus one more text as sub-items.
  RefreshVKRows(vk, songs);
  EXPECT_EQ(vk.Caption(0), "Title A");
  EXPECT_EQ(vk.SubItems(0), (std::vector<std::string>{"Artist", ""}));
}

TEST(MetaData, SelectionQueriesIgnoreRowsThatAreNotSongs) {
  TListView view(FileSongColumns());
  view.Add({"folder", 0, {}, 0, false});
  view.Add({"cue", 0, {}, 0, false});
  view.Add({"a.mp3", 1, {}, 1, false});
  view.Add({"b.mp3", 1, {}, 2, false});
  EXPECT_FALSE(HasSelection(view));
  EXPECT_EQ(FirstSelectedSong(view), -1);

  view.Select(0, true);
  view.Select(1, true);
  // Only rows with a nonzero Data count as songs, so selecting the folder and cue rows still
  // leaves no song selected.
  EXPECT_FALSE(HasSelection(view));
  EXPECT_EQ(FirstSelectedSong(view), -1);

  view.Select(3, true);
  EXPECT_TRUE(HasSelection(view));
  EXPECT_FALSE(HasSeveralSongsSelected(view));
  EXPECT_EQ(FirstSelectedSong(view), 3);

  view.Select(2, true);
  EXPECT_TRUE(HasSeveralSongsSelected(view));
  // FirstSelectedSong returns the lowest selected song row index, here 2 once rows 2 and 3 are
  // selected.
  EXPECT_EQ(FirstSelectedSong(view), 2);
}

// A view is told of a range's selection once, and only when a row changed.
TEST(MetaData, SelectingARangeTellsTheViewOnce) {
  // Counts SelectionChanged calls, so a test can check how many times a range selection notifies
  // the view.
  struct TCountingObserver final : TListViewObserver {
    void RowsReset() override {}
    void RowsInserted(int, int) override {}
    void RowsChanged(int, int) override {}
    void ColumnsChanged() override {}
    void SelectionChanged() override { ++Changes; }
    void ScrollTo(int) override {}
    int Changes = 0;
  } observer;
  TListView view(FileSongColumns());
  for (int i = 0; i < 5; ++i) view.Add({"song.mp3", 1, {}, i + 1, false});
  view.SetObserver(&observer);

  // The bounds are clamped to the rows that exist.
  view.SelectRange(-3, 100, true);  // past both ends: every row
  EXPECT_EQ(view.SelectedCount(), 5);
  EXPECT_EQ(observer.Changes, 1);
  // Selecting rows that are already selected changes nothing and sends no notification.
  view.SelectRange(1, 3, true);
  EXPECT_EQ(observer.Changes, 1) << "nothing changed";
  view.SelectRange(1, 3, false);
  EXPECT_EQ(observer.Changes, 2);
  // Deselecting rows 1 to 3 leaves rows 0 and 4 selected, so the first selected song is row 0.
  EXPECT_EQ(FirstSelectedSong(view), 0);
  EXPECT_FALSE(view.Item(3).Selected);
  EXPECT_TRUE(view.Item(4).Selected);
  view.SetObserver(nullptr);
}

}  // namespace
}  // namespace bd
