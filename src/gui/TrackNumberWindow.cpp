/*
 * Builds a fixed-size modal dialog whose radio buttons, check boxes and spin box each pass their
 * change straight to the shared bd::TfTrackNumber as it happens, so nothing is gathered when the
 * dialog ends. The two groups are built in order, width and total first, then the numbering start.
 * Closing by any route reaches done, which tells Close whether the dialog was accepted.
 */
#include "gui/TrackNumberWindow.h"

#include "operations/TagNameGen.h"
#include "operations/TrackNumber.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Indexed by width minus one: width 2 takes the second caption.
constexpr const char* kWidthCaptions[bd::kMaxTrackWidth] = {
    "Формат номера трека x (1,2,3)",
    "Формат номера трека 0x (01,02,03)",
    "Формат номера трека 00x (001,002,003)",
};

}  // namespace

TrackNumberWindow::TrackNumberWindow(bd::TfTrackNumber& numbering, QWidget* parent)
    : QDialog(parent), numbering_(numbering) {
  setWindowTitle(QStringLiteral("Номер трека"));
  setModal(true);
  done_ = new QPushButton(QStringLiteral("Готово"));
  done_->setDefault(true);
  connect(done_, &QPushButton::clicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(CreateFormatGroup());
  layout->addWidget(CreateNumberingGroup());
  layout->addWidget(done_, 0, Qt::AlignRight);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

QWidget* TrackNumberWindow::CreateFormatGroup() {
  auto* group = new QGroupBox(QStringLiteral("Формат"));
  auto* layout = new QVBoxLayout(group);
  auto* widths = new QButtonGroup(group);
  for (int width = 1; width <= bd::kMaxTrackWidth; ++width) {
    auto* button = new QRadioButton(QString::fromUtf8(kWidthCaptions[width - 1]));
    // Width 1 starts checked; setChecked does not emit idClicked, so the core is not told of it.
    button->setChecked(width == 1);
    // The button's id in the group is its width, so idClicked below hands SetWidth the width
    // itself; the third button gives 3.
    widths->addButton(button, width);
    widthButtons_.append(button);
    layout->addWidget(button);
  }
  connect(widths, &QButtonGroup::idClicked, this, [this](int width) { numbering_.SetWidth(width); });
  total_ = new QCheckBox(QStringLiteral("Формат номера трека xx/xx"));
  connect(total_, &QCheckBox::toggled, this, [this](bool total) { numbering_.SetTotal(total); });
  layout->addWidget(total_);
  return group;
}

QWidget* TrackNumberWindow::CreateNumberingGroup() {
  auto* group = new QGroupBox(QStringLiteral("Авто нумерация"));
  startChecked_ = new QCheckBox(QStringLiteral("Начать с:"));
  start_ = new QSpinBox;
  // The spin box starts at 1, its lowest value, and setValue runs before the connect below, so no
  // SetStart is sent.
  start_->setRange(1, bd::kMaxNumberingStart);
  start_->setValue(1);
  connect(startChecked_, &QCheckBox::toggled, this, [this](bool checked) { numbering_.SetStartChecked(checked); });
  connect(start_, &QSpinBox::valueChanged, this, [this](int start) { numbering_.SetStart(start); });
  auto* layout = new QHBoxLayout(group);
  layout->addWidget(startChecked_);
  layout->addWidget(start_);
  layout->addStretch();
  return group;
}

void TrackNumberWindow::done(int result) {
  // Accept and reject both end here, so Close learns of every close, with true only when the
  // dialog was accepted.
  numbering_.Close(result == Accepted);
  QDialog::done(result);
}
