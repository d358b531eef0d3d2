/*
 * Presents the devices known to TIPodPage: a DeviceStrip above a stacked body showing either a
 * note or the chosen device's panel with its model line, buttons, artist list and song table on
 * form_.lvIPod. While scanning runs, a timer calls Scan every five seconds, and the view is
 * rebuilt only when page_.Scan reports a change. Each action first tells page_, then redraws the
 * affected widgets and emits songsChanged. form_.iPodIndex selects the device; a negative value
 * shows the note.
 */
#include "gui/IPodPage.h"

#include "gui/DeviceStrip.h"
#include "gui/ListViewTable.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Five seconds between scans.
constexpr int kScanIntervalMs = 5000;
constexpr int kDeviceButtonWidth = 100;
constexpr int kArtistListWidth = 220;

}  // namespace

IPodPage::IPodPage(bd::TIPodPage& page, bd::TMainForm& form, QWidget* parent)
    : QWidget(parent), page_(page), form_(form), scanTimer_(new QTimer(this)) {
  setAcceptDrops(true);
  scanTimer_->setInterval(kScanIntervalMs);
  connect(scanTimer_, &QTimer::timeout, this, &IPodPage::Scan);

  message_ = NewPageNote();
  devices_ = new DeviceStrip(kDeviceButtonWidth);
  connect(devices_, &DeviceStrip::chosen, this, &IPodPage::SelectDevice);

  body_ = new QStackedWidget;
  // Page 0 is the note and page 1 the device panel; ShowDevice chooses between them by index.
  body_->addWidget(message_);
  body_->addWidget(CreateDevicePanel());

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(devices_);
  layout->addWidget(body_, 1);
  // Called last, since it uses the strip, the note, the body and the panel widgets created above.
  ShowDevices();
}

QWidget* IPodPage::CreateDevicePanel() {
  auto* panel = new QWidget;
  model_ = new QLabel;
  model_->setWordWrap(true);
  add_ = new QPushButton(QStringLiteral("Добавить песни"));
  refresh_ = new QPushButton(QStringLiteral("Обновить"));
  eject_ = new QPushButton(QStringLiteral("Извлечь"));
  connect(add_, &QPushButton::clicked, this, [this] {
    page_.AddSongsFromDialog();
    ShowArtists();
    emit songsChanged();
  });
  connect(refresh_, &QPushButton::clicked, this, [this] {
    page_.Refresh();
    ShowArtists();
    emit songsChanged();
  });
  connect(eject_, &QPushButton::clicked, this, [this] {
    // Rescans only if the eject succeeded; Scan then redraws only if the device list changed.
    if (page_.Eject()) Scan();
  });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(model_, 1);
  buttons->addWidget(add_);
  buttons->addWidget(refresh_);
  buttons->addWidget(eject_);

  artists_ = new QListWidget;
  // Half of 220, so the list can shrink to 110 px.
  artists_->setMinimumWidth(kArtistListWidth / 2);
  connect(artists_, &QListWidget::currentRowChanged, this, [this](int row) {
    // Skips row -1 and the artist already selected, so refilling or reselecting does not choose
    // again.
    if (row < 0 || row == page_.SelectedArtist()) return;
    page_.ChooseArtist(row);
    emit songsChanged();
  });
  table_ = new ListViewTable(form_.lvIPod);
  connect(table_, &ListViewTable::selectionEdited, this, &IPodPage::songsChanged);

  auto* splitter = new QSplitter;
  splitter->addWidget(artists_);
  splitter->addWidget(table_);
  splitter->setStretchFactor(1, 1);
  // Starts at 220 and 700 px; with stretch factor 1 on the table, extra width goes to the table.
  splitter->setSizes({kArtistListWidth, 700});

  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(buttons);
  layout->addWidget(splitter, 1);
  return panel;
}

void IPodPage::StartScanning() {
  // Scans at once, so devices appear without waiting for the first five-second tick.
  Scan();
  scanTimer_->start();
}

void IPodPage::StopScanning() { scanTimer_->stop(); }

void IPodPage::Scan() {
  // False means nothing changed, so nothing is redrawn or signalled.
  if (!page_.Scan()) return;
  ShowDevices();
  emit songsChanged();
}

// One button per device; a device's button is down while it is selected.
void IPodPage::ShowDevices() {
  std::vector<TDeviceButton> devices;
  for (int i = 0; i < page_.DeviceCount(); ++i)
    devices.push_back(
        {QString::fromStdString(page_.Device(i).Name()), QString::fromStdString(page_.Device(i).MountPoint())});
  devices_->SetDevices(devices);
  ShowDevice();
}

void IPodPage::ShowDevice() {
  // The index comes from form_, not from the clicked button, so a redraw after Scan shows whatever
  // page_ has selected.
  const int index = form_.iPodIndex;
  devices_->Check(index);
  // For example, index -1 shows the note, Check(-1) leaves no button down, and the panel's labels
  // are left as they were.
  body_->setCurrentIndex(index < 0 ? 0 : 1);
  message_->setText(QString::fromStdString(page_.Message()));
  if (index >= 0) {
    const bd::TIPodDatabase& device = page_.Device(index);
    // For example, model "X" on "/m" gives "X, /m"; an empty model name gives just "/m".
    std::string caption = device.ModelName().empty() ? device.MountPoint() : device.ModelName() + ", " + device.MountPoint();
    if (!device.Writable()) caption += "\nТолько чтение: " + device.ReadOnlyReason();
    model_->setText(QString::fromStdString(caption));
    add_->setEnabled(device.Writable());
    // The tooltip gives the read-only reason while the button is disabled, and is cleared
    // otherwise.
    add_->setToolTip(device.Writable() ? QString() : QString::fromStdString(device.ReadOnlyReason()));
  }
  ShowArtists();
}

void IPodPage::ShowArtists() {
  // Blocks currentRowChanged while the list is cleared and refilled, so the rebuild does not call
  // ChooseArtist.
  const QSignalBlocker blocker(artists_);
  artists_->clear();
  for (const std::string& artist : page_.Artists()) artists_->addItem(QString::fromStdString(artist));
  artists_->setCurrentRow(page_.SelectedArtist());
}

void IPodPage::SelectDevice(int index) {
  page_.SelectDevice(index);
  ShowDevice();
  emit songsChanged();
}

void IPodPage::AddSongs(const std::vector<std::string>& files) {
  page_.AddSongs(files);
  ShowArtists();
  emit songsChanged();
}

void IPodPage::dragEnterEvent(QDragEnterEvent* event) {
  // A drag is accepted only while a device is selected and the data carries URLs.
  if (form_.iPodIndex >= 0 && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void IPodPage::dropEvent(QDropEvent* event) {
  std::vector<std::string> files;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
  event->acceptProposedAction();
  // After the drop returns, so that the dragging program is not held while files convert.
  QMetaObject::invokeMethod(this, [this, files] { AddSongs(files); }, Qt::QueuedConnection);
}

QButtonGroup& IPodPage::DeviceButtons() { return devices_->Buttons(); }
