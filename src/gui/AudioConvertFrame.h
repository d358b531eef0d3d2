#pragma once
// The conversion frame of the rip/convert band: the format strip "Wav" … "Aac", the
// chosen format's option lists, and where the results go and how they are named.
// Everything it does is the core's TfrAudioConvert; this draws it.

#include "app/AudioConvertFrame.h"

#include <QWidget>

#include <array>
#include <map>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;

class AudioConvertFrame final : public QWidget {
  Q_OBJECT

 public:
  explicit AudioConvertFrame(bd::TfrAudioConvert& frame, QWidget* parent = nullptr);

  bd::TfrAudioConvert& Frame() { return frame_; }
  // The strip of format buttons, for the window to place in the band's bar.
  QWidget* FormatStripBar() const { return stripBar_; }
  QButtonGroup* FormatStrip() const { return strip_; }
  QComboBox* ChoiceBox(bd::TConvertTarget format, bd::TConvertControl control) const;
  QLabel* NoteLabel(bd::TConvertTarget format) const { return layers_[static_cast<size_t>(format)].Note; }
  QCheckBox* PutInFolderBox() const { return putInFolder_; }
  QLineEdit* FolderEdit() const { return folder_; }
  QToolButton* ChooseFolderButton() const { return chooseFolder_; }
  QCheckBox* FileNameBox() const { return fileName_; }
  QComboBox* FileNameMaskBox() const { return fileNameMask_; }

  // Shows the frame's format, options and output as they are now.
  void Sync();

 private:
  // One option list with its label, shown or hidden as a whole.
  struct TChoiceRow {
    QWidget* Row = nullptr;
    QLabel* Label = nullptr;
    QComboBox* Box = nullptr;
  };
  // The widgets of one format's layer.
  struct TLayer {
    std::map<bd::TConvertControl, TChoiceRow> Rows;
    QLabel* Note = nullptr;
  };

  QWidget* CreateStrip();
  QWidget* CreateLayer(bd::TConvertTarget format);
  TChoiceRow CreateRow(bd::TConvertTarget format, const bd::TConvertChoice& choice);
  QGroupBox* CreateOutput();
  void SyncLayer(bd::TConvertTarget format);

  bd::TfrAudioConvert& frame_;
  QWidget* stripBar_ = nullptr;
  QButtonGroup* strip_ = nullptr;
  QGroupBox* options_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  std::array<TLayer, bd::kConvertTargetCount> layers_;
  QCheckBox* putInFolder_ = nullptr;
  QLineEdit* folder_ = nullptr;
  QToolButton* chooseFolder_ = nullptr;
  QCheckBox* fileName_ = nullptr;
  QComboBox* fileNameMask_ = nullptr;
  bool syncing_ = false;
};
