#pragma once
// The local files panel: the folder tab with its path bar and the free-list tab, each
// with its song list. Everything it does is the core's TfrLocalFiles; this draws it.

#include "app/LocalFilesPanel.h"

#include <QWidget>

#include <functional>
#include <vector>

class ListViewTable;
class PathBar;
class QPushButton;
class QButtonGroup;
class QLabel;
class QMenu;
class QStackedWidget;
class QToolButton;

class LocalFilesPanel final : public QWidget {
  Q_OBJECT

 public:
  explicit LocalFilesPanel(QWidget* parent = nullptr);

  bd::TfrLocalFiles& Files() { return files_; }
  ListViewTable& CurrentTable();
  // "Конструктор отчетов" of the folder tab, then of the free list, and their menu.
  const std::vector<QToolButton*>& ReportButtons() const { return reportButtons_; }
  QMenu* ReportMenu() const { return reportMenu_; }
  // Opens the stored folder, or the music folder when it is gone.
  void ConfigLoad(const std::string& storedPath);
  // The folder, CUE sheet or files the program was started with.
  void OpenPaths(std::vector<std::string> paths);

 signals:
  // A new folder or CUE sheet is shown.
  void goneToDir();
  // The selection may have changed.
  void filesClicked();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QWidget* CreateTabSwitch();
  QWidget* CreateFolderActions();
  QWidget* CreateArbitraryActions();
  QWidget* CreateFolderPathRow();
  QWidget* CreateIncompleteNote();
  // Shows the note while the folder tab's list is incomplete; the core raises
  // OnFilesClick whenever that may have changed.
  void UpdateIncompleteNote();
  ListViewTable* CreateTable(bd::TListView& view);
  // "Переименовать текущую папку" from the tags of the first selected song.
  void RenameCurrentFolder();
  // The two "Конструктор отчетов" buttons open the designer over the current list;
  // their menu of templates writes the chosen one's report.
  QMenu* CreateReportMenu();
  QToolButton* CreateReportButton();
  void FillReportMenu();
  void OpenReportDesigner();
  void ShowTab(bd::TfrLocalFiles::TTab tab);
  // Runs a core action after the current event is done, then shows its path.
  void Defer(std::function<void()> action);

  bd::TfrLocalFiles files_;
  ListViewTable* folderTable_ = nullptr;
  ListViewTable* arbitraryTable_ = nullptr;
  QWidget* folderActions_ = nullptr;
  QWidget* arbitraryActions_ = nullptr;
  QWidget* folderPathRow_ = nullptr;
  QWidget* incompleteNote_ = nullptr;
  QPushButton* renameFolder_ = nullptr;
  QMenu* reportMenu_ = nullptr;
  std::vector<QToolButton*> reportButtons_;
  PathBar* pathBar_ = nullptr;
  QStackedWidget* tables_ = nullptr;
  QButtonGroup* tabSwitch_ = nullptr;
};
