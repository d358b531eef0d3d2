#pragma once
// The iPod page: a button per device, its model and whether it can be written, the
// artist list beside the track list, and the buttons that add songs, read the device
// again and eject it; files dropped on the page are added. What it decides is the
// core's TIPodPage; this draws it.

#include "app/IPodPage.h"

#include <QWidget>

class DeviceStrip;
class ListViewTable;
class QButtonGroup;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTimer;

class IPodPage final : public QWidget {
  Q_OBJECT

 public:
  IPodPage(bd::TIPodPage& page, bd::TMainForm& form, QWidget* parent = nullptr);

  // The scan now and every 5 seconds while the page is shown.
  void StartScanning();
  void StopScanning();
  // Scans at once; the page is drawn again when the devices changed.
  void Scan();

  ListViewTable& Table() { return *table_; }
  QListWidget& ArtistList() { return *artists_; }
  QButtonGroup& DeviceButtons();
  QLabel& MessageLabel() { return *message_; }
  QPushButton& AddButton() { return *add_; }
  QPushButton& EjectButton() { return *eject_; }

 signals:
  // The song list or its selection changed: the band below follows.
  void songsChanged();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QWidget* CreateDevicePanel();
  void ShowDevices();
  void ShowDevice();
  void ShowArtists();
  void SelectDevice(int index);
  void AddSongs(const std::vector<std::string>& files);

  bd::TIPodPage& page_;
  bd::TMainForm& form_;
  QTimer* scanTimer_;
  DeviceStrip* devices_ = nullptr;
  QLabel* model_ = nullptr;
  QStackedWidget* body_ = nullptr;
  QLabel* message_ = nullptr;
  QListWidget* artists_ = nullptr;
  ListViewTable* table_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QPushButton* eject_ = nullptr;
};
