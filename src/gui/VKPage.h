#pragma once
// The VK page: the sign-in (the VK page in an embedded browser when one can start here,
// else the address to open elsewhere and a field for the address the sign-in ends
// on), and once signed in the album list beside the track list, with "Обновить",
// "Скачать" and "Добавить". Tracks dragged onto an album move there. What it decides
// is the core's TVKPage; this draws it.

#include "app/VKPage.h"

#include <QListWidget>
#include <QWidget>

class ListViewTable;
class QAction;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;

// The album list: the entry under a dragged track is selected, a drop moves the tracks.
class VKAlbumList final : public QListWidget {
  Q_OBJECT

 public:
  explicit VKAlbumList(bd::TVKPage& page, QWidget* parent = nullptr);

 signals:
  void tracksDropped();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  bd::TVKPage& page_;
};

class VKPage final : public QWidget {
  Q_OBJECT

 public:
  VKPage(bd::TVKPage& page, bd::TMainForm& form, QWidget* parent = nullptr);

  // The page is shown: the lists load once, or the sign-in comes.
  void Open();
  // Draws the core's state again.
  void Show();

  ListViewTable& Table() { return *table_; }
  VKAlbumList& Albums() { return *albums_; }
  QLineEdit& AddressField() { return *address_; }
  QLabel& SignInReason() { return *reason_; }
  QToolButton& DownloadButton() { return *download_; }
  QAction& SearchAction() { return *search_; }
  QAction& SearchArtistAction() { return *searchArtist_; }
  QAction& BuildAlbumAction() { return *buildAlbum_; }
  // The embedded browser shows the sign-in.
  bool BrowserShown() const { return browser_ != nullptr && !browser_->isHidden(); }

 signals:
  // The song list or its selection changed: the band below follows.
  void songsChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* CreateSignInPanel();
  QWidget* CreateWorkPanel();
  void StartSignIn();
  void ShowBrowser(const QString& address);
  // Why no browser can start here, or empty.
  QString BrowserUnavailableReason() const;
  void TakeAddress(const QString& address);
  void ShowAlbums();
  void Search(const std::string& query);
  void BuildAlbum();
  void StartDrag();

  bd::TVKPage& page_;
  bd::TMainForm& form_;
  QStackedWidget* body_ = nullptr;
  QWidget* browserHolder_ = nullptr;
  QWidget* browser_ = nullptr;
  QLabel* reason_ = nullptr;
  QLineEdit* address_ = nullptr;
  VKAlbumList* albums_ = nullptr;
  ListViewTable* table_ = nullptr;
  QToolButton* download_ = nullptr;
  QAction* search_ = nullptr;
  QAction* searchArtist_ = nullptr;
  QAction* buildAlbum_ = nullptr;
  QToolButton* buildAlbumButton_ = nullptr;
  QPoint dragStart_;
};
