#pragma once
// The editor of the replacement tables, "Замена текста": the tables on the left, the
// pairs of the chosen one in a grid on the right. Everything it does is the core's
// TfReplaceText; this draws it.

#include "app/ReplaceTextWindow.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QListWidget;
class QPushButton;
class QTableWidget;

class ReplaceTextWindow final : public QDialog {
  Q_OBJECT

 public:
  explicit ReplaceTextWindow(bd::TfReplaceText& tables, QWidget* parent = nullptr);

  QListWidget* Tables() const { return tables_; }
  QTableWidget* Grid() const { return grid_; }
  // The buttons of the tables, then those of the pairs.
  QPushButton* AddTableButton() const { return addTable_; }
  QPushButton* DeleteTableButton() const { return deleteTable_; }
  QPushButton* RenameTableButton() const { return renameTable_; }
  QPushButton* AddRowButton() const { return addRow_; }
  QPushButton* DeleteRowButton() const { return deleteRow_; }
  QPushButton* SaveChangesButton() const { return saveChanges_; }

 private:
  QWidget* CreateTablesColumn();
  QWidget* CreatePairsColumn();
  // Runs a command of the core and shows the tables and rows it leaves.
  void Run(const std::function<void()>& command);
  void Sync();
  QStringList ListedNames() const;
  void ShowRows();
  void TakeCell(int row);

  bd::TfReplaceText& core_;
  QListWidget* tables_ = nullptr;
  QTableWidget* grid_ = nullptr;
  QPushButton* addTable_ = nullptr;
  QPushButton* deleteTable_ = nullptr;
  QPushButton* renameTable_ = nullptr;
  QPushButton* addRow_ = nullptr;
  QPushButton* deleteRow_ = nullptr;
  QPushButton* saveChanges_ = nullptr;
  bool syncing_ = false;
};
