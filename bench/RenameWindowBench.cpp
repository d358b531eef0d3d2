// The frame "Имя файла" over a folder of 5,000 tagged songs, all selected: renaming
// them by the mask "<track 2d> - <title>", and back to their old names from an
// imported list, until the renamed rows are drawn. The local files panel and the frame
// are the window's own widgets, wired as the window wires them.

#include "base/BrevantDurovaConfig.h"
#include "base/UserInterface.h"
#include "gui/Application.h"
#include "gui/ListViewModel.h"
#include "gui/ListViewTable.h"
#include "gui/LocalFilesPanel.h"
#include "gui/RenameGeneratorFrame.h"
#include "model/MetaData.h"
#include "model/SongListView.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr int kSongs = 5000;
constexpr const char* kMask = "<track 2d> - <title>";

std::string OldName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "%05d", i);
  return name;
}

// Every title different, so that no two songs meet under one new name.
bd::TSong SongNumber(int i) {
  bd::TSong song;
  song.Track = std::to_string(i % 14 + 1);
  song.Title = "Песня номер " + std::to_string(i);
  song.Artist = "Исполнитель " + std::to_string(i % 300);
  return song;
}

// A failure would otherwise wait on a message box; it ends the run with its text.
class TFailingUserInterface final : public bd::TUserInterface {
 public:
  void ShowMessage(std::string_view text, std::string_view, bd::TMessageKind) override {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::abort();
  }
  bool Ask(std::string_view, std::string_view) override { return false; }
  std::optional<std::string> InputBox(std::string_view, std::string_view, std::string_view) override { return {}; }
  std::vector<std::string> OpenFiles(std::string_view, std::string_view) override { return {}; }
  std::optional<std::string> SelectFolder(std::string_view) override { return {}; }
  std::optional<std::string> SaveFile(std::string_view, std::string_view, std::string_view,
                                      std::string_view) override {
    return {};
  }
};

// The songs and the list of their old names, made once per run and removed at the end.
class TRenameFolder {
 public:
  TRenameFolder() {
    char pattern[] = "/tmp/bd-rename-window-bench-XXXXXX";
    root_ = ::mkdtemp(pattern);
    songs_ = root_ + "/songs";
    std::filesystem::create_directory(songs_);
    std::ofstream oldNames(OldNamesPath());
    for (int i = 0; i < kSongs; ++i) {
      const std::string path = songs_ + "/" + OldName(i) + ".mp3";
      std::ofstream(path).close();
      if (!bd::WriteSong(path, SongNumber(i))) std::abort();
      oldNames << OldName(i) << '\n';
    }
  }
  ~TRenameFolder() { std::filesystem::remove_all(root_); }

  const std::string& Songs() const { return songs_; }
  std::string OldNamesPath() const { return root_ + "/old-names.txt"; }

 private:
  std::string root_;
  std::string songs_;
};

struct TFrameOnFolder {
  TFrameOnFolder() : frame(generator) {
    QObject::connect(&panel, &LocalFilesPanel::filesClicked, &frame,
                     [this] { frame.ReadFiles(Files().ListView(), Files().Songs()); });
    if (!Files().ShowPath(folder.Songs())) std::abort();
    panel.CurrentTable().Model().FlushPendingRows();
    panel.show();
    generator.SetMask(kMask);
    std::string error;
    if (!generator.OpenTextFile(folder.OldNamesPath(), error)) std::abort();
    panel.CurrentTable().selectAll();
  }

  bd::TfrLocalFiles& Files() { return panel.Files(); }

  // "Тег файла" gives the new names, "Импорт" the old ones back.
  void ShowNames(bd::TfrRenameGenerator::TLayer layer) { frame.ShowPage(layer); }

  // The window's button: rename, then show the rows as they are now.
  void Rename() {
    if (!generator.RenameFiles(Files().ListView(), Files().Songs()).Empty()) std::abort();
    bd::RefreshSongRows(Files().ListView(), Files().Songs());
  }

  TRenameFolder folder;
  bd::TfrRenameGenerator generator;
  LocalFilesPanel panel;
  RenameGeneratorFrame frame;
};

// Made by the first benchmark; gone before the application, whose widgets they are.
std::unique_ptr<TFrameOnFolder> frameOnFolder;

TFrameOnFolder& Frame() {
  if (!frameOnFolder) frameOnFolder = std::make_unique<TFrameOnFolder>();
  return *frameOnFolder;
}

void DrawPending() {
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
}

// Times one way, the other untimed; every iteration ends with the old names.
void RenameAll(benchmark::State& state, bool timeToNewNames) {
  TFrameOnFolder& f = Frame();
  for (auto _ : state) {
    for (bd::TfrRenameGenerator::TLayer layer : {bd::TfrRenameGenerator::lrTags, bd::TfrRenameGenerator::lrImport}) {
      state.PauseTiming();
      f.ShowNames(layer);
      DrawPending();
      const bool timed = (layer == bd::TfrRenameGenerator::lrTags) == timeToNewNames;
      if (timed) state.ResumeTiming();
      f.Rename();
      DrawPending();
      if (!timed) state.ResumeTiming();
    }
  }
  if (f.Files().ListView().Caption(kSongs - 1) != OldName(kSongs - 1) + ".mp3")
    state.SkipWithError("the last song did not get its old name back");
  state.SetItemsProcessed(state.iterations() * kSongs);
}

void RenameByMask(benchmark::State& state) { RenameAll(state, true); }
void RenameBackFromImportedList(benchmark::State& state) { RenameAll(state, false); }
BENCHMARK(RenameByMask)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RenameBackFromImportedList)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Settings of their own, so the user's stay as they are.
  const std::filesystem::path config = std::filesystem::temp_directory_path() / "bd-rename-window-bench-config";
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  Application app(argc, argv);
  bd::LoadSettings(bd::DefaultConfigLocations(QCoreApplication::applicationFilePath().toStdString()));
  TFailingUserInterface ui;
  bd::SetUserInterface(&ui);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  frameOnFolder.reset();
  bd::SetUserInterface(nullptr);
  std::filesystem::remove_all(config);
  return 0;
}
