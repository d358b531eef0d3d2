/*
 * Draws a frameless tooltip window shaped as a rounded box with an upward tip, which closes on a
 * click or after kShownMs and deletes itself on close. ShowBelow must run after construction: it
 * sizes and places the widget, fixes the tip's x and sets the mask that Shape and paintEvent rely
 * on.
 */
#include "gui/UpdateBalloon.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kTipHeight = 10;
constexpr int kTipHalfWidth = 8;
constexpr int kCornerRadius = 6;
constexpr int kShownMs = 10'000;

}  // namespace

UpdateBalloon::UpdateBalloon(const QString& title, const QString& text, QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint), title_(new QLabel(title)), text_(new QLabel(text)) {
  setAttribute(Qt::WA_DeleteOnClose);
  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);
  auto* layout = new QVBoxLayout(this);
  // The top margin adds kTipHeight so the labels sit below the tip, which takes the top band of
  // the widget.
  layout->setContentsMargins(12, 8 + kTipHeight, 16, 10);
  layout->addWidget(title_);
  layout->addWidget(text_);
  QTimer::singleShot(kShownMs, this, &QWidget::close);
}

QString UpdateBalloon::Title() const { return title_->text(); }
QString UpdateBalloon::Text() const { return text_->text(); }

void UpdateBalloon::ShowBelow(const QPoint& tip) {
  adjustSize();
  QPoint topLeft(tip.x() - width() / 2, tip.y());
  if (const QScreen* screen = QGuiApplication::screenAt(tip)) {
    const QRect area = screen->availableGeometry();
    // Keeps the balloon inside the available area; the max keeps the range valid when the balloon
    // is wider than the screen, pinning it to the left edge.
    topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - width())));
  }
  // The tip stays on the straight part of the top edge, clear of the corners: with width 200 it
  // ranges from 14 to 186.
  tipX_ = std::clamp(tip.x() - topLeft.x(), kCornerRadius + kTipHalfWidth, width() - kCornerRadius - kTipHalfWidth);
  move(topLeft);
  // Outside the shape the balloon lets the window below show, also without a compositor.
  setMask(QRegion(Shape().toFillPolygon().toPolygon()));
  show();
}

QPainterPath UpdateBalloon::Shape() const {
  QPainterPath shape;
  const QRectF body(0.5, kTipHeight + 0.5, width() - 1, height() - kTipHeight - 1);
  shape.addRoundedRect(body, kCornerRadius, kCornerRadius);
  QPainterPath tip;
  tip.moveTo(tipX_ - kTipHalfWidth, kTipHeight + 1);
  tip.lineTo(tipX_, 0.5);
  tip.lineTo(tipX_ + kTipHalfWidth, kTipHeight + 1);
  tip.closeSubpath();
  return shape.united(tip);
}

void UpdateBalloon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(palette().color(QPalette::Mid));
  painter.setBrush(palette().color(QPalette::ToolTipBase));
  painter.drawPath(Shape());
}

void UpdateBalloon::mousePressEvent(QMouseEvent*) { close(); }
