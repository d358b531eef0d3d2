#include "gui/AudioConvertFrame.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using bd::TConvertChoice;
using bd::TConvertControl;
using bd::TConvertTarget;

namespace {

constexpr int kStripButtonWidth = 64;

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

QString Text(const std::string& text) { return QString::fromStdString(text); }

QStringList Items(const std::vector<std::string>& items) {
  QStringList list;
  for (const std::string& item : items) list << Text(item);
  return list;
}

QFormLayout* NewColumn() {
  auto* column = new QFormLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setVerticalSpacing(4);
  column->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  return column;
}

}  // namespace

AudioConvertFrame::AudioConvertFrame(bd::TfrAudioConvert& frame, QWidget* parent) : QWidget(parent), frame_(frame) {
  stripBar_ = CreateStrip();
  pages_ = new QStackedWidget;
  for (int format = 0; format < bd::kConvertTargetCount; ++format)
    pages_->addWidget(CreateLayer(static_cast<TConvertTarget>(format)));
  options_ = new QGroupBox;
  auto* optionsLayout = new QVBoxLayout(options_);
  optionsLayout->setContentsMargins(8, 4, 8, 4);
  optionsLayout->addWidget(pages_);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(options_, 1);
  layout->addWidget(CreateOutput(), 1);
  Sync();
}

// One button per format, as one segmented control.
QWidget* AudioConvertFrame::CreateStrip() {
  auto* bar = new QWidget;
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
    strip_->addButton(button, format);
    layout->addWidget(button);
  }
  connect(strip_, &QButtonGroup::idClicked, this, [this](int format) {
    frame_.SetSelected(format);
    Sync();
  });
  return bar;
}

QWidget* AudioConvertFrame::CreateLayer(TConvertTarget format) {
  TLayer& layer = layers_[static_cast<size_t>(format)];
  layer.Columns[0] = NewColumn();
  layer.Columns[1] = NewColumn();
  for (const TConvertChoice& choice : frame_.Choices(format)) {
    auto* box = new QComboBox;
    box->addItems(Items(choice.Items));
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(box, &QComboBox::activated, this, [this, format, control = choice.Control](int index) {
      frame_.SetChoice(format, control, index);
      Sync();
    });
    layer.Boxes[choice.Control] = box;
    layer.Columns[ColumnOf(choice.Control)]->addRow(Text(choice.Caption), box);
  }
  layer.Note = new QLabel;
  layer.Note->setWordWrap(true);
  layer.Note->setStyleSheet(QStringLiteral("color: #a33;"));
  auto* columns = new QHBoxLayout;
  columns->setSpacing(16);
  columns->addLayout(layer.Columns[0]);
  columns->addLayout(layer.Columns[1]);
  columns->addStretch();
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  layout->addLayout(columns);
  layout->addWidget(layer.Note);
  layout->addStretch();
  return page;
}

QGroupBox* AudioConvertFrame::CreateOutput() {
  putInFolder_ = new QCheckBox(QStringLiteral("Помещать в директорию"));
  connect(putInFolder_, &QCheckBox::toggled, this, [this](bool checked) {
    if (syncing_) return;
    frame_.SetPutInFolder(checked);
    Sync();
  });
  folder_ = new QLineEdit;
  connect(folder_, &QLineEdit::editingFinished, this, [this] {
    if (syncing_) return;
    frame_.SetFolder(folder_->text().toStdString());
    Sync();
  });
  chooseFolder_ = new QToolButton;
  chooseFolder_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  chooseFolder_->setToolTip(QStringLiteral("Выбрать папку"));
  connect(chooseFolder_, &QToolButton::clicked, this, [this] {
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
  fileNameMask_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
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
  const auto found = layers_[static_cast<size_t>(format)].Boxes.find(control);
  return found == layers_[static_cast<size_t>(format)].Boxes.end() ? nullptr : found->second;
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
  if (!folder_->hasFocus()) folder_->setText(Text(frame_.Folder()));
  folder_->setEnabled(frame_.FolderUsed());
  chooseFolder_->setEnabled(frame_.FolderUsed());
  fileName_->setChecked(frame_.FileNameChecked());
  fileNameMask_->setEnabled(frame_.FileNameChecked());
  if (fileNameMask_->currentText() != Text(frame_.FileNameMask()))
    fileNameMask_->setCurrentText(Text(frame_.FileNameMask()));
  syncing_ = false;
}

void AudioConvertFrame::SyncLayer(TConvertTarget format) {
  TLayer& layer = layers_[static_cast<size_t>(format)];
  for (const TConvertChoice& choice : frame_.Choices(format)) {
    QComboBox* box = layer.Boxes[choice.Control];
    const QStringList items = Items(choice.Items);
    if (box->count() != items.size()) {
      box->clear();
      box->addItems(items);
    }
    box->setCurrentIndex(choice.Index);
    layer.Columns[ColumnOf(choice.Control)]->setRowVisible(box, choice.Visible);
  }
  const std::string note = frame_.Note(format);
  layer.Note->setText(Text(note));
  layer.Note->setVisible(!note.empty());
}
