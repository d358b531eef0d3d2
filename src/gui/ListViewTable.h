#pragma once
// A song list on screen: whole rows, several selectable, the selection kept equal to
// the core's in both directions. A cell too narrow for its value, or holding several
// values, shows all of it in a tooltip.

#include "gui/ListViewModel.h"

#include <QTableView>

class ListViewTable final : public QTableView {
  Q_OBJECT

 public:
  explicit ListViewTable(bd::TListView& view, QWidget* parent = nullptr);

  ListViewModel& Model() { return model_; }

 signals:
  // The user changed the selection.
  void selectionEdited();
  // Double-click or Enter on a row.
  void rowOpened(int row);
  // Backspace.
  void backRequested();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void ConfigureColumns();
  // The cell does not show all of its value.
  bool CellIsCut(const QModelIndex& index) const;
  void ForwardSelection(const QItemSelection& selected, const QItemSelection& deselected);
  void MirrorCoreSelection();
  void ShowRow(int row);

  ListViewModel model_;
  bool mirroring_ = false;
};
