#pragma once
// The progress dialog of long operations. It appears only when an operation lasts
// longer than a second; the window that started it is disabled until it ends.

#include "base/Progress.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QProgressBar;
class QPushButton;

class ProgressDialog final : public QWidget, public bd::TProgress {
  Q_OBJECT

 public:
  // `window` is the window operations start from.
  explicit ProgressDialog(QWidget* window);

 protected:
  void OnInit() override;
  void OnChanged() override;
  void OnClose() override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Appear();
  void ShowState();
  void ShowProgress();

  QWidget* window_;
  QPointer<QWidget> focusBefore_;
  QProgressBar* bar_;
  QPushButton* cancel_;
  QTimer delay_;
  bool delayPassed_ = false;
  // Progress is drawn a few times a second, not once per item.
  QElapsedTimer sinceShown_;
  QTimer pendingProgress_;
};
