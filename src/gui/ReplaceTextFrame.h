#pragma once
// The choice of replacement tables and letter case of a batch operation: the tables
// to check, five case buttons, "Редактор" and "Снять выделение со всех ". Everything
// it does is the core's TRegRep; this draws it.

#include "operations/ReplaceText.h"

#include <QStringList>
#include <QWidget>

#include <cstddef>

class QButtonGroup;
class QListWidget;
class QListWidgetItem;

class ReplaceTextFrame final : public QWidget {
  Q_OBJECT

 public:
  explicit ReplaceTextFrame(bd::TRegRep& regRep, QWidget* parent = nullptr);
  ~ReplaceTextFrame() override;

  QListWidget* Tables() const { return tables_; }
  // The case buttons, by FRegIndex.
  QButtonGroup* CaseButtons() const { return caseButtons_; }
  // Shows the tables, their checks and the case chosen.
  void Sync();

 private:
  QWidget* CreateCaseColumn();
  void TakeCheck(QListWidgetItem* item);
  void OpenEditor();
  QStringList ListedNames() const;

  bd::TRegRep& regRep_;
  QListWidget* tables_ = nullptr;
  QButtonGroup* caseButtons_ = nullptr;
  size_t tablesListener_ = 0;
  bool syncing_ = false;
};
