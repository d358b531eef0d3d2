/*
 * Shows the progress of a running operation in a small tool window over the main window, and
 * disables that window while the operation runs. The calls come in the order OnInit, any number of
 * OnChanged, then OnClose. ShowState reads Running, Stop, Unvisable and the bar values; it shows
 * the dialog only after a one-second delay and then redraws at most every 50 ms. The Cancel
 * button, Escape and the window's close button each cancel while an operation runs and no stop has
 * been requested yet.
 */
#include "gui/ProgressDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {
constexpr int kShowDelayMilliseconds = 1000;
constexpr int kRedrawMilliseconds = 50;
}  // namespace

// No parent widget: a child window would be disabled with the window it belongs to.
ProgressDialog::ProgressDialog(QWidget* window)
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      window_(window),
      bar_(new QProgressBar),
      cancel_(new QPushButton("Отмена")) {
  setFixedSize(361, 61);
  bar_->setTextVisible(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 6, 8, 6);
  layout->setSpacing(4);
  layout->addWidget(bar_);
  layout->addLayout(buttons);

  delay_.setSingleShot(true);
  delay_.setInterval(kShowDelayMilliseconds);
  connect(&delay_, &QTimer::timeout, this, [this] {
    delayPassed_ = true;
    ShowState();
  });
  pendingProgress_.setSingleShot(true);
  connect(&pendingProgress_, &QTimer::timeout, this, &ProgressDialog::ShowProgress);
  connect(cancel_, &QPushButton::clicked, this, [this] { Cancel(); });
}

void ProgressDialog::OnInit() {
  // The focused widget is remembered so that OnClose can give it the focus back.
  focusBefore_ = QApplication::focusWidget();
  window_->setEnabled(false);
  cancel_->setEnabled(true);
  delayPassed_ = false;
  delay_.start();
  ShowState();
}

void ProgressDialog::OnChanged() { ShowState(); }

void ProgressDialog::OnClose() {
  delay_.stop();
  pendingProgress_.stop();
  delayPassed_ = false;
  hide();
  window_->setEnabled(true);
  window_->activateWindow();
  if (focusBefore_ && focusBefore_->window() == window_) focusBefore_->setFocus(Qt::OtherFocusReason);
}

void ProgressDialog::ShowState() {
  cancel_->setEnabled(!Stop());
  // An operation that ends before the delay never shows the dialog.
  const bool visible = Running() && delayPassed_ && !Unvisable();
  if (visible && !isVisible()) {
    ShowProgress();
    Appear();
  } else if (!visible && isVisible()) {
    hide();
  } else if (visible && !pendingProgress_.isActive()) {
    // Redraws are throttled: if the last draw was 20 ms ago the next one waits 30 ms, and at 70 ms
    // the wait is clamped to 0. One pending redraw covers every change until it fires.
    pendingProgress_.start(static_cast<int>(std::max<qint64>(0, kRedrawMilliseconds - sinceShown_.elapsed())));
  }
}

void ProgressDialog::ShowProgress() {
  sinceShown_.start();
  setWindowTitle(QString::fromStdString(Caption()));
  bar_->setRange(0, Marquee() ? 0 : Maximum());
  if (!Marquee()) bar_->setValue(Position());
}

void ProgressDialog::Appear() {
  // Kept above the main window without being its child.
  winId();
  if (window_->windowHandle()) windowHandle()->setTransientParent(window_->windowHandle());
  const QRect frame = window_->frameGeometry();
  move(frame.center() - QPoint(width() / 2, height() / 2));
  show();
  raise();
  activateWindow();
}

void ProgressDialog::closeEvent(QCloseEvent* event) {
  // Closing by the window manager or Alt+F4 means cancelling.
  event->ignore();
  if (Running() && !Stop()) Cancel();
}

void ProgressDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && Running() && !Stop()) {
    Cancel();
    return;
  }
  QWidget::keyPressEvent(event);
}
