/*
 * Builds the local files panel around a TfrLocalFiles member and wires its widgets to it. The
 * core's callbacks update the path bar, the incomplete note and the readiness of the rename and
 * report buttons. The two tables, one per tab, show the core's ListView1 and lvArbitraryFiles.
 * Almost every user action reaches the core through Defer, which queues it until the current event
 * returns and then shows the core's path again. ShowTab keeps the visible toolbar, path row, table
 * and checked tab button in step with the core's tab.
 */
#include "gui/LocalFilesPanel.h"

#include "gui/ListViewTable.h"
#include "gui/PathBar.h"
#include "gui/RenameDirWindow.h"
#include "gui/ReportDesignerWindow.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Keeps only URLs that name local files, so a drop of web links yields no paths.
std::vector<std::string> LocalPathsOf(const QMimeData& data) {
  std::vector<std::string> paths;
  for (const QUrl& url : data.urls())
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  return paths;
}

// Zero margins so each row nests in the outer layout without extra padding.
QHBoxLayout* RowLayout(QWidget* row) {
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  return layout;
}

// Icon from the desktop theme, or the style's standard pixmap when the theme has none. The caption
// is read as UTF-8.
QPushButton* ActionButton(const char* caption, const char* themeIcon, QStyle::StandardPixmap fallback) {
  return new QPushButton(QIcon::fromTheme(themeIcon, QApplication::style()->standardIcon(fallback)),
                         QString::fromUtf8(caption));
}

// A button that waits for a selection says what it does, or what it waits for.
void ShowReady(QAbstractButton* button, bool ready, const QString& does, const QString& waitsFor) {
  // The tooltip changes with the state, so a disabled button tells what it is waiting for.
  button->setEnabled(ready);
  button->setToolTip(ready ? does : waitsFor);
}

void ShowReportReady(QToolButton* button, bool ready) {
  ShowReady(button, ready, QStringLiteral("Отчет по выделенным песням"),
            QStringLiteral("Выделите песни, по которым строится отчет"));
}

void ShowFolderRenameReady(QPushButton* button, bool ready) {
  ShowReady(button, ready, QStringLiteral("Переименовать папку по тегам первой выделенной песни"),
            QStringLiteral("Выделите в папке песню, по тегам которой папка получит имя"));
}

}  // namespace

LocalFilesPanel::LocalFilesPanel(QWidget* parent) : QWidget(parent) {
  setAcceptDrops(true);
  // These callbacks use pathBar_ and the buttons, which exist only once the constructor below has
  // built them.
  files_.OnGoToDir = [this] { emit goneToDir(); };
  files_.OnListingPath = [this](const std::string& path) { pathBar_->SetPath(QString::fromStdString(path)); };
  // Refreshes the note, the rename button and both report buttons from the core, then tells
  // listeners.
  files_.OnFilesClick = [this] {
    UpdateIncompleteNote();
    ShowFolderRenameReady(renameFolder_, files_.CanRenameCurrentFolder());
    for (QToolButton* button : reportButtons_) ShowReportReady(button, files_.CanMakeReport());
    emit filesClicked();
  };
  // Created first because each report button made in the action rows attaches this menu.
  reportMenu_ = CreateReportMenu();
  folderTable_ = CreateTable(files_.ListView1);
  arbitraryTable_ = CreateTable(files_.lvArbitraryFiles);
  folderActions_ = CreateFolderActions();
  arbitraryActions_ = CreateArbitraryActions();
  folderPathRow_ = CreateFolderPathRow();
  incompleteNote_ = CreateIncompleteNote();
  // Pages are added in the same order as the tab switch buttons, whose ids are their positions.
  // ShowTab uses one tab value for both the page and the button.
  tables_ = new QStackedWidget;
  tables_->addWidget(folderTable_);
  tables_->addWidget(arbitraryTable_);

  auto* toolbar = new QWidget;
  QHBoxLayout* toolbarLayout = RowLayout(toolbar);
  toolbarLayout->addWidget(CreateTabSwitch());
  toolbarLayout->addStretch();
  toolbarLayout->addWidget(folderActions_);
  toolbarLayout->addWidget(arbitraryActions_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 0);
  layout->addWidget(toolbar);
  layout->addWidget(folderPathRow_);
  layout->addWidget(incompleteNote_);
  layout->addWidget(tables_, 1);
  // Puts the widgets and the core on the folder tab at start.
  ShowTab(bd::TfrLocalFiles::tabFolders);
}

ListViewTable* LocalFilesPanel::CreateTable(bd::TListView& view) {
  auto* table = new ListViewTable(view);
  // The core recomputes its buttons from the selection the table has just copied into it.
  connect(table, &ListViewTable::selectionEdited, this, [this] { files_.UpdateButtons(); });
  // Queued, so the core acts only after the table has finished handling the double-click or key.
  connect(table, &ListViewTable::rowOpened, this, [this](int row) { Defer([this, row] { files_.OpenRow(row); }); });
  connect(table, &ListViewTable::backRequested, this, [this] {
    // Backspace goes up only on the folder tab and does nothing on the free list.
    if (files_.Tab() == bd::TfrLocalFiles::tabFolders) Defer([this] { files_.GoUp(); });
  });
  return table;
}

QWidget* LocalFilesPanel::CreateTabSwitch() {
  auto* tabSwitch = new QWidget;
  QHBoxLayout* layout = RowLayout(tabSwitch);
  layout->setSpacing(0);
  auto* group = tabSwitch_ = new QButtonGroup(tabSwitch);
  for (const char* caption : {"Папки", "Произвольные файлы"}) {
    auto* button = new QToolButton;
    button->setText(QString::fromUtf8(caption));
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Ids are the button positions, 0 then 1, and are cast straight to the tab value on click.
    group->addButton(button, layout->count());
    layout->addWidget(button);
  }
  group->button(bd::TfrLocalFiles::tabFolders)->setChecked(true);
  connect(group, &QButtonGroup::idClicked, this,
          [this](int tab) { ShowTab(static_cast<bd::TfrLocalFiles::TTab>(tab)); });
  return tabSwitch;
}

QWidget* LocalFilesPanel::CreateFolderActions() {
  auto* actions = new QWidget;
  QHBoxLayout* layout = RowLayout(actions);
  renameFolder_ = ActionButton("Переименовать текущую папку", "folder", QStyle::SP_DirIcon);
  // Disabled until the core reports a folder it can rename.
  ShowFolderRenameReady(renameFolder_, false);
  connect(renameFolder_, &QPushButton::clicked, this, &LocalFilesPanel::RenameCurrentFolder);
  layout->addWidget(renameFolder_);
  layout->addWidget(CreateReportButton());
  return actions;
}

QWidget* LocalFilesPanel::CreateArbitraryActions() {
  auto* actions = new QWidget;
  QHBoxLayout* layout = RowLayout(actions);
  auto* addFiles = ActionButton("Добавить файлы", "list-add", QStyle::SP_FileIcon);
  auto* addFolder = ActionButton("Добавить папку", "folder-new", QStyle::SP_DirIcon);
  auto* clear = ActionButton("Очистить", "edit-clear", QStyle::SP_DialogResetButton);
  connect(addFiles, &QPushButton::clicked, this, [this] { Defer([this] { files_.AddFiles(); }); });
  connect(addFolder, &QPushButton::clicked, this, [this] { Defer([this] { files_.AddFolder(); }); });
  connect(clear, &QPushButton::clicked, this, [this] { Defer([this] { files_.ClearArbitraryFiles(); }); });
  // The free list gets its own report button, which shares the one menu with the folder tab's.
  for (QWidget* button : std::initializer_list<QWidget*>{addFiles, addFolder, clear, CreateReportButton()})
    layout->addWidget(button);
  return actions;
}

QWidget* LocalFilesPanel::CreateFolderPathRow() {
  auto* row = new QWidget;
  QHBoxLayout* layout = RowLayout(row);
  auto* up = ActionButton("Вверх", "go-up", QStyle::SP_FileDialogToParent);
  pathBar_ = new PathBar;
  auto* searchInSubfolders = new QCheckBox("Искать в подпапках");
  layout->addWidget(up);
  layout->addWidget(pathBar_, 1);
  layout->addWidget(searchInSubfolders);

  connect(up, &QPushButton::clicked, this, [this] { Defer([this] { files_.GoUp(); }); });
  connect(pathBar_, &PathBar::pathEntered, this, [this](const QString& path) {
    pathBar_->SetPath(path);  // shown while it is listed
    Defer([this, path = path.toStdString()] {
      // The shown folder's rows take the keys next: arrows, Enter, Backspace.
      if (files_.ShowPath(path)) folderTable_->setFocus();
    });
  });
  // Refresh lists the core's current path again.
  connect(pathBar_, &PathBar::refreshRequested, this, [this] { Defer([this] { files_.ShowPath(files_.Path()); }); });
  connect(searchInSubfolders, &QCheckBox::toggled, this, [this](bool on) {
    Defer([this, on] {
      // The option is set before listing, so the same folder is listed again with or without its
      // subfolders.
      files_.SearchInSubfolders = on;
      files_.ShowPath(files_.Path());
    });
  });
  return row;
}

QWidget* LocalFilesPanel::CreateIncompleteNote() {
  auto* note = new QWidget;
  QHBoxLayout* layout = RowLayout(note);
  auto* icon = new QLabel;
  const int size = style()->pixelMetric(QStyle::PM_SmallIconSize);
  // Warning icon at the style's small icon size.
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size, size));
  layout->addWidget(icon);
  // The text is the core's kListIncompleteNote. It is converted from UTF-8 with its explicit
  // length, so it needs no terminating null.
  layout->addWidget(new QLabel(QString::fromUtf8(bd::kListIncompleteNote.data(),
                                                 static_cast<qsizetype>(bd::kListIncompleteNote.size()))),
                    1);
  // Hidden until UpdateIncompleteNote finds the folder tab's list incomplete.
  note->hide();
  return note;
}

void LocalFilesPanel::UpdateIncompleteNote() {
  // Whenever this runs, the note is hidden on the free-list tab.
  incompleteNote_->setVisible(files_.Tab() == bd::TfrLocalFiles::tabFolders && files_.ListIncomplete());
}

void LocalFilesPanel::RenameCurrentFolder() {
  // Negative when nothing is selected. A negative row, or a null from SongOfRow, leaves the folder
  // as it is.
  const int row = bd::FirstSelectedSong(files_.ListView1);
  const bd::TSong* song = row < 0 ? nullptr : bd::SongOfRow(files_.ListView1.Item(row), files_.SongsFromDir);
  if (song == nullptr) return;
  bd::TfRenameDir renameDir(*song);
  std::string folder = files_.Path();
  RenameDirWindow window(renameDir, folder, this);
  // Modal: returns once the dialog closes.
  window.exec();
  // Renamed or not, the folder is listed again under the path it has now.
  Defer([this, folder] { files_.ShowPath(folder); });
}

QMenu* LocalFilesPanel::CreateReportMenu() {
  auto* menu = new QMenu(this);
  // Filled each time the menu is about to open, so its list of templates is read afresh.
  connect(menu, &QMenu::aboutToShow, this, [this] { FillReportMenu(); });
  return menu;
}

QToolButton* LocalFilesPanel::CreateReportButton() {
  auto* button = new QToolButton;
  button->setText(QStringLiteral("Конструктор отчетов"));
  button->setPopupMode(QToolButton::MenuButtonPopup);
  button->setMenu(reportMenu_);  // both buttons share the one menu of templates
  ShowReportReady(button, false);
  connect(button, &QToolButton::clicked, this, &LocalFilesPanel::OpenReportDesigner);
  reportButtons_.push_back(button);
  return button;
}

void LocalFilesPanel::FillReportMenu() {
  const auto names = bd::FillReportMenu();
  // When the core returns no names, the menu keeps its previous entries.
  if (!names) return;
  reportMenu_->clear();
  for (const std::string& name : *names) {
    QString caption = QString::fromStdString(name);
    caption.replace(QLatin1Char('&'), QStringLiteral("&&"));  // no shortcut letters
    // The action captures its template name. The current list and songs are read from the core
    // when the action is clicked, not when the menu was filled.
    reportMenu_->addAction(caption, this, [this, name] { bd::SaveReport(files_.ListView(), files_.Songs(), name); });
  }
}

void LocalFilesPanel::OpenReportDesigner() {
  // Modal, over the core's current list and its songs.
  ReportDesignerWindow window(files_.ListView(), files_.Songs(), this);
  window.exec();
}

ListViewTable& LocalFilesPanel::CurrentTable() {
  // Follows the core's tab, not the stacked widget.
  return files_.Tab() == bd::TfrLocalFiles::tabFolders ? *folderTable_ : *arbitraryTable_;
}

void LocalFilesPanel::ShowTab(bd::TfrLocalFiles::TTab tab) {
  const bool folders = tab == bd::TfrLocalFiles::tabFolders;
  folderActions_->setVisible(folders);
  folderPathRow_->setVisible(folders);
  arbitraryActions_->setVisible(!folders);
  // The tab value doubles as stack index and button id, and both follow the order in which the
  // tabs were added.
  tables_->setCurrentIndex(tab);
  tabSwitch_->button(tab)->setChecked(true);
  // The core learns the tab last, after the widgets show it.
  files_.SetTab(tab);
}

void LocalFilesPanel::ConfigLoad(const std::string& storedPath) {
  // Queued like every other core action; the path bar then shows the path the core ended on.
  Defer([this, storedPath] { files_.ConfigLoad(storedPath); });
}

void LocalFilesPanel::OpenPaths(std::vector<std::string> paths) {
  Defer([this, paths = std::move(paths)] {
    files_.OpenPaths(paths);
    // The core may change the tab according to what it opened, so the widgets follow its tab
    // afterwards.
    ShowTab(files_.Tab());
  });
}

void LocalFilesPanel::Defer(std::function<void()> action) {
  // A queued call on this object: it runs from the event loop after the current handler returns.
  // It is dropped if the panel is destroyed first.
  QMetaObject::invokeMethod(
      this,
      [this, action = std::move(action)] {
        action();
        // Every deferred action ends here, so the bar matches the core's path whatever the action
        // did.
        pathBar_->SetPath(QString::fromStdString(files_.Path()));
      },
      Qt::QueuedConnection);
}

void LocalFilesPanel::dragEnterEvent(QDragEnterEvent* event) {
  // Accepts the drag only if it carries at least one local file; otherwise the drop is refused.
  if (!LocalPathsOf(*event->mimeData()).empty()) event->acceptProposedAction();
}

void LocalFilesPanel::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths = LocalPathsOf(*event->mimeData());
  if (paths.empty()) return;
  event->acceptProposedAction();
  // The paths are handed to the core only after the drop event has finished.
  Defer([this, paths = std::move(paths)] { files_.Drop(paths); });
}
