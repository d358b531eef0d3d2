// The whole way of an edit: real files of the corpus shown in the window, several
// selected, an album typed and a cover loaded, "Сохранить" pressed, and mutagen reading
// what was written.

#include "EditorWindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace bd::test {
namespace {

// For each file: its album and the hexadecimal bytes of its pictures.
constexpr const char* kDumpAlbumAndPictures = R"(
import json, sys, mutagen
from mutagen.flac import FLAC
result = {}
for path in sys.argv[1:]:
    f = mutagen.File(path)
    if isinstance(f, FLAC):
        album = (f.tags or {}).get('album', [''])[0]
        pictures = [p.data for p in f.pictures]
    else:
        album = str(f.tags['TALB']) if f.tags is not None and 'TALB' in f.tags else ''
        pictures = [frame.data for frame in f.tags.getall('APIC')] if f.tags is not None else []
    result[path] = {'album': album, 'pictures': [p.hex() for p in pictures]}
print(json.dumps(result))
)";

// Two MP3s and one FLAC, so both branches of the dump script (ID3 frames and FLAC tags) are
// checked.
constexpr const char* kCorpusSongs[] = {
    "mutagen/silence-44-s.mp3",
    "music-metadata/MusicBrainz - Beth Hart - Sinner's Prayer [id3v2.4].V2.mp3",
    "mutagen/silence-44-s.flac",
};

using EditorEndToEndTest = TEditorWindowTest;

TEST_F(EditorEndToEndTest, AnAlbumAndACoverGivenToSeveralCorpusSongsReadBackInMutagen) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  std::vector<std::string> copies;
  for (const char* name : kCorpusSongs) {
    // Copies are edited, so the corpus itself is never written to.
    const std::filesystem::path copy = std::filesystem::path(folder) / std::filesystem::path(name).filename();
    std::filesystem::copy_file(CorpusDir() / name, copy);
    // A copied file keeps its source's permissions, so owner write is added for the save to
    // succeed.
    std::filesystem::permissions(copy, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    copies.push_back(copy.string());
  }
  const std::string picture = (CorpusDir() / "mutagen/image.jpg").string();
  Start();
  ASSERT_EQ(View().Count(), 3);

  SelectRows({0, 1, 2});
  CheckEdit& album = Field(TEditorField::Album);
  ASSERT_TRUE(album.CheckBox()->isVisible());
  // Ticking the album's box marks the field to be written to all three selected songs.
  album.CheckBox()->click();
  // The album field can be a combo box or a plain line edit, so the text goes into whichever one
  // it shows.
  Type(album.Field().ShowsList() ? album.ComboBox()->lineEdit() : album.LineEdit(), "Тишина в эфире");

  ShowEditorPage(TEditorPage::Cover);
  // The queued choice answers the open-file dialog that the load button raises.
  ui.FileChoices.push_back({picture});
  ButtonIn<QToolButton>(*window->TagEditor().CoverPage(), "Загрузить из файла").click();
  QCheckBox* writeCover = window->TagEditor().CoverCheckBox();
  // A click toggles the box, so it is clicked only when it is still unchecked.
  if (!writeCover->isChecked()) writeCover->click();
  ASSERT_TRUE(writeCover->isChecked());
  Save();
  // front() is read only when the expectation fails, that is, only when a message exists.
  EXPECT_TRUE(ui.Messages.empty()) << ui.Messages.front().Text;

  std::vector<std::string> argv = {kSystemPython, "-c", kDumpAlbumAndPictures};
  argv.insert(argv.end(), copies.begin(), copies.end());
  const TCommandResult dump = RunProgram(argv);
  ASSERT_EQ(dump.ExitCode, 0) << dump.Err;
  const nlohmann::json tags = nlohmann::json::parse(dump.Out);
  // The script returns each picture as hex, so the cover file is compared in the same form.
  const std::string jpeg = Hex(ReadWholeFile(picture));
  for (const std::string& copy : copies) {
    SCOPED_TRACE(copy);
    EXPECT_EQ(tags[copy]["album"], "Тишина в эфире");
    const auto& pictures = tags[copy]["pictures"];
    // A file may hold other pictures as well, so the loaded cover only has to be among them.
    EXPECT_NE(std::find(pictures.begin(), pictures.end(), jpeg), pictures.end());
  }
}

}  // namespace
}  // namespace bd::test
