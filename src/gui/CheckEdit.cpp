#include "gui/CheckEdit.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStackedWidget>

namespace {

// A memo's lines end in "\r\n" in the tags, in "\n" in the widget.
QString MemoText(const std::string& text) {
  QString shown = QString::fromStdString(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

std::string TagText(QString memoText) {
  return memoText.replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toStdString();
}

// A disabled field is drawn in the window's colour, so that the fields to be written
// stand out.
void UseWindowColourWhenDisabled(QWidget* edit) {
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Disabled, QPalette::Base, palette.color(QPalette::Window));
  edit->setPalette(palette);
}

// A value put there by the program is shown from its start, as a narrow field
// would otherwise show only the end of a long mask.
void ShowFromStart(QLineEdit* line, const QString& text) {
  line->setText(text);
  line->setCursorPosition(0);
}

QComboBox* NewEditableComboBox() {
  auto* combo = new QComboBox;
  combo->setEditable(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  UseWindowColourWhenDisabled(combo);
  return combo;
}

}  // namespace

CheckEdit::CheckEdit(bd::TCustomCheck& field, TLabelPlace labelPlace, QWidget* parent)
    : QWidget(parent),
      field_(field),
      label_(new QLabel(QString::fromStdString(field.Label()))),
      checkBox_(new QCheckBox) {
  label_->installEventFilter(this);
  editor_ = CreateEditor();
  auto* editRow = new QHBoxLayout;
  editRow->setContentsMargins(0, 0, 0, 0);
  editRow->setSpacing(3);
  editRow->addWidget(editor_, 1);
  // Level with the line of a one-line field, with the first line of a memo.
  editRow->addWidget(checkBox_, 0, memo_ ? Qt::AlignTop : Qt::AlignVCenter);
  QBoxLayout* layout = labelPlace == LabelLeft ? static_cast<QBoxLayout*>(new QHBoxLayout(this))
                                               : static_cast<QBoxLayout*>(new QVBoxLayout(this));
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(labelPlace == LabelLeft ? 4 : 1);
  layout->addWidget(label_, 0, labelPlace == LabelLeft ? Qt::AlignTop | Qt::AlignLeft : Qt::AlignLeft);
  layout->addLayout(editRow, 1);
  // Beside a memo too, the label stands level with the first line.
  if (labelPlace == LabelLeft) label_->setMinimumHeight(QLineEdit().sizeHint().height());
  connect(checkBox_, &QCheckBox::toggled, this, &CheckEdit::TakeChecked);
  Sync();
}

QWidget* CheckEdit::CreateEditor() {
  switch (field_.Kind()) {
    case bd::TCustomCheck::ckMemo:
      memo_ = new QPlainTextEdit;
      memo_->setTabChangesFocus(true);
      UseWindowColourWhenDisabled(memo_);
      connect(memo_, &QPlainTextEdit::textChanged, this, [this] { TakeText(memo_->toPlainText()); });
      return memo_;
    case bd::TCustomCheck::ckComboBox:
      comboBox_ = NewEditableComboBox();
      connect(comboBox_, &QComboBox::editTextChanged, this, &CheckEdit::TakeText);
      return comboBox_;
    case bd::TCustomCheck::ckEdit:
      break;
  }
  // The line, and the list that takes its place while the songs disagree.
  lineEdit_ = new QLineEdit;
  UseWindowColourWhenDisabled(lineEdit_);
  comboBox_ = NewEditableComboBox();
  connect(lineEdit_, &QLineEdit::textChanged, this, &CheckEdit::TakeText);
  connect(comboBox_, &QComboBox::editTextChanged, this, &CheckEdit::TakeText);
  lineOrList_ = new QStackedWidget;
  lineOrList_->addWidget(lineEdit_);
  lineOrList_->addWidget(comboBox_);
  lineOrList_->setFixedHeight(qMax(lineEdit_->sizeHint().height(), comboBox_->sizeHint().height()));
  return lineOrList_;
}

void CheckEdit::SetLabelClickable(bool clickable) {
  clickable_ = clickable;
  label_->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CheckEdit::Sync() {
  syncing_ = true;
  setVisible(field_.Visible());
  checkBox_->setVisible(field_.CheckBoxVisible());
  checkBox_->setChecked(field_.Checked());
  checkBox_->setEnabled(field_.Enabled());
  label_->setEnabled(field_.Enabled());
  editor_->setEnabled(field_.FEditing());
  if (lineOrList_) lineOrList_->setCurrentWidget(field_.ShowsList() ? static_cast<QWidget*>(comboBox_) : lineEdit_);
  if (comboBox_) SyncItems();
  ShowText(field_.Text());
  syncing_ = false;
}

void CheckEdit::SyncItems() {
  QStringList items;
  for (const std::string& item : field_.Items()) items << QString::fromStdString(item);
  QStringList shown;
  for (int i = 0; i < comboBox_->count(); ++i) shown << comboBox_->itemText(i);
  if (shown == items) return;
  comboBox_->clear();
  comboBox_->addItems(items);
}

// Only what differs is set, so the cursor of a line being typed in stays where it is.
void CheckEdit::ShowText(const std::string& text) {
  if (memo_) {
    const QString shown = MemoText(text);
    if (memo_->toPlainText() != shown) memo_->setPlainText(shown);
    return;
  }
  const QString shown = QString::fromStdString(text);
  if (lineEdit_ && lineEdit_->text() != shown) ShowFromStart(lineEdit_, shown);
  if (comboBox_ && comboBox_->currentText() != shown) {
    comboBox_->setEditText(shown);
    ShowFromStart(comboBox_->lineEdit(), shown);
  }
}

void CheckEdit::TakeText(const QString& text) {
  if (syncing_) return;
  const std::string value = memo_ ? TagText(text) : text.toStdString();
  if (value == field_.Text()) return;
  field_.SetText(value);
  // The line and the list stand for one text.
  syncing_ = true;
  ShowText(field_.Text());
  syncing_ = false;
  emit edited();
}

void CheckEdit::TakeChecked(bool checked) {
  if (syncing_) return;
  field_.SetChecked(checked);
  Sync();
  emit edited();
}

bool CheckEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == label_ && clickable_ && label_->isEnabled() && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    emit labelClicked();
  return QWidget::eventFilter(watched, event);
}
