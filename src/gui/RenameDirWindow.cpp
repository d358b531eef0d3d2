/*
 * Draws the folder-rename dialog over the core's TfRenameDir: the mask frame, the new-name field
 * with its menu of endings, and two buttons. Each user action goes to the core first. ShowNewName
 * then copies the core's new name and its CanRename back into the field and the rename button.
 */
#include "gui/RenameDirWindow.h"

#include "gui/MaskFileFrame.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

RenameDirWindow::RenameDirWindow(bd::TfRenameDir& renameDir, std::string& folder, QWidget* parent)
    : QDialog(parent), renameDir_(renameDir), folder_(folder) {
  setWindowTitle(QStringLiteral("Имя папки"));
  mask_ = new MaskFileFrame(renameDir_.MaskFile());
  connect(mask_, &MaskFileFrame::edited, this, &RenameDirWindow::ShowNewName);

  auto* replaceSymbol = new QPushButton(QStringLiteral("Замена недопустимых символов"));
  connect(replaceSymbol, &QPushButton::clicked, this, [this] {
    renameDir_.ChangeReplaceSymbol();
    ShowNewName();
  });
  rename_ = new QPushButton(QStringLiteral("Переименовать"));
  // Default button, so Enter in the dialog renames.
  rename_->setDefault(true);
  connect(rename_, &QPushButton::clicked, this, &RenameDirWindow::Rename);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(replaceSymbol);
  buttons->addStretch();
  buttons->addWidget(rename_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(mask_);
  layout->addWidget(new QLabel(QStringLiteral("Новое имя")));
  layout->addWidget(CreateNewNameRow());
  layout->addLayout(buttons);
  resize(520, sizeHint().height());
  // Fills the field and the button's state before the dialog is first shown.
  ShowNewName();
}

QWidget* RenameDirWindow::CreateNewNameRow() {
  newName_ = new QLineEdit;
  // textEdited comes only from typing, not from setText, so the setText in ShowNewName does not
  // re-enter this handler.
  connect(newName_, &QLineEdit::textEdited, this, [this](const QString& name) {
    // Characters a name may not hold are replaced as they are typed; the caret stays.
    const int caret = newName_->cursorPosition();
    renameDir_.SetNewName(name.toStdString());
    ShowNewName();
    // setText puts the caret at the end; restoring it keeps typing in the middle of the name in
    // place.
    newName_->setCursorPosition(caret);
  });
  auto* endings = new QMenu(this);
  for (std::string_view ending : bd::TfRenameDir::Endings()) {
    const std::string text(ending);
    endings->addAction(QString::fromStdString(text), this, [this, text] {
      renameDir_.ChooseEnding(text);
      ShowNewName();
    });
  }
  auto* chooseEnding = new QToolButton;
  chooseEnding->setArrowType(Qt::DownArrow);
  chooseEnding->setMenu(endings);
  chooseEnding->setPopupMode(QToolButton::InstantPopup);
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(newName_, 1);
  layout->addWidget(chooseEnding);
  return row;
}

void RenameDirWindow::ShowNewName() {
  // The field is set only when the core's name differs, so an unchanged name keeps its caret and
  // selection.
  if (const QString name = QString::fromStdString(renameDir_.NewName()); newName_->text() != name)
    newName_->setText(name);
  rename_->setEnabled(renameDir_.CanRename());
}

void RenameDirWindow::Rename() {
  if (!renameDir_.CanRename()) return;
  // A rename that returns false closes the dialog as rejected.
  done(renameDir_.Rename(folder_) ? Accepted : Rejected);
}
