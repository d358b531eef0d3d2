#include "gui/RenameDirWindow.h"

#include "operations/MaskFile.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

RenameDirWindow::RenameDirWindow(bd::TfRenameDir& renameDir, std::string& folder, QWidget* parent)
    : QDialog(parent), renameDir_(renameDir), folder_(folder) {
  setWindowTitle(QStringLiteral("Имя папки"));
  mask_ = new QComboBox;
  mask_->setEditable(true);
  mask_->setInsertPolicy(QComboBox::NoInsert);
  const bd::TMaskFile savedMasks;
  for (const std::string& saved : savedMasks.Masks()) mask_->addItem(QString::fromStdString(saved));
  mask_->setEditText(QString::fromStdString(renameDir_.Mask()));
  connect(mask_, &QComboBox::editTextChanged, this, [this](const QString& mask) {
    renameDir_.SetMask(mask.toStdString());
    ShowNewName();
  });

  auto* replaceSymbol = new QPushButton(QStringLiteral("Замена недопустимых символов"));
  connect(replaceSymbol, &QPushButton::clicked, this, [this] {
    renameDir_.ChangeReplaceSymbol();
    ShowNewName();
  });
  rename_ = new QPushButton(QStringLiteral("Переименовать"));
  rename_->setDefault(true);
  connect(rename_, &QPushButton::clicked, this, &RenameDirWindow::Rename);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(replaceSymbol);
  buttons->addStretch();
  buttons->addWidget(rename_);

  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("Маска папки"), mask_);
  fields->addRow(QStringLiteral("Новое имя"), CreateNewNameRow());
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(buttons);
  resize(520, sizeHint().height());
  ShowNewName();
}

QWidget* RenameDirWindow::CreateNewNameRow() {
  newName_ = new QLineEdit;
  connect(newName_, &QLineEdit::textEdited, this, [this](const QString& name) {
    // Characters a name may not hold are replaced as they are typed; the caret stays.
    const int caret = newName_->cursorPosition();
    renameDir_.SetNewName(name.toStdString());
    ShowNewName();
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
  if (const QString name = QString::fromStdString(renameDir_.NewName()); newName_->text() != name)
    newName_->setText(name);
  rename_->setEnabled(renameDir_.CanRename());
}

void RenameDirWindow::Rename() {
  if (!renameDir_.CanRename()) return;
  done(renameDir_.Rename(folder_) ? Accepted : Rejected);
}
