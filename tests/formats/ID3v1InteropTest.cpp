// mutagen reads the ID3v1 tags we write, and we read the ones it writes. ID3v1 text is
// Latin-1 to mutagen; our files hold Windows-1251, so the scripts recode between them.

#include "formats/ID3v1.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace bd {
namespace {

// Runs a Python script on `file`; false when it fails, with its output in `output`.
bool RunPython(const std::string& script, const std::string& file, std::string& output) {
  // The script receives the file path as sys.argv[1]. Stdout and stderr are joined so that a
  // failing run shows its traceback in the assertion message.
  const test::TCommandResult run = test::RunProgram({test::kSystemPython, "-c", script, file});
  output = run.Out + run.Err;
  return run.ExitCode == 0;
}

// The bytes the tag is written after. The tests check only the tag fields, never these bytes.
const std::string kAudio(2000, '\x55');

// TID3v1 writes every field, then mutagen parses the file and prints the fields as JSON. The
// expected version [1, 1] shows that mutagen found an ID3v1 tag that carries a track number.
TEST(ID3v1Interop, MutagenReadsWhatWeWriteCyrillicIncluded) {
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  test::TTempDir dir;
  const std::string path = dir.WriteFile("song.mp3", kAudio);
  TID3v1 id3;
  id3.SetTitle("Группа крови");
  id3.SetArtist("Кино");
  id3.SetAlbum("Звезда по имени Солнце");
  id3.SetYear("1989");
  id3.SetComment("Русский комментарий");
  id3.SetTrack(5);
  id3.SetGenre("Rock");
  // The tag must already be on disk, or the script's lookups find no frames and it raises.
  ASSERT_TRUE(id3.SaveToFile(path));

  const std::string script = R"(
import json, sys
import mutagen.id3
tags = mutagen.id3.ID3(sys.argv[1])
cyrillic = lambda s: str(s).encode("latin-1").decode("cp1251")
first = lambda key: tags.getall(key)[0] if tags.getall(key) else None
print(json.dumps({
    "version": list(tags.version),
    "title": cyrillic(first("TIT2").text[0]),
    "artist": cyrillic(first("TPE1").text[0]),
    "album": cyrillic(first("TALB").text[0]),
    "year": str(first("TDRC").text[0]),
    "comment": cyrillic(first("COMM").text[0]),
    "track": str(first("TRCK").text[0]),
    "genre": first("TCON").genres[0],
}))
)";
  std::string output;
  // If a frame is absent, first() yields None and reading .text raises, so the Python traceback
  // ends up in the assertion message.
  ASSERT_TRUE(RunPython(script, path, output)) << output;
  const auto read = nlohmann::json::parse(output);
  EXPECT_EQ(read["version"], nlohmann::json::array({1, 1}));
  EXPECT_EQ(read["title"], "Группа крови");
  EXPECT_EQ(read["artist"], "Кино");
  EXPECT_EQ(read["album"], "Звезда по имени Солнце");
  EXPECT_EQ(read["year"], "1989");
  EXPECT_EQ(read["comment"], "Русский комментарий");
  EXPECT_EQ(read["track"], "5");
  EXPECT_EQ(read["genre"], "Rock");
}

// With v1=2, mutagen writes an ID3v1 tag alongside its ID3v2 tag, and TID3v1 reads only that ID3v1
// tag. encoding=0 is Latin-1, so each recoded character becomes one Windows-1251 byte.
TEST(ID3v1Interop, WeReadWhatMutagenWritesCyrillicIncluded) {
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  test::TTempDir dir;
  const std::string path = dir.WriteFile("song.mp3", kAudio);
  // mutagen never puts a comment into the ID3v1 tags it writes.
  const std::string script = R"(
import sys
import mutagen.id3 as id3
latin = lambda s: s.encode("cp1251").decode("latin-1")
tags = id3.ID3()
tags.add(id3.TIT2(encoding=0, text=latin("Всё идёт по плану")))
tags.add(id3.TPE1(encoding=0, text=latin("Гражданская оборона")))
tags.add(id3.TALB(encoding=0, text=latin("Всё идёт по плану")))
tags.add(id3.TDRC(encoding=0, text="1988"))
tags.add(id3.TRCK(encoding=0, text="9"))
tags.add(id3.TCON(encoding=0, text="Punk Rock"))
tags.save(sys.argv[1], v1=2)
)";
  std::string output;
  ASSERT_TRUE(RunPython(script, path, output)) << output;

  TID3v1 id3;
  // Succeeds because the 128 bytes mutagen appended sit at the end of the file, where the reader
  // looks.
  ASSERT_TRUE(id3.ReadFromFile(path));
  ASSERT_TRUE(id3.Exists());
  EXPECT_EQ(id3.Title(), "Всё идёт по плану");
  EXPECT_EQ(id3.Artist(), "Гражданская оборона");
  EXPECT_EQ(id3.Album(), "Всё идёт по плану");
  EXPECT_EQ(id3.Year(), "1988");
  // A track of 9 shows that mutagen used the layout with the track in byte 126.
  EXPECT_EQ(id3.Track(), 9);
  EXPECT_EQ(id3.Genre(), "Punk Rock");
}

}  // namespace
}  // namespace bd
