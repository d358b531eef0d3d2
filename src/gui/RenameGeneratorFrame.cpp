/*
 * Draws the file-name generator of the lower band over the core's TfrRenameGenerator. A stacked
 * widget holds three layers: the tag mask with track-number digit buttons, the import buttons, and
 * the cue line. The name options and the replacement frame sit beside them. User actions go
 * straight to the generator. Sync then copies the generator's mode, layer and options into the
 * widgets, with syncing_ set so the signals those copies raise are not written back. In cue mode
 * only the cue layer shows, and the options and replacement frame are hidden.
 */
#include "gui/RenameGeneratorFrame.h"

#include "gui/MaskFileFrame.h"
#include "gui/ReplaceTextFrame.h"
#include "gui/TextFileFollower.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>

namespace {

// After the layers "Тег файла" and "Импорт".
constexpr int kCueLayer = 2;

struct TTrackFormat {
  const char* Caption;
  const char* Hint;
};

// The entry at position i is the format with i + 1 digits; CreateTagsLayer gives its button the id
// i + 1.
constexpr TTrackFormat kTrackFormats[] = {
    {"1", "Формат номера трека x (1,2,3)"},
    {"01", "Формат номера трека 0x (01,02,03)"},
    {"001", "Формат номера трека 00x (001,002,003)"},
};

QHBoxLayout* RowIn(QWidget* row) {
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  return layout;
}

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

RenameGeneratorFrame::RenameGeneratorFrame(bd::TfrRenameGenerator& generator, QWidget* parent)
    : QWidget(parent), generator_(generator) {
  layers_ = new QStackedWidget;
  // Added in the order of the layer indexes: 0 tags, 1 import, then kCueLayer.
  layers_->addWidget(CreateTagsLayer());
  layers_->addWidget(CreateImportLayer());
  layers_->addWidget(CreateCueLayer());
  options_ = CreateOptions();
  regRep_ = new ReplaceTextFrame(generator_.RegRep());
  auto* names = new QVBoxLayout;
  names->addWidget(layers_);
  names->addWidget(options_);
  names->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(names, 1);
  layout->addWidget(regRep_);

  // The callback reloads the generator's text file; Edit on the import layer hands the file's path
  // to the follower.
  textFile_ = new TextFileFollower(
      [this] {
        std::string error;
        generator_.ReloadTextFile(error);
      },
      this);
  // Last, since it touches every widget created above.
  Sync();
}

QWidget* RenameGeneratorFrame::CreateTagsLayer() {
  mask_ = new MaskFileFrame(generator_.MaskFile());
  auto* trackFormats = new QHBoxLayout;
  trackFormats->setSpacing(0);
  auto* layer = new QWidget;
  trackDigits_ = new QButtonGroup(layer);
  // digits counts up with each button, so the ids are 1, 2 and 3, and Sync checks the button whose
  // id is the generator's IndexFrmNmTrk.
  for (int digits = 1; const TTrackFormat& format : kTrackFormats) {
    auto* button = new QToolButton;
    button->setText(QString::fromUtf8(format.Caption));
    button->setToolTip(QString::fromUtf8(format.Hint));
    button->setCheckable(true);
    trackDigits_->addButton(button, digits++);
    trackFormats->addWidget(button);
  }
  trackFormats->addStretch();
  auto* layout = new QVBoxLayout(layer);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(mask_);
  layout->addLayout(trackFormats);
  // idClicked comes only from clicks, so the setChecked in Sync does not reach the generator and
  // needs no syncing_ guard.
  connect(trackDigits_, &QButtonGroup::idClicked, this, [this](int digits) { generator_.SetIndexFrmNmTrk(digits); });
  return layer;
}

QWidget* RenameGeneratorFrame::CreateImportLayer() {
  auto* open = new QPushButton(QStringLiteral("Открыть текстовый файл"));
  editTextFile_ = new QPushButton(QStringLiteral("Изменить"));
  editTextFile_->setToolTip(QString::fromUtf8(kEditTextFileHint));
  connect(open, &QPushButton::clicked, this, &RenameGeneratorFrame::OpenTextFile);
  connect(editTextFile_, &QPushButton::clicked, this, [this] { textFile_->Edit(generator_.TextFilePath()); });
  auto* layer = new QWidget;
  QHBoxLayout* layout = RowIn(layer);
  layout->addWidget(open);
  layout->addWidget(editTextFile_);
  layout->addStretch();
  return layer;
}

QWidget* RenameGeneratorFrame::CreateCueLayer() {
  cueText_ = new QLineEdit;
  // textEdited is raised only by typing, so the setText in Sync is not sent back.
  connect(cueText_, &QLineEdit::textEdited, this,
          [this](const QString& text) { generator_.SetCueText(text.toStdString()); });
  auto* browse = new QToolButton;
  browse->setText(QStringLiteral("..."));
  connect(browse, &QToolButton::clicked, this, &RenameGeneratorFrame::BrowseCueFile);
  auto* layer = new QWidget;
  QHBoxLayout* layout = RowIn(layer);
  layout->addWidget(cueText_, 1);
  layout->addWidget(browse);
  return layer;
}

QWidget* RenameGeneratorFrame::CreateOptions() {
  auto* replaceSymbol = new QPushButton(QStringLiteral("Замена недопустимых символов"));
  connect(replaceSymbol, &QPushButton::clicked, this, [this] { generator_.ChangeReplaceSymbol(); });
  unicodeNames_ = new QCheckBox(QStringLiteral("Использовать юникодовые символы в имени файла"));
  connect(unicodeNames_, &QCheckBox::toggled, this, [this](bool down) {
    // The setChecked in Sync raises toggled too; syncing_ keeps that shown value from being
    // written back.
    if (!syncing_) generator_.SetUnicodeNames(down);
  });
  cutNames_ = new QCheckBox(QStringLiteral("Обрезать имя файла"));
  cutLength_ = new QSpinBox;
  // The setValue in Sync clamps the generator's length into this range.
  cutLength_->setRange(bd::TfrRenameGenerator::kMinCutLength, bd::TfrRenameGenerator::kMaxCutLength);
  connect(cutNames_, &QCheckBox::toggled, this, [this](bool down) {
    // The length box follows the check box even during Sync, before the guard.
    cutLength_->setEnabled(down);
    if (!syncing_) generator_.SetCutNames(down);
  });
  connect(cutLength_, &QSpinBox::valueChanged, this, [this](int length) {
    if (!syncing_) generator_.SetCutLength(length);
  });
  // A row each, so that the captions are read whole in the band.
  auto* options = new QWidget;
  auto* rows = new QVBoxLayout(options);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(2);
  // Each inner list is one row laid out left to right with a stretch after it, so the length box
  // sits right after "Обрезать имя файла".
  for (const std::initializer_list<QWidget*> row : {std::initializer_list<QWidget*>{replaceSymbol},
                                                    std::initializer_list<QWidget*>{unicodeNames_},
                                                    std::initializer_list<QWidget*>{cutNames_, cutLength_}}) {
    auto* line = new QHBoxLayout;
    for (QWidget* widget : row) line->addWidget(widget);
    line->addStretch();
    rows->addLayout(line);
  }
  return options;
}

void RenameGeneratorFrame::ShowPage(int page) {
  generator_.SetLayer(page);
  Sync();
}

void RenameGeneratorFrame::Sync() {
  syncing_ = true;
  const bool cue = generator_.InterfaceMode() == bd::TInterfaceMode::imCUE;
  // In cue mode kCueLayer is shown whatever layer ShowPage set.
  layers_->setCurrentIndex(cue ? kCueLayer : generator_.Layer());
  options_->setVisible(!cue);
  regRep_->setVisible(!cue);
  mask_->Sync();
  regRep_->Sync();
  trackDigits_->button(generator_.IndexFrmNmTrk())->setChecked(true);
  // Editing needs a file, so the button stays disabled until one is opened.
  editTextFile_->setEnabled(!generator_.TextFilePath().empty());
  unicodeNames_->setChecked(generator_.UnicodeNames());
  cutNames_->setChecked(generator_.CutNames());
  cutLength_->setEnabled(generator_.CutNames());
  cutLength_->setValue(generator_.CutLength());
  cueText_->setText(FromUtf8(generator_.CueText()));
  cueText_->setEnabled(generator_.CueTextEnabled());
  syncing_ = false;
}

void RenameGeneratorFrame::ReadFiles(bd::TListView& view, bd::TSongs& songs) {
  generator_.ReadFiles(view, songs);
  Sync();
}

void RenameGeneratorFrame::OpenTextFile() {
  if (!generator_.OpenTextFileFromDialog()) return;
  // After a new file is opened the follower is stopped before the new state is shown.
  textFile_->Stop();
  Sync();
}

void RenameGeneratorFrame::BrowseCueFile() {
  generator_.BrowseCueFile();
  Sync();
}
