// "Исправить кодировку": the repairs of the selected songs, ticked rows that become the
// tag editor's edits, previewed in the list and written by its save.

#include "app/FixTextWindow.h"

#include "SongListFixture.h"
#include "base/Bytes.h"
#include "base/BrevantDurovaConfig.h"
#include "operations/Genres.h"
#include "operations/ReplaceText.h"

#include <gtest/gtest.h>

namespace bd {
namespace {

// An ID3v2.3 tag whose TIT2 and TPE1 are 8-bit text (encoding 0) of those bytes.
std::string EightBitTag(const std::string& title, const std::string& artist) {
  // Each frame is its 4-byte id, a big-endian size that counts the encoding byte plus the text,
  // two zero flag bytes, the encoding byte 0 and then the text. For example, "Traditional" (11
  // bytes) gets size 12.
  std::string body;
  for (const auto& [id, bytes] : {std::pair{"TIT2", title}, {"TPE1", artist}}) {
    body += id;
    bytes::AppendU32BE(body, static_cast<uint32_t>(bytes.size() + 1));
    body += std::string(3, '\0') + bytes;
  }
  // The header is "ID3", version 3, revision 0 and flags 0, followed by the body size in four
  // bytes.
  std::string tag("ID3\x03\0\0", 6);
  const auto size = static_cast<uint32_t>(body.size());
  // The size is written 7 bits per byte, high part first, using shifts 21, 14, 7 and 0. For
  // example, a body of 200 bytes gives the bytes 0, 0, 1, 72.
  for (int shift = 21; shift >= 0; shift -= 7) tag += static_cast<char>((size >> shift) & 0x7F);
  return tag + body;
}

// KOI8-R bytes of "Калинка", "Очи чёрные", "Русские народные песни".
const std::string kKalinka = "\xEB\xC1\xCC\xC9\xCE\xCB\xC1";
const std::string kOchi = "\xEF\xDE\xC9 \xDE\xA3\xD2\xCE\xD9\xC5";
const std::string kArtist = "\xF2\xD5\xD3\xD3\xCB\xC9\xC5 \xCE\xC1\xD2\xCF\xC4\xCE\xD9\xC5 \xD0\xC5\xD3\xCE\xC9";

class FixTextWindowTest : public test::TSongListTest {
 protected:
  // The replace tables are emptied, settings are loaded from the temporary folder and the genres
  // are reloaded, so every test starts from the same tables and genres.
  void SetUp() override {
    ReplaceTables().LoadFromText("");
    LoadSettings({settings.Path().string(), "", settings / "settings.ini"});
    LoadUserGenres();
  }
  void TearDown() override {
    // Removing the settings folder before reloading the genres keeps this test's genres from
    // reaching the next test.
    std::filesystem::remove_all(settings.Path());
    LoadUserGenres();
  }

  // A listed MP3 file holding the tag's bytes, read as the list reads it.
  int AddTagged(const std::string& name, const std::string& tag, bool selected = true) {
    // The file is the tag followed by the frames from MpegFrames(4), and ReadSong must accept it
    // before the song is listed.
    const std::string path = dir.WriteFile(name, tag + test::MpegFrames(4));
    TSong song;
    EXPECT_TRUE(ReadSong(path, song));
    return AddSong(path, song, selected);
  }
  TSong Saved(int row) const {
    TSong song;
    EXPECT_TRUE(ReadSong(songs[static_cast<size_t>(row)].FileName, song));
    return song;
  }
  // Sub-item 1 of a row is the shown title; the tests read sub-item 2 for the artist.
  std::string ShownTitle(int row) const { return view.SubItems(row).at(1); }

  test::TTempDir settings;
  test::TScriptedProgress progress;
  TfrTagEditor editor;
};

// Three of the four songs are selected. Only the first two get rows, two fields each; the third's
// text is left alone and the unselected fourth is skipped.
TEST_F(FixTextWindowTest, ListsEachDamagedFieldOfTheSelectedSongsTicked) {
  AddTagged("1.mp3", EightBitTag(kKalinka, kArtist));
  AddTagged("2.mp3", EightBitTag(kOchi, kArtist));
  AddTagged("3.mp3", EightBitTag("\xD1\xE2\xE5\xF2\xE8\xF2 \xEC\xE5\xF1\xFF\xF6", "Traditional"));  // Windows-1251
  AddTagged("4.mp3", EightBitTag(kKalinka, kArtist), false);
  editor.ReadFiles(view, songs);

  const TfFixText fixText(editor);
  ASSERT_EQ(fixText.Rows().size(), 4u) << "the sound song and the unselected one have no rows";
  // A row's cells are the file name, the field label, the text as read, the repaired text and the
  // encoding found. The last cell is taken from the row itself, so its value is not checked.
  EXPECT_EQ(fixText.Cells(0), (std::vector<std::string>{"1.mp3", "Название", "лБМЙОЛБ", "Калинка", "KOI8-R",
                                                        fixText.Cells(0).back()}));
  // Rows run title, then artist, for each song in list order, so row 1 is the first song's artist.
  EXPECT_EQ(fixText.Cells(1)[3], "Русские народные песни");
  EXPECT_EQ(fixText.Cells(2)[3], "Очи чёрные");
  // Every row starts ticked.
  EXPECT_EQ(fixText.CheckedCount(), 4);
  EXPECT_EQ(TfFixText::Columns().size(), fixText.Cells(0).size());
}

TEST_F(FixTextWindowTest, TickedRepairsArePreviewedThenSavedUntickedOnesStay) {
  AddTagged("1.mp3", EightBitTag(kKalinka, kArtist));
  AddTagged("2.mp3", EightBitTag(kOchi, kArtist));
  editor.ReadFiles(view, songs);
  TfFixText fixText(editor);
  ASSERT_EQ(fixText.Rows().size(), 4u);
  // With two rows per song, row 2 is the second song's title.
  fixText.SetChecked(2, false);  // the title of the second song
  const std::string before = test::ReadWholeFile(songs[1].FileName.str());
  // Apply only moves the ticked repairs into the editor. The list and Modified show them, but the
  // file bytes stay as they were until SaveFiles.
  fixText.Apply(editor);

  EXPECT_EQ(ShownTitle(0), "Калинка");
  // The unticked title keeps the misread text it was shown with before.
  EXPECT_EQ(ShownTitle(1), "пЮЙ ЮЈТОЩЕ") << "unticked";
  EXPECT_EQ(view.SubItems(1).at(2), "Русские народные песни");
  EXPECT_TRUE(editor.Modified());
  EXPECT_EQ(test::ReadWholeFile(songs[1].FileName.str()), before) << "nothing written before the save";

  // SaveFiles returns an empty batch result when every file was written.
  ASSERT_TRUE(editor.SaveFiles(view, songs).Empty());
  EXPECT_EQ(Saved(0).Title, "Калинка");
  EXPECT_EQ(Saved(0).Artist, "Русские народные песни");
  EXPECT_EQ(Saved(1).Title, "пЮЙ ЮЈТОЩЕ");
  EXPECT_EQ(Saved(1).Artist, "Русские народные песни");
}

// With a single song selected, the repairs land in the editor's own fields, and the save writes
// them from there.
TEST_F(FixTextWindowTest, OneSongShowsTheRepairsInItsFieldsAndSavesThem) {
  AddTagged("1.mp3", EightBitTag(kKalinka, kArtist));
  editor.ReadFiles(view, songs);
  TfFixText fixText(editor);
  ASSERT_EQ(fixText.Rows().size(), 2u);
  fixText.Apply(editor);
  EXPECT_EQ(editor.Field(TEditorField::Title).Text(), "Калинка");
  EXPECT_EQ(editor.Field(TEditorField::Artist).Text(), "Русские народные песни");
  ASSERT_TRUE(editor.SaveFiles(view, songs).Empty());
  EXPECT_EQ(Saved(0).Title, "Калинка");
}

// A second ReadFiles drops applied but unsaved repairs. Because no field is then marked for
// editing, the save leaves the file byte for byte as before.
TEST_F(FixTextWindowTest, ANewSelectionDropsTheRepairsLikeAnyUnsavedEdit) {
  AddTagged("1.mp3", EightBitTag(kKalinka, kArtist));
  AddTagged("2.mp3", EightBitTag(kOchi, kArtist));
  editor.ReadFiles(view, songs);
  TfFixText(editor).Apply(editor);
  ASSERT_EQ(ShownTitle(0), "Калинка");
  const std::string before = test::ReadWholeFile(songs[0].FileName.str());

  editor.ReadFiles(view, songs);
  EXPECT_EQ(ShownTitle(0), "лБМЙОЛБ");
  ASSERT_TRUE(editor.SaveFiles(view, songs).Empty());
  EXPECT_EQ(test::ReadWholeFile(songs[0].FileName.str()), before) << "no field ticked, nothing repaired";
}

TEST_F(FixTextWindowTest, SoundTextGivesNoRows) {
  // Neither the 8-bit title in the other encoding nor the Unicode tag written by AddMp3 gives a
  // row.
  AddTagged("1.mp3", EightBitTag("\xD1\xE2\xE5\xF2\xE8\xF2 \xEC\xE5\xF1\xFF\xF6", "Traditional"));
  TSong unicode;
  unicode.Title = "Motörhead";
  unicode.Artist = "Εσύ";
  AddMp3("2.mp3", unicode);
  editor.ReadFiles(view, songs);
  EXPECT_TRUE(TfFixText(editor).Rows().empty());
}

}  // namespace
}  // namespace bd
