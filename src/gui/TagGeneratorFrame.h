#pragma once
// The frame "Имя файла в тег" of the lower band: the masks of its three sources
// ("Имя файла", "Из тега", "Импорт") on three pages, the text file of "Импорт", and
// the replacement tables with the case choice. Everything it does is the core's
// TfrTagGenerator; this draws it.

#include "app/TagGeneratorFrame.h"
#include "gui/TextFileFollower.h"

#include <QWidget>

#include <array>

class MaskFileFrame;
class QPushButton;
class QStackedWidget;
class ReplaceTextFrame;

class TagGeneratorFrame final : public QWidget {
  Q_OBJECT

 public:
  explicit TagGeneratorFrame(bd::TfrTagGenerator& generator, QWidget* parent = nullptr);
  ~TagGeneratorFrame() override;

  bd::TfrTagGenerator& Generator() { return generator_; }
  MaskFileFrame& MaskEntry(bd::TfrTagGenerator::TMaskEntry entry) { return *maskFrames_[entry]; }
  ReplaceTextFrame& RegRep() { return *regRep_; }
  QPushButton* OpenTextFileButton() const { return openTextFile_; }
  QPushButton* EditTextFileButton() const { return editTextFile_; }
  // The source chosen on the window's strip (a button of Generator().ModeButtons()).
  void ShowPage(int button);
  // Shows the generator's page, masks and text file as they are now.
  void Sync();

 signals:
  // The mode buttons or the source may have changed.
  void stateChanged();

 private:
  MaskFileFrame* AddMaskFrame(bd::TfrTagGenerator::TMaskEntry entry);
  void AlignMaskLabels();
  QWidget* CreatePage(std::initializer_list<QWidget*> widgets);
  QWidget* CreateImportButtons();

  bd::TfrTagGenerator& generator_;
  QStackedWidget* pages_ = nullptr;
  std::array<MaskFileFrame*, 4> maskFrames_{};
  ReplaceTextFrame* regRep_ = nullptr;
  QPushButton* openTextFile_ = nullptr;
  QPushButton* editTextFile_ = nullptr;
  TextFileFollower* textFile_ = nullptr;
};
