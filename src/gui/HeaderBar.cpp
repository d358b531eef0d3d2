#include "gui/HeaderBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kHeight = 50;
constexpr int kMarkerHeight = 4;
const QColor kBackground(79, 79, 79);
const QColor kMarker(255, 255, 255);
}  // namespace

HeaderBar::HeaderBar(QWidget* parent) : QWidget(parent), layout_(new QHBoxLayout(this)) {
  setFixedHeight(kHeight);
  layout_->setContentsMargins(20, 0, 20, 0);
  layout_->setSpacing(28);
  layout_->addStretch();
  // The system's sans-serif face in the header's size, white, dimmed when disabled.
  QFont font = this->font();
  font.setPointSize(12);
  setFont(font);
  setStyleSheet("QLabel { color: white; } QLabel:disabled { color: rgb(145, 145, 145); }");
}

void HeaderBar::AddPage(const QString& caption, const QString& hint) {
  auto* label = new QLabel(caption, this);
  label->setToolTip(hint);
  label->installEventFilter(this);
  layout_->insertWidget(static_cast<int>(labels_.size()), label);
  labels_.append(label);
  SetPageAvailable(static_cast<int>(labels_.size()) - 1, true);
}

void HeaderBar::SetPageAvailable(int page, bool available) {
  QLabel* label = labels_.at(page);
  label->setEnabled(available);
  label->setCursor(available ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void HeaderBar::SelectPage(int page) {
  selected_ = page;
  update();
}

void HeaderBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kBackground);
  if (selected_ < 0 || selected_ >= labels_.size()) return;
  const QRect label = labels_.at(selected_)->geometry();
  painter.fillRect(label.left(), height() - kMarkerHeight, label.width(), kMarkerHeight, kMarker);
}

bool HeaderBar::eventFilter(QObject* watched, QEvent* event) {
  auto* label = qobject_cast<QLabel*>(watched);
  if (label && label->isEnabled() && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    emit pageClicked(static_cast<int>(labels_.indexOf(label)));
  return QWidget::eventFilter(watched, event);
}
