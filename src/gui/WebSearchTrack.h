#pragma once
// "AcoustID": the recordings that match one song's sound, over the core's
// TfWebSearchTrack; a click on a recording chooses it and closes the window.

#include "app/WebSearchTrack.h"

#include <QAbstractTableModel>
#include <QDialog>

class QTableView;

// The recordings: title and artist.
class WebTrackListModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit WebTrackListModel(const bd::TfWebSearchTrack& search, QObject* parent = nullptr)
      : QAbstractTableModel(parent), search_(search) {}

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  const bd::TfWebSearchTrack& search_;
};

class WebSearchTrackWindow final : public QDialog {
  Q_OBJECT

 public:
  explicit WebSearchTrackWindow(bd::TfWebSearchTrack& search, QWidget* parent = nullptr);

  QTableView* Recordings() const { return listView1_; }

 private:
  bd::TfWebSearchTrack& search_;
  QTableView* listView1_ = nullptr;
};
