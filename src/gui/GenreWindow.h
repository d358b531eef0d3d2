#pragma once
// The modal window "Свои жанры": the user's genres, one a line, and whether saved
// genres join them. The core's TfGenreCtr keeps them.

#include "app/GenreWindow.h"

#include <QDialog>

class QCheckBox;
class QPlainTextEdit;

class GenreWindow final : public QDialog {
  Q_OBJECT

 public:
  GenreWindow(bd::TfGenreCtr& genres, QWidget* parent = nullptr);

  QPlainTextEdit* Memo() const { return memo_; }
  QCheckBox* GenreSaveCheckBox() const { return genreSave_; }

  // However the window is closed, the memo becomes the user's genres.
  void done(int result) override;

 private:
  bd::TfGenreCtr& genres_;
  QPlainTextEdit* memo_;
  QCheckBox* genreSave_;
};
