/*
 * A table view over its own ListViewModel that keeps Qt's selection and the core's in step. When
 * the user changes the selection, it is forwarded into the core range by range. Core selection
 * notices and model resets are copied back as whole-row runs. The mirroring_ flag stops either
 * direction from echoing into the other. Tooltips are suppressed for cells whose text fits, Enter
 * and double-click report an opened row, and Backspace asks to go back.
 */
#include "gui/ListViewTable.h"

#include "gui/ListImages.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

namespace {

void SelectRowsInCore(bd::TListView& view, const QItemSelection& selection, bool selected) {
  // Each range covers whole rows, so only its top and bottom rows matter.
  for (const QItemSelectionRange& range : selection) view.SelectRange(range.top(), range.bottom(), selected);
}

// The core's selected rows as runs of neighbouring rows.
QItemSelection SelectionOf(const ListViewModel& model) {
  QItemSelection selection;
  const auto& items = model.View().Items();
  const int lastColumn = model.columnCount() - 1;
  for (int row = 0; row < static_cast<int>(items.size()); ++row) {
    if (!items[static_cast<size_t>(row)].Selected) continue;
    const int first = row;
    while (row + 1 < static_cast<int>(items.size()) && items[static_cast<size_t>(row + 1)].Selected) ++row;
    // Spans every column so it matches the whole-row selection behaviour.
    selection.select(model.index(first, 0), model.index(row, lastColumn));
  }
  return selection;
}

// Whole rows are selected, so a focus frame around a single cell only distracts.
class RowDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem withoutFocus(option);
    withoutFocus.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, withoutFocus, index);
  }

  // The cell shows all of its value: one line, not cut short.
  bool ShowsWholeValue(const QStyleOptionViewItem& viewOption, const QModelIndex& index) const {
    QStyleOptionViewItem option(viewOption);
    initStyleOption(&option, index);
    // A cell whose displayed text differs from its tooltip, such as a value with several lines,
    // counts as not whole and keeps its tooltip.
    if (option.text != index.data(Qt::ToolTipRole).toString()) return false;
    const QStyle* style = option.widget->style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &option, option.widget);
    // The style keeps this much space free on each side of the text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    // Fits when the text's width is at most the text rectangle less the margin on both sides.
    return option.fontMetrics.horizontalAdvance(option.text) <= textRect.width() - 2 * margin;
  }
};

}  // namespace

ListViewTable::ListViewTable(bd::TListView& view, QWidget* parent) : QTableView(parent), model_(view) {
  // The model is a member, so it lives exactly as long as the view.
  setModel(&model_);
  // The view owns the delegate. CellIsCut casts the item delegate back to RowDelegate, so it must
  // stay this class.
  setItemDelegate(new RowDelegate(this));
  setIconSize(ListImageSize());
  setSelectionBehavior(SelectRows);
  setSelectionMode(ExtendedSelection);
  setEditTriggers(NoEditTriggers);
  setShowGrid(false);
  setWordWrap(false);
  setAlternatingRowColors(true);
  setTabKeyNavigation(false);
  setHorizontalScrollMode(ScrollPerPixel);
  ConfigureColumns();

  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &ListViewTable::ForwardSelection);
  connect(&model_, &ListViewModel::coreSelectionChanged, this, &ListViewTable::MirrorCoreSelection);
  // A reset drops Qt's selection, so the core's selection is copied back after it.
  connect(&model_, &ListViewModel::modelReset, this, &ListViewTable::MirrorCoreSelection);
  connect(&model_, &ListViewModel::scrollRequested, this, &ListViewTable::ShowRow);
  // Double-click reports only the row; the column is ignored.
  connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex& index) { emit rowOpened(index.row()); });
}

void ListViewTable::ConfigureColumns() {
  // Rows of one height, so long lists need no measuring.
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setStretchLastSection(true);
  // The file name, then the shorter tag columns.
  const int widths[] = {240, 55, 190, 150, 150, 50};
  // Sets only as many columns as both the list and the width table have. The last column then
  // stretches.
  for (int column = 0; column < std::min<int>(std::size(widths), model_.columnCount()); ++column)
    setColumnWidth(column, widths[column]);
}

void ListViewTable::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Returns without passing Enter on to QTableView, even when there is no current row.
      if (currentIndex().isValid()) emit rowOpened(currentIndex().row());
      return;
    case Qt::Key_Backspace:
      emit backRequested();
      return;
    default:
      QTableView::keyPressEvent(event);
  }
}

bool ListViewTable::viewportEvent(QEvent* event) {
  // Outside any cell indexAt gives an invalid index, which CellIsCut treats as not cut, so empty
  // space shows no tooltip either.
  if (event->type() == QEvent::ToolTip && !CellIsCut(indexAt(static_cast<QHelpEvent*>(event)->pos()))) {
    // A value the cell shows whole needs no tooltip repeating it.
    QToolTip::hideText();
    // Returning true marks the event handled, so QTableView does not show the tooltip.
    event->ignore();
    return true;
  }
  return QTableView::viewportEvent(event);
}

bool ListViewTable::CellIsCut(const QModelIndex& index) const {
  if (!index.isValid()) return false;
  QStyleOptionViewItem option;
  // Builds the option the view would pass its delegate, then gives it this cell's rectangle.
  initViewItemOption(&option);
  option.rect = visualRect(index);
  return !static_cast<const RowDelegate*>(itemDelegate())->ShowsWholeValue(option, index);
}

void ListViewTable::ForwardSelection(const QItemSelection& selected, const QItemSelection& deselected) {
  // A change Qt makes while copying the core's selection in is not sent back.
  if (mirroring_) return;
  mirroring_ = true;
  SelectRowsInCore(model_.View(), deselected, false);
  SelectRowsInCore(model_.View(), selected, true);
  mirroring_ = false;
  // Emitted after the core already holds the new selection, so listeners read the updated one.
  emit selectionEdited();
}

void ListViewTable::MirrorCoreSelection() {
  if (mirroring_) return;
  mirroring_ = true;
  // ClearAndSelect replaces the whole Qt selection. The selectionChanged this raises reaches
  // ForwardSelection, which returns at once because mirroring_ is set.
  selectionModel()->select(SelectionOf(model_), QItemSelectionModel::ClearAndSelect);
  mirroring_ = false;
}

void ListViewTable::ShowRow(int row) {
  const QModelIndex index = model_.index(row, 0);
  // A row outside the model is ignored.
  if (!index.isValid()) return;
  // Moves the current row without touching the selection, which stays as the core set it.
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  scrollTo(index, PositionAtCenter);
}
