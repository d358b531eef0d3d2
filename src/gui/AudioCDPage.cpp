/*
 * Builds the audio-CD page: a strip of drive buttons over a stacked body whose page 0 is a note
 * label and page 1 the disc panel with lookup buttons, disc identifiers and the track table. The
 * page keeps no state of its own; every handler calls into form_ and its AudioCD(), then redraws
 * with ShowDisc and emits songsChanged so the band below follows. ShowDisc picks the body page by
 * whether the core reports a note.
 */
#include "gui/AudioCDPage.h"

#include "app/WebSearchAlbum.h"
#include "gui/DeviceStrip.h"
#include "gui/ListViewTable.h"
#include "gui/WebSearchAlbum.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Minimum width given to every drive button of the strip.
constexpr int kDriveButtonWidth = 160;

}  // namespace

// note_ is added to the body first so it is page 0 and the disc panel page 1, the indices ShowDisc
// switches between.
AudioCDPage::AudioCDPage(bd::TMainForm& form, QWidget* parent) : QWidget(parent), form_(form) {
  note_ = NewPageNote();
  drives_ = new DeviceStrip(kDriveButtonWidth);
  connect(drives_, &DeviceStrip::chosen, this, &AudioCDPage::SelectDrive);

  body_ = new QStackedWidget;
  body_->addWidget(note_);
  body_->addWidget(CreateDiscPanel());

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(drives_);
  layout->addWidget(body_, 1);
  // Runs last because it ends in ShowDisc, which writes to note_, disc_ and the drive strip, so
  // all of them must exist.
  ShowDrives();
}

QWidget* AudioCDPage::CreateDiscPanel() {
  auto* panel = new QWidget;
  disc_ = new QLabel;
  // Lets the user select and copy the disc identifiers.
  disc_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  freeDB_ = new QPushButton(QStringLiteral("FreeDB"));
  freeDB_->setToolTip(QStringLiteral("Названия треков из первой записи CDDB по идентификатору диска"));
  choose_ = new QPushButton(QStringLiteral("Выбрать..."));
  choose_->setToolTip(QStringLiteral("Записи CDDB об этом диске на выбор"));
  musicBrainz_ = new QPushButton(QStringLiteral("MusicBrainz"));
  musicBrainz_->setToolTip(QStringLiteral("Названия треков с MusicBrainz по идентификатору диска"));
  albumName_ = new QPushButton(QStringLiteral("Поиск по названию альбома"));
  reread_ = new QPushButton(QStringLiteral("Обновить"));
  reread_->setToolTip(QStringLiteral("Прочитать диск заново"));
  eject_ = new QPushButton(QStringLiteral("Извлечь"));
  image_ = new QPushButton(QStringLiteral("Альбом в одном файле +CUE"));
  image_->setCheckable(true);
  image_->setToolTip(QStringLiteral("Грабинг всего диска в один файл с листом CUE"));
  // Both FreeDB buttons go through LookUp; the flag is passed to the core as firstFound.
  connect(freeDB_, &QPushButton::clicked, this, [this] { LookUp(true); });
  connect(choose_, &QPushButton::clicked, this, [this] { LookUp(false); });
  connect(musicBrainz_, &QPushButton::clicked, this, &AudioCDPage::LookUpMusicBrainz);
  connect(albumName_, &QPushButton::clicked, this, &AudioCDPage::LookUpByName);
  connect(reread_, &QPushButton::clicked, this, &AudioCDPage::ReadDisc);
  // After ejecting, the form refreshes the page first so ShowDisc sees the new state and can
  // switch the body to the note page.
  connect(eject_, &QPushButton::clicked, this, [this] {
    form_.AudioCD().Eject(form_.lvAudioCD, form_.CurrentSongs());
    form_.PageRefresh();
    ShowDisc();
    emit songsChanged();
  });
  // toggled fires for clicks and for programmatic setChecked alike; the core's ImageMode follows
  // the button and the selection is recomputed from it.
  connect(image_, &QPushButton::toggled, this, [this](bool down) {
    form_.AudioCD().ImageMode = down;
    form_.SelectionChanged();
    emit songsChanged();
  });
  auto* buttons = new QHBoxLayout;
  // Lookup buttons sit on the left, then a stretch pushes the image, reread and eject buttons to
  // the right.
  for (QPushButton* button : {freeDB_, choose_, musicBrainz_, albumName_}) buttons->addWidget(button);
  buttons->addStretch(1);
  for (QPushButton* button : {image_, reread_, eject_}) buttons->addWidget(button);

  // The table draws the form's lvAudioCD; a selection edit there makes the form recompute the
  // selection before the band is told.
  table_ = new ListViewTable(form_.lvAudioCD);
  connect(table_, &ListViewTable::selectionEdited, this, [this] {
    form_.SelectionChanged();
    emit songsChanged();
  });

  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(buttons);
  layout->addWidget(disc_);
  layout->addWidget(table_, 1);
  return panel;
}

// One button per drive; the chosen drive's button is down.
void AudioCDPage::ShowDrives() {
  // The i-th caption is paired with the ripper's device for the same index i, so both lists must
  // follow the same drive order.
  const std::vector<std::string> captions = form_.AudioCD().DriveCaptions();
  std::vector<TDeviceButton> drives;
  for (int i = 0; i < static_cast<int>(captions.size()); ++i)
    drives.push_back({QString::fromStdString(captions[static_cast<size_t>(i)]),
                      QString::fromStdString(form_.AudioCD().Ripper().CDROMDevice(i))});
  // The strip's buttons are replaced, then ShowDisc checks the button of the chosen drive.
  drives_->SetDevices(drives);
  ShowDisc();
}

void AudioCDPage::ShowDisc() {
  drives_->Check(form_.AudioCDROMIndex);
  const bd::TfrAudioCD& cd = form_.AudioCD();
  const std::string note = cd.Note();
  // An empty note means a disc is readable and page 1 is shown; any note, for example one saying
  // no disc is present, shows page 0 and clears the identifier line.
  body_->setCurrentIndex(note.empty() ? 1 : 0);
  note_->setText(QString::fromStdString(note));
  disc_->setText(note.empty() ? QStringLiteral("Идентификаторы диска:  FreeDB %1,  MusicBrainz %2")
                                    .arg(QString::fromStdString(cd.FreeDBDiscID()),
                                         QString::fromStdString(cd.MusicBrainzDiscID()))
                              : QString());
}

void AudioCDPage::ReadDisc() {
  // Reselecting the current drive reads its disc again; with no drive chosen (a negative index)
  // nothing is read and the page is only redrawn.
  if (form_.AudioCDROMIndex >= 0) form_.SelectAudioCDROM(form_.AudioCDROMIndex);
  ShowDisc();
  emit songsChanged();
}

void AudioCDPage::SelectDrive(int index) {
  form_.SelectAudioCDROM(index);
  ShowDisc();
  emit songsChanged();
}

// Modal; the callback's return tells the core whether the user accepted the found album.
bool AudioCDPage::ShowAlbumWindow(bd::TfWebSearchAlbum& found) {
  WebSearchAlbumWindow window(found, form_.TagEditor().GenreList(), this);
  return window.exec() == QDialog::Accepted;
}

// The core runs the lookup and calls back into ShowAlbumWindow when it has results to choose from;
// the titles it writes into the rows then change the selection, hence SelectionChanged.
void AudioCDPage::LookUp(bool firstFound) {
  form_.AudioCD().LookUpFreeDB(form_.lvAudioCD, form_.CurrentSongs(), firstFound,
                               [this](bd::TfWebSearchAlbum& found) { return ShowAlbumWindow(found); });
  form_.SelectionChanged();
  emit songsChanged();
}

void AudioCDPage::LookUpMusicBrainz() {
  form_.AudioCD().LookUpMusicBrainz(form_.lvAudioCD, form_.CurrentSongs(),
                                    [this](bd::TfWebSearchAlbum& found) { return ShowAlbumWindow(found); });
  form_.SelectionChanged();
  emit songsChanged();
}

void AudioCDPage::LookUpByName() {
  form_.AudioCD().LookUpByAlbumName(form_.lvAudioCD, form_.CurrentSongs(),
                                    [this](bd::TfWebSearchAlbum& found) { return ShowAlbumWindow(found); });
  form_.SelectionChanged();
  emit songsChanged();
}

// Exposes the strip's own button group.
QButtonGroup& AudioCDPage::DriveButtons() { return drives_->Buttons(); }
