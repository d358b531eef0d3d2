#pragma once
// "Альбом": the album window over the core's TfWebSearchAlbum. The search starts once
// the window is up, under the progress dialog; rows are dragged onto each other to
// change which file gets which track.

#include "app/WebSearchAlbum.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <string>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;

// The rows of the window: the file, then the track's number, title and artist.
class WebAlbumRowsModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit WebAlbumRowsModel(const bd::TfWebSearchAlbum& album, QObject* parent = nullptr)
      : QAbstractTableModel(parent), album_(album) {}

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
  // The rows changed in the core.
  void Refresh();

 private:
  const bd::TfWebSearchAlbum& album_;
};

class WebSearchAlbumWindow final : public QDialog {
  Q_OBJECT

 public:
  WebSearchAlbumWindow(bd::TfWebSearchAlbum& album, std::vector<std::string> genres, QWidget* parent = nullptr);
  ~WebSearchAlbumWindow() override { album_.OnChanged = nullptr; }

  QAbstractButton* SourceButton(bd::TAlbumSource source) const;
  // By durations: one button per CDDB server instead of the two sources.
  QAbstractButton* ServerButton(int index) const;
  QComboBox* AlbumList() const { return comboBox1_; }
  QToolButton* GoButton() const { return go_; }
  QTableView* Rows() const { return listView1_; }
  QLineEdit* AlbumEdit() const { return eAlbum_; }
  QComboBox* GenreEdit() const { return eGenre_; }
  QLineEdit* YearEdit() const { return eYear_; }
  QPushButton* ApplyButton() const { return bApply_; }
  // Row `from` dropped onto row `to` (or below the last row, as onto the last).
  void DropRow(int from, int to);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* CreateTopRow();
  QWidget* CreateAlbumRow();
  QWidget* CreateFields(std::vector<std::string> genres);
  // Draws what the core has now.
  void ShowAlbum();
  void TakeFields();

  bd::TfWebSearchAlbum& album_;
  WebAlbumRowsModel* rows_;
  QButtonGroup* sources_ = nullptr;
  QButtonGroup* servers_ = nullptr;
  QPushButton* bApply_ = nullptr;
  QComboBox* comboBox1_ = nullptr;
  QToolButton* go_ = nullptr;
  QTableView* listView1_ = nullptr;
  QLineEdit* eAlbum_ = nullptr;
  QComboBox* eGenre_ = nullptr;
  QLineEdit* eYear_ = nullptr;
  bool searched_ = false;
};
