/*
 * Builds the conversion settings: a segmented strip of format buttons that the window places in
 * its bar, one stacked page per conversion target with its lists in two columns, and an output
 * group for the folder and the file-name mask. All values live in frame_; every user edit calls a
 * setter there and then Sync redraws every widget from frame_. Sync sets syncing_ while it writes,
 * so signals that its own setChecked or setCurrentText raise are not sent back into frame_. A
 * target's integer value is at once its strip button id, its page index and its slot in layers_.
 */
#include "gui/AudioConvertFrame.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using bd::TConvertChoice;
using bd::TConvertControl;
using bd::TConvertTarget;

namespace {

constexpr int kStripButtonWidth = 56;
constexpr int kMaskFieldCharacters = 16;

// The lists that shape the sound stand in the right column, the encoder's in the left.
int ColumnOf(TConvertControl control) {
  switch (control) {
    case TConvertControl::Channels:
    case TConvertControl::Rate:
    case TConvertControl::Bits:
    case TConvertControl::Mp3Channels:
      return 1;
    default:
      return 0;
  }
}

// Converts through fromStdString, which reads the bytes as UTF-8.
QString Text(const std::string& text) { return QString::fromStdString(text); }

QStringList Items(const std::vector<std::string>& items) {
  QStringList list;
  for (const std::string& item : items) list << Text(item);
  return list;
}

}  // namespace

AudioConvertFrame::AudioConvertFrame(bd::TfrAudioConvert& frame, QWidget* parent) : QWidget(parent), frame_(frame) {
  stripBar_ = CreateStrip();
  pages_ = new QStackedWidget;
  // Pages are added in target order, so page index and target value agree.
  for (int format = 0; format < bd::kConvertTargetCount; ++format)
    pages_->addWidget(CreateLayer(static_cast<TConvertTarget>(format)));
  options_ = new QGroupBox;
  auto* optionsLayout = new QVBoxLayout(options_);
  optionsLayout->setContentsMargins(8, 4, 8, 4);
  optionsLayout->addWidget(pages_);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(options_, 3);
  layout->addWidget(CreateOutput(), 2);
  // Fills every widget from frame_ once all of them exist.
  Sync();
}

// One button per format, as one segmented control.
QWidget* AudioConvertFrame::CreateStrip() {
  // Owned by the frame until the window puts it in its bar.
  auto* bar = new QWidget(this);
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  strip_ = new QButtonGroup(bar);
  const std::vector<std::string> captions = bd::TfrAudioConvert::FormatCaptions();
  for (int format = 0; format < static_cast<int>(captions.size()); ++format) {
    auto* button = new QToolButton;
    button->setText(Text(captions[static_cast<size_t>(format)]));
    button->setCheckable(true);
    button->setMinimumWidth(kStripButtonWidth);
    // The button id is the caption's index, which Sync treats as the target value.
    strip_->addButton(button, format);
    layout->addWidget(button);
  }
  // idClicked fires only for user clicks, so the setChecked in Sync does not loop back here.
  connect(strip_, &QButtonGroup::idClicked, this, [this](int format) {
    frame_.SetSelected(format);
    Sync();
  });
  return bar;
}

QWidget* AudioConvertFrame::CreateLayer(TConvertTarget format) {
  // The layer slot is indexed by the target, as SyncLayer and ChoiceBox read it.
  TLayer& layer = layers_[static_cast<size_t>(format)];
  QVBoxLayout* columns[2] = {new QVBoxLayout, new QVBoxLayout};
  std::vector<QLabel*> labels[2];
  for (const TConvertChoice& choice : frame_.Choices(format)) {
    const TChoiceRow row = CreateRow(format, choice);
    // Rows are keyed by control so SyncLayer and ChoiceBox can find a row again from the same
    // choice.
    layer.Rows[choice.Control] = row;
    columns[ColumnOf(choice.Control)]->addWidget(row.Row);
    labels[ColumnOf(choice.Control)].push_back(row.Label);
  }
  auto* columnsRow = new QHBoxLayout;
  columnsRow->setSpacing(16);
  for (int column = 0; column < 2; ++column) {
    // The lists of a column start at one place.
    int width = 0;
    // All labels of a column take the widest label's width, so with labels of 60 and 85 px both
    // become 85 and the lists start at one x.
    for (const QLabel* label : labels[column]) width = std::max(width, label->sizeHint().width());
    for (QLabel* label : labels[column]) label->setFixedWidth(width);
    columns[column]->setSpacing(4);
    // The stretch keeps the rows at the top of their column.
    columns[column]->addStretch();
    columnsRow->addLayout(columns[column]);
  }
  // The trailing stretch keeps both columns at the left of the page.
  columnsRow->addStretch();
  // Wrapped, red, and shown by SyncLayer only when frame_ has a note for this format.
  layer.Note = new QLabel;
  layer.Note->setWordWrap(true);
  layer.Note->setStyleSheet(QStringLiteral("color: #a33;"));
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  layout->addLayout(columnsRow, 1);
  layout->addWidget(layer.Note);
  return page;
}

AudioConvertFrame::TChoiceRow AudioConvertFrame::CreateRow(TConvertTarget format, const TConvertChoice& choice) {
  // Aggregate order is Row, Label, Box.
  TChoiceRow row{new QWidget, new QLabel(Text(choice.Caption)), new QComboBox};
  row.Box->addItems(Items(choice.Items));
  row.Box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // Every item is read whole: the band gives the output fields less, not the lists.
  row.Box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The label's mnemonic moves focus to its list.
  row.Label->setBuddy(row.Box);
  // activated is raised only by user choices, not by setCurrentIndex, so this needs no syncing_
  // check; format and control are captured by value for later calls.
  connect(row.Box, &QComboBox::activated, this, [this, format, control = choice.Control](int index) {
    frame_.SetChoice(format, control, index);
    Sync();
  });
  auto* layout = new QHBoxLayout(row.Row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(row.Label);
  layout->addWidget(row.Box);
  layout->addStretch();
  return row;
}

QGroupBox* AudioConvertFrame::CreateOutput() {
  putInFolder_ = new QCheckBox(QStringLiteral("Помещать в директорию"));
  connect(putInFolder_, &QCheckBox::toggled, this, [this](bool checked) {
    // toggled is also raised by setChecked inside Sync, which this guard ignores.
    if (syncing_) return;
    frame_.SetPutInFolder(checked);
    Sync();
  });
  folder_ = new QLineEdit;
  // The field already shows what it keeps; it also finishes while the window closes.
  connect(folder_, &QLineEdit::editingFinished, this, [this] {
    if (!syncing_) frame_.SetFolder(folder_->text().toStdString());
  });
  chooseFolder_ = new QToolButton;
  chooseFolder_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  chooseFolder_->setToolTip(QStringLiteral("Выбрать папку"));
  connect(chooseFolder_, &QToolButton::clicked, this, [this] {
    // ChooseFolder returns true only when a folder was picked, and only then is the frame redrawn.
    if (frame_.ChooseFolder()) Sync();
  });
  fileName_ = new QCheckBox(QStringLiteral("Имя файла"));
  connect(fileName_, &QCheckBox::toggled, this, [this](bool checked) {
    if (syncing_) return;
    frame_.SetFileNameChecked(checked);
    Sync();
  });
  fileNameMask_ = new QComboBox;
  fileNameMask_->setEditable(true);
  fileNameMask_->addItems(Items(bd::TfrAudioConvert::FileNameMasks()));
  // The longest preset may be cut: the field widens with the window, the options do not.
  fileNameMask_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  fileNameMask_->setMinimumContentsLength(kMaskFieldCharacters);
  fileNameMask_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Fires on each keystroke and on setCurrentText in Sync; only the former reaches frame_.
  connect(fileNameMask_, &QComboBox::currentTextChanged, this, [this](const QString& mask) {
    if (!syncing_) frame_.SetFileNameMask(mask.toStdString());
  });

  auto* folderRow = new QHBoxLayout;
  folderRow->setSpacing(2);
  folderRow->addWidget(folder_, 1);
  folderRow->addWidget(chooseFolder_);
  auto* maskRow = new QHBoxLayout;
  maskRow->addWidget(fileName_);
  maskRow->addWidget(fileNameMask_, 1);
  auto* output = new QGroupBox(QStringLiteral("Результат"));
  auto* layout = new QVBoxLayout(output);
  layout->setContentsMargins(8, 4, 8, 4);
  layout->setSpacing(4);
  layout->addWidget(putInFolder_);
  layout->addLayout(folderRow);
  layout->addLayout(maskRow);
  layout->addStretch();
  return output;
}

QComboBox* AudioConvertFrame::ChoiceBox(TConvertTarget format, TConvertControl control) const {
  // Read through find because operator[] would insert a row for a missing control; an absent
  // control gives nullptr.
  const std::map<TConvertControl, TChoiceRow>& rows = layers_[static_cast<size_t>(format)].Rows;
  const auto found = rows.find(control);
  return found == rows.end() ? nullptr : found->second.Box;
}

void AudioConvertFrame::Sync() {
  syncing_ = true;
  const TConvertTarget format = frame_.Selected();
  const int page = static_cast<int>(format);
  strip_->button(page)->setChecked(true);
  pages_->setCurrentIndex(page);
  options_->setTitle(QStringLiteral("Параметры %1").arg(strip_->button(page)->text()));
  SyncLayer(format);
  putInFolder_->setVisible(frame_.PutInFolderVisible());
  putInFolder_->setChecked(frame_.PutInFolder());
  // The field keeps the user's text while it has focus; otherwise it would be overwritten
  // mid-edit.
  if (!folder_->hasFocus()) folder_->setText(Text(frame_.Folder()));
  folder_->setEnabled(frame_.FolderUsed());
  chooseFolder_->setEnabled(frame_.FolderUsed());
  fileName_->setChecked(frame_.FileNameChecked());
  fileNameMask_->setEnabled(frame_.FileNameChecked());
  // Set only when different, so a field whose text already matches keeps its text and cursor.
  if (fileNameMask_->currentText() != Text(frame_.FileNameMask()))
    fileNameMask_->setCurrentText(Text(frame_.FileNameMask()));
  syncing_ = false;
}

// Only the shown format's layer is refreshed; the others catch up when selected.
void AudioConvertFrame::SyncLayer(TConvertTarget format) {
  TLayer& layer = layers_[static_cast<size_t>(format)];
  for (const TConvertChoice& choice : frame_.Choices(format)) {
    const TChoiceRow& row = layer.Rows[choice.Control];
    const QStringList items = Items(choice.Items);
    // The list is rebuilt only when the number of items changes, for example from 3 to 5; with the
    // same count the existing items stay.
    if (row.Box->count() != items.size()) {
      row.Box->clear();
      row.Box->addItems(items);
    }
    // setCurrentIndex does not raise activated, so no write goes back to frame_.
    row.Box->setCurrentIndex(choice.Index);
    row.Row->setVisible(choice.Visible);
  }
  const std::string note = frame_.Note(format);
  layer.Note->setText(Text(note));
  // The note row takes no space when frame_ reports no note.
  layer.Note->setVisible(!note.empty());
}
