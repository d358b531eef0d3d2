#include "gui/MainWindow.h"

#include "base/BrevantDurovaConfig.h"
#include "base/Progress.h"
#include "app/InfoPanel.h"
#include "gui/HeaderBar.h"
#include "gui/InfoPanel.h"
#include "gui/LocalFilesPanel.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int kDesignedWidth = 982;
constexpr int kDesignedHeight = 708;
constexpr int kLowerBandHeight = 200;
constexpr int kStateMinimized = 1;
constexpr int kStateMaximized = 2;

struct TPage {
  const char* Caption;
  const char* Hint;
  // Shows the local files panel; the other sources are not there yet.
  bool LocalFiles;
};

constexpr TPage kPages[] = {
    {"Редактор тегов", "", true},
    {"ВКонтакте", "Редактирование тегов песен, скачивание, поиск и добавление", false},
    {"iPod", "Устройства iPod/iPhone/iPad", false},
    {"Аудио CD", "Граббер аудио CD", false},
    {"Конвертер", "Аудио конвертер", true},
};

int WindowStateCode(Qt::WindowStates state) {
  if (state & Qt::WindowMinimized) return kStateMinimized;
  if (state & Qt::WindowMaximized) return kStateMaximized;
  return 0;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent), header_(new HeaderBar), localFiles_(new LocalFilesPanel) {
  setWindowTitle(QStringLiteral("Brevant Durova v%1").arg(BD_VERSION_TEXT));
  setMinimumSize(945, 650);
  resize(bd::Settings().ReadInteger("MainForm", "Width", kDesignedWidth),
         bd::Settings().ReadInteger("MainForm", "Height", kDesignedHeight));

  for (int page = 0; page < static_cast<int>(std::size(kPages)); ++page) {
    header_->AddPage(QString::fromUtf8(kPages[page].Caption), QString::fromUtf8(kPages[page].Hint));
    header_->SetPageAvailable(page, kPages[page].LocalFiles);
  }
  header_->SelectPage(pageSelected_);
  connect(header_, &HeaderBar::pageClicked, this, &MainWindow::ChoosePage);
  connect(localFiles_, &LocalFilesPanel::goneToDir, this, &MainWindow::NotSelected);
  connect(localFiles_, &LocalFilesPanel::filesClicked, this, &MainWindow::SelectionChanged);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(header_);
  layout->addWidget(localFiles_, 1);
  layout->addWidget(CreateLowerBand());
}

QWidget* MainWindow::CreateLowerBand() {
  auto* band = new QWidget;
  band->setFixedHeight(kLowerBandHeight);
  info_ = new InfoPanel;
  auto* layout = new QHBoxLayout(band);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(info_);
  return band;
}

void MainWindow::ShowAsStored() {
  if (const QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  if (bd::Settings().ReadInteger("MainForm", "State", 0) == kStateMaximized)
    showMaximized();
  else
    show();
}

bd::TListView& MainWindow::CurrentListView() { return localFiles_->Files().ListView(); }

bd::TSongs& MainWindow::CurrentSongs() { return localFiles_->Files().Songs(); }

void MainWindow::ChoosePage(int page) {
  if (!kPages[page].LocalFiles) return;
  pageSelected_ = page;
  header_->SelectPage(page);
  bd::RefreshSongRows(CurrentListView(), CurrentSongs());
  SelectionChanged();
}

void MainWindow::NotSelected() { info_->clear(); }

void MainWindow::SelectionChanged() { info_->ShowLines(bd::ShowSongsInfo(CurrentListView(), CurrentSongs())); }

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shownBefore_) return;
  shownBefore_ = true;
  localFiles_->ConfigLoad(bd::Settings().ReadString("Main", "Path", ""));
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The window takes no input while an operation runs; closing waits for its end.
  if (bd::Progress().Running()) {
    event->ignore();
    return;
  }
  StoreWindowSettings();
  QWidget::closeEvent(event);
}

void MainWindow::StoreWindowSettings() const {
  bd::TIniFile& settings = bd::Settings();
  settings.WriteString("Main", "Path", localFiles_->Files().Path());
  const int state = WindowStateCode(windowState());
  settings.WriteInteger("MainForm", "State", state);
  if (state != 0) return;
  settings.WriteInteger("MainForm", "Height", height());
  settings.WriteInteger("MainForm", "Width", width());
}
