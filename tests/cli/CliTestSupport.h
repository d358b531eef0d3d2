#pragma once
// The fixture of bdtag's tests: bdtag runs as a child with settings of its own and
// system messages in English, on files in a temporary folder.

#include "TestSupport.h"
#include "model/MetaData.h"
#include "model/SongFixtures.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace bd::test {

class TBdtagTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    ::setenv("LC_ALL", "C", 1);  // system error texts in English
  }
  void TearDown() override {
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("LC_ALL");
  }

  static TCommandResult Bdtag(std::vector<std::string> args) {
    args.insert(args.begin(), BD_BDTAG_PATH);
    return RunProgram(args);
  }

  // A usage error exits with 2 and points to the help.
  static void ExpectUsageError(const std::vector<std::string>& args) {
    const auto result = Bdtag(args);
    EXPECT_EQ(result.ExitCode, 2) << ::testing::PrintToString(args);
    EXPECT_NE(result.Err.find("bdtag --help"), std::string::npos) << result.Err;
  }

  // The command with --dry-run right after its name.
  static TCommandResult DryRun(std::vector<std::string> args) {
    args.insert(args.begin() + 1, "--dry-run");
    return Bdtag(std::move(args));
  }

  // The objects of `bdtag show --json` output, one a line.
  static std::vector<nlohmann::ordered_json> JsonLines(const std::string& out) {
    std::vector<nlohmann::ordered_json> songs;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) songs.push_back(nlohmann::ordered_json::parse(line));
    return songs;
  }

  // The songs bdtag shows for the path.
  static std::vector<nlohmann::ordered_json> ShownSongs(const std::string& path) {
    const auto result = Bdtag({"show", "--json", path});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    return JsonLines(result.Out);
  }

  // The song of one file as bdtag shows it.
  static nlohmann::ordered_json Shown(const std::string& file) {
    const auto songs = ShownSongs(file);
    EXPECT_EQ(songs.size(), 1u) << file;
    return songs.empty() ? nlohmann::ordered_json::object() : songs.front();
  }

  using TFields = std::map<std::string, std::string>;  // key -> value

  // The named fields of the song bdtag shows for the file.
  static TFields ShownFields(const std::string& file, const std::vector<std::string>& keys) {
    const auto song = Shown(file);
    TFields fields;
    for (const std::string& key : keys) fields[key] = song.value(key, "");
    return fields;
  }

  // The values of the file's song row: track, title, artist, album, year and genre.
  static std::vector<std::string> ShownRowValues(const std::string& file) {
    const auto song = Shown(file);
    std::vector<std::string> values;
    for (const char* key : {"track", "title", "artist", "album", "year", "genre"})
      values.push_back(song.value(key, ""));
    return values;
  }

  // An MP3 file of `frames` silent frames below the temporary folder, tagged with `tags`.
  std::string Mp3(const std::string& name, const TSong& tags = {}, int frames = 4) {
    const std::string path = dir.WriteFile(name, MpegFrames(frames));
    const TWriteResult written = WriteSong(path, tags);
    EXPECT_TRUE(written) << written.Reason();
    return path;
  }

  TTempDir config;
  TTempDir dir;
};

}  // namespace bd::test
