/*
 * Shows a folder path in a line edit with one button, which either applies the typed path or asks
 * for the folder to be listed again. Editing starts at the first user keystroke and ends at
 * SetPath. During an edit, the event filter puts the stored path back when the line loses focus or
 * gets Escape.
 */
#include "gui/PathBar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

PathBar::PathBar(QWidget* parent) : QWidget(parent), line_(new QLineEdit(this)), button_(new QToolButton(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(line_, 1);
  layout->addWidget(button_);
  button_->setAutoRaise(true);
  line_->installEventFilter(this);
  // textEdited comes only from the user, so the setText in SetPath does not start editing.
  connect(line_, &QLineEdit::textEdited, this, [this] { SetEditing(true); });
  connect(line_, &QLineEdit::returnPressed, this, &PathBar::Apply);
  connect(button_, &QToolButton::clicked, this, &PathBar::Apply);
  SetEditing(false);
}

void PathBar::SetPath(const QString& path) {
  path_ = path;
  line_->setText(path);
  SetEditing(false);
}

void PathBar::SetEditing(bool editing) {
  editing_ = editing;
  QStyle* style = QApplication::style();
  button_->setIcon(editing ? QIcon::fromTheme("go-jump", style->standardIcon(QStyle::SP_ArrowForward))
                           : QIcon::fromTheme("view-refresh", style->standardIcon(QStyle::SP_BrowserReload)));
}

void PathBar::Apply() {
  if (editing_)
    emit pathEntered(line_->text());
  else
    emit refreshRequested();
}

bool PathBar::eventFilter(QObject* watched, QEvent* event) {
  // A context menu of the line takes the focus without leaving.
  const bool leaving =
      (event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) ||
      (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape);
  if (watched == line_ && leaving && editing_) SetPath(path_);
  return QWidget::eventFilter(watched, event);
}
