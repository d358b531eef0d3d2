// The real window over a folder of 10,000 tagged songs: selecting them all until the
// editor's merged fields are drawn, and one key typed into the ticked title field until
// the preview of every selected row is drawn. What the user waits for, Qt included.

#include "base/BrevantDurovaConfig.h"
#include "gui/Application.h"
#include "gui/CheckEdit.h"
#include "gui/ListViewTable.h"
#include "gui/LocalFilesPanel.h"
#include "gui/MainWindow.h"
#include "gui/TagEditorFrame.h"
#include "model/MetaData.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int kSongs = 10000;

// Titles all different, a few hundred artists and albums, shared years and genres.
bd::TSong SongNumber(int i) {
  bd::TSong song;
  song.Track = std::to_string(i % 14 + 1);
  song.Title = "Песня номер " + std::to_string(i);
  song.Artist = "Исполнитель " + std::to_string(i % 300);
  song.Album = "Альбом " + std::to_string(i % 900);
  song.Year = std::to_string(1960 + i % 60);
  song.Genre = i % 3 == 0 ? "Rock" : "Pop";
  return song;
}

// Made once per run in the temporary folder, removed at the end.
class TLibraryFolder {
 public:
  TLibraryFolder() {
    char pattern[] = "/tmp/bd-editor-window-bench-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    for (int i = 0; i < kSongs; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/%05d.mp3", i);
      const std::string path = folder_ + name;
      std::FILE* file = std::fopen(path.c_str(), "wb");
      if (file != nullptr) std::fclose(file);
      if (!bd::WriteSong(path, SongNumber(i))) std::abort();
    }
  }
  ~TLibraryFolder() { std::filesystem::remove_all(folder_); }

  const std::string& Path() const { return folder_; }

 private:
  std::string folder_;
};

struct TWindowOnLibrary {
  TWindowOnLibrary() {
    bd::Settings().WriteString("Main", "Path", library.Path());
    window.ShowAsStored();
    if (!QTest::qWaitFor([this] { return window.LocalFiles().Files().Path() == library.Path(); }, 600000))
      std::abort();
    Table().Model().FlushPendingRows();
  }

  ListViewTable& Table() { return window.LocalFiles().CurrentTable(); }
  CheckEdit& Field(bd::TEditorField field) { return window.TagEditor().FieldEdit(field); }

  TLibraryFolder library;
  MainWindow window;
};

TWindowOnLibrary& Window() {
  static TWindowOnLibrary window;
  return window;
}

void DrawPending() {
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
}

void SelectAllAndFillTheFields(benchmark::State& state) {
  TWindowOnLibrary& w = Window();
  for (auto _ : state) {
    state.PauseTiming();
    w.Table().clearSelection();
    DrawPending();
    state.ResumeTiming();
    w.Table().selectAll();
    DrawPending();
  }
  if (w.window.TagEditor().Editor().Field(bd::TEditorField::Title).Items().size() != kSongs)
    state.SkipWithError("the title field does not list every selected song's title");
}
BENCHMARK(SelectAllAndFillTheFields)->Unit(benchmark::kMillisecond)->UseRealTime();

void TypeIntoTheTitleOfAllSelected(benchmark::State& state) {
  TWindowOnLibrary& w = Window();
  w.Table().selectAll();
  DrawPending();
  CheckEdit& title = w.Field(bd::TEditorField::Title);
  title.CheckBox()->click();
  // With 10,000 different titles the field is its list, typed into like a line.
  QWidget* edit = title.ComboBox()->isVisible() ? static_cast<QWidget*>(title.ComboBox()) : title.LineEdit();
  edit->setFocus();
  bool erase = false;
  for (auto _ : state) {
    // One key: a letter appended, then taken back.
    if (erase)
      QTest::keyClick(edit, Qt::Key_Backspace);
    else
      QTest::keyClick(edit, Qt::Key_X);
    erase = !erase;
    DrawPending();
  }
  if (w.window.CurrentListView().Cell(kSongs - 1, 2).empty())
    state.SkipWithError("the preview did not reach the last row");
}
BENCHMARK(TypeIntoTheTitleOfAllSelected)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Settings of their own, so the user's stay as they are.
  const std::filesystem::path config = std::filesystem::temp_directory_path() / "bd-editor-window-bench-config";
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  Application app(argc, argv);
  bd::LoadSettings(bd::DefaultConfigLocations(QCoreApplication::applicationFilePath().toStdString()));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(config);
  return 0;
}
