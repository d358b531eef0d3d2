// What a crafted file carries: megabytes of carriage returns as lyrics. Timed through the
// line-break rules alone, through reading an MP3 that holds them, and through
// `bdtag show -r` over a folder that also holds a named pipe and loops of links; each
// must grow linearly with the size.

#include "base/Text.h"
#include "formats/ID3v2Library.h"
#include "model/MetaData.h"
#include "model/SongFormats.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

extern char** environ;

namespace bd {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMegabyte = 1 << 20;

std::string CarriageReturns(const benchmark::State& state) {
  return std::string(static_cast<size_t>(state.range(0)) * kMegabyte, '\r');
}

// A folder of its own under the system's temporary folder, removed at the end.
class TScratch {
 public:
  TScratch() {
    std::string pattern = (fs::temp_directory_path() / "bd-linebreak-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TScratch() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// An MP3 of a few silent frames whose lyrics frame holds `lyrics` as it is.
bool WriteMp3WithLyrics(const std::string& path, const std::string& lyrics) {
  std::string frame(417, '\0');  // MPEG 1 Layer III, 128 kbit/s, 44100 Hz
  frame.replace(0, 4, "\xFF\xFB\x90\x40");
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < 20; ++i) out << frame;
  out.close();
  TID3v2Tag tag;
  tag.SetUnicodeText("TIT2", "Crafted");
  return tag.SetUnicodeLyrics("USLT", lyrics, "", "eng") && tag.SaveToFile(path) == id3OK;
}

void BM_LyricsLineBreakRules(benchmark::State& state) {
  const std::string lyrics = CarriageReturns(state);
  for (auto _ : state) benchmark::DoNotOptimize(NormalizeLyricsLineBreaks(lyrics));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * lyrics.size()));
}
BENCHMARK(BM_LyricsLineBreakRules)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_ReplaceAllLineBreaks(benchmark::State& state) {
  const std::string lyrics = CarriageReturns(state);
  for (auto _ : state) {
    std::string text = lyrics;
    text::ReplaceAll(text, "\r", "\r\n");
    text::ReplaceAll(text, "\r\n", "\n");
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * lyrics.size()));
}
BENCHMARK(BM_ReplaceAllLineBreaks)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_ReadMp3WithCarriageReturnLyrics(benchmark::State& state) {
  TScratch scratch;
  const std::string path = (scratch.Path() / "crafted.mp3").string();
  if (!WriteMp3WithLyrics(path, CarriageReturns(state))) return state.SkipWithError("cannot write the MP3");
  for (auto _ : state) {
    TSong song;
    benchmark::DoNotOptimize(ReadSong(path, song));
  }
}
BENCHMARK(BM_ReadMp3WithCarriageReturnLyrics)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// bdtag show -r over a folder with the crafted MP3 beside a named pipe that looks like a
// song, a pair of links that point at each other and a link back to the folder.
void BM_BdtagShowHostileFolder(benchmark::State& state) {
  TScratch scratch;
  const fs::path folder = scratch.Path() / "hostile";
  fs::create_directories(folder / "sub");
  if (!WriteMp3WithLyrics((folder / "crafted.mp3").string(), CarriageReturns(state)) ||
      ::mkfifo((folder / "pipe.mp3").c_str(), 0600) != 0)
    return state.SkipWithError("cannot make the folder");
  fs::create_symlink("loop2.mp3", folder / "loop1.mp3");
  fs::create_symlink("loop1.mp3", folder / "loop2.mp3");
  fs::create_symlink("..", folder / "sub/up");
  const std::string folderPath = folder.string();
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(BD_BDTAG_PATH), const_cast<char*>("show"), const_cast<char*>("-r"),
                    const_cast<char*>(folderPath.c_str()), nullptr};
    pid_t child = 0;
    int status = 0;
    const bool ran = posix_spawn(&child, BD_BDTAG_PATH, &actions, nullptr, argv, environ) == 0 &&
                     ::waitpid(child, &status, 0) == child && WIFEXITED(status);
    posix_spawn_file_actions_destroy(&actions);
    if (!ran) return state.SkipWithError("bdtag did not finish");
  }
}
BENCHMARK(BM_BdtagShowHostileFolder)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace bd
