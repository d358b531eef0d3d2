/*
 * Draws the core's TfReplaceText as a list of table names and a two-column grid of search and
 * replacement pairs. Each button and list selection runs a core command through Run. Run then
 * calls Sync, which rebuilds the list, the selection, the button states and the grid from the
 * core. TakeCell sends grid edits back one row at a time. syncing_ keeps the list and grid changes
 * made by Sync from being taken as user actions.
 */
#include "gui/ReplaceTextWindow.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

namespace {

enum TGridColumn { gcSearch = 0, gcReplacement = 1 };

QPushButton* NewButton(const char* caption, QWidget* parent) {
  return new QPushButton(QString::fromUtf8(caption), parent);
}

// A caption over the list, the buttons beside it.
QWidget* Column(const char* caption, QWidget* list, std::initializer_list<QPushButton*> buttons) {
  auto* buttonColumn = new QVBoxLayout;
  for (QPushButton* button : buttons) buttonColumn->addWidget(button);
  buttonColumn->addStretch();
  auto* row = new QHBoxLayout;
  row->addWidget(list, 1);
  row->addLayout(buttonColumn);
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel(QString::fromUtf8(caption)));
  layout->addLayout(row, 1);
  return column;
}

// A cell never filled has no item and reads as an empty string.
QString CellText(const QTableWidget& grid, int row, int column) {
  const QTableWidgetItem* item = grid.item(row, column);
  return item == nullptr ? QString() : item->text();
}

}  // namespace

ReplaceTextWindow::ReplaceTextWindow(bd::TfReplaceText& tables, QWidget* parent) : QDialog(parent), core_(tables) {
  setWindowTitle(QStringLiteral("Замена текста"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* layout = new QHBoxLayout(this);
  // The tables column gets two parts of the width, the pairs column three.
  layout->addWidget(CreateTablesColumn(), 2);
  layout->addWidget(CreatePairsColumn(), 3);
  resize(640, 360);
  Sync();
}

QWidget* ReplaceTextWindow::CreateTablesColumn() {
  tables_ = new QListWidget;
  addTable_ = NewButton("Добавить", this);
  deleteTable_ = NewButton("Удалить", this);
  renameTable_ = NewButton("Переименовать", this);
  connect(tables_, &QListWidget::currentRowChanged, this, [this](int row) {
    // clear, addItems and setCurrentRow in Sync all raise currentRowChanged; syncing_ keeps them
    // from selecting tables in the core.
    if (!syncing_) Run([this, row] { core_.SelectTable(row); });
  });
  connect(addTable_, &QPushButton::clicked, this, [this] { Run([this] { core_.AddTable(); }); });
  connect(deleteTable_, &QPushButton::clicked, this, [this] { Run([this] { core_.DeleteTable(); }); });
  connect(renameTable_, &QPushButton::clicked, this, [this] { Run([this] { core_.RenameTable(); }); });
  return Column("Замена", tables_, {addTable_, deleteTable_, renameTable_});
}

QWidget* ReplaceTextWindow::CreatePairsColumn() {
  grid_ = new QTableWidget(0, 2);
  grid_->setHorizontalHeaderLabels({QStringLiteral("Оригинал"), QStringLiteral("Замена")});
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  addRow_ = NewButton("Добавить", this);
  deleteRow_ = NewButton("Удалить", this);
  saveChanges_ = NewButton("Сохранить изменения", this);
  connect(grid_, &QTableWidget::itemChanged, this, [this](const QTableWidgetItem* item) {
    if (!syncing_) TakeCell(item->row());
  });
  connect(addRow_, &QPushButton::clicked, this, [this] { Run([this] { core_.AddRow(); }); });
  connect(deleteRow_, &QPushButton::clicked, this, [this] {
    const int row = grid_->currentRow();
    // currentRow is -1 with no row current, and then nothing is deleted.
    if (row >= 0) Run([this, row] { core_.DeleteRow(static_cast<size_t>(row)); });
  });
  connect(saveChanges_, &QPushButton::clicked, this, [this] { Run([this] { core_.SaveChanges(); }); });
  return Column("Значения", grid_, {addRow_, deleteRow_, saveChanges_});
}

void ReplaceTextWindow::Run(const std::function<void()>& command) {
  command();
  Sync();
}

void ReplaceTextWindow::Sync() {
  syncing_ = true;
  QStringList names;
  for (const std::string& name : core_.Names()) names << QString::fromStdString(name);
  // The list is refilled only when the names differ, which otherwise keeps its scrolling.
  if (ListedNames() != names) {
    tables_->clear();
    tables_->addItems(names);
  }
  tables_->setCurrentRow(core_.SelectedIndex());
  // Adding a table is the only command left enabled with no table selected.
  for (QPushButton* button : {deleteTable_, renameTable_, addRow_, deleteRow_, saveChanges_})
    button->setEnabled(core_.TableSelected());
  ShowRows();
  syncing_ = false;
}

QStringList ReplaceTextWindow::ListedNames() const {
  QStringList names;
  for (int row = 0; row < tables_->count(); ++row) names << tables_->item(row)->text();
  return names;
}

void ReplaceTextWindow::ShowRows() {
  const std::vector<bd::TReplacePair>& rows = core_.Rows();
  // The row count is set first, then every row gets fresh items, so rows the core no longer has
  // disappear.
  grid_->setRowCount(static_cast<int>(rows.size()));
  for (int row = 0; const bd::TReplacePair& pair : rows) {
    grid_->setItem(row, gcSearch, new QTableWidgetItem(QString::fromStdString(pair.Search)));
    // row advances only after the second column, so both cells of a pair share a row.
    grid_->setItem(row++, gcReplacement, new QTableWidgetItem(QString::fromStdString(pair.Replacement)));
  }
  grid_->setEditTriggers(core_.GridEditable() ? QAbstractItemView::AllEditTriggers
                                              : QAbstractItemView::NoEditTriggers);
}

void ReplaceTextWindow::TakeCell(int row) {
  // The whole pair is sent, read from both cells, though only one changed; editing "Замена" in row
  // 2 sends row 2's search text with its new replacement.
  core_.SetRow(static_cast<size_t>(row), {CellText(*grid_, row, gcSearch).toStdString(),
                                          CellText(*grid_, row, gcReplacement).toStdString()});
}
