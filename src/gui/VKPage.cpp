/*
 * Draws a bd::TVKPage as two stacked panels: index 0 is the sign-in, index 1 the album list beside
 * the VK track table. Show rereads the core and picks the panel. Each action that changes the
 * songs, whether refresh, album click, drop, search, album build or sign-in, ends by emitting
 * songsChanged. Sign-in goes through TakeAddress, fed by the embedded browser's URLs or by the
 * pasted address, until NavigateComplete accepts one. Tracks move by a drag carrying only the
 * selected count, with the core told the album row under it and where it is dropped.
 */
#include "gui/VKPage.h"

#include "app/VKSearchWindow.h"
#include "base/UserInterface.h"
#include "gui/ListViewTable.h"
#include "gui/VKSearchWindow.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <unistd.h>

#ifdef BD_HAVE_WEBENGINE
#include <QWebEnginePage>
#include <QWebEngineView>
#endif

namespace {

// The drag's own format: VKAlbumList accepts only drags carrying it, so files or text dragged in
// from elsewhere are refused.
constexpr const char* kTracksMime = "application/x-brevant-durova-vk-tracks";
constexpr const char* kVKSite = "https://vk.com";

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// --- VKAlbumList ---

VKAlbumList::VKAlbumList(bd::TVKPage& page, QWidget* parent) : QListWidget(parent), page_(page) {
  setAcceptDrops(true);
  // The current row marks the target instead of a line between items.
  setDropIndicatorShown(false);
}

void VKAlbumList::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasFormat(kTracksMime)) event->acceptProposedAction();
}

void VKAlbumList::dragMoveEvent(QDragMoveEvent* event) {
  // indexAt gives -1 over empty space; the core still hears it, but the selection moves only onto
  // a real row.
  const int row = indexAt(event->position().toPoint()).row();
  page_.DragOver(row);
  if (row >= 0) setCurrentRow(row);
  event->acceptProposedAction();
}

void VKAlbumList::dragLeaveEvent(QDragLeaveEvent* event) {
  // Leaving without a drop ends the drag in the core and puts the selection back on the album it
  // reports as current.
  page_.EndDrag();
  setCurrentRow(page_.AlbumIndex());
  QListWidget::dragLeaveEvent(event);
}

void VKAlbumList::dropEvent(QDropEvent* event) {
  const int row = indexAt(event->position().toPoint()).row();
  event->acceptProposedAction();
  // DropOn does the move; tracksDropped then lets VKPage redraw and announce the changed songs.
  page_.DropOn(row);
  emit tracksDropped();
}

// --- VKPage ---

VKPage::VKPage(bd::TVKPage& page, bd::TMainForm& form, QWidget* parent) : QWidget(parent), page_(page), form_(form) {
  // Order matters: Show picks index 0 for the sign-in and 1 for the work panel.
  body_ = new QStackedWidget;
  body_->addWidget(CreateSignInPanel());
  body_->addWidget(CreateWorkPanel());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(body_);
}

QWidget* VKPage::CreateSignInPanel() {
  auto* refresh = new QPushButton(QStringLiteral("Обновить"));
  refresh->setToolTip(QStringLiteral("Обновить"));
  connect(refresh, &QPushButton::clicked, this, [this] {
    // true forces a reload, where Open passes false.
    page_.Load(true);
    Show();
  });
  auto* external = new QLabel(QStringLiteral("<a href=\"%1\">Войти через Internet Explorer</a>").arg(kVKSite));
  external->setToolTip(QStringLiteral("Открыть сайт ВКонтакте в браузере системы"));
  connect(external, &QLabel::linkActivated, this, [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
  auto* bar = new QHBoxLayout;
  bar->addWidget(refresh);
  bar->addStretch();
  bar->addWidget(external);

  reason_ = new QLabel;
  reason_->setWordWrap(true);
  // The reason may carry the sign-in link built in StartSignIn; these flags make it clickable and
  // open it outside the program.
  reason_->setTextInteractionFlags(Qt::TextBrowserInteraction);
  reason_->setOpenExternalLinks(true);
  address_ = new QLineEdit;
  address_->setPlaceholderText(QStringLiteral("Адрес страницы, на которой закончился вход"));
  auto* signIn = new QPushButton(QStringLiteral("Войти"));
  // The button and Enter both hand the pasted address to TakeAddress, the same path the embedded
  // browser's URLs take.
  connect(signIn, &QPushButton::clicked, this, [this] { TakeAddress(address_->text()); });
  connect(address_, &QLineEdit::returnPressed, this, [this] { TakeAddress(address_->text()); });
  auto* paste = new QHBoxLayout;
  paste->addWidget(address_, 1);
  paste->addWidget(signIn);

  // Stays empty until ShowBrowser adds the one embedded view to its layout.
  browserHolder_ = new QWidget;
  auto* holder = new QVBoxLayout(browserHolder_);
  holder->setContentsMargins(0, 0, 0, 0);

  auto* panel = new QWidget;
  auto* layout = new QVBoxLayout(panel);
  layout->addLayout(bar);
  layout->addWidget(reason_);
  layout->addLayout(paste);
  layout->addWidget(browserHolder_, 1);
  return panel;
}

QWidget* VKPage::CreateWorkPanel() {
  albums_ = new VKAlbumList(page_);
  albums_->setMinimumWidth(180);
  connect(albums_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    page_.SelectAlbum(albums_->row(item));
    emit songsChanged();
  });
  connect(albums_, &VKAlbumList::tracksDropped, this, [this] {
    Show();
    emit songsChanged();
  });
  table_ = new ListViewTable(form_.lvVK);
  table_->setDragEnabled(false);  // the drag is ours: it carries no rows, only the intent
  table_->viewport()->installEventFilter(this);
  connect(table_, &ListViewTable::selectionEdited, this, [this] {
    emit songsChanged();
    // songsChanged goes out at once for the new selection, then again only when
    // FetchSelectedLyrics returns true.
    if (page_.FetchSelectedLyrics()) emit songsChanged();
  });

  auto* refresh = new QToolButton;
  refresh->setText(QStringLiteral("Обновить"));
  connect(refresh, &QToolButton::clicked, this, [this] {
    page_.Load(true);
    Show();
    emit songsChanged();
  });
  download_ = new QToolButton;
  download_->setText(QStringLiteral("Скачать"));
  connect(download_, &QToolButton::clicked, this, [this] { page_.Download(); });
  auto* add = new QToolButton;
  add->setText(QStringLiteral("Добавить"));
  add->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(add);
  search_ = menu->addAction(QStringLiteral("Поиск"), this, [this] { Search(""); });
  // Its caption is set in Show from the current artist, and it is hidden while commands are
  // disabled.
  searchArtist_ = menu->addAction(QString(), this, [this] { Search(page_.CurrentArtist()); });
  buildAlbum_ = menu->addAction(QStringLiteral("Собрать альбом"), this, &VKPage::BuildAlbum);
  add->setMenu(menu);
  buildAlbumButton_ = new QToolButton;
  buildAlbumButton_->setText(QStringLiteral("Собрать альбом"));
  buildAlbumButton_->setToolTip(QStringLiteral("Поиск альбомов где встречается эта песня"));
  connect(buildAlbumButton_, &QToolButton::clicked, this, &VKPage::BuildAlbum);
  auto* bar = new QHBoxLayout;
  for (QToolButton* button : {refresh, download_, add, buildAlbumButton_}) bar->addWidget(button);
  bar->addStretch();

  auto* splitter = new QSplitter;
  splitter->addWidget(albums_);
  splitter->addWidget(table_);
  splitter->setStretchFactor(1, 1);
  auto* panel = new QWidget;
  auto* layout = new QVBoxLayout(panel);
  layout->addLayout(bar);
  layout->addWidget(splitter, 1);
  return panel;
}

void VKPage::Open() {
  page_.Load(false);
  Show();
}

void VKPage::Show() {
  const bool signIn = page_.SignInShown();
  body_->setCurrentIndex(signIn ? 0 : 1);
  if (signIn) {
    // A sign-in starts only when the browser is not showing and no address has been typed, so a
    // redraw does not restart one under way.
    if (!BrowserShown() && address_->text().isEmpty()) StartSignIn();
    return;
  }
  ShowAlbums();
  // One flag from the core enables downloading and album building together and shows the artist
  // search.
  const bool enabled = page_.CommandsEnabled();
  download_->setEnabled(enabled);
  buildAlbum_->setEnabled(enabled);
  buildAlbumButton_->setEnabled(enabled);
  searchArtist_->setVisible(enabled);
  if (enabled) searchArtist_->setText(Q(page_.SearchArtistCaption()));
}

void VKPage::ShowAlbums() {
  const std::vector<std::string> entries = page_.AlbumEntries();
  // With the count unchanged the existing items are renamed in place; otherwise the list is
  // rebuilt.
  if (albums_->count() != static_cast<int>(entries.size())) {
    albums_->clear();
    for (const std::string& entry : entries) albums_->addItem(Q(entry));
  } else {
    for (int i = 0; i < albums_->count(); ++i) albums_->item(i)->setText(Q(entries[static_cast<size_t>(i)]));
  }
  // A negative index means no album is current, so the selection is cleared.
  if (page_.AlbumIndex() >= 0)
    albums_->setCurrentRow(page_.AlbumIndex());
  else
    albums_->clearSelection();
}

// Sign-in

QString VKPage::BrowserUnavailableReason() const {
#ifdef BD_HAVE_WEBENGINE
  // The checks run in order and the first that fails gives the reason; an empty result means the
  // browser may start.
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
    return QStringLiteral("Встроенный браузер не запускается без экрана (платформа %1).").arg(platform);
  if (qEnvironmentVariableIsSet("BD_NO_WEBENGINE"))
    return QStringLiteral("Встроенный браузер выключен переменной окружения BD_NO_WEBENGINE.");
  // Its engine ends the whole program when it cannot sandbox its pages, as under root.
  if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
    return QStringLiteral("Встроенный браузер не запускается от имени root.");
  return {};
#else
  return QStringLiteral("Программа собрана без встроенного браузера (пакет qt6-webengine-dev).");
#endif
}

void VKPage::StartSignIn() {
  const std::string address = page_.SignInAddress();
  // An empty address means the core offers no sign-in page; its problem text is shown and no
  // browser starts.
  if (address.empty()) {
    reason_->setText(Q(page_.SignInProblem()));
    return;
  }
  const QString reason = BrowserUnavailableReason();
  if (reason.isEmpty()) {
    reason_->setText(QStringLiteral("Войдите во ВКонтакте на странице ниже."));
    ShowBrowser(Q(address));
    return;
  }
  // Without a browser the sign-in address becomes a link in the reason, HTML-escaped so characters
  // such as & cannot break the markup.
  reason_->setText(reason + QStringLiteral(" Откройте в любом браузере <a href=\"%1\">страницу входа</a>, войдите "
                                           "и вставьте в поле ниже адрес страницы, на которой вход закончился.")
                                .arg(Q(address).toHtmlEscaped()));
}

// Without BD_HAVE_WEBENGINE this does nothing, and StartSignIn never calls it there, as
// BrowserUnavailableReason is then never empty.
void VKPage::ShowBrowser([[maybe_unused]] const QString& address) {
#ifdef BD_HAVE_WEBENGINE
  // One view serves every sign-in: the engine does not take well to views destroyed
  // while the program runs.
  auto* view = qobject_cast<QWebEngineView*>(browser_);
  if (view == nullptr) {
    view = new QWebEngineView;
    browser_ = view;
    browserHolder_->layout()->addWidget(view);
    // Each finished load and each new URL is offered to TakeAddress, so the sign-in completes as
    // soon as the browser reaches a page the core accepts.
    connect(view, &QWebEngineView::loadFinished, this, [this, view] { TakeAddress(view->url().toString()); });
    connect(view, &QWebEngineView::urlChanged, this, [this](const QUrl& url) { TakeAddress(url.toString()); });
    connect(view->page(), &QWebEnginePage::renderProcessTerminated, this, [this] {
      reason_->setText(QStringLiteral("Встроенный браузер остановился. Войдите в другом браузере и вставьте адрес "
                                      "страницы, на которой вход закончился."));
    });
  }
  view->show();
  view->load(QUrl(address));
#endif
}

void VKPage::TakeAddress(const QString& address) {
  // Blank addresses, such as an empty field, are ignored without touching the reason.
  if (address.trimmed().isEmpty()) return;
  // On refusal the reason changes only when the core reports a problem, so pages passed through on
  // the way leave it as it was.
  if (!page_.NavigateComplete(address.trimmed().toStdString())) {
    if (!page_.SignInProblem().empty()) reason_->setText(Q(page_.SignInProblem()));
    return;
  }
  // The browser is hidden, not destroyed, and the field cleared, so Show moves to the work panel
  // and a later sign-in panel starts a new sign-in.
  if (browser_ != nullptr) browser_->hide();
  address_->clear();
  Show();
  emit songsChanged();
}

// Commands

void VKPage::Search(const std::string& query) {
  // The callback runs the search dialog modally and reports whether it was accepted; only a
  // nonzero count of added songs reloads the lists.
  const int added = bd::TfVKSearch::Search(form_.SongsFromVK, page_.Audio().AccessToken(), query,
                                           [this](bd::TfVKSearch& window) { return VKSearchWindow(window, this).exec() != 0; });
  if (added != 0) {
    page_.Load(true);
    Show();
    emit songsChanged();
  }
}

void VKPage::BuildAlbum() {
  const int track = page_.CurrentTrack();
  if (track < 0) return;
  int built = 0;
  // A failure while collecting is shown as a message and leaves built at 0, so nothing is
  // reloaded.
  try {
    built = bd::TfVKSearch::CollectAlbum(form_.SongsFromVK, track, page_.Audio().AccessToken(),
                                         [this](bd::TfVKSearch& window) { return VKSearchWindow(window, this).exec() != 0; });
  } catch (const std::exception& error) {
    bd::UI().ShowMessage(error.what(), "Application error", bd::TMessageKind::Error);
  }
  if (built != 0) {
    page_.Load(true);
    Show();
    emit songsChanged();
  }
}

// Dragging tracks from the list onto an album.

bool VKPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched != table_->viewport()) return QWidget::eventFilter(watched, event);
  // Each press records where a drag might start.
  if (event->type() == QEvent::MouseButtonPress) dragStart_ = static_cast<QMouseEvent*>(event)->position().toPoint();
  if (event->type() == QEvent::MouseMove) {
    auto* move = static_cast<QMouseEvent*>(event);
    // A drag begins once the left button has moved the platform's drag distance from the press,
    // and only with tracks selected.
    if ((move->buttons() & Qt::LeftButton) != 0 &&
        (move->position().toPoint() - dragStart_).manhattanLength() >= QApplication::startDragDistance() &&
        form_.lvVK.SelectedCount() > 0) {
      StartDrag();
      // Returning true keeps this move from the table itself.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void VKPage::StartDrag() {
  auto* data = new QMimeData;
  // The payload is only the count; no tracks are carried, and DropOn receives only the target row.
  data->setData(kTracksMime, QByteArray::number(form_.lvVK.SelectedCount()));
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  // A drag that ends nowhere ends the drag in the core and redraws the albums the hover may have
  // selected.
  if (drag->exec(Qt::MoveAction) == Qt::IgnoreAction) {
    page_.EndDrag();
    ShowAlbums();
  }
}
