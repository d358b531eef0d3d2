// bdtag fix-text: the list of repairs, the dry run that changes nothing, and a real
// run that changes the tags alone.

#include "CliTestSupport.h"
#include "base/Bytes.h"
#include "base/Text.h"
#include "formats/APEv2Library.h"
#include "formats/FlacTagLibrary.h"

#include <unicode/ucnv.h>

namespace bd::test {
namespace {

// Turns UTF-8 text into the bytes of the named ICU code page. The text goes to UTF-16 first, then
// through the converter into a buffer of four bytes per unit plus four. The buffer is then cut to
// the length the converter reports.
std::string Encoded(const char* codePage, const std::string& utf8) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(codePage, &status);
  const std::u16string units = text::ToUtf16(utf8);
  std::string out(units.size() * 4 + 4, '\0');
  const int32_t length =
      ucnv_fromUChars(converter, out.data(), static_cast<int32_t>(out.size()),
                      reinterpret_cast<const UChar*>(units.data()), static_cast<int32_t>(units.size()), &status);
  ucnv_close(converter);
  out.resize(static_cast<size_t>(length));
  return out;
}

// An ID3v2.3 tag of 8-bit text frames (encoding 0) holding the bytes given.
std::string EightBitId3v2(const std::vector<std::pair<std::string, std::string>>& frames) {
  std::string body;
  for (const auto& [id, bytes] : frames) {
    body += id;
    // The big-endian frame size counts the encoding byte that precedes the text, hence the length
    // plus one.
    bytes::AppendU32BE(body, static_cast<uint32_t>(bytes.size() + 1));
    // Two zero flag bytes, then encoding byte 0, then the raw code-page bytes with no terminator.
    body += std::string(3, '\0') + bytes;
  }
  // "ID3", version 3.0 and a zero flags byte; the four size bytes follow.
  std::string tag("ID3\x03\0\0", 6);
  const auto size = static_cast<uint32_t>(body.size());
  // The tag size is synchsafe: four bytes of seven bits each, most significant first. For example,
  // a body of 300 bytes gives 0, 0, 2, 44.
  for (int shift = 21; shift >= 0; shift -= 7) tag += static_cast<char>((size >> shift) & 0x7F);
  return tag + body;
}

// Tests of fix-text on MP3 files whose ID3v2 text frames hold 8-bit code-page bytes.
class FixTextCommand : public TBdtagTest {
 protected:
  // An album of two KOI8-R songs and one already right in Windows-1251.
  std::vector<std::string> MakeAlbum() {
    std::vector<std::string> files;
    const std::vector<std::pair<const char*, std::string>> songs = {
        {"KOI8-R", "Калинка"}, {"KOI8-R", "Очи чёрные"}, {"windows-1251", "Светит месяц"}};
    for (size_t i = 0; i < songs.size(); ++i) {
      const auto& [codePage, title] = songs[i];
      // Files 1.mp3 to 3.mp3 in an album subfolder each carry title and artist frames in their own
      // code page, followed by 40 MPEG frames of audio.
      files.push_back(dir.WriteFile("album/" + std::to_string(i + 1) + ".mp3",
                                    EightBitId3v2({{"TIT2", Encoded(codePage, title)},
                                                   {"TPE1", Encoded(codePage, "Русские народные песни")}}) +
                                        MpegFrames(40)));
    }
    return files;
  }

  // This member hides the base fixture's dir, so the album and the settings file written later
  // land in this folder, while the base's config folder is left alone.
  TTempDir dir;
};

TEST_F(FixTextCommand, DryRunListsEachRepairAndChangesNoFile) {
  const auto files = MakeAlbum();
  std::vector<std::string> before;
  for (const auto& file : files) before.push_back(ReadWholeFile(file));

  const auto result = Bdtag({"fix-text", "--dry-run", dir / "album"});
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  // The damaged title appears before the arrow, and the guessed code page opens the part after the
  // tab.
  EXPECT_NE(result.Out.find("лБМЙОЛБ → Калинка\t(KOI8-R,"), std::string::npos) << result.Out;
  EXPECT_NE(result.Out.find("→ Очи чёрные"), std::string::npos) << result.Out;
  EXPECT_NE(result.Out.find("→ Русские народные песни"), std::string::npos) << result.Out;
  // Four fields were damaged; the song stored right is not listed.
  EXPECT_EQ(std::count(result.Out.begin(), result.Out.end(), '\n'), 4) << result.Out;
  EXPECT_EQ(result.Out.find("Светит месяц"), std::string::npos) << result.Out;
  // The dry run leaves every file byte for byte as it was.
  for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(ReadWholeFile(files[i]), before[i]) << files[i];
}

TEST_F(FixTextCommand, RunWritesTheRepairedTextAndKeepsTheAudio) {
  BD_REQUIRE_TOOL_OR_SKIP("ffmpeg");
  const auto files = MakeAlbum();
  // The decoded audio's hash is taken before the run, so it can show afterwards that only the tags
  // were rewritten.
  const std::string audio = DecodedAudioMD5(files[0]);
  ASSERT_FALSE(audio.empty());

  const auto result = Bdtag({"fix-text", "--json", dir / "album"});
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  const auto lines = JsonLines(result.Out);
  // --json prints one object per repaired field, the same four as the dry run. The first object is
  // the first file's title, repaired from KOI8-R with a confidence above 0.75.
  ASSERT_EQ(lines.size(), 4u) << result.Out;
  EXPECT_EQ(lines[0]["file"], files[0]);
  EXPECT_EQ(lines[0]["field"], "title");
  EXPECT_EQ(lines[0]["after"], "Калинка");
  EXPECT_EQ(lines[0]["encoding"], "KOI8-R");
  EXPECT_GT(lines[0]["confidence"].get<double>(), 0.75);

  EXPECT_EQ(ShownFields(files[0], {"title", "artist"}),
            (TFields{{"title", "Калинка"}, {"artist", "Русские народные песни"}}));
  EXPECT_EQ(Shown(files[1])["title"], "Очи чёрные");
  EXPECT_EQ(Shown(files[2])["title"], "Светит месяц");
  EXPECT_EQ(DecodedAudioMD5(files[0]), audio);
  // The repaired text is stored as Unicode: read in another code page it stays.
  ::setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
  dir.WriteFile("Brevant Durova/brevant-durova.ini", "[Main]\nCodePage=koi8-r\n");
  EXPECT_EQ(Shown(files[0])["title"], "Калинка");
  // Nothing is left to repair.
  ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
  EXPECT_EQ(Bdtag({"fix-text", "--dry-run", dir / "album"}).Out, "");
}

// A copy of a corpus file, writable.
std::string CopyOfCorpusFile(const TTempDir& dir, const std::string& name, const std::string& as) {
  // Creates the destination's parent folders, copies the corpus file and adds owner write
  // permission, since the copy may keep a read-only mode. copy_file throws if the destination
  // already exists.
  const std::string path = dir / as;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::filesystem::copy_file(CorpusDir() / name, path);
  std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  return path;
}

TEST_F(FixTextCommand, FlacApeAndCueAreRepairedInPlaceTheAudioKept) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  BD_REQUIRE_TOOL_OR_SKIP("ffmpeg");
  // The same KOI8-R bytes go into a FLAC tag, an APE tag and a CUE sheet, each without conversion.
  const std::string title = Encoded("KOI8-R", "Ой, то не вечер");
  const std::string flac = CopyOfCorpusFile(dir, "mutagen/no-tags.flac", "flac/song.flac");
  {
    TFlacTag tag;
    ASSERT_EQ(tag.LoadFromFile(flac), flacOK);
    tag.AddTag("TITLE").Stream = title;  // 8-bit bytes where UTF-8 belongs
    ASSERT_EQ(tag.SaveToFile(flac), flacOK);
  }
  const std::string ape = CopyOfCorpusFile(dir, "mutagen/mac-399.ape", "ape/song.ape");
  {
    TAPEv2Tag tag;
    TAPEv2Frame& frame = tag.AddFrame("Title");
    frame.Format = ffText;
    frame.Stream = title;
    ASSERT_EQ(tag.SaveToFile(ape), apeOK);
  }
  // A one-track sheet whose TITLE line holds the same raw bytes.
  const std::string cue = dir.WriteFile("cue/album.cue", "FILE \"album.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    TITLE \"" +
                                                             title + "\"\r\n    INDEX 01 00:00:00\r\n");
  const std::string audio = DecodedAudioMD5(flac);
  ASSERT_FALSE(audio.empty());
  // Before the run, bdtag shows the FLAC title in its damaged form, which shows the bytes were
  // stored unconverted.
  ASSERT_EQ(Shown(flac)["title"], "пК, ФП ОЕ ЧЕЮЕТ");

  const auto result = Bdtag({"fix-text", flac, ape, cue});
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  // One repair line per file, three in all.
  EXPECT_EQ(std::count(result.Out.begin(), result.Out.end(), '\n'), 3) << result.Out;
  EXPECT_EQ(Shown(flac)["title"], "Ой, то не вечер");
  EXPECT_EQ(Shown(ape)["title"], "Ой, то не вечер");
  EXPECT_EQ(ShownSongs(cue).at(0)["title"], "Ой, то не вечер");
  EXPECT_EQ(DecodedAudioMD5(flac), audio);
  TFlacTag written;
  ASSERT_EQ(written.LoadFromFile(flac), flacOK);
  // Reading the field through the FLAC tag class rather than through bdtag checks the stored bytes
  // themselves.
  EXPECT_EQ(written.ReadFrameByNameAsText("TITLE"), "Ой, то не вечер") << "stored as UTF-8";
}

TEST_F(FixTextCommand, MinConfidenceAboveEveryProposalChangesNothing) {
  const auto files = MakeAlbum();
  const std::string before = ReadWholeFile(files[0]);
  // A minimum of 1 is above every proposal's confidence here, so nothing is listed or written, and
  // the exit code stays 0.
  const auto result = Bdtag({"fix-text", "--min-confidence", "1", dir / "album"});
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(result.Out, "");
  EXPECT_EQ(ReadWholeFile(files[0]), before);
}

TEST_F(FixTextCommand, UsageErrors) {
  // A missing path, a confidence above 1, a non-number and an unknown option each exit with code
  // 2.
  ExpectUsageError({"fix-text"});
  ExpectUsageError({"fix-text", "--min-confidence", "1.5", "x.mp3"});
  ExpectUsageError({"fix-text", "--min-confidence", "high", "x.mp3"});
  ExpectUsageError({"fix-text", "--bogus", "x.mp3"});
}

TEST_F(FixTextCommand, UnreadableFileIsReportedAndTheRestRepaired) {
  const auto files = MakeAlbum();
  // The missing file makes the exit code 1 and is named on stderr, while the album's repairs are
  // still listed.
  const auto result = Bdtag({"fix-text", "--dry-run", dir / "album", dir / "missing.mp3"});
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_NE(result.Err.find("missing.mp3"), std::string::npos) << result.Err;
  EXPECT_NE(result.Out.find("→ Калинка"), std::string::npos) << result.Out;
}

}  // namespace
}  // namespace bd::test
