#pragma once
// "Новая версия": the newer version's number, its list of changes and a button that
// opens the download address in the web browser.

#include "online/UpdateCheck.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class UpdateWindow final : public QDialog {
  Q_OBJECT

 public:
  explicit UpdateWindow(const bd::TUpdateInfo& info, QWidget* parent = nullptr);

  QLabel* VersionLabel() const { return label1_; }
  QPlainTextEdit* ChangeText() const { return memo1_; }
  QPushButton* UpdateButton() const { return button1_; }

 private:
  void OpenDownloadAddress();

  QString downloadAddress_;
  QLabel* label1_;
  QPlainTextEdit* memo1_;
  QPushButton* button1_;
};
