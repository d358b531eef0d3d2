/*
 * Shows the encoding repairs that TfFixText found as a read-only table whose first column holds
 * one tick box per row. Ticking or unticking writes back to TfFixText and enables the apply button
 * only while at least one row is ticked. ShowFixTextWindow builds the TfFixText on the stack,
 * reports when there is nothing to repair, and hands the ticked rows to the editor only if the
 * dialog is accepted.
 */
#include "gui/FixTextWindow.h"

#include "base/UserInterface.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

FixTextWindow::FixTextWindow(bd::TfFixText& fixText, QWidget* parent) : QDialog(parent), fixText_(fixText) {
  setWindowTitle(QStringLiteral("Исправить кодировку"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral(
      "Поля, текст которых был сохранён не в той кодировке. Отмеченные исправления\n"
      "будут показаны в списке и записаны кнопкой «Сохранить».")));
  table_ = new QTableWidget(0, static_cast<int>(bd::TfFixText::Columns().size()), this);
  QStringList headers;
  for (const std::string& column : bd::TfFixText::Columns()) headers << QString::fromStdString(column);
  table_->setHorizontalHeaderLabels(headers);
  table_->verticalHeader()->hide();
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Cells cannot be typed into, but the user-checkable first column still toggles its tick.
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(table_, 1);
  auto* buttons = new QDialogButtonBox;
  apply_ = buttons->addButton(QStringLiteral("Исправить"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // Filled before itemChanged is connected, so setting each item and its tick here does not call
  // SetChecked once per row.
  FillTable();
  connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // Only the first column carries a tick box; changes in other cells are ignored.
    if (item->column() != 0) return;
    fixText_.SetChecked(item->row(), item->checkState() == Qt::Checked);
    // For example, unticking the last ticked row brings CheckedCount to 0 and greys the button.
    apply_->setEnabled(fixText_.CheckedCount() > 0);
  });
  resize(900, 420);
}

void FixTextWindow::FillTable() {
  const int count = static_cast<int>(fixText_.Rows().size());
  table_->setRowCount(count);
  for (int row = 0; row < count; ++row) {
    const std::vector<std::string> cells = fixText_.Cells(row);
    for (int column = 0; column < static_cast<int>(cells.size()); ++column) {
      auto* item = new QTableWidgetItem(QString::fromStdString(cells[static_cast<size_t>(column)]));
      if (column == 0) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(fixText_.Rows()[static_cast<size_t>(row)].Checked ? Qt::Checked : Qt::Unchecked);
      }
      table_->setItem(row, column, item);
    }
  }
  table_->resizeColumnsToContents();
  apply_->setEnabled(fixText_.CheckedCount() > 0);
}

void ShowFixTextWindow(bd::TfrTagEditor& editor, QWidget* parent) {
  bd::TfFixText fixText(editor);
  if (fixText.Rows().empty()) {
    bd::UI().ShowMessage(bd::TfFixText::kNothingToRepair, "Исправить кодировку", bd::TMessageKind::Information);
    return;
  }
  FixTextWindow window(fixText, parent);
  // Cancel or closing the window discards the ticks; fixText lives until this function returns, so
  // Apply still sees them.
  if (window.exec() == QDialog::Accepted) fixText.Apply(editor);
}
