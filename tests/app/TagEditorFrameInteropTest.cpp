// What the tag editor writes to several songs at once, read back by mutagen.

#include "app/TagEditorFrame.h"

#include "SongListFixture.h"
#include "TestSupport.h"
#include "model/CoverImage.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace bd {
namespace {

// Title, album and the pictures of an MP3 as mutagen reads them.
constexpr const char* kDumpTags = R"(
import json, sys
from mutagen.id3 import ID3
tags = ID3(sys.argv[1])
print(json.dumps({
    "TIT2": [str(t) for f in tags.getall("TIT2") for t in f.text],
    "TALB": [str(t) for f in tags.getall("TALB") for t in f.text],
    "APIC": [f.data.hex() for f in tags.getall("APIC")],
}))
)";

using TagEditorFrameInterop = test::TSongListTest;

// The three songs differ in title and album. Only the album is ticked and the cover box is set, so
// each file should get the new album, keep its own title and carry the first song's picture.
TEST_F(TagEditorFrameInterop, AnAlbumAndTheFirstSongsCoverSavedToSeveralSongsAreWhatMutagenReads) {
  // Skips the test when mutagen is not available to read the files back.
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  for (const char* title : {"Кукушка", "Легенда", "Звезда"}) {
    TSong tags;
    tags.Title = title;
    tags.Album = title;
    AddMp3(std::string(title) + ".mp3", tags);
  }
  TCoverImage cover;
  ASSERT_TRUE(cover.LoadFromBytes(test::Jpeg(8, 6, true)));
  ASSERT_TRUE(SetCover(songs[0].FileName, cover));

  TfrTagEditor editor;
  editor.ReadFiles(view, songs);
  editor.Field(TEditorField::Album).SetChecked(true);
  editor.Field(TEditorField::Album).SetText("Группа крови");
  editor.SetCurrentPage(TEditorPage::Cover);
  editor.SetCoverChecked(true);
  ASSERT_TRUE(editor.SaveFiles(view, songs).Empty());

  for (const TSong& song : songs) {
    SCOPED_TRACE(song.FileName);
    // Each file is read back by the script through mutagen, which prints the frames as JSON. A
    // non-zero exit fails the test with the error output.
    const auto dumped = test::RunProgram({test::kSystemPython, "-c", kDumpTags, song.FileName});
    ASSERT_EQ(dumped.ExitCode, 0) << dumped.Err;
    const nlohmann::json tags = nlohmann::json::parse(dumped.Out);
    EXPECT_EQ(tags["TALB"], nlohmann::json({"Группа крови"}));
    EXPECT_EQ(tags["TIT2"], nlohmann::json({song.Title})) << "the title was not ticked";
    // The script hex-encodes each picture, so the cover's bytes are compared in the same form.
    EXPECT_EQ(tags["APIC"], nlohmann::json({test::Hex(cover.Bytes())}));
  }
}

}  // namespace
}  // namespace bd
