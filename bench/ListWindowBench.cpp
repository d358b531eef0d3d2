// The real window listing a folder, as a user opens it from the path bar: the time
// until the last row is drawn, then selecting every row (the information panel shows
// their totals before it returns), scrolling to the end and clicking one row, and how
// much more memory the window holds than it did over an empty folder. One listing per
// run, so that the peak belongs to it; bench/list-window repeats and compares.
//
//     bd-list-window-bench FOLDER
//
// prints one line: rows, seconds to the last row (wall and CPU), to select all, to scroll
// to the end, to select one row, and the peak resident memory over that of the empty
// window, in MiB.

#include "base/BrevantDurovaConfig.h"
#include "base/Progress.h"
#include "base/UserInterface.h"
#include "gui/Application.h"
#include "gui/InfoPanel.h"
#include "gui/ListViewTable.h"
#include "gui/LocalFilesPanel.h"
#include "gui/MainWindow.h"
#include "gui/PathBar.h"
#include "gui/ProgressDialog.h"
#include "model/FileControl.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

using TClock = std::chrono::steady_clock;

double SecondsSince(TClock::time_point start) {
  return std::chrono::duration<double>(TClock::now() - start).count();
}

rusage Usage() {
  rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage;
}

double PeakResidentMiB() { return static_cast<double>(Usage().ru_maxrss) / 1024.0; }

// User and system time of this process, both threads of a listing counted.
double CpuSeconds() {
  const rusage usage = Usage();
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs events until `done`, then lets the window draw what it changed.
void RunEventsUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
}

void RunPendingEvents() {
  RunEventsUntil([] { return true; });
}

class TFolderWindow {
 public:
  explicit TFolderWindow(const std::string& emptyFolder) : progress_(&window_) {
    bd::SetProgress(&progress_);
    bd::Settings().WriteString("Main", "Path", emptyFolder);
    window_.show();
    window_.ShowAsStored();
    ShowPathAndWait(emptyFolder);
  }
  ~TFolderWindow() { bd::SetProgress(nullptr); }

  // The user types the path into the path bar and presses Enter.
  void ShowPathAndWait(const std::string& folder) {
    emit window_.findChild<PathBar*>()->pathEntered(QString::fromStdString(folder));
    RunEventsUntil([&] {
      return Files().Path() == folder && !bd::Progress().Running() &&
             Table().Model().rowCount() == Files().ListView1.Count();
    });
  }

  bd::TfrLocalFiles& Files() { return window_.LocalFiles().Files(); }
  QString InfoText() const { return window_.TagBandInfoPanel()->toPlainText(); }
  ListViewTable& Table() { return window_.LocalFiles().CurrentTable(); }

 private:
  MainWindow window_;
  ProgressDialog progress_;
};

int Run(const std::string& folder) {
  const std::filesystem::path empty = std::filesystem::temp_directory_path() / "bd-list-window-bench-empty";
  std::filesystem::create_directories(empty);
  TFolderWindow window(empty.string());
  const double emptyPeak = PeakResidentMiB();

  auto start = TClock::now();
  const double cpuBefore = CpuSeconds();
  window.ShowPathAndWait(folder);
  const double listed = SecondsSince(start);
  const double listedCpu = CpuSeconds() - cpuBefore;
  const int rows = window.Files().ListView1.Count();

  start = TClock::now();
  window.Table().selectAll();
  RunPendingEvents();
  const double selected = SecondsSince(start);
  if (window.Files().ListView1.SelectedCount() != rows) {
    std::fprintf(stderr, "select all reached %d of %d rows\n", window.Files().ListView1.SelectedCount(), rows);
    return 1;
  }
  if (!window.InfoText().contains(QStringLiteral("Длительность"))) {
    std::fprintf(stderr, "the information panel shows no totals of the selection\n");
    return 1;
  }

  start = TClock::now();
  window.Table().scrollToBottom();
  RunPendingEvents();
  const double scrolled = SecondsSince(start);

  // A click on the last row: every other row lets go of its selection.
  start = TClock::now();
  window.Table().selectRow(rows - 1);
  RunPendingEvents();
  const double selectedOne = SecondsSince(start);
  if (window.Files().ListView1.SelectedCount() != 1) {
    std::fprintf(stderr, "a click left %d rows selected\n", window.Files().ListView1.SelectedCount());
    return 1;
  }

  std::printf("rows %d listed %.3f listed_cpu %.3f select_all %.3f scroll %.3f select_one %.3f extra_mib %.1f\n", rows,
              listed, listedCpu, selected, scrolled, selectedOne, PeakResidentMiB() - emptyPeak);
  return rows > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bd-list-window-bench FOLDER\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Settings of their own, so the user's stay as they are.
  const std::filesystem::path config = std::filesystem::temp_directory_path() /
                                       ("bd-list-window-bench-config-" + std::to_string(::getpid()));
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  Application app(argc, argv);
  bd::LoadSettings(bd::DefaultConfigLocations(QCoreApplication::applicationFilePath().toStdString()));
  bd::SetProcessMessagesHook([] { QCoreApplication::processEvents(); });
  const int result = Run(bd::NormalizePath(std::filesystem::absolute(argv[1]).lexically_normal().string()));
  bd::SetProcessMessagesHook(nullptr);
  std::filesystem::remove_all(config);
  return result;
}
