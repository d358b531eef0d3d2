// Every writable corpus file goes through the same sequence of writes: fields growing
// and shrinking, covers added, replaced and removed. After each write the file must
// still decode to the same audio and read back what was written; a refused write must
// leave the file as it was and say why.

#include "SafetyFixtures.h"
#include "TestSupport.h"
#include "base/Bytes.h"
#include "model/CoverImage.h"
#include "model/MetaData.h"
#include "model/SongFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <optional>

namespace bd {
namespace {

namespace fs = std::filesystem;

std::vector<test::TSongWrite> WriteSteps() {
  return {
      // First on the file as it came: a tag that held nothing but the cover is left empty.
      {"first cover added", test::TSongWrite::SetCover, {}, test::Jpeg(48, 48)},
      {"first cover removed", test::TSongWrite::DeleteCover, {}, ""},
      {"fields grown", test::TSongWrite::Fields, test::GrownSong(), ""},
      {"cover added", test::TSongWrite::SetCover, {}, test::Jpeg(64, 64)},
      {"fields shrunk", test::TSongWrite::Fields, test::ShrunkSong(), ""},
      {"cover replaced", test::TSongWrite::SetCover, {}, test::Jpeg(160, 120)},
      {"fields cleared", test::TSongWrite::Fields, TSong{}, ""},
      {"cover removed", test::TSongWrite::DeleteCover, {}, ""},
      {"fields grown again", test::TSongWrite::Fields, test::GrownSong(), ""},
  };
}

// ffmpeg's options for each file of the format. A short MP3 loses its gapless trimming
// once the file has grown by more than a sixteenth since its Xing header was written
// (ffmpeg then takes it for two files joined), as an ID3v1 tag does to a corpus file of
// a few frames; without the trimming the samples are the stream's own.
std::vector<std::string> InputOptions(TSongFormat format) {
  if (format == TSongFormat::Mp3) return {"-flags2", "+skip_manual"};
  return {};
}

// One ffmpeg run decodes every file into an MD5 file of its own: starting ffmpeg costs
// far more than decoding a short corpus file. Nothing when ffmpeg refuses the batch as a
// whole, which one file without audio is enough for.
std::optional<std::vector<std::string>> DecodeBatch(const std::vector<std::string>& paths,
                                                    const std::vector<std::string>& inputOptions) {
  test::TTempDir outputs;
  std::vector<std::string> args{"ffmpeg", "-v", "error", "-nostdin"};
  for (const std::string& path : paths) {
    args.insert(args.end(), inputOptions.begin(), inputOptions.end());
    args.insert(args.end(), {"-i", path});
  }
  for (size_t i = 0; i < paths.size(); ++i)
    args.insert(args.end(), {"-map", std::to_string(i) + ":a:0", "-f", "md5", outputs / std::to_string(i)});
  if (test::RunProgram(args).ExitCode != 0) return std::nullopt;
  std::vector<std::string> md5s;
  for (size_t i = 0; i < paths.size(); ++i) md5s.push_back(test::ReadWholeFile(outputs / std::to_string(i)));
  return md5s;
}

// The MD5 of each file's decoded audio; empty for a file ffmpeg cannot decode. A refused
// batch is decoded file by file.
std::vector<std::string> DecodedAudioMD5s(const std::vector<std::string>& paths,
                                          const std::vector<std::string>& inputOptions) {
  constexpr size_t kBatch = 100;  // well below the limit of open files
  std::vector<std::string> md5s;
  for (size_t first = 0; first < paths.size(); first += kBatch) {
    const size_t end = std::min(paths.size(), first + kBatch);
    const std::vector<std::string> batch(paths.begin() + static_cast<ptrdiff_t>(first),
                                         paths.begin() + static_cast<ptrdiff_t>(end));
    if (const auto decoded = DecodeBatch(batch, inputOptions)) {
      md5s.insert(md5s.end(), decoded->begin(), decoded->end());
      continue;
    }
    for (const std::string& path : batch) {
      const auto single = DecodeBatch({path}, inputOptions);
      md5s.push_back(single ? single->front() : std::string());
    }
  }
  return md5s;
}

// The bytes before a trailing ID3v1 tag.
std::string WithoutID3v1(std::string bytes) {
  if (bytes.size() >= 128 && bytes.compare(bytes.size() - 128, 3, "TAG") == 0) bytes.resize(bytes.size() - 128);
  return bytes;
}

// The last frame of an MP3 cut short decodes the bytes that follow it, those of an ID3v1
// tag written there included. Its audio is intact when the file decodes as before with
// both ID3v1 tags taken off.
bool SameAudioBeforeID3v1(const std::string& original, const std::string& written) {
  test::TTempDir scratch;
  const std::vector<std::string> md5s =
      DecodedAudioMD5s({scratch.WriteFile("before.mp3", WithoutID3v1(test::ReadWholeFile(original))),
                        scratch.WriteFile("after.mp3", WithoutID3v1(test::ReadWholeFile(written)))},
                       InputOptions(TSongFormat::Mp3));
  return !md5s[0].empty() && md5s[0] == md5s[1];
}

// The size the "data" chunk of a RIFF WAVE file declares; -1 without one.
int64_t DeclaredDataSize(const std::string& wav) {
  for (size_t at = 12; at + 8 <= wav.size();) {
    const uint32_t size = bytes::U32LE(wav.data() + at + 4);
    if (wav.compare(at, 4, "data") == 0) return size;
    at += 8 + size + (size & 1);
  }
  return -1;
}

// Files whose decoded audio says nothing about what a write did to them.
const char* WhyAudioCannotBeCompared(const std::string& path, const std::array<std::string, 3>& md5s) {
  if (md5s[0] != md5s[1] || md5s[0] != md5s[2]) return "decodes differently from one run to the next";
  // A WAV file's data chunk declaring no length is taken for a stream of unknown length:
  // ffmpeg then decodes every byte after it, tag chunks included.
  if (FormatOfFile(path) == TSongFormat::Wav && DeclaredDataSize(test::ReadWholeFile(path)) == 0)
    return "a WAV data chunk without length";
  return nullptr;
}

struct TTally {
  int Files = 0;
  int Writes = 0;
  int Refused = 0;
  int UndecodableBefore = 0;
  int NotComparable = 0;  // see WhyAudioCannotBeCompared
  int UndecodableAfter = 0;
  int AudioChanged = 0;
  int LastFrameReadsID3v1 = 0;  // not a fault: see SameAudioBeforeID3v1
  int FalseSuccesses = 0;
  int DamagingFailures = 0;  // failed, but the file changed or no reason was given
  int LeftoverFiles = 0;

  int Faults() const { return UndecodableAfter + AudioChanged + FalseSuccesses + DamagingFailures + LeftoverFiles; }

  void Add(const TTally& other) {
    for (auto count : {&TTally::Files, &TTally::Writes, &TTally::Refused, &TTally::UndecodableBefore,
                       &TTally::NotComparable, &TTally::UndecodableAfter, &TTally::AudioChanged, &TTally::LastFrameReadsID3v1,
                       &TTally::FalseSuccesses, &TTally::DamagingFailures, &TTally::LeftoverFiles})
      this->*count += other.*count;
  }

  void Print(std::ostream& out, const std::string& name) const {
    out << "[safety] " << name << ": " << Files << " files, " << Writes << " writes checked; " << Refused
        << " refused; " << UndecodableBefore << " files ffmpeg cannot decode before writing and " << NotComparable
        << " whose decoded audio cannot be compared (neither written); "
        << UndecodableAfter << " undecodable after a write; " << AudioChanged << " audio MD5 changes (and "
        << LastFrameReadsID3v1 << " where only an MP3's cut-short last frame reads the new ID3v1 tag); "
        << FalseSuccesses << " false successes; " << DamagingFailures << " failed writes that changed the file or "
        << "gave no reason; " << LeftoverFiles << " temporary files left\n";
  }
};

TTally& Totals() {
  static TTally totals;
  return totals;
}

// A corpus file's copy and what it should read as.
struct TFileUnderTest {
  std::string Source;
  std::string Path;
  std::string AudioMD5;
  TSong Song;         // as ReadSong gave it, or as last written
  std::string Cover;  // as LoadCover gave it, or as last written; empty for none
};

struct TSongAndCover {
  TSong Song;
  std::string Cover;
};

TSongAndCover ReadBack(const std::string& path) {
  TSongAndCover read;
  ReadSong(path, read.Song);
  if (LoadCover(path)) read.Cover = CoverImage().Bytes();
  return read;
}

class TSafetyRun {
 public:
  explicit TSafetyRun(const test::TWritableFormat& format)
      : format_(format.Name), mp3_(format.Format == TSongFormat::Mp3), inputOptions_(InputOptions(format.Format)) {}

  void Prepare(const std::vector<fs::path>& sources) {
    std::vector<std::string> paths;
    for (size_t i = 0; i < sources.size(); ++i)
      paths.push_back(test::CopyInto(sources[i], dir_.Path(), std::to_string(i)));
    const std::vector<std::string> md5s = DecodedAudioMD5s(paths, inputOptions_);
    // A decoder that reads memory it never filled gives another result each time.
    const std::vector<std::string> second = DecodedAudioMD5s(paths, inputOptions_);
    const std::vector<std::string> third = DecodedAudioMD5s(paths, inputOptions_);
    for (size_t i = 0; i < sources.size(); ++i) {
      if (md5s[i].empty()) {
        ++tally_.UndecodableBefore;
        notes_.push_back("not decodable before writing: " + sources[i].string());
        continue;
      }
      if (const char* why = WhyAudioCannotBeCompared(paths[i], {md5s[i], second[i], third[i]})) {
        ++tally_.NotComparable;
        notes_.push_back(std::string(why) + ": " + sources[i].string());
        continue;
      }
      TSongAndCover read = ReadBack(paths[i]);
      files_.push_back({sources[i].string(), paths[i], md5s[i], std::move(read.Song), std::move(read.Cover)});
    }
    tally_.Files = static_cast<int>(files_.size());
    entries_ = test::FolderEntries(dir_.Path());
  }

  void Apply(const test::TSongWrite& step) {
    std::vector<TFileUnderTest*> written;
    for (TFileUnderTest& file : files_) {
      const std::string before = test::ReadWholeFile(file.Path);
      ++tally_.Writes;
      if (test::Apply(step, file.Path))
        written.push_back(&file);
      else
        CheckRefusal(step, file, before);
    }
    for (TFileUnderTest* file : written) CheckWritten(step, *file);
    CheckAudio(step, written);
    CheckNoLeftovers(step);
  }

  void Report() {
    for (const std::string& note : notes_) std::cout << "[safety] " << format_ << ": " << note << "\n";
    tally_.Print(std::cout, format_);
    Totals().Add(tally_);
    EXPECT_EQ(tally_.Faults(), 0) << "see the [safety] lines above";
  }

 private:
  void CheckRefusal(const test::TSongWrite& step, const TFileUnderTest& file, const std::string& before) {
    const std::string reason = LastWriteError();
    if (test::ReadWholeFile(file.Path) != before || reason.empty()) {
      ++tally_.DamagingFailures;
      Fault(step, file, "failed (\"" + reason + "\") and changed the file or gave no reason");
      return;
    }
    ++tally_.Refused;
    notes_.push_back("refused " + step.Name + " (" + reason + "): " + file.Source);
  }

  void CheckWritten(const test::TSongWrite& step, TFileUnderTest& file) {
    const std::string coverBefore = file.Cover;
    if (step.Kind == test::TSongWrite::Fields) file.Song = step.Song;
    if (step.Kind == test::TSongWrite::SetCover) file.Cover = step.Cover;
    const TSongAndCover read = ReadBack(file.Path);
    std::string wrong = test::FieldDifferences(file.Song, read.Song);
    // Only the first picture is the cover; a file's further pictures may take its place.
    const bool coverStayed = !coverBefore.empty() && read.Cover == coverBefore;
    if (step.Kind == test::TSongWrite::DeleteCover ? coverStayed : read.Cover != file.Cover)
      wrong += std::string(wrong.empty() ? "" : "; ") + "cover of " + std::to_string(read.Cover.size()) +
               " bytes read back, " + std::to_string(file.Cover.size()) + " expected";
    if (step.Kind == test::TSongWrite::DeleteCover) file.Cover = read.Cover;
    if (wrong.empty()) return;
    ++tally_.FalseSuccesses;
    Fault(step, file, "succeeded, but " + wrong);
  }

  void CheckAudio(const test::TSongWrite& step, const std::vector<TFileUnderTest*>& written) {
    std::vector<std::string> paths;
    for (const TFileUnderTest* file : written) paths.push_back(file->Path);
    const std::vector<std::string> md5s = DecodedAudioMD5s(paths, inputOptions_);
    for (size_t i = 0; i < written.size(); ++i) {
      if (md5s[i].empty()) {
        ++tally_.UndecodableAfter;
        Fault(step, *written[i], "left a file ffmpeg cannot decode");
      } else if (md5s[i] == written[i]->AudioMD5) {
        continue;
      } else if (mp3_ && SameAudioBeforeID3v1(written[i]->Source, written[i]->Path)) {
        ++tally_.LastFrameReadsID3v1;
        notes_.push_back(step.Name + ": the cut-short last frame reads the ID3v1 tag: " + written[i]->Source);
      } else {
        ++tally_.AudioChanged;
        Fault(step, *written[i], "changed the decoded audio");
      }
    }
  }

  void CheckNoLeftovers(const test::TSongWrite& step) {
    const std::vector<std::string> now = test::FolderEntries(dir_.Path());
    if (now == entries_) return;
    ++tally_.LeftoverFiles;
    std::string names;
    for (const std::string& name : now) names += " " + name;
    ADD_FAILURE() << format_ << ", " << step.Name << ": the folder holds" << names;
  }

  void Fault(const test::TSongWrite& step, const TFileUnderTest& file, const std::string& what) {
    ADD_FAILURE() << step.Name << " " << what << ": " << file.Source;
  }

  const char* format_;
  const bool mp3_;
  const std::vector<std::string> inputOptions_;
  test::TTempDir dir_;
  std::vector<TFileUnderTest> files_;
  std::vector<std::string> entries_;
  std::vector<std::string> notes_;
  TTally tally_;
};

// The MP3 files are many: in parts, they spread over ctest's jobs.
struct TCorpusPart {
  test::TWritableFormat Format;
  size_t Part;
  size_t Parts;
};

constexpr TCorpusPart kCorpusParts[] = {
    {{"Mp3Part1", TSongFormat::Mp3}, 0, 3}, {{"Mp3Part2", TSongFormat::Mp3}, 1, 3},
    {{"Mp3Part3", TSongFormat::Mp3}, 2, 3}, {{"Wav", TSongFormat::Wav}, 0, 1},
    {{"Flac", TSongFormat::Flac}, 0, 1},    {{"Ogg", TSongFormat::Ogg}, 0, 1},
    {{"Mp4", TSongFormat::Mp4}, 0, 1},      {{"Ape", TSongFormat::Ape}, 0, 1},
    {{"Wma", TSongFormat::Wma}, 0, 1},      {{"Aiff", TSongFormat::Aiff}, 0, 1},
};

void PrintTo(const TCorpusPart& part, std::ostream* out) { *out << part.Format.Name; }

std::vector<fs::path> FilesOfPart(const TCorpusPart& part) {
  std::vector<fs::path> files;
  const std::vector<fs::path> all = test::CorpusFilesOf(part.Format.Format);
  for (size_t i = part.Part; i < all.size(); i += part.Parts) files.push_back(all[i]);
  return files;
}

class CorpusWriteSafetyTest : public ::testing::TestWithParam<TCorpusPart> {};

TEST_P(CorpusWriteSafetyTest, EveryWriteKeepsTheAudioAndReadsBack) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  BD_REQUIRE_TOOL_OR_SKIP("ffmpeg");
  TSafetyRun run(GetParam().Format);
  run.Prepare(FilesOfPart(GetParam()));
  for (const test::TSongWrite& step : WriteSteps()) run.Apply(step);
  run.Report();
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusWriteSafetyTest, ::testing::ValuesIn(kCorpusParts),
                         [](const auto& info) { return std::string(info.param.Format.Name); });

// Run together, the formats add up to the figures of the whole corpus.
class TTotalsPrinter : public ::testing::Environment {
 public:
  void TearDown() override {
    if (Totals().Files > 0) Totals().Print(std::cout, "all formats");
  }
};

const auto* const kTotalsPrinter = ::testing::AddGlobalTestEnvironment(new TTotalsPrinter);

}  // namespace
}  // namespace bd
