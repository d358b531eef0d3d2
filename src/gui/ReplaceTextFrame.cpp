/*
 * Draws the core's TRegRep as a checkable list of replacement tables beside a column of five case
 * buttons. Clicks and checks go to the TRegRep at once. Sync copies its table names, checks and
 * case index back, with syncing_ set so the check changes it makes are not sent back. A listener
 * registered with the core rereads the tables when any editor reports a change, and the destructor
 * removes it.
 */
#include "gui/ReplaceTextFrame.h"

#include "app/ReplaceTextWindow.h"
#include "gui/ReplaceTextWindow.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace {

// In the order of FRegIndex.
constexpr const char* kCaseCaptions[] = {"КАк еСть", "нижний регистр", "ВЕРХНИЙ РЕГИСТР", "Как. В предложениях.",
                                         "Каждая Первая Верхняя"};

QStringList Names(const bd::TRegRep& regRep) {
  QStringList names;
  for (const std::string& name : regRep.Names()) names << QString::fromStdString(name);
  return names;
}

}  // namespace

ReplaceTextFrame::ReplaceTextFrame(bd::TRegRep& regRep, QWidget* parent) : QWidget(parent), regRep_(regRep) {
  tables_ = new QListWidget;
  connect(tables_, &QListWidget::itemChanged, this, &ReplaceTextFrame::TakeCheck);
  auto* editor = new QPushButton(QStringLiteral("Редактор"));
  connect(editor, &QPushButton::clicked, this, &ReplaceTextFrame::OpenEditor);
  auto* uncheck = new QPushButton(QStringLiteral("Снять выделение со всех "));
  connect(uncheck, &QPushButton::clicked, this, [this] {
    regRep_.UncheckAll();
    Sync();
  });
  // One above the other, so that both captions are read whole in the narrow column.
  auto* tablesColumn = new QVBoxLayout;
  tablesColumn->setSpacing(2);
  tablesColumn->addWidget(tables_, 1);
  tablesColumn->addWidget(editor);
  tablesColumn->addWidget(uncheck);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(tablesColumn);
  layout->addWidget(CreateCaseColumn());
  // Tables added, renamed or deleted in any editor: the list is read again.
  tablesListener_ = bd::AddReplaceTablesListener([this] {
    regRep_.UpdateReplaceText();
    Sync();
  });
  Sync();
}

// Hands back the id that AddReplaceTablesListener returned for this frame's callback.
ReplaceTextFrame::~ReplaceTextFrame() { bd::RemoveReplaceTablesListener(tablesListener_); }

QWidget* ReplaceTextFrame::CreateCaseColumn() {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  caseButtons_ = new QButtonGroup(column);
  // Button i stands for case index i, the value Sync reads and SetRegIndex takes.
  for (int i = 0; i < static_cast<int>(std::size(kCaseCaptions)); ++i) {
    auto* button = new QRadioButton(QString::fromUtf8(kCaseCaptions[i]));
    caseButtons_->addButton(button, i);
    layout->addWidget(button);
  }
  layout->addStretch();
  connect(caseButtons_, &QButtonGroup::idClicked, this, [this](int regIndex) { regRep_.SetRegIndex(regIndex); });
  return column;
}

void ReplaceTextFrame::TakeCheck(QListWidgetItem* item) {
  // itemChanged also fires for the check states Sync sets; syncing_ drops those. The list row is
  // the table's index in the TRegRep.
  if (!syncing_) regRep_.SetChecked(tables_->row(item), item->checkState() == Qt::Checked);
}

void ReplaceTextFrame::OpenEditor() {
  // The editor starts at the table current in the list, or with -1 when no row is current.
  bd::TfReplaceText tables(tables_->currentRow());
  ReplaceTextWindow window(tables, this);
  window.exec();
  // Pairs of a checked table may have changed without the list of tables changing.
  if (regRep_.OnChange) regRep_.OnChange();
}

void ReplaceTextFrame::Sync() {
  syncing_ = true;
  // The list is rebuilt only when the names differ, so a mere check change keeps the current row
  // and scrolling.
  if (ListedNames() != Names(regRep_)) {
    tables_->clear();
    for (const QString& name : Names(regRep_)) {
      auto* item = new QListWidgetItem(name, tables_);
      // No ItemIsEditable flag: names change only in the editor.
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    }
  }
  for (int i = 0; i < tables_->count(); ++i)
    tables_->item(i)->setCheckState(regRep_.Checked(i) ? Qt::Checked : Qt::Unchecked);
  caseButtons_->button(regRep_.RegIndex())->setChecked(true);
  syncing_ = false;
}

QStringList ReplaceTextFrame::ListedNames() const {
  QStringList names;
  for (int i = 0; i < tables_->count(); ++i) names << tables_->item(i)->text();
  return names;
}
