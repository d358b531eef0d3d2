#pragma once
// The modal window "Номер трека": its buttons compose the Number field's mask, which
// the editor shows and previews in the song rows at once. The core's TfTrackNumber
// does it.

#include "app/TrackNumberWindow.h"

#include <QDialog>

class QCheckBox;
class QPushButton;
class QRadioButton;
class QSpinBox;

class TrackNumberWindow final : public QDialog {
  Q_OBJECT

 public:
  TrackNumberWindow(bd::TfTrackNumber& numbering, QWidget* parent = nullptr);

  QRadioButton* WidthButton(int width) const { return widthButtons_.at(width - 1); }
  QCheckBox* TotalButton() const { return total_; }
  QCheckBox* StartCheckBox() const { return startChecked_; }
  QSpinBox* StartBox() const { return start_; }
  QPushButton* DoneButton() const { return done_; }

  // "Готово" keeps the mask; any other way of closing puts the old text back.
  void done(int result) override;

 private:
  QWidget* CreateFormatGroup();
  QWidget* CreateNumberingGroup();

  bd::TfTrackNumber& numbering_;
  QList<QRadioButton*> widthButtons_;
  QCheckBox* total_ = nullptr;
  QCheckBox* startChecked_ = nullptr;
  QSpinBox* start_ = nullptr;
  QPushButton* done_ = nullptr;
};
