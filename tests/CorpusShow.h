#pragma once
// `bdtag show --json -r` over the whole corpus, each song beside what mutagen and
// ffprobe read of its file (EXPECTED.json), for the tests that compare the two.

#include "TestSupport.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace bd::test {

struct TCorpusSong {
  std::string File;         // the path inside the corpus
  nlohmann::json Song;      // as bdtag prints it
  nlohmann::json Expected;  // null when EXPECTED.json names no such file
};

// The caller has checked that the corpus is there.
inline std::vector<TCorpusSong> ShowWholeCorpus(const std::string& bdtag) {
  const std::string corpus = CorpusDir().string() + "/";
  std::ifstream expectedFile(corpus + "EXPECTED.json");
  const nlohmann::json expected = nlohmann::json::parse(expectedFile);
  const TTempDir config;  // the user's own settings stay out of it
  ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
  const TCommandResult result = RunProgram({bdtag, "show", "--json", "-r", corpus});
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(result.ExitCode, 0) << result.Err;

  std::vector<TCorpusSong> songs;
  std::istringstream lines(result.Out);
  for (std::string line; std::getline(lines, line);) {
    nlohmann::json song = nlohmann::json::parse(line);
    std::string file = song["file"].get<std::string>().substr(corpus.size());
    const auto found = expected.find(file);
    songs.push_back({std::move(file), std::move(song), found == expected.end() ? nlohmann::json() : *found});
  }
  return songs;
}

// Stream values one tool read of a file; a missing value is not compared.
struct TReference {
  std::optional<double> Duration;
  std::optional<double> BitRate;  // bit/s
  std::optional<int64_t> SampleRate;
  std::optional<int64_t> Channels;
};

template <typename T>
std::optional<T> JsonNumber(const nlohmann::json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || !object[key].is_number()) return std::nullopt;
  return object[key].get<T>();
}

// What mutagen read, when it read the file's stream.
inline std::optional<TReference> MutagenReference(const nlohmann::json& expected) {
  const nlohmann::json mutagen = expected.value("mutagen", nlohmann::json());
  if (!mutagen.is_object() || !mutagen.contains("info")) return std::nullopt;
  const nlohmann::json& info = mutagen["info"];
  return TReference{JsonNumber<double>(info, "length"), JsonNumber<double>(info, "bitrate"),
                    JsonNumber<int64_t>(info, "sample_rate"), JsonNumber<int64_t>(info, "channels")};
}

// What ffprobe read of one of the file's streams.
inline TReference FfprobeReference(const nlohmann::json& stream) {
  return {JsonNumber<double>(stream, "duration"), JsonNumber<double>(stream, "bit_rate"),
          JsonNumber<int64_t>(stream, "sample_rate"), JsonNumber<int64_t>(stream, "channels")};
}

}  // namespace bd::test
