/*
 * Builds the generator frame: a stack of three pages holding four MaskFileFrames and the import
 * row, next to one ReplaceTextFrame, all backed by a bd::TfrTagGenerator. Edits go to the
 * generator, whose OnStateChanged runs Sync. Sync selects the page by Layer(), refreshes every
 * mask frame and the replacement frame, enables the edit button, and emits stateChanged. The
 * destructor clears the callback so the generator never calls into a destroyed frame.
 */
#include "gui/TagGeneratorFrame.h"

#include "gui/MaskFileFrame.h"
#include "gui/ReplaceTextFrame.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

#include <algorithm>

using bd::TfrTagGenerator;

TagGeneratorFrame::TagGeneratorFrame(TfrTagGenerator& generator, QWidget* parent)
    : QWidget(parent), generator_(generator) {
  // In the order of the sources, TfrTagGenerator::TLayer.
  pages_ = new QStackedWidget;
  // Page 0 holds frMaskFile1. Page 1 holds frMaskFile3 and frMaskFile4. Page 2 holds the import
  // buttons and frMaskFile2. All four entries are filled before AlignMaskLabels dereferences them.
  pages_->addWidget(CreatePage({AddMaskFrame(TfrTagGenerator::frMaskFile1)}));
  pages_->addWidget(
      CreatePage({AddMaskFrame(TfrTagGenerator::frMaskFile3), AddMaskFrame(TfrTagGenerator::frMaskFile4)}));
  pages_->addWidget(CreatePage({CreateImportButtons(), AddMaskFrame(TfrTagGenerator::frMaskFile2)}));
  AlignMaskLabels();
  regRep_ = new ReplaceTextFrame(generator_.RegRep());

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  layout->addWidget(pages_, 1);
  layout->addWidget(regRep_);
  generator_.OnStateChanged = [this] { Sync(); };
  // CreateImportButtons has already set editTextFile_, which Sync uses.
  Sync();
}

// The generator may outlive the frame.
TagGeneratorFrame::~TagGeneratorFrame() { generator_.OnStateChanged = nullptr; }

MaskFileFrame* TagGeneratorFrame::AddMaskFrame(TfrTagGenerator::TMaskEntry entry) {
  maskFrames_[entry] = new MaskFileFrame(generator_.MaskFile(entry));
  return maskFrames_[entry];
}

// The masks of every page start at one place, so that changing the page moves none.
void TagGeneratorFrame::AlignMaskLabels() {
  int width = 0;
  for (const MaskFileFrame* frame : maskFrames_) width = std::max(width, frame->Label()->sizeHint().width());
  for (const MaskFileFrame* frame : maskFrames_) frame->Label()->setFixedWidth(width);
}

QWidget* TagGeneratorFrame::CreatePage(std::initializer_list<QWidget*> widgets) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  for (QWidget* widget : widgets) layout->addWidget(widget);
  layout->addStretch();
  return page;
}

QWidget* TagGeneratorFrame::CreateImportButtons() {
  openTextFile_ = new QPushButton(QStringLiteral("Открыть текстовый файл"));
  // The follower calls ReloadTextFile when it needs the file read again.
  textFile_ = new TextFileFollower([this] { generator_.ReloadTextFile(); }, this);
  connect(openTextFile_, &QPushButton::clicked, this, [this] {
    // A file newly opened from the dialog stops the follower from watching the previous one.
    if (generator_.OpenTextFileFromDialog()) textFile_->Stop();
  });
  editTextFile_ = new QPushButton(QStringLiteral("Изменить"));
  editTextFile_->setToolTip(QString::fromUtf8(kEditTextFileHint));
  // Sync enables this button only while a text file path is set.
  connect(editTextFile_, &QPushButton::clicked, this, [this] { textFile_->Edit(generator_.TextFilePath()); });
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(openTextFile_);
  layout->addWidget(editTextFile_);
  layout->addStretch();
  return row;
}

void TagGeneratorFrame::ShowPage(int button) { generator_.SetModeButton(button); }

void TagGeneratorFrame::Sync() {
  pages_->setCurrentIndex(generator_.Layer());
  for (MaskFileFrame* frame : maskFrames_) frame->Sync();
  editTextFile_->setEnabled(!generator_.TextFilePath().empty());
  regRep_->Sync();
  emit stateChanged();
}
