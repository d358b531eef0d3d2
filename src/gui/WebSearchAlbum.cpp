/*
 * Shows one album found on the web and lets the user fix it before applying. The table model holds
 * no rows of its own: it reads the core's album object on every call and is only told to reset.
 * Each user action first copies the three edit fields into the core with TakeFields, then calls
 * the core. The core answers through OnChanged, and ShowAlbum redraws every control from the core,
 * the edit fields included. The first show starts the search on a zero timer. Drops on the table
 * are caught by an event filter and passed on as DropRow.
 */
#include "gui/WebSearchAlbum.h"

#include "base/UserInterface.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDesktopServices>
#include <QDropEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The dialog cannot be resized; the table gets whatever height the other three rows leave, since
// it alone has stretch 1.
constexpr int kClientWidth = 664;
constexpr int kClientHeight = 485;
// The order here is the order of the pointer array in data and of the header labels, and
// columnCount is its size, 4.
constexpr const char* kColumns[] = {"Файл", "Номер", "Название", "Исполнитель"};
// SourceButton looks a button up by the integer value of TAlbumSource, and the ids come from this
// order, so it must follow that enum's values.
constexpr const char* kSourceNames[] = {"MusicBrainz", "Discogs"};

// fromStdString reads the bytes as UTF-8, and TakeFields writes UTF-8 back with toStdString.
QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The rows

int WebAlbumRowsModel::rowCount(const QModelIndex& parent) const {
  // A flat table: child indexes have no rows. The count is read live from the core, so after the
  // core changes, Refresh must run before the view asks again.
  return parent.isValid() ? 0 : static_cast<int>(album_.Rows().size());
}

int WebAlbumRowsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(std::size(kColumns));
}

QVariant WebAlbumRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != Qt::DisplayRole) return {};
  // The row is read straight from the core and is only current until the next Refresh.
  const bd::TWebAlbumRow& row = album_.Rows().at(static_cast<size_t>(index.row()));
  // Pointers in column order, so column 2 yields Title and column 3 Artist.
  const std::string* columns[] = {&row.Caption, &row.Number, &row.Title, &row.Artist};
  return Text(*columns[index.column()]);
}

QVariant WebAlbumRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // The vertical header is hidden, so only the horizontal labels are given.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return QString::fromUtf8(kColumns[section]);
}

Qt::ItemFlags WebAlbumRowsModel::flags(const QModelIndex& index) const {
  // The invalid root index is drop-enabled too, so the view accepts a drop below the last row;
  // only real rows can be dragged.
  const Qt::ItemFlags flags = QAbstractTableModel::flags(index) | Qt::ItemIsDropEnabled;
  return index.isValid() ? flags | Qt::ItemIsDragEnabled : flags;
}

void WebAlbumRowsModel::Refresh() {
  // A reset with nothing between: views re-read the count and every cell, and the selection is
  // lost, which is why ShowAlbum selects the row again after this.
  beginResetModel();
  endResetModel();
}

// The window

WebSearchAlbumWindow::WebSearchAlbumWindow(bd::TfWebSearchAlbum& album, std::vector<std::string> genres,
                                           QWidget* parent)
    : QDialog(parent), album_(album), rows_(new WebAlbumRowsModel(album, this)) {
  // ShowAlbum replaces this with the core's caption at the end of the constructor.
  setWindowTitle(QStringLiteral("Альбом"));
  setFixedSize(kClientWidth, kClientHeight);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  listView1_ = new QTableView;
  listView1_->setModel(rows_);
  listView1_->setSelectionBehavior(QAbstractItemView::SelectRows);
  listView1_->setSelectionMode(QAbstractItemView::SingleSelection);
  listView1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Overwrite mode with move drops, but the drop itself is caught by eventFilter; the view never
  // reorders rows on its own.
  listView1_->setDragDropMode(QAbstractItemView::DragDrop);
  listView1_->setDragDropOverwriteMode(true);
  listView1_->setDefaultDropAction(Qt::MoveAction);
  // The filter goes on the viewport because drop events are delivered there, not to the view.
  listView1_->viewport()->installEventFilter(this);
  listView1_->verticalHeader()->hide();
  // Rows are the font's height plus 6 pixels.
  listView1_->verticalHeader()->setDefaultSectionSize(listView1_->fontMetrics().height() + 6);
  listView1_->horizontalHeader()->setStretchLastSection(true);
  // Fixed widths for file, number and title; the last column, the artist, stretches over the rest.
  listView1_->setColumnWidth(0, 190);
  listView1_->setColumnWidth(1, 60);
  listView1_->setColumnWidth(2, 200);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(CreateTopRow());
  layout->addWidget(CreateAlbumRow());
  layout->addWidget(listView1_, 1);
  layout->addWidget(CreateFields(std::move(genres)));

  // Set before the first draw; the destructor clears it, so the core cannot call into a destroyed
  // window.
  album_.OnChanged = [this] { ShowAlbum(); };
  // Runs after all Create* calls, because ShowAlbum touches every control they build.
  ShowAlbum();
}

QWidget* WebSearchAlbumWindow::CreateTopRow() {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  // Each button's id is its index in names, which is the number handed to SelectSource or
  // SelectServer. Both groups are always built; FreeDBMode only decides which is visible.
  const auto addGroup = [this, layout](const QStringList& names, bool visible) {
    auto* group = new QButtonGroup(this);
    for (int id = 0; id < names.size(); ++id) {
      auto* button = new QToolButton;
      button->setText(names[id]);
      button->setCheckable(true);
      button->setAutoRaise(true);
      button->setVisible(visible);
      group->addButton(button, id);
      layout->addWidget(button);
    }
    return group;
  };
  sources_ = addGroup({QString::fromUtf8(kSourceNames[0]), QString::fromUtf8(kSourceNames[1])}, !album_.FreeDBMode());
  // The fields go to the core first, because selecting may fire OnChanged, and ShowAlbum would
  // overwrite unsaved edits.
  connect(sources_, &QButtonGroup::idClicked, this, [this](int source) {
    TakeFields();
    album_.SelectSource(static_cast<bd::TAlbumSource>(source));
  });
  QStringList hosts;
  for (const std::string& server : album_.Servers()) hosts.append(Text(server).section("://", -1));
  servers_ = addGroup(hosts, album_.FreeDBMode());
  connect(servers_, &QButtonGroup::idClicked, this, [this](int server) {
    TakeFields();
    album_.SelectServer(server);
  });
  layout->addStretch();
  bApply_ = new QPushButton(QStringLiteral("Готово"));
  bApply_->setDefault(true);
  // The edits are taken before accept, so the core holds the final album, genre and year.
  connect(bApply_, &QPushButton::clicked, this, [this] {
    TakeFields();
    accept();
  });
  layout->addWidget(bApply_);
  return row;
}

QWidget* WebSearchAlbumWindow::CreateAlbumRow() {
  comboBox1_ = new QComboBox;
  // activated fires only on the user's choice, not on the setCurrentIndex in ShowAlbum, so a
  // redraw does not loop back into ChooseAlbum.
  connect(comboBox1_, &QComboBox::activated, this, [this](int index) {
    TakeFields();
    album_.ChooseAlbum(index);
  });
  go_ = new QToolButton;
  go_->setText(QStringLiteral("Go"));
  connect(go_, &QToolButton::clicked, this, [this] {
    // openUrl returns false when no handler opens the address; the user then sees the address that
    // failed.
    if (!QDesktopServices::openUrl(QUrl(Text(album_.GoAddress()))))
      bd::UI().ShowMessage("Не удалось открыть " + album_.GoAddress(), bd::kProgramTitle, bd::TMessageKind::Error);
  });
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(comboBox1_, 1);
  layout->addWidget(go_);
  return row;
}

QWidget* WebSearchAlbumWindow::CreateFields(std::vector<std::string> genres) {
  eAlbum_ = new QLineEdit;
  eGenre_ = new QComboBox;
  eGenre_->setEditable(true);
  // Editable, so a genre that is not listed can be typed; TakeFields reads currentText.
  for (const std::string& genre : genres) eGenre_->addItem(Text(genre));
  eYear_ = new QLineEdit;
  // Wide enough for a full date such as "0000-00-00", plus 16 pixels.
  eYear_->setFixedWidth(eYear_->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 16);
  auto* fields = new QWidget;
  auto* layout = new QHBoxLayout(fields);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* album = new QFormLayout;
  album->addRow(QStringLiteral("Альбом:"), eAlbum_);
  auto* genreYear = new QFormLayout;
  genreYear->addRow(QStringLiteral("Жанр:"), eGenre_);
  auto* year = new QFormLayout;
  year->addRow(QStringLiteral("Год:"), eYear_);
  // Stretch 3:2:1 shares the row's width among album, genre and year.
  layout->addLayout(album, 3);
  layout->addLayout(genreYear, 2);
  layout->addLayout(year, 1);
  return fields;
}

void WebSearchAlbumWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // searched_ keeps a later show from searching again, and the core can decline through
  // SearchesWhenShown.
  if (searched_ || !album_.SearchesWhenShown()) return;
  searched_ = true;
  // The window is drawn first; the answers fill it as they come.
  QTimer::singleShot(0, this, [this] { album_.Search(); });
}

void WebSearchAlbumWindow::ShowAlbum() {
  setWindowTitle(Text(album_.Caption()));
  // Both sources are set even in FreeDB mode, where their buttons exist but are hidden.
  for (const bd::TAlbumSource source : {bd::TAlbumSource::MusicBrainz, bd::TAlbumSource::Discogs}) {
    QAbstractButton* button = SourceButton(source);
    button->setEnabled(album_.SourceEnabled(source));
    button->setToolTip(Text(album_.SourceHint(source)));
    button->setChecked(album_.Source() == source);
  }
  // Each index needs a button from CreateTopRow, so Servers() is taken to keep the size it had
  // then.
  for (int server = 0; server < static_cast<int>(album_.Servers().size()); ++server) {
    QAbstractButton* button = ServerButton(server);
    button->setEnabled(album_.ServerEnabled(server));
    button->setToolTip(Text(album_.ServerHint(server)));
    button->setChecked(album_.ServerIndex() == server);
  }
  QStringList albums;
  for (const std::string& line : album_.Albums()) albums.append(Text(line));
  // Programmatic changes do not emit activated, so refilling calls nothing in the core.
  comboBox1_->clear();
  comboBox1_->addItems(albums);
  comboBox1_->setCurrentIndex(album_.AlbumIndex());
  go_->setEnabled(album_.GoEnabled());
  go_->setToolTip(album_.GoEnabled() ? Text(album_.GoHint()) : QString());
  // After the reset, the row count and cells come from the core's new rows; a negative SelectedRow
  // leaves nothing selected.
  rows_->Refresh();
  if (album_.SelectedRow() >= 0) listView1_->selectRow(album_.SelectedRow());
  // This overwrites any unsaved typing, hence TakeFields before every core call.
  eAlbum_->setText(Text(album_.eAlbum));
  eGenre_->setCurrentText(Text(album_.eGenre));
  eYear_->setText(Text(album_.eYear));
}

// The user's edits of the three fields, before the core reads or replaces them.
void WebSearchAlbumWindow::TakeFields() {
  album_.eAlbum = eAlbum_->text().toStdString();
  album_.eGenre = eGenre_->currentText().toStdString();
  album_.eYear = eYear_->text().toStdString();
}

QAbstractButton* WebSearchAlbumWindow::SourceButton(bd::TAlbumSource source) const {
  // The group id equals the enum's integer value, as assigned in CreateTopRow.
  return sources_->button(static_cast<int>(source));
}

QAbstractButton* WebSearchAlbumWindow::ServerButton(int index) const { return servers_->button(index); }

void WebSearchAlbumWindow::DropRow(int from, int to) {
  // The core's DropRow redraws through OnChanged, so the fields are saved first.
  TakeFields();
  album_.DropRow(from, to);
}

// A row dropped on the list: the core swaps the files; the view moves nothing itself.
bool WebSearchAlbumWindow::eventFilter(QObject* watched, QEvent* event) {
  // Anything other than a drop on the table's viewport goes to the base class.
  if (watched != listView1_->viewport() || event->type() != QEvent::Drop) return QDialog::eventFilter(watched, event);
  auto* drop = static_cast<QDropEvent*>(event);
  // The current row is the one pressed to start the drag; indexAt gives -1 below the last row.
  const int from = listView1_->currentIndex().row();
  const int target = listView1_->indexAt(drop->position().toPoint()).row();
  // With a move action the view would remove the dragged row after the drag ends; ignoring it
  // leaves the reordering to the core.
  drop->setDropAction(Qt::IgnoreAction);
  drop->accept();
  // With 5 rows, a drop below the last gives target -1 and becomes row 4; with no current row
  // nothing happens.
  if (from >= 0) DropRow(from, target < 0 ? rows_->rowCount() - 1 : target);
  // Returning true keeps the view from handling the drop as well.
  return true;
}
