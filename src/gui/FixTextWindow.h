#pragma once
// "Исправить кодировку": the repairs of the selected songs' text in a list of ticked
// rows; "Исправить" hands the ticked ones to the tag editor. The core is TfFixText.

#include "app/FixTextWindow.h"

#include <QDialog>

class QPushButton;
class QTableWidget;

class FixTextWindow final : public QDialog {
  Q_OBJECT

 public:
  FixTextWindow(bd::TfFixText& fixText, QWidget* parent = nullptr);

  QTableWidget* Table() const { return table_; }
  QPushButton* ApplyButton() const { return apply_; }

 private:
  void FillTable();

  bd::TfFixText& fixText_;
  QTableWidget* table_ = nullptr;
  QPushButton* apply_ = nullptr;
};

// Opens the window over the editor's selected songs; the ticked repairs become its edits.
void ShowFixTextWindow(bd::TfrTagEditor& editor, QWidget* parent);
