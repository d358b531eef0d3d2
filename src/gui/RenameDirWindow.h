#pragma once
// The dialog "Имя папки": a new name for the folder of the local files panel, made
// from the tags of one of its songs. Everything it does is the core's TfRenameDir;
// this draws it.

#include "app/RenameDirWindow.h"

#include <QDialog>

#include <string>

class MaskFileFrame;
class QLineEdit;
class QPushButton;

class RenameDirWindow final : public QDialog {
  Q_OBJECT

 public:
  // Accepted when `folder` was renamed; it then names the renamed folder.
  RenameDirWindow(bd::TfRenameDir& renameDir, std::string& folder, QWidget* parent = nullptr);

  MaskFileFrame& MaskEntry() const { return *mask_; }
  QLineEdit* NewNameEntry() const { return newName_; }
  QPushButton* RenameButton() const { return rename_; }

 private:
  QWidget* CreateNewNameRow();
  void ShowNewName();
  void Rename();

  bd::TfRenameDir& renameDir_;
  std::string& folder_;
  MaskFileFrame* mask_ = nullptr;
  QLineEdit* newName_ = nullptr;
  QPushButton* rename_ = nullptr;
};
