#pragma once
// The frame "Имя файла" of the lower band: the mask or the imported lines that give
// the selected songs new file names, and the options every name goes through. The
// names show in the rows as they are typed. Everything it does is the core's
// TfrRenameGenerator; this draws it.

#include "app/RenameGeneratorFrame.h"

#include <QWidget>

class MaskFileFrame;
class QButtonGroup;
class ReplaceTextFrame;
class QCheckBox;
class TextFileFollower;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;

class RenameGeneratorFrame final : public QWidget {
  Q_OBJECT

 public:
  explicit RenameGeneratorFrame(bd::TfrRenameGenerator& generator, QWidget* parent = nullptr);

  bd::TfrRenameGenerator& Editor() { return generator_; }
  // The page chosen on the window's strip: "Тег файла" (0) or "Импорт" (1).
  void ShowPage(int page);
  // Shows the generator's mask, layer and options as they are now.
  void Sync();
  // The selection changed: new names for its rows, and the fields that follow them.
  void ReadFiles(bd::TListView& view, bd::TSongs& songs);

  MaskFileFrame& MaskEntry() const { return *mask_; }
  ReplaceTextFrame& RegRep() const { return *regRep_; }
  QLineEdit* CueEntry() const { return cueText_; }

 private:
  QWidget* CreateTagsLayer();
  QWidget* CreateImportLayer();
  QWidget* CreateCueLayer();
  QWidget* CreateOptions();
  void OpenTextFile();
  void BrowseCueFile();

  bd::TfrRenameGenerator& generator_;
  QStackedWidget* layers_ = nullptr;
  MaskFileFrame* mask_ = nullptr;
  QButtonGroup* trackDigits_ = nullptr;
  QPushButton* editTextFile_ = nullptr;
  QLineEdit* cueText_ = nullptr;
  QWidget* options_ = nullptr;
  QCheckBox* unicodeNames_ = nullptr;
  QCheckBox* cutNames_ = nullptr;
  QSpinBox* cutLength_ = nullptr;
  TextFileFollower* textFile_ = nullptr;
  ReplaceTextFrame* regRep_ = nullptr;
  bool syncing_ = false;
};
