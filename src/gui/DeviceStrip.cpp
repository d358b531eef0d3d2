/*
 * Builds a row of checkable device buttons centred between two stretches, numbered from zero in
 * one exclusive group, and a helper that makes a page's large note. SetDevices rebuilds the row,
 * and a click reports the button's id through chosen.
 */
#include "gui/DeviceStrip.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

DeviceStrip::DeviceStrip(int buttonWidth, QWidget* parent)
    : QWidget(parent), buttonWidth_(buttonWidth), buttons_(new QButtonGroup(this)), strip_(new QHBoxLayout) {
  // Exclusive, so checking one button releases the others and at most one is down.
  buttons_->setExclusive(true);
  connect(buttons_, &QButtonGroup::idClicked, this, &DeviceStrip::chosen);
  strip_->setSpacing(0);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addStretch(1);
  layout->addLayout(strip_);
  layout->addStretch(1);
}

void DeviceStrip::SetDevices(const std::vector<TDeviceButton>& devices) {
  // Old buttons are removed and deleted before the new ones are added, so ids restart at 0 and
  // always match indexes into the latest devices list.
  for (QAbstractButton* button : buttons_->buttons()) {
    buttons_->removeButton(button);
    delete button;
  }
  for (int i = 0; i < static_cast<int>(devices.size()); ++i) {
    const TDeviceButton& device = devices[static_cast<size_t>(i)];
    auto* button = new QPushButton(device.Caption);
    button->setCheckable(true);
    button->setMinimumWidth(buttonWidth_);
    button->setToolTip(device.ToolTip);
    buttons_->addButton(button, i);
    strip_->addWidget(button);
  }
}

void DeviceStrip::Check(int index) {
  // An index with no button, such as -1, finds null and leaves every button up.
  if (QAbstractButton* button = buttons_->button(index)) button->setChecked(true);
}

QLabel* NewPageNote() {
  auto* note = new QLabel;
  note->setAlignment(Qt::AlignCenter);
  QFont big = note->font();
  // For example, a 10 pt font becomes 14 pt.
  big.setPointSizeF(big.pointSizeF() * 1.4);
  note->setFont(big);
  note->setWordWrap(true);
  return note;
}
