/*
 * Draws a fixed-height bar with the page labels packed at the left, a stretch, and the menu button
 * at the right. paintEvent fills the background and draws a marker strip under the label at index
 * selected_. Clicks reach the labels through the event filter, which turns a left-button release
 * on an enabled label into pageClicked with that label's index. The menu button pops up two
 * actions, and ShowUpdateNotice swaps the button's icon and the update item's text and icon.
 */
#include "gui/HeaderBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace {
constexpr int kHeight = 50;
constexpr int kMarkerHeight = 4;
const QColor kBackground(79, 79, 79);
const QColor kMarker(255, 255, 255);
constexpr int kMenuPictureSize = 24;
}  // namespace

HeaderBar::HeaderBar(QWidget* parent)
    : QWidget(parent), layout_(new QHBoxLayout(this)), menuPicture_(CreateMenuPicture()), mainMenu_(new QMenu(this)) {
  setFixedHeight(kHeight);
  layout_->setContentsMargins(20, 0, 20, 0);
  layout_->setSpacing(28);
  // The stretch starts at index 0. AddPage inserts each label at index labels_.size(), just before
  // the stretch, so labels keep their order and the menu stays at the right.
  layout_->addStretch();
  layout_->addWidget(menuPicture_);
  updateCheckItem_ =
      mainMenu_->addAction(QStringLiteral("Проверить обновление"), this, &HeaderBar::updateCheckRequested);
  mainMenu_->addAction(QStringLiteral("О программе"), this, &HeaderBar::aboutRequested);
  // The system's sans-serif face in the header's size, white, dimmed when disabled.
  QFont font = this->font();
  font.setPointSize(12);
  setFont(font);
  // Applies to every QLabel under the bar: white text, grey while disabled.
  setStyleSheet("QLabel { color: white; } QLabel:disabled { color: rgb(145, 145, 145); }");
}

// Three white bars, the usual sign of a menu.
QToolButton* HeaderBar::CreateMenuPicture() {
  QPixmap picture(kMenuPictureSize, kMenuPictureSize);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  // Bars at y = 5, 11 and 17, each 2 px high, from x = 3 and 18 px wide in the 24 px picture.
  for (int bar = 0; bar < 3; ++bar) painter.fillRect(3, 5 + bar * 6, kMenuPictureSize - 6, 2, kMarker);
  painter.end();
  menuIcon_ = QIcon(picture);
  auto* button = new QToolButton(this);
  button->setIcon(menuIcon_);
  button->setIconSize(picture.size());
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  connect(button, &QToolButton::clicked, this, &HeaderBar::OpenMainMenu);
  return button;
}

namespace {
// An orange disc with a white arrow up: something newer is waiting.
QIcon NewVersionMarker() {
  QPixmap picture(kMenuPictureSize, kMenuPictureSize);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(245, 140, 30));
  painter.drawEllipse(1, 1, kMenuPictureSize - 2, kMenuPictureSize - 2);
  painter.setBrush(kMarker);
  // Coordinates assume the 24 px picture: tip at (12, 5), head across y = 12, shaft from x 9.5 to
  // 14.5 down to y = 19.
  const QPointF arrow[] = {{12, 5}, {19, 12}, {14.5, 12}, {14.5, 19}, {9.5, 19}, {9.5, 12}, {5, 12}};
  painter.drawPolygon(arrow, static_cast<int>(std::size(arrow)));
  painter.end();
  return QIcon(picture);
}
}  // namespace

void HeaderBar::ShowUpdateNotice(bool announced, const QString& caption) {
  noticeShown_ = announced;
  // The marker is drawn afresh on each call, once for the button and once for the item.
  menuPicture_->setIcon(announced ? NewVersionMarker() : menuIcon_);
  updateCheckItem_->setText(caption);
  updateCheckItem_->setIcon(announced ? NewVersionMarker() : QIcon());
}

// Opens at the button's bottom-right corner, mapped to screen coordinates.
void HeaderBar::OpenMainMenu() { mainMenu_->popup(menuPicture_->mapToGlobal(menuPicture_->rect().bottomRight())); }

void HeaderBar::AddPage(const QString& caption, const QString& hint) {
  auto* label = new QLabel(caption, this);
  label->setToolTip(hint);
  label->installEventFilter(this);
  layout_->insertWidget(static_cast<int>(labels_.size()), label);
  labels_.append(label);
  // A new page starts available: enabled, with a pointing cursor.
  SetPageAvailable(static_cast<int>(labels_.size()) - 1, true);
}

void HeaderBar::SetPageAvailable(int page, bool available) {
  // page must be an index given out by AddPage; at() does not accept others.
  QLabel* label = labels_.at(page);
  label->setEnabled(available);
  label->setCursor(available ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void HeaderBar::SelectPage(int page) {
  // Only repaints to move the marker; no signal is emitted.
  selected_ = page;
  update();
}

void HeaderBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kBackground);
  // selected_ starts at 0, so with no pages, or an index out of range, only the background is
  // drawn.
  if (selected_ < 0 || selected_ >= labels_.size()) return;
  const QRect label = labels_.at(selected_)->geometry();
  // The label is a child of the bar, so its geometry is already in the bar's coordinates.
  painter.fillRect(label.left(), height() - kMarkerHeight, label.width(), kMarkerHeight, kMarker);
}

bool HeaderBar::eventFilter(QObject* watched, QEvent* event) {
  auto* label = qobject_cast<QLabel*>(watched);
  if (label && label->isEnabled() && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    emit pageClicked(static_cast<int>(labels_.indexOf(label)));
  return QWidget::eventFilter(watched, event);
}
