#pragma once
// The tag editor's window over songs an online look-up can work on: files the
// fingerprint calculator reads, the online settings pointed at local servers, and
// mutagen reading back what "Сохранить" wrote.

#include "EditorWindowFixture.h"
#include "LocalServer.h"

#include <QApplication>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>

namespace bd::test {

class TOnlineEditorTest : public TEditorWindowTest {
 protected:
  // Five seconds of noise, with tags.
  std::string AddFlac(const std::string& name, const TSong& tags) {
    const std::string path = (std::filesystem::path(folder) / name).string();
    const TCommandResult made =
        RunProgram({"sox", "-n", "-r", "11025", "-c", "1", path, "synth", "5", "pinknoise", "vol", "0.5"});
    EXPECT_EQ(made.ExitCode, 0) << made.Err;
    const TWriteResult written = WriteSong(path, tags);
    EXPECT_TRUE(written) << written.Reason();
    return path;
  }

  // Mutagen's reading of a Vorbis comment field of each file, line breaks as "\n".
  static std::map<std::string, std::string> MutagenField(const std::vector<std::string>& paths,
                                                         const std::string& field) {
    std::vector<std::string> argv = {kSystemPython, "-c", R"(
import json, sys
from mutagen.flac import FLAC
print(json.dumps({p: '\n'.join((FLAC(p).tags or {}).get(sys.argv[1], [''])).replace('\r\n', '\n')
                  for p in sys.argv[2:]}))
)", field};
    argv.insert(argv.end(), paths.begin(), paths.end());
    const TCommandResult read = RunProgram(argv);
    EXPECT_EQ(read.ExitCode, 0) << read.Err;
    return nlohmann::json::parse(read.Out, nullptr, false).get<std::map<std::string, std::string>>();
  }

  // Runs `inside` on the modal window of that type once it is open.
  template <typename Window>
  static void WhenOpen(const std::function<void(Window&)>& inside) {
    QTimer::singleShot(0, [inside] {
      auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
      ASSERT_NE(window, nullptr);
      inside(*window);
    });
  }

  TOnlineSettingsScope online_;
};

}  // namespace bd::test
