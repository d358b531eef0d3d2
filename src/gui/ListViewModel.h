#pragma once
// Shows a core list view to Qt views. Rows the core appends come in batches: a
// listing adds one row per file and lets events run after each, and one insert per
// row would make long lists slow.

#include "model/ListView.h"

#include <QAbstractTableModel>
#include <QTimer>

class ListViewModel final : public QAbstractTableModel, private bd::TListViewObserver {
  Q_OBJECT

 public:
  explicit ListViewModel(bd::TListView& view, QObject* parent = nullptr);
  ~ListViewModel() override;

  bd::TListView& View() const { return view_; }
  // Shows the rows still waiting for the next batch.
  void FlushPendingRows();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 signals:
  // The core changed the selection or asked to show a row.
  void coreSelectionChanged();
  void scrollRequested(int row);

 private:
  void RowsReset() override;
  void RowsInserted(int first, int count) override;
  void RowsChanged(int first, int last) override;
  void ColumnsChanged() override;
  void SelectionChanged() override;
  void ScrollTo(int row) override;

  bd::TListView& view_;
  int shownRows_ = 0;
  QTimer batchTimer_;
};
