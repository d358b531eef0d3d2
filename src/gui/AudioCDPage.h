#pragma once
// The audio-CD page: a button per drive, the disc's identifiers and the buttons that
// look its tracks up, read it again, eject it and choose the whole-disc image, over the
// track list; without a drive or a disc the page says so. What it decides is the core's
// TfrAudioCD and TMainForm; this draws it.

#include "app/MainForm.h"

#include <QWidget>

class DeviceStrip;
class ListViewTable;
class QButtonGroup;
class QLabel;
class QPushButton;
class QStackedWidget;

class AudioCDPage final : public QWidget {
  Q_OBJECT

 public:
  explicit AudioCDPage(bd::TMainForm& form, QWidget* parent = nullptr);

  // Reads the chosen drive's disc again.
  void ReadDisc();
  // Draws the drive and its disc as the form has them now.
  void ShowDisc();

  ListViewTable& Table() { return *table_; }
  QButtonGroup& DriveButtons();
  QLabel& NoteLabel() { return *note_; }
  QLabel& DiscLabel() { return *disc_; }
  QPushButton& FreeDBButton() { return *freeDB_; }
  QPushButton& ChooseButton() { return *choose_; }
  QPushButton& MusicBrainzButton() { return *musicBrainz_; }
  QPushButton& AlbumNameButton() { return *albumName_; }
  QPushButton& EjectButton() { return *eject_; }
  QPushButton& ImageButton() { return *image_; }

 signals:
  // The track list, its titles or its selection changed: the band below follows.
  void songsChanged();

 private:
  QWidget* CreateDiscPanel();
  void ShowDrives();
  void SelectDrive(int index);
  // Looks the disc up by one of the ways; the found titles fill the rows.
  void LookUp(bool firstFound);
  void LookUpMusicBrainz();
  void LookUpByName();
  bool ShowAlbumWindow(bd::TfWebSearchAlbum& found);

  bd::TMainForm& form_;
  DeviceStrip* drives_ = nullptr;
  QStackedWidget* body_ = nullptr;
  QLabel* note_ = nullptr;
  QLabel* disc_ = nullptr;
  QPushButton* freeDB_ = nullptr;
  QPushButton* choose_ = nullptr;
  QPushButton* musicBrainz_ = nullptr;
  QPushButton* albumName_ = nullptr;
  QPushButton* reread_ = nullptr;
  QPushButton* eject_ = nullptr;
  QPushButton* image_ = nullptr;
  ListViewTable* table_ = nullptr;
};
