#pragma once
// "ВКонтакте": the VK search window over the core's TfVKSearch. Layer 0 searches all of
// VK's audio and adds the checked tracks; layer 1 lists the releases that hold a song
// and builds the checked tracks of one into an album.

#include "app/VKSearchWindow.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTableWidget;

class VKSearchWindow final : public QDialog {
  Q_OBJECT

 public:
  VKSearchWindow(bd::TfVKSearch& search, QWidget* parent = nullptr);
  ~VKSearchWindow() override { search_.OnChanged = nullptr; }

  QLineEdit& QueryField() { return *query_; }
  QCheckBox& PerformerOnlyBox() { return *performerOnly_; }
  QTableWidget& Results() { return *results_; }
  QTableWidget& AlbumTracks() { return *albumTracks_; }
  QComboBox& Releases() { return *releases_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* CreateSearchLayer();
  QWidget* CreateAlbumLayer();
  void RunSearch();
  void ShowRows();
  void TakeChecks();

  bd::TfVKSearch& search_;
  QStackedWidget* layers_ = nullptr;
  QLineEdit* query_ = nullptr;
  QCheckBox* performerOnly_ = nullptr;
  QTableWidget* results_ = nullptr;
  QLabel* songLabel_ = nullptr;
  QComboBox* releases_ = nullptr;
  QTableWidget* albumTracks_ = nullptr;
  bool searchedOnShow_ = false;
};
