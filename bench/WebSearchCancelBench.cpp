// A cancel of the editor's online searches against a local server that holds its
// answers for 30 s: the time from the cancel in the progress dialog to the search's
// return, in ms (the window must be usable again within 100 ms). The track search is
// cancelled while the fingerprint calculator reads a file and while AcoustID is asked;
// the lyrics search while a site is asked; the CD page's disc look-up while MusicBrainz
// is asked.

#include "LocalServer.h"
#include "TestSupport.h"
#include "app/TagEditorFrame.h"
#include "app/WebSearchAlbum.h"
#include "app/WebSearchTrack.h"
#include "base/BrevantDurovaConfig.h"
#include "base/Progress.h"
#include "base/UserInterface.h"
#include "model/MetaData.h"
#include "model/SongListView.h"
#include "online/OnlineSettings.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr double kHeldSeconds = 30;

bd::test::TLocalServer& Server() {
  static bd::test::TLocalServer server(
      {bd::test::Route("/v2/lookup", json{{"delay", kHeldSeconds}, {"body", "{}"}}),
       bd::test::Route("/ws/2/discid/held-disc", json{{"delay", kHeldSeconds}, {"body", ""}}),
       bd::test::Route("/lyrics/Kino/Zvezda.html", json{{"delay", kHeldSeconds}, {"body", "<div id=l>x</div>"}})});
  static const bool configured = [] {
    for (const char* key : {"AcoustID", "MusicBrainz"}) bd::Settings().WriteString(bd::kOnlineSection, key, server.Address());
    bd::Settings().WriteString(bd::kOnlineSection, bd::kAcoustIDClientKey, "Tq7LmZ2w");
    bd::Settings().WriteString(bd::kOnlineSection, bd::kProjectAddressKey, "https://example.org/bench");
    bd::Settings().WriteString(bd::kOnlineSection, bd::kCacheHoursKey, "0");
    return true;
  }();
  (void)configured;
  return server;
}

// One song of a list, selected, with its file: `seconds` of noise.
struct TOneSong {
  explicit TOneSong(int seconds) {
    const std::string path = dir / "song.flac";
    bd::test::RunProgram({"sox", "-n", "-r", "44100", "-c", "1", path, "synth", std::to_string(seconds), "pinknoise"});
    bd::TSong song;
    song.FileName = path;
    song.Artist = "Kino";
    song.Title = "Zvezda";
    bd::WriteSong(path, song);
    songs.push_back(song);
    bd::TListItem row;
    row.Caption = "song.flac";
    row.Data = 1;
    row.Selected = true;
    view.Add(std::move(row));
  }
  bd::test::TTempDir dir;
  bd::TListView view{bd::FileSongColumns()};
  bd::TSongs songs;
};

// Runs `search` and cancels once `ready` holds; the ms from the cancel to its return.
double CancelLatencyMs(const std::function<void()>& search, const std::function<bool()>& ready) {
  bd::TProgress progress;
  bd::SetProgress(&progress);
  Clock::time_point cancelled{};
  bd::SetProcessMessagesHook([&] {
    if (cancelled == Clock::time_point{} && progress.Running() && ready()) {
      cancelled = Clock::now();
      progress.Cancel();
    }
  });
  search();
  const Clock::time_point returned = Clock::now();
  bd::SetProcessMessagesHook({});
  bd::SetProgress(nullptr);
  if (cancelled == Clock::time_point{}) return -1;  // it ended before the cancel
  return std::chrono::duration<double, std::milli>(returned - cancelled).count();
}

// The latencies of the iterations; a search that ended before its cancel measured
// nothing and fails the benchmark.
struct TLatencies {
  double Total = 0, Worst = 0;
  bool Missed = false;

  void Add(double ms) {
    Missed = Missed || ms < 0;
    Total += ms;
    Worst = std::max(Worst, ms);
  }
  void Report(benchmark::State& state) const {
    if (Missed) return state.SkipWithError("a search ended before it was cancelled");
    state.counters["cancel_ms_mean"] = Total / static_cast<double>(state.iterations());
    state.counters["cancel_ms_worst"] = Worst;
  }
};

bool NoChoice(bd::TfWebSearchTrack&) { return false; }

// The calculator is busy with the two minutes it reads of a file when the user cancels.
void BM_CancelTrackSearchDuringFingerprint(benchmark::State& state) {
  if (!Server().Running()) return state.SkipWithError("the local server did not start");
  TOneSong song(120);
  TLatencies latencies;
  for (auto _ : state) {
    const Clock::time_point started = Clock::now();
    bd::TSongs found;
    const double ms = CancelLatencyMs(
        [&] { bd::TfWebSearchTrack::AcoustIDSearch(song.view, song.songs, found, NoChoice); },
        [&] { return Clock::now() - started > std::chrono::milliseconds(50); });
    latencies.Add(ms);
  }
  latencies.Report(state);
}
BENCHMARK(BM_CancelTrackSearchDuringFingerprint)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// AcoustID holds its answer when the user cancels.
void BM_CancelTrackSearchDuringLookUp(benchmark::State& state) {
  if (!Server().Running()) return state.SkipWithError("the local server did not start");
  TOneSong song(5);
  TLatencies latencies;
  for (auto _ : state) {
    const size_t asked = Server().Log().size();
    bd::TSongs found;
    const double ms = CancelLatencyMs(
        [&] { bd::TfWebSearchTrack::AcoustIDSearch(song.view, song.songs, found, NoChoice); },
        [&] { return Server().Log().size() > asked; });
    latencies.Add(ms);
  }
  latencies.Report(state);
}
BENCHMARK(BM_CancelTrackSearchDuringLookUp)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A lyrics site holds its page when the user cancels.
void BM_CancelLyricsSearch(benchmark::State& state) {
  if (!Server().Running()) return state.SkipWithError("the local server did not start");
  TOneSong song(1);
  const std::string sites = song.dir.WriteFile(
      "lyrics.js", json{{"data", {{{"name", "local"}, {"url", Server().Address() + "/lyrics/<artist>/<title>.html"},
                                   {"lyricsblock", "id=l"}, {"image", ""}}}}}.dump());
  bd::TfrTagEditor editor;
  editor.LoadLyricsServices(sites);
  editor.ReadFiles(song.view, song.songs);
  TLatencies latencies;
  for (auto _ : state) {
    const size_t asked = Server().Log().size();
    const double ms =
        CancelLatencyMs([&] { editor.SearchLyrics(0); }, [&] { return Server().Log().size() > asked; });
    latencies.Add(ms);
  }
  latencies.Report(state);
}
BENCHMARK(BM_CancelLyricsSearch)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// MusicBrainz holds its answer about a CD's disc identifier when the user cancels.
void BM_CancelDiscLookUp(benchmark::State& state) {
  if (!Server().Running()) return state.SkipWithError("the local server did not start");
  TOneSong song(1);
  TLatencies latencies;
  for (auto _ : state) {
    const size_t asked = Server().Log().size();
    bd::TSongs found;
    const double ms = CancelLatencyMs(
        [&] {
          bd::TfWebSearchAlbum::MusicBrainzDiscSearch(song.view, "held-disc", found,
                                                      [](bd::TfWebSearchAlbum&) { return false; });
        },
        [&] { return Server().Log().size() > asked; });
    latencies.Add(ms);
  }
  latencies.Report(state);
}
BENCHMARK(BM_CancelDiscLookUp)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
