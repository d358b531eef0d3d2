// The MusicBrainz rate against a local server: ten release searches in a row keep one
// request a second (>= 9 s in all), and a cancel while a search waits for its turn
// ends the wait at once (the time from the cancel to the return, in ms).

#include "LocalServer.h"
#include "base/BrevantDurovaConfig.h"
#include "base/Progress.h"
#include "base/UserInterface.h"
#include "online/MusicBrainz.h"
#include "online/OnlineError.h"
#include "online/OnlineSettings.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// The server lives for the whole run; the settings point MusicBrainz at it.
bd::test::TLocalServer& Server() {
  static bd::test::TLocalServer server(
      {bd::test::Route("/ws/2/release/", nlohmann::json{{"file", bd::test::OnlineFixture("musicbrainz/search-release.xml")}})});
  static const bool configured = [] {
    bd::Settings().WriteString(bd::kOnlineSection, "MusicBrainz", server.Address());
    bd::Settings().WriteString(bd::kOnlineSection, bd::kProjectAddressKey, "https://example.org/bench");
    bd::Settings().WriteString(bd::kOnlineSection, bd::kCacheHoursKey, "0");
    return true;
  }();
  (void)configured;
  return server;
}

void BM_TenMusicBrainzLookups(benchmark::State& state) {
  if (!Server().Running()) {
    state.SkipWithError("the local server did not start");
    return;
  }
  for (auto _ : state) {
    bd::TMBAlbums albums;
    for (int i = 0; i < 10; ++i) albums.Lookup("Pop Music");
    benchmark::DoNotOptimize(albums.Count());
  }
}
BENCHMARK(BM_TenMusicBrainzLookups)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// A search that waits for its turn (the previous request was just made) is cancelled
// by the progress dialog after a few polls of the interface.
void BM_CancelDuringRateWait(benchmark::State& state) {
  if (!Server().Running()) {
    state.SkipWithError("the local server did not start");
    return;
  }
  double totalLatencyMs = 0;
  double worstLatencyMs = 0;
  for (auto _ : state) {
    bd::TMBAlbums albums;
    albums.Lookup("Pop Music");  // takes the turn: the next one is a second away
    bd::TProgress progress;
    progress.Init();
    Clock::time_point cancelled{};
    int polls = 0;
    bd::SetProcessMessagesHook([&] {
      if (++polls == 5) {
        cancelled = Clock::now();
        progress.Cancel();
      }
    });
    bd::SetProgress(&progress);
    try {
      albums.Lookup("Pop Music");
      state.SkipWithError("the search was not cancelled");
    } catch (const bd::EOnlineCancelled&) {
    }
    const double latencyMs = std::chrono::duration<double, std::milli>(Clock::now() - cancelled).count();
    bd::SetProgress(nullptr);
    bd::SetProcessMessagesHook({});
    totalLatencyMs += latencyMs;
    worstLatencyMs = std::max(worstLatencyMs, latencyMs);
  }
  state.counters["cancel_ms_mean"] = totalLatencyMs / static_cast<double>(state.iterations());
  state.counters["cancel_ms_worst"] = worstLatencyMs;
}
BENCHMARK(BM_CancelDuringRateWait)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
