#pragma once
// The main window: the header bar with its pages, the song source of the page above
// and the band of operations on the selected songs below.

#include "model/ListView.h"
#include "model/MetaData.h"

#include <QWidget>

class HeaderBar;
class InfoPanel;
class LocalFilesPanel;

class MainWindow final : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);

  // Shows the window in the size and state it had at the last exit.
  void ShowAsStored();

  LocalFilesPanel& LocalFiles() { return *localFiles_; }
  int PageSelected() const { return pageSelected_; }
  bd::TListView& CurrentListView();
  bd::TSongs& CurrentSongs();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* CreateLowerBand();
  void ChoosePage(int page);
  void NotSelected();
  void SelectionChanged();
  void StoreWindowSettings() const;

  HeaderBar* header_;
  LocalFilesPanel* localFiles_;
  InfoPanel* info_ = nullptr;
  int pageSelected_ = 0;
  bool shownBefore_ = false;
};
