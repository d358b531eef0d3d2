/*
 * Runs TConvertJob in-process over items read from files and checks its report and outputs.
 * Sources in many formats are made by outside encoders, then tagged and given a cover. Each is
 * converted to every target and read back with mutagen and ffmpeg for tags, cover, length and
 * exact samples. The fixture points XDG_RUNTIME_DIR at a fresh folder and demands it is empty at
 * teardown, and RunJob demands that progress reaches its total. Other tests cover missing encoders
 * (through a PATH that holds no tools), name collisions, links, sources that are not files,
 * channel reshaping, stopping mid-encode and cue sheet splitting.
 */
#include "convert/AudioConverter.h"
#include "convert/ConvertJob.h"
#include "convert/WavCut.h"

#include "ConvertFixtures.h"
#include "model/CoverImage.h"
#include "model/FileControl.h"
#include "model/MetaData.h"
#include "model/SongFixtures.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace bd {
namespace {

namespace fs = std::filesystem;
using test::TMutagenView;

// Skips unless all six tools and mutagen are present; do/while(0) makes the macro one statement.
#define BD_REQUIRE_CONVERT_TOOLS()           \
  do {                                       \
    for (const char* tool : {"sox", "lame", "flac", "oggenc", "oggdec", "ffmpeg"}) \
      BD_REQUIRE_TOOL_OR_SKIP(tool);         \
    BD_REQUIRE_MUTAGEN_OR_SKIP();            \
  } while (0)

TConvertReport RunJob(const TConvertSettings& settings, const std::vector<TConvertItem>& items) {
  // The job runs on the calling thread with a control of its own.
  TConvertJob job(settings, items);
  TJobControl control;
  TConvertReport report = job.Run(control);
  EXPECT_EQ(control.Done(), job.TotalSteps()) << "a finished job shows its whole progress";
  return report;
}

TConvertItem ItemOf(const std::string& path, std::string name = {}) {
  // The third field is the name given to the output; the song is read from the file itself.
  TConvertItem item{path, {}, std::move(name), std::nullopt};
  item.Song.FileName = path;
  // A failed read is reported, but the item is still returned.
  EXPECT_TRUE(ReadSong(path, item.Song)) << path;
  return item;
}

// Samples of a codec's frame: a lossy result may differ from its source by that much.
int FrameSamples(const std::string& kind) {
  // Kinds not listed, the lossless ones here, get a tolerance of zero.
  static const std::map<std::string, int> frames = {
      {"mp3", 1152}, {"ogg", 2048}, {"wma", 2048}, {"aac", 1024}, {"opus", 960}};
  const auto found = frames.find(kind);
  return found == frames.end() ? 0 : found->second;
}

// PATH for one test.
class TPathGuard {
 public:
  explicit TPathGuard(const std::string& path) {
    const char* saved = std::getenv("PATH");
    // An unset PATH is saved as an empty string and restored as one.
    saved_ = saved != nullptr ? saved : "";
    ::setenv("PATH", path.c_str(), 1);
  }
  ~TPathGuard() { ::setenv("PATH", saved_.c_str(), 1); }
  // Copying is deleted so that PATH is restored only once.
  TPathGuard(const TPathGuard&) = delete;
  TPathGuard& operator=(const TPathGuard&) = delete;

 private:
  std::string saved_;
};

// The private temporary folders live here during these tests, so what they leave is seen.
class ConvertJobTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1); }
  void TearDown() override {
    EXPECT_EQ(test::FilesBelow(runtime.Path().string()), std::vector<std::string>{})
        << "temporary files were left behind";
    ::unsetenv("XDG_RUNTIME_DIR");
  }

  test::TTempDir runtime;
  test::TTempDir dir;
};

struct TSource {
  std::string Path;
  std::string Kind;  // the codec, for the frame tolerance
};

// One source of each format the converter reads, tagged and with a cover.
std::vector<TSource> MakeTaggedSources(const test::TTempDir& dir) {
  const std::string wav = dir / "src/noise.wav";
  fs::create_directories(dir.Path() / "src");
  EXPECT_TRUE(test::MakeNoiseWav(wav, 2.5));
  // Each entry pairs the command that makes a file with the source it yields; the kind also
  // becomes the item's output name.
  const std::vector<std::pair<std::vector<std::string>, TSource>> makers = {
      {{"lame", "--quiet", "-b", "160", wav, dir / "src/lame.mp3"}, {dir / "src/lame.mp3", "mp3"}},
      {{"flac", "-s", wav, "-o", dir / "src/flac.flac"}, {dir / "src/flac.flac", "flac"}},
      {{"oggenc", "-Q", wav, "-o", dir / "src/vorbis.ogg"}, {dir / "src/vorbis.ogg", "ogg"}},
      {{"ffmpeg", "-v", "error", "-i", wav, "-c:a", "alac", dir / "src/alac.m4a"}, {dir / "src/alac.m4a", "alac"}},
      {{"ffmpeg", "-v", "error", "-i", wav, "-c:a", "aac", dir / "src/aac.m4a"}, {dir / "src/aac.m4a", "aac"}},
      {{"ffmpeg", "-v", "error", "-i", wav, "-c:a", "wmav2", dir / "src/wma.wma"}, {dir / "src/wma.wma", "wma"}},
      {{"ffmpeg", "-v", "error", "-i", wav, "-c:a", "libopus", dir / "src/opus.opus"}, {dir / "src/opus.opus", "opus"}},
      {{"sox", wav, dir / "src/aiff.aif"}, {dir / "src/aiff.aif", "aiff"}},
  };
  std::vector<TSource> sources = {{wav, "wav"}};
  for (const auto& [command, source] : makers) {
    // A maker's failure is reported, but its source stays in the list.
    EXPECT_EQ(test::RunProgram(command).ExitCode, 0) << command.front();
    sources.push_back(source);
  }
  const fs::path ape = test::CorpusDir() / "taglib/mac-399.ape";
  // The APE comes from the corpus. Owner write is added so that tags and the cover can be written
  // even if the corpus copy is read-only.
  fs::copy_file(ape, dir.Path() / "src/monkey.ape");
  fs::permissions(dir.Path() / "src/monkey.ape", fs::perms::owner_write, fs::perm_options::add);
  sources.push_back({dir / "src/monkey.ape", "ape"});

  TCoverImage cover;
  EXPECT_TRUE(cover.LoadFromBytes(test::Jpeg(16, 16, true)));
  for (const TSource& source : sources) {
    // Every source gets the same song and cover, so every result can be checked against
    // TaggedSong.
    EXPECT_TRUE(WriteSong(source.Path, test::TaggedSong()).Ok()) << source.Path;
    EXPECT_TRUE(SetCover(source.Path, cover).Ok()) << source.Path;
  }
  return sources;
}

TEST_F(ConvertJobTest, EverySourceFormatBecomesEveryTargetWithItsTagsCoverAndLength) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  BD_REQUIRE_CONVERT_TOOLS();
  const std::vector<TSource> sources = MakeTaggedSources(dir);
  std::vector<std::string> sourcePaths;
  std::vector<TConvertItem> items;
  for (const TSource& source : sources) {
    sourcePaths.push_back(source.Path);
    items.push_back(ItemOf(source.Path, source.Kind));
  }
  // Lengths of the sources, read before any conversion.
  const std::vector<TMutagenView> before = test::MutagenView(sourcePaths);

  const std::pair<TConvertTarget, std::string> targets[] = {
      {TConvertTarget::Wav, "wav"},   {TConvertTarget::Mp3, "mp3"}, {TConvertTarget::Flac, "flac"},
      {TConvertTarget::Alac, "alac"}, {TConvertTarget::Ogg, "ogg"}, {TConvertTarget::Wma, "wma"},
      {TConvertTarget::Aac, "aac"},   {TConvertTarget::Ape, "ape"},
  };
  for (const auto& [target, kind] : targets) {
    // APE is tried only when mac is installed.
    if (target == TConvertTarget::Ape && !ToolInstalled(TCodecTool::Mac)) continue;  // its failure has a test
    SCOPED_TRACE(kind);
    TConvertSettings settings{target, DefaultOptionsText(target), TAACCodec::aacAppleEncoder, 2, {}, true,
                              dir / ("to-" + kind), 2};
    const TConvertReport report = RunJob(settings, items);
    ASSERT_EQ(report.Results.size(), items.size());
    EXPECT_TRUE(report.AllConverted()) << report.Text(items);
    std::vector<std::string> results;
    for (const TConvertResult& result : report.Results) results.push_back(result.Destination);
    const std::vector<TMutagenView> after = test::MutagenView(results);
    for (size_t i = 0; i < items.size(); ++i) {
      SCOPED_TRACE(sources[i].Kind + " → " + kind);
      // Results are named by item name plus the target's extension, for example to-mp3/flac.mp3.
      EXPECT_EQ(results[i], (dir.Path() / ("to-" + kind) / sources[i].Kind).string() +
                                std::string(TargetExtension(target)));
      ASSERT_TRUE(after[i].Read);
      EXPECT_EQ(after[i].Title, test::TaggedSong().Title);
      EXPECT_EQ(after[i].Artist, test::TaggedSong().Artist);
      EXPECT_EQ(after[i].Album, test::TaggedSong().Album);
      EXPECT_TRUE(after[i].Cover);
      // The tolerance is the larger frame of source and target at 44100 Hz, plus 1 ms. From ogg to
      // mp3 that is 2048/44100 ≈ 0.046 s, plus 0.001.
      const double frame = std::max(FrameSamples(sources[i].Kind), FrameSamples(kind)) / 44100.0;
      EXPECT_NEAR(after[i].Length, before[i].Length, frame + 0.001);
    }
  }
}

TEST_F(ConvertJobTest, AMissingEncoderFailsEachItemWithItsPackageAndLeavesNothing) {
  BD_REQUIRE_TOOL_OR_SKIP("sox");
  const std::string wav = dir / "in.wav";
  ASSERT_TRUE(test::MakeNoiseWav(wav, 0.2));
  // PATH names a folder that doesn't exist, so no encoder can be found until the guard goes out of
  // scope.
  const TPathGuard noTools(dir / "no-tools");
  const std::pair<TConvertTarget, std::string> cases[] = {
      {TConvertTarget::Mp3, "«lame»: установите пакет Debian «lame»"},
      {TConvertTarget::Ogg, "«oggenc»: установите пакет Debian «vorbis-tools»"},
      {TConvertTarget::Aac, "«ffmpeg»: установите пакет Debian «ffmpeg»"},
      {TConvertTarget::Ape, "«mac» (Monkey's Audio): в Debian её нет"},
  };
  for (const auto& [target, words] : cases) {
    TConvertSettings settings{target, DefaultOptionsText(target), {}, 2, {}, true, dir / "out", 1};
    // Two items, so both must fail with the reason and not just the first.
    const TConvertReport report = RunJob(settings, {ItemOf(wav), ItemOf(wav)});
    ASSERT_EQ(report.Results.size(), 2u);
    for (const TConvertResult& result : report.Results) {
      EXPECT_EQ(result.Status, TConvertStatus::Failed);
      EXPECT_NE(result.Reason.find(words), std::string::npos) << result.Reason;
    }
    // Neither finished nor partial outputs may remain.
    EXPECT_EQ(test::FilesBelow(dir / "out"), std::vector<std::string>{});
  }
}

TEST_F(ConvertJobTest, NothingIsOverwrittenAndNumberedNamesFollowTheItemsOrder) {
  BD_REQUIRE_CONVERT_TOOLS();
  // A long first item and short ones after it: with two threads the short ones finish
  // first, yet names and results keep the list's order.
  std::vector<TConvertItem> items;
  // A 6-second item first, then three of 0.3 seconds.
  for (const double seconds : {6.0, 0.3, 0.3, 0.3}) {
    const std::string wav = dir / ("in-" + std::to_string(items.size()) + ".wav");
    ASSERT_TRUE(test::MakeNoiseWav(wav, seconds));
    // Every item is named "same", so all of them collide.
    TConvertItem item = ItemOf(wav, "same");
    // Distinct titles show which result holds which item.
    item.Song.Title = "item " + std::to_string(items.size());
    items.push_back(item);
  }
  fs::create_directories(dir.Path() / "out");
  // A file already holds the plain name, so numbering starts at (1).
  const std::string existing = dir.WriteFile("out/same.mp3", "not to be lost");
  const TConvertReport report = RunJob({TConvertTarget::Mp3, "-b 128", {}, 2, {}, true, dir / "out", 2}, items);
  ASSERT_TRUE(report.AllConverted()) << report.Text(items);
  EXPECT_EQ(test::ReadWholeFile(existing), "not to be lost");
  std::vector<std::string> results;
  for (size_t i = 0; i < items.size(); ++i) {
    // The i-th item gets "(i+1)" whatever order the threads finish in.
    EXPECT_EQ(report.Results[i].Destination, dir / ("out/same (" + std::to_string(i + 1) + ").mp3"));
    results.push_back(report.Results[i].Destination);
  }
  const std::vector<TMutagenView> views = test::MutagenView(results);
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(views[i].Title, items[i].Song.Title);
  EXPECT_EQ(test::FilesBelow(dir / "out"),
            (std::vector<std::string>{"same (1).mp3", "same (2).mp3", "same (3).mp3", "same (4).mp3", "same.mp3"}));
}

TEST_F(ConvertJobTest, AWavSourceConvertedToWavIsCopiedToANumberedNameBesideItself) {
  BD_REQUIRE_TOOL_OR_SKIP("sox");
  const std::string wav = dir / "song.wav";
  ASSERT_TRUE(test::MakeNoiseWav(wav, 0.3));
  // The samples after the first 44 bytes, taken as the header of the WAV that sox writes.
  const std::string pcm = test::ReadWholeFile(wav).substr(44);
  // No output folder is given, so the result lands beside the source; the source holds the plain
  // name, so the result is numbered.
  TConvertSettings settings{TConvertTarget::Wav, "", {}, 2, {}, false, "", 1};
  const TConvertReport report = RunJob(settings, {ItemOf(wav)});
  ASSERT_TRUE(report.AllConverted()) << report.Text({ItemOf(wav)});
  EXPECT_EQ(report.Results[0].Destination, dir / "song (1).wav");
  // The copy's header may differ in size, so the offset of its data is read from it.
  const auto layout = ReadPcmLayout(report.Results[0].Destination);
  ASSERT_TRUE(layout);
  EXPECT_EQ(test::ReadWholeFile(report.Results[0].Destination).substr(layout->DataOffset, pcm.size()), pcm);
}

TEST_F(ConvertJobTest, ALinkInTheWayIsNeitherFollowedNorReplaced) {
  BD_REQUIRE_TOOL_OR_SKIP("sox");
  const std::string wav = dir / "song.wav";
  ASSERT_TRUE(test::MakeNoiseWav(wav, 0.2));
  fs::create_directories(dir.Path() / "out");
  // A dangling link holds the plain name; following it would create nowhere/target.wav.
  fs::create_symlink(dir / "nowhere/target.wav", dir.Path() / "out/song.wav");
  fs::create_symlink(wav, dir.Path() / "out/song (1).wav");
  const TConvertReport report = RunJob({TConvertTarget::Wav, "", {}, 2, {}, true, dir / "out", 1}, {ItemOf(wav)});
  ASSERT_TRUE(report.AllConverted()) << report.Text({ItemOf(wav)});
  // Both link names count as taken, so the result goes to (2).
  EXPECT_EQ(report.Results[0].Destination, dir / "out/song (2).wav");
  EXPECT_TRUE(fs::is_symlink(dir.Path() / "out/song.wav"));
  EXPECT_FALSE(fs::exists(dir.Path() / "nowhere"));
  EXPECT_EQ(fs::read_symlink(dir.Path() / "out/song (1).wav"), wav);
}

TEST_F(ConvertJobTest, MissingSourcesAndThingsThatAreNoFilesAreReportedAndTheOthersConverted) {
  BD_REQUIRE_TOOL_OR_SKIP("sox");
  BD_REQUIRE_TOOL_OR_SKIP("flac");
  const std::string wav = dir / "here.wav";
  ASSERT_TRUE(test::MakeNoiseWav(wav, 0.2));
  ASSERT_EQ(::mkfifo((dir / "pipe.mp3").c_str(), 0600), 0);
  fs::create_directories(dir.Path() / "folder.flac");
  // The three bad items are built without ReadSong, so their songs are empty.
  std::vector<TConvertItem> items = {ItemOf(wav), {dir / "gone.mp3", {}, {}, std::nullopt},
                                     {dir / "pipe.mp3", {}, {}, std::nullopt},
                                     {dir / "folder.flac", {}, {}, std::nullopt}, ItemOf(wav, "again")};
  const TConvertReport report = RunJob({TConvertTarget::Flac, "-5", {}, 2, {}, true, dir / "out", 2}, items);
  const TConvertStatus expected[] = {TConvertStatus::Converted, TConvertStatus::Failed, TConvertStatus::Failed,
                                     TConvertStatus::Failed, TConvertStatus::Converted};
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(report.Results[i].Status, expected[i]) << i;
  // Text lists only the failed items, in item order, each as "path (reason)\r\n".
  EXPECT_EQ(report.Text(items), dir / "gone.mp3" + " (файл не существует)\r\n" + dir / "pipe.mp3" + " (" +
                                    SystemErrorMessage(kNotRegularFile) + ")\r\n" + dir / "folder.flac" + " (" +
                                    SystemErrorMessage(EISDIR) + ")\r\n");
  EXPECT_EQ(test::FilesBelow(dir / "out"), (std::vector<std::string>{"again.flac", "here.flac"}));
}

TEST_F(ConvertJobTest, AMultichannelSourceIsDownmixedForMp3AndReshapedOnRequest) {
  BD_REQUIRE_CONVERT_TOOLS();
  const std::string wav = dir / "surround.wav";
  // Six channels at 48 kHz.
  ASSERT_TRUE(test::MakeNoiseWav(wav, 0.5, 6, 48000));
  const TConvertItem item = ItemOf(wav);
  ASSERT_TRUE(IsMultichannel(item.Song));
  // MP3 must come out as two channels.
  const TConvertReport mp3 = RunJob({TConvertTarget::Mp3, "-b 128", {}, 2, {}, true, dir / "mp3", 1}, {item});
  const TConvertReport wavOut =
      RunJob({TConvertTarget::Wav, "", {}, 2, TWavShape{1, 22050, 24}, true, dir / "wav", 1}, {item});
  ASSERT_TRUE(mp3.AllConverted() && wavOut.AllConverted());
  EXPECT_EQ(test::MutagenView({mp3.Results[0].Destination})[0].Channels, 2);
  const auto layout = ReadPcmLayout(wavOut.Results[0].Destination);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->Channels, 1);
  EXPECT_EQ(layout->SampleRate, 22050u);
  EXPECT_EQ(layout->BitsPerSample, 24);
}

TEST_F(ConvertJobTest, StoppingEndsTheEncoderAtOnceAndLeavesNoPartialOutput) {
  BD_REQUIRE_CONVERT_TOOLS();
  const std::string wav = dir / "long.wav";
  ASSERT_TRUE(test::MakeNoiseWav(wav, 240));
  const std::vector<TConvertItem> items = {ItemOf(wav), ItemOf(wav, "second")};
  // Shared so that the job outlives this scope for as long as the other thread's lambda holds it.
  auto job = std::make_shared<TConvertJob>(TConvertSettings{TConvertTarget::Mp3, "-b 320", {}, 2, {}, true,
                                                            dir / "out", 1},
                                           items);
  const int64_t encodingStarted = 101;  // the WAV needs no decoding: its first 100 steps come at once
  TLongJob<TConvertReport> run([job](TJobControl& control) { return job->Run(control); });
  // Waits until progress passes the WAV's decoding steps, or until the run ends.
  while (!run.Finished() && run.Control().Done() < encodingStarted)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_FALSE(run.Finished()) << "the encoder finished before it could be stopped";
  run.RequestStop();
  // Wait returns the report after the stop has ended the encoder.
  const TConvertReport report = run.Wait();
  EXPECT_TRUE(report.Stopped);
  EXPECT_EQ(report.Results[0].Status, TConvertStatus::Stopped);
  // The second item never began, yet it is also marked Stopped.
  EXPECT_EQ(report.Results[1].Status, TConvertStatus::Stopped);
  // Stopped items are not listed as failures.
  EXPECT_EQ(report.Text(items), "");
  EXPECT_EQ(test::FilesBelow(dir / "out"), std::vector<std::string>{});
}

// Tracks of an image, decoded and put together, against the image itself.
void ExpectTracksHoldTheImage(const std::vector<TConvertItem>& items, const TConvertReport& report,
                              const std::string& image, const std::vector<int64_t>& trackStarts) {
  ASSERT_TRUE(report.AllConverted()) << report.Text(items);
  // Decoded as 16-bit stereo, 4 bytes per sample frame, so a byte count divided by 4 is a sample
  // position.
  const std::string whole = test::DecodedPcm(image);
  ASSERT_FALSE(whole.empty());
  std::string joined;
  for (size_t i = 0; i < report.Results.size(); ++i) {
    // Each track must start where the tracks before it add up to.
    EXPECT_EQ(static_cast<int64_t>(joined.size()) / 4, trackStarts[i]) << "track " << i + 1 << " starts there";
    joined += test::DecodedPcm(report.Results[i].Destination);
  }
  EXPECT_EQ(joined.size(), whole.size());
  // EXPECT_TRUE keeps a mismatch from printing megabytes of samples.
  EXPECT_TRUE(joined == whole) << "the tracks' samples differ from the image's";
}

TEST_F(ConvertJobTest, AnImageIsSplitByItsSheetSampleForSample) {
  BD_REQUIRE_CONVERT_TOOLS();
  const std::string wav = dir / "image.wav";
  ASSERT_TRUE(test::MakeNoiseWav(wav, 6));
  // The sheet names the FLAC image, but results are compared with the WAV it was made from.
  ASSERT_EQ(test::RunProgram({"flac", "-s", wav, "-o", dir / "Альбом целиком.flac"}).ExitCode, 0);
  // The first track starts after a hidden pre-gap, the second has a pre-gap of its own.
  const std::string sheet = dir.WriteFile("album.cue",
                                          "PERFORMER \"Группа\"\r\nTITLE \"Альбом\"\r\n"
                                          "FILE \"Альбом целиком.flac\" WAVE\r\n"
                                          "  TRACK 01 AUDIO\r\n    TITLE \"Первая\"\r\n    INDEX 01 00:00:33\r\n"
                                          "  TRACK 02 AUDIO\r\n    TITLE \"Вторая\"\r\n    INDEX 00 00:01:10\r\n"
                                          "    INDEX 01 00:01:37\r\n"
                                          "  TRACK 03 AUDIO\r\n    TITLE \"Третья\"\r\n    INDEX 01 00:03:01\r\n"
                                          "  TRACK 04 AUDIO\r\n    TITLE \"Четвёртая\"\r\n    INDEX 01 00:04:74\r\n");
  std::vector<TConvertItem> items;
  ASSERT_TRUE(CueSheetItems(sheet, items));
  ASSERT_EQ(items.size(), 4u);
  // Names "01" to "04".
  for (size_t i = 0; i < items.size(); ++i) items[i].Name = "0" + std::to_string(i + 1);
  // A CD frame is 1/75 s, that is 588 samples at 44100 Hz. Track 1 starts at 0 despite INDEX 01
  // 00:00:33, because it takes the hidden pre-gap. Track 2 starts at its INDEX 01, 00:01:37 =
  // 44100 + 37·588 = 65856, so its INDEX 00 pre-gap ends track 1.
  const std::vector<int64_t> starts = {0, 44100 + 37 * 588, 3 * 44100 + 588, 4 * 44100 + 74 * 588};
  for (const TConvertTarget target : {TConvertTarget::Flac, TConvertTarget::Wav}) {
    const std::string out = dir / std::string(TargetCaption(target));
    const TConvertReport report = RunJob({target, DefaultOptionsText(target), {}, 2, {}, true, out, 2}, items);
    ExpectTracksHoldTheImage(items, report, wav, starts);
    const std::vector<TMutagenView> views = test::MutagenView(
        {report.Results[0].Destination, report.Results[3].Destination});
    EXPECT_EQ(views[0].Title, "Первая");
    EXPECT_EQ(views[1].Title, "Четвёртая");
    // Artist and album come from the sheet's top-level PERFORMER and TITLE.
    EXPECT_EQ(views[1].Artist, "Группа");
    EXPECT_EQ(views[1].Album, "Альбом");
  }
}

TEST_F(ConvertJobTest, ARealSheetSplitsItsImageSampleForSample) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  BD_REQUIRE_CONVERT_TOOLS();
  // The sheet names "track.flac" with tracks two CD frames apart.
  const std::string sheet =
      dir.WriteFile("track-single.cue", test::ReadWholeFile(test::CorpusDir() / "whipper/track-single.cue"));
  const std::string wav = dir / "image.wav";
  ASSERT_TRUE(test::MakeNoiseWav(wav, 1));
  ASSERT_EQ(test::RunProgram({"flac", "-s", wav, "-o", dir / "track.flac"}).ExitCode, 0);
  std::vector<TConvertItem> items;
  ASSERT_TRUE(CueSheetItems(sheet, items));
  ASSERT_EQ(items.size(), 4u);
  for (size_t i = 0; i < items.size(); ++i) items[i].Name = "track " + std::to_string(i + 1);
  const TConvertReport report = RunJob({TConvertTarget::Wav, "", {}, 2, {}, true, dir / "out", 2}, items);
  // Two CD frames are 2·588 = 1176 samples apart.
  ExpectTracksHoldTheImage(items, report, wav, {0, 1176, 2352, 3528});
}

}  // namespace
}  // namespace bd
