/*
 * Builds the Qt widgets for the tag editor's three stacked pages (standard fields, lyrics and
 * cover) and passes each button, menu choice, click and file drop to the bd::TfrTagEditor it
 * wraps. The frame keeps no tag state of its own. An action calls an editor_ method. The editor's
 * OnStateChanged, bound in the constructor, then runs Sync, which copies the editor's state back
 * into the CheckEdits, the page stack, the cover preview and the lyrics menu, and then emits
 * stateChanged. Search results are shown in modal windows from callbacks the editor invokes, and
 * each callback returns whether the user accepted. All pages must exist before Sync first runs,
 * because Sync dereferences acoustId_, lookupButtons_, lyricsSearch_ and lyricsAddress_.
 */
#include "gui/TagEditorFrame.h"

#include "base/BrevantDurovaConfig.h"
#include "base/UserInterface.h"
#include "gui/FixTextWindow.h"
#include "gui/GenreWindow.h"
#include "gui/TrackNumberWindow.h"
#include "gui/WebSearchAlbum.h"
#include "gui/WebSearchCover.h"
#include "gui/WebSearchTrack.h"
#include "online/LyricsSearch.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

using bd::TEditorField;

namespace {

// The cover label is a fixed square of this side. ShowCover shrinks larger images to the label's
// contents rect, which the panel frame makes slightly smaller.
constexpr int kCoverPreviewSize = 150;
// The spacing between rows of every column. The comment field's height also uses it, so its
// double-height row matches two ordinary rows.
constexpr int kRowSpacing = 3;

// The button itself is the context of the connection, so the action is disconnected when the
// button is destroyed.
QPushButton* NewButton(const QString& caption, const std::function<void()>& action) {
  auto* button = new QPushButton(caption);
  QObject::connect(button, &QPushButton::clicked, button, action);
  return button;
}

// A button with a menu beside it, as wide as the other buttons of its column.
QToolButton* NewMenuButton(const QString& caption, QMenu* menu, const std::function<void()>& action) {
  auto* button = new QToolButton;
  button->setText(caption);
  button->setMenu(menu);
  // With MenuButtonPopup, clicking the main part runs the action, and only the arrow part opens
  // the menu.
  button->setPopupMode(QToolButton::MenuButtonPopup);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  QObject::connect(button, &QToolButton::clicked, button, action);
  return button;
}

// The trailing stretch keeps the buttons packed at the top, however tall the page is.
QVBoxLayout* ButtonColumn(std::initializer_list<QWidget*> buttons) {
  auto* column = new QVBoxLayout;
  column->setSpacing(kRowSpacing);
  for (QWidget* button : buttons) column->addWidget(button);
  column->addStretch();
  return column;
}

// The labels of a column of fields are as wide as the widest, so their edits line up.
void AlignLabels(std::initializer_list<CheckEdit*> fields) {
  int width = 0;
  // Each label's natural width is measured first, and then all of them are fixed to the largest.
  // For example, hints of 40, 55 and 62 give every label 62.
  for (CheckEdit* field : fields) width = std::max(width, field->Label()->sizeHint().width());
  for (CheckEdit* field : fields) field->Label()->setFixedWidth(width);
}

// Two short fields side by side in one row.
QHBoxLayout* FieldPair(QWidget* first, QWidget* second) {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addWidget(first, 1);
  row->addWidget(second, 1);
  return row;
}

// A year takes four digits; the number beside it, a mask, gets the rest of the row.
void FitYear(CheckEdit* year) {
  // The edit gets the label's natural width, plus the advance of "00000" in the frame's font, plus
  // this fixed allowance of 48 pixels for the frame and check box.
  constexpr int kFrameAndCheckBox = 48;
  year->setMaximumWidth(year->Label()->sizeHint().width() +
                        year->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + kFrameAndCheckBox);
}

bool IsLocalFileDrop(const QMimeData* data) {
  // Only the first URL is examined. A drop of several files is judged, and later taken, by its
  // first file alone.
  return data->hasUrls() && !data->urls().isEmpty() && data->urls().first().isLocalFile();
}

}  // namespace

// The pages are added in the order that Sync expects, because Sync picks the stack index by
// casting editor_.CurrentPage() to int.
TagEditorFrame::TagEditorFrame(bd::TfrTagEditor& editor, QWidget* parent) : QWidget(parent), editor_(editor) {
  pages_ = new QStackedWidget;
  pages_->addWidget(CreateStandardPage());
  pages_->addWidget(CreateLyricsPage());
  pages_->addWidget(CreateCoverPage());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pages_);
  // This is bound before LoadLyricsServices, which ends with Sync, so the frame already shows the
  // editor's state when the constructor returns.
  editor_.OnStateChanged = [this] { Sync(); };
  // The lyrics service file is located in the default settings folder, which is derived from the
  // running executable's path.
  LoadLyricsServices(bd::LyricsServiceFile(
      bd::DefaultConfigLocations(QCoreApplication::applicationFilePath().toStdString()).DefaultSettingsFolder));
}

CheckEdit* TagEditorFrame::AddField(TEditorField field, CheckEdit::TLabelPlace labelPlace, QWidget* page) {
  // Each field is stored at its enum's index, so FieldEdit and Sync can reach it. Its edited
  // signal is forwarded as this frame's stateChanged.
  auto* edit = new CheckEdit(editor_.Field(field), labelPlace, page);
  fields_[static_cast<size_t>(field)] = edit;
  connect(edit, &CheckEdit::edited, this, &TagEditorFrame::stateChanged);
  return edit;
}

QWidget* TagEditorFrame::CreateStandardPage() {
  auto* page = new QWidget;
  const auto left = [this, page](TEditorField field) { return AddField(field, CheckEdit::LabelLeft, page); };
  CheckEdit* title = left(TEditorField::Title);
  CheckEdit* artist = left(TEditorField::Artist);
  CheckEdit* album = left(TEditorField::Album);
  CheckEdit* number = left(TEditorField::Number);
  CheckEdit* year = left(TEditorField::Year);
  CheckEdit* genre = left(TEditorField::Genre);
  CheckEdit* comment = left(TEditorField::Comment);
  CheckEdit* composer = left(TEditorField::Composer);
  CheckEdit* copyright = left(TEditorField::Copyright);
  CheckEdit* url = left(TEditorField::URL);
  CheckEdit* encoder = left(TEditorField::Encoder);
  // Year and encoder stay out of the alignment groups because each sits in a paired row after
  // number or URL, whose labels are aligned.
  AlignLabels({title, artist, album, number, genre});
  AlignLabels({comment, composer, copyright, url});
  // Two rows high, so both columns end together.
  comment->setFixedHeight(2 * title->sizeHint().height() + kRowSpacing);
  FitYear(year);

  // These three labels act as links: number opens the numbering dialog, genre opens the user
  // genres, and URL opens the field's address in the browser.
  number->SetLabelClickable(true);
  genre->SetLabelClickable(true);
  url->SetLabelClickable(true);
  connect(number, &CheckEdit::labelClicked, this, &TagEditorFrame::OpenNumbering);
  connect(genre, &CheckEdit::labelClicked, this, &TagEditorFrame::OpenUserGenres);
  connect(url, &CheckEdit::labelClicked, this, &TagEditorFrame::OpenAddress);

  // The song column has five rows (title, artist, album, number with year, and genre). The details
  // column has the double-height comment and three more rows, so both columns end level.
  auto* songColumn = new QVBoxLayout;
  songColumn->setSpacing(kRowSpacing);
  for (QWidget* field : {title, artist, album}) songColumn->addWidget(field);
  songColumn->addLayout(FieldPair(number, year));
  songColumn->addWidget(genre);
  songColumn->addStretch();
  auto* detailsColumn = new QVBoxLayout;
  detailsColumn->setSpacing(kRowSpacing);
  for (QWidget* field : {comment, composer, copyright}) detailsColumn->addWidget(field);
  detailsColumn->addLayout(FieldPair(url, encoder));
  detailsColumn->addStretch();

  auto* layout = new QHBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  // The song column gets three parts of the spare width, and the details column two.
  layout->addLayout(songColumn, 3);
  layout->addLayout(detailsColumn, 2);
  layout->addWidget(CreateLookupButtons());
  return page;
}

QWidget* TagEditorFrame::CreateLookupButtons() {
  // This button is kept as a member so that Sync can enable or disable it by interface mode.
  acoustId_ = new QToolButton;
  acoustId_->setText(QStringLiteral("Поиск по аудио отпечатку"));
  acoustId_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(acoustId_, &QToolButton::clicked, this, [this] {
    // The editor runs the search and hands its result object to this callback. The callback's
    // true, meaning the window was accepted, lets the editor apply the choice.
    editor_.SearchAcoustID([this](bd::TfWebSearchTrack& found) {
      WebSearchTrackWindow window(found, this);
      return window.exec() == QDialog::Accepted;
    });
  });
  // One window factory is shared by the album name search and both FreeDB entries.
  const auto showAlbumWindow = [this](bd::TfWebSearchAlbum& found) {
    WebSearchAlbumWindow window(found, editor_.GenreList(), this);
    return window.exec() == QDialog::Accepted;
  };
  QPushButton* album = NewButton(QStringLiteral("Поиск по названию альбома"),
                                 [this, showAlbumWindow] { editor_.SearchAlbumByName(showAlbumWindow); });
  auto* chooseDisc = new QMenu(this);
  // The menu entry passes false to SearchFreeDB, and the button's main click passes true.
  chooseDisc->addAction(QStringLiteral("Выбрать"), this,
                        [this, showAlbumWindow] { editor_.SearchFreeDB(false, showAlbumWindow); });
  QToolButton* freeDb = NewMenuButton(QStringLiteral("FreeDB"), chooseDisc,
                                      [this, showAlbumWindow] { editor_.SearchFreeDB(true, showAlbumWindow); });
  freeDb->setToolTip(
      QStringLiteral("Поиск по трекам. Выбранные песни должны быть из\nодного альбома в том же порядке"));
  QPushButton* fixText = NewButton(QStringLiteral("Исправить кодировку"), [this] { ShowFixTextWindow(editor_, this); });
  fixText->setToolTip(QStringLiteral("Найти поля выбранных песен, сохранённые не в той кодировке, и исправить их"));
  // The whole lookup column is a member so that Sync can hide it at once in imVK mode.
  lookupButtons_ = new QWidget;
  lookupButtons_->setLayout(ButtonColumn({acoustId_, album, freeDb, fixText}));
  lookupButtons_->layout()->setContentsMargins(0, 0, 0, 0);
  return lookupButtons_;
}

QWidget* TagEditorFrame::CreateLyricsPage() {
  auto* page = new QWidget;
  CheckEdit* lyrics = AddField(TEditorField::Lyrics, CheckEdit::LabelAbove, page);
  QPushButton* load =
      NewButton(QStringLiteral("Загрузить из текстового файла "), [this] { editor_.LoadLyricsFromFile(); });
  // The address of the page found, then the sites (LoadLyricsServices).
  auto* sites = new QMenu(this);
  // This is the menu's first entry. ShowLyricsSearch retitles it with the found page's address and
  // disables it while that address is empty.
  lyricsAddress_ = sites->addAction(QStringLiteral("URL"), this, [this] {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(editor_.LyricsAddress())));
  });
  sites->addSeparator();
  // The main click passes -1 to SearchLyrics. The site entries added by LoadLyricsServices pass
  // their own index instead.
  lyricsSearch_ = NewMenuButton(QStringLiteral("Искать в интернете"), sites, [this] { editor_.SearchLyrics(-1); });
  QPushButton* save = NewButton(QStringLiteral("Сохранить в файл"), [this] { editor_.SaveLyricsToFiles(); });
  auto* layout = new QHBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(lyrics, 1);
  layout->addLayout(ButtonColumn({load, lyricsSearch_, save}));
  return page;
}

QWidget* TagEditorFrame::CreateCoverPage() {
  coverPreview_ = new QLabel;
  coverPreview_->setFixedSize(kCoverPreviewSize, kCoverPreviewSize);
  coverPreview_->setAlignment(Qt::AlignCenter);
  coverPreview_->setFrameShape(QFrame::StyledPanel);
  coverPreview_->setCursor(Qt::PointingHandCursor);
  // The event filter turns a left-button release on the preview into the full-size window.
  coverPreview_->installEventFilter(this);
  coverCaption_ = new QLabel;
  coverCheckBox_ = new QCheckBox(QStringLiteral("Записать в выбранные песни"));
  // ShowCover calls setChecked, which emits toggled. Without the syncing_ check, each Sync would
  // write the shown state back into the editor.
  connect(coverCheckBox_, &QCheckBox::toggled, this, [this](bool checked) {
    if (syncing_) return;
    editor_.SetCoverChecked(checked);
    ShowCover();
  });
  auto* state = new QVBoxLayout;
  state->addWidget(coverCaption_);
  state->addWidget(coverCheckBox_);
  state->addStretch();

  coverPage_ = new QWidget;
  // Drag and drop events on the page reach eventFilter, which hands them to CoverDropEvent.
  coverPage_->setAcceptDrops(true);
  coverPage_->installEventFilter(this);
  auto* layout = new QHBoxLayout(coverPage_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(coverPreview_);
  layout->addLayout(state, 1);
  layout->addWidget(CreateCoverButtons());
  return coverPage_;
}

QWidget* TagEditorFrame::CreateCoverButtons() {
  auto* pictures = new QMenu(this);
  // The menu is rebuilt each time it opens, so it lists the pictures that FolderPictures returns
  // at that moment. Each action keeps its own copy of the path.
  connect(pictures, &QMenu::aboutToShow, this, [this, pictures] {
    pictures->clear();
    for (const std::string& path : editor_.FolderPictures())
      pictures->addAction(QString::fromStdString(bd::ExtractFileName(path)), this,
                          [this, path] { editor_.LoadCoverFromFile(path); });
  });
  QToolButton* load = NewMenuButton(QStringLiteral("Загрузить из файла"), pictures, [this] { LoadCoverFromDialog(); });
  const auto showCoverWindow = [this](bd::TfWebSearchCover& found) {
    WebSearchCoverWindow window(found, this);
    return window.exec() == QDialog::Accepted;
  };
  auto* chooseCover = new QMenu(this);
  chooseCover->addAction(QStringLiteral("Выбрать"), this,
                         [this, showCoverWindow] { editor_.SearchCover(true, showCoverWindow); });
  QToolButton* search = NewMenuButton(QStringLiteral("Искать в интернете"), chooseCover,
                                      [this, showCoverWindow] { editor_.SearchCover(false, showCoverWindow); });
  QPushButton* remove = NewButton(QStringLiteral("Удалить"), [this] { editor_.DeleteCover(); });
  QPushButton* save = NewButton(QStringLiteral("Сохранить в файл"), [this] { editor_.SaveCoverToFile(); });
  auto* buttons = new QWidget;
  buttons->setLayout(ButtonColumn({load, search, remove, save}));
  buttons->layout()->setContentsMargins(0, 0, 0, 0);
  return buttons;
}

void TagEditorFrame::LoadLyricsServices(const std::string& fileName) {
  // The old site actions are removed and deleted later, which leaves the URL entry and the
  // separator in place. A second call therefore replaces the sites instead of appending to them.
  editor_.LoadLyricsServices(fileName);
  QMenu* menu = lyricsSearch_->menu();
  for (QAction* site : lyricsSites_) {
    menu->removeAction(site);
    site->deleteLater();
  }
  lyricsSites_.clear();
  const bd::TLyricsSearch& search = editor_.LyricsSearch();
  for (int index = 0; index < search.ServiceCount(); ++index) {
    QPixmap icon;
    const std::string bytes = search.GetIcon(index);
    // The icon is decoded from the service's raw bytes. If the bytes cannot be decoded, the pixmap
    // stays null and the entry has no icon.
    icon.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<uint>(bytes.size()));
    QAction* site = menu->addAction(icon, QString::fromStdString(search.Service(index).Name), this,
                                    [this, index] { editor_.SearchLyrics(index); });
    // The entries are checkable so that ShowLyricsSearch can mark the site the found lyrics came
    // from.
    site->setCheckable(true);
    lyricsSites_.push_back(site);
  }
  Sync();
}

// This only informs the editor. The stack itself changes in Sync, which reads CurrentPage().
void TagEditorFrame::ShowPage(bd::TEditorPage page) { editor_.SetCurrentPage(page); }

void TagEditorFrame::Sync() {
  // syncing_ stays set during all the updates below, so widget signals they raise are not echoed
  // to the editor.
  syncing_ = true;
  for (CheckEdit* field : fields_) field->Sync();
  const bd::TInterfaceMode mode = editor_.InterfaceMode();
  // The fingerprint search is disabled in the imCUE and imIPod modes. In imVK mode the whole
  // lookup column is hidden.
  acoustId_->setEnabled(mode != bd::TInterfaceMode::imCUE && mode != bd::TInterfaceMode::imIPod);
  lookupButtons_->setVisible(mode != bd::TInterfaceMode::imVK);
  pages_->setCurrentIndex(static_cast<int>(editor_.CurrentPage()));
  pages_->setVisible(editor_.PagesVisible());
  ShowCover();
  ShowLyricsSearch();
  syncing_ = false;
  // This is emitted only after syncing_ is cleared, so listeners see a finished state.
  emit stateChanged();
}

void TagEditorFrame::ShowCover() {
  const bd::TCoverImage& picture = editor_.CoverPicture();
  coverCaption_->setText(QString::fromStdString(editor_.CoverCaption()));
  coverCheckBox_->setVisible(editor_.CoverCheckBoxVisible());
  coverCheckBox_->setChecked(editor_.CoverChecked());
  // The caption and check box are updated before the decode. An empty or undecodable picture then
  // clears the preview and skips the scaling.
  QImage image = QImage::fromData(QByteArray::fromStdString(picture.Bytes()), "JPG");
  if (image.isNull()) {
    coverPreview_->clear();
    return;
  }
  // Grey: the cover shown is not the one that will be written.
  if (editor_.CoverGrey()) image = image.convertToFormat(QImage::Format_Grayscale8);
  // A large cover is made to fit; a small one is shown as it is.
  const QSize room = coverPreview_->contentsRect().size();
  // With a room of 148×148, a 600×400 cover becomes 148×98 by integer rounding, while a 100×80
  // cover stays 100×80.
  if (image.width() > room.width() || image.height() > room.height())
    image = image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  coverPreview_->setPixmap(QPixmap::fromImage(image));
}

// The sites' menu: the page found for one song, its site checked.
void TagEditorFrame::ShowLyricsSearch() {
  // The button is disabled while no site is loaded. Its tooltip carries the services' error text,
  // and an empty error leaves no tooltip.
  lyricsSearch_->setEnabled(!lyricsSites_.empty());
  lyricsSearch_->setToolTip(QString::fromStdString(editor_.LyricsServicesError()));
  const std::string& address = editor_.LyricsAddress();
  lyricsAddress_->setText(address.empty() ? QStringLiteral("URL") : QString::fromStdString(address));
  lyricsAddress_->setEnabled(!address.empty());
  // A site is checked only when LyricsService() equals its index, so a value of -1 or one out of
  // range checks none.
  for (int index = 0; index < static_cast<int>(lyricsSites_.size()); ++index)
    lyricsSites_[static_cast<size_t>(index)]->setChecked(editor_.LyricsService() == index);
}

void TagEditorFrame::ShowCoverFullSize() {
  // This decodes the same bytes as ShowCover, but without graying or scaling. Nothing opens if
  // they do not decode.
  const QImage image = QImage::fromData(QByteArray::fromStdString(editor_.CoverPicture().Bytes()), "JPG");
  if (image.isNull()) return;
  // The label is a separate top-level window, but it is parented to the frame. WA_DeleteOnClose
  // frees it on close, and each click opens a new one.
  auto* window = new QLabel(this, Qt::Window);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle(coverCaption_->text());
  window->setPixmap(QPixmap::fromImage(image));
  window->show();
}

void TagEditorFrame::LoadCoverFromDialog() {
  const std::vector<std::string> files = bd::UI().OpenFiles("Загрузить из файла", "*.jpg;*.jpeg");
  // Only the first chosen file is loaded. Cancelling returns no files and does nothing.
  if (!files.empty()) editor_.LoadCoverFromFile(files.front());
}

void TagEditorFrame::OpenNumbering() {
  // The dialog runs modally inside the editor's call, and nothing is returned to the editor.
  editor_.NumberTrack([this](bd::TfTrackNumber& numbering) {
    TrackNumberWindow window(numbering, this);
    window.exec();
  });
}

void TagEditorFrame::OpenUserGenres() {
  editor_.EditUserGenres([this](bd::TfGenreCtr& genres) {
    GenreWindow window(genres, this);
    window.exec();
  });
}

void TagEditorFrame::OpenAddress() {
  // The address is trimmed and passed through fromUserInput, so a bare host name gets a scheme. An
  // empty field opens nothing.
  const QString address = QString::fromStdString(editor_.Field(TEditorField::URL).Text()).trimmed();
  if (!address.isEmpty()) QDesktopServices::openUrl(QUrl::fromUserInput(address));
}

bool TagEditorFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == coverPreview_ && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    ShowCoverFullSize();
    // Returning true consumes the release, so the label does no other handling of it.
    return true;
  }
  if (watched == coverPage_ && CoverDropEvent(event)) return true;
  return QWidget::eventFilter(watched, event);
}

// A file dropped onto the cover page is taken when it is a JPEG picture.
bool TagEditorFrame::CoverDropEvent(QEvent* event) {
  // A drag entry is always consumed, but it is accepted only for a local file. Any other drag is
  // refused, and its drop never reaches the editor.
  if (event->type() == QEvent::DragEnter) {
    auto* enter = static_cast<QDragEnterEvent*>(event);
    if (IsLocalFileDrop(enter->mimeData())) enter->acceptProposedAction();
    return true;
  }
  // Events other than drag entry and drop return false, so the page handles them as usual.
  if (event->type() != QEvent::Drop) return false;
  auto* drop = static_cast<QDropEvent*>(event);
  if (!IsLocalFileDrop(drop->mimeData())) return true;
  drop->acceptProposedAction();
  // The first URL's local path goes to DropCover, which decides what to do with the file.
  editor_.DropCover(drop->mimeData()->urls().first().toLocalFile().toStdString());
  return true;
}
