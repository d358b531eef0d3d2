/*
 * Shows a bd::TfVKSearch in one of two stacked layers: a search with checkable results, and an
 * album builder with checkable release tracks, starting on the layer the core names. Rows flow one
 * way by redraw: the core's OnChanged calls ShowRows, which refills both tables from the core's
 * rows. Ticks flow back only through TakeChecks, which each Add button calls before asking the
 * core to act.
 */
#include "gui/VKSearchWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Column 0 stretches and carries the check box; rows are selected whole and cells cannot be
// edited, so ticking is the only change a user can make.
QTableWidget* NewCheckTable(const QStringList& columns) {
  auto* table = new QTableWidget(0, static_cast<int>(columns.size()));
  table->setHorizontalHeaderLabels(columns);
  table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  table->verticalHeader()->hide();
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  return table;
}

// Each call puts fresh items in every cell of the row, only the first cell checkable, and greys
// the whole row when asked.
void SetRow(QTableWidget& table, int row, const std::vector<std::string>& cells, bool checked, bool grey) {
  for (int column = 0; column < static_cast<int>(cells.size()); ++column) {
    auto* item = new QTableWidgetItem(Q(cells[static_cast<size_t>(column)]));
    if (column == 0) {
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    if (grey) item->setBackground(QColor(238, 238, 238));
    table.setItem(row, column, item);
  }
}

}  // namespace

VKSearchWindow::VKSearchWindow(bd::TfVKSearch& search, QWidget* parent) : QDialog(parent), search_(search) {
  setWindowTitle(QStringLiteral("ВКонтакте"));
  resize(462, 593);
  setMinimumSize(300, 400);
  layers_ = new QStackedWidget;
  layers_->addWidget(CreateSearchLayer());
  layers_->addWidget(CreateAlbumLayer());
  // Layer indexes follow the order added: 0 is the search, 1 the album.
  layers_->setCurrentIndex(search_.Layer());
  auto* layout = new QVBoxLayout(this);
  if (!search_.PanelCaption().empty()) {
    auto* caption = new QLabel(Q(search_.PanelCaption()));
    QFont font = caption->font();
    font.setBold(true);
    caption->setFont(font);
    layout->addWidget(caption);
  }
  layout->addWidget(layers_);
  // From here on each change in the core redraws the tables; the first drawing follows at once.
  search_.OnChanged = [this] { ShowRows(); };
  ShowRows();
}

QWidget* VKSearchWindow::CreateSearchLayer() {
  query_ = new QLineEdit(Q(search_.Query));
  query_->setPlaceholderText(QStringLiteral("Поиск"));
  query_->setToolTip(QStringLiteral("Поиск"));
  const QIcon findIcon = QIcon::fromTheme(QStringLiteral("edit-find"), style()->standardIcon(QStyle::SP_ArrowRight));
  QAction* find = query_->addAction(findIcon, QLineEdit::TrailingPosition);
  find->setToolTip(QStringLiteral("Поиск"));
  connect(find, &QAction::triggered, this, &VKSearchWindow::RunSearch);
  connect(query_, &QLineEdit::returnPressed, this, &VKSearchWindow::RunSearch);
  performerOnly_ = new QCheckBox(QStringLiteral("Только по названию исполнителя"));
  // clicked, not toggled, so only a user's click reruns the search.
  connect(performerOnly_, &QCheckBox::clicked, this, &VKSearchWindow::RunSearch);
  results_ = NewCheckTable({QStringLiteral("Название"), QStringLiteral("Исполнитель"), QStringLiteral("Длительность")});
  auto* add = new QPushButton(QStringLiteral("Добавить"));
  connect(add, &QPushButton::clicked, this, [this] {
    // TakeChecks copies the ticks into the core's rows before AddChecked runs.
    TakeChecks();
    search_.AddChecked();
  });
  auto* layer = new QWidget;
  auto* layout = new QVBoxLayout(layer);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(query_);
  layout->addWidget(performerOnly_);
  layout->addWidget(results_, 1);
  layout->addWidget(add, 0, Qt::AlignRight);
  return layer;
}

QWidget* VKSearchWindow::CreateAlbumLayer() {
  songLabel_ = new QLabel(Q(search_.SongLabel()));
  songLabel_->setWordWrap(true);
  releases_ = new QComboBox;
  for (const std::string& release : search_.Releases()) releases_->addItem(Q(release));
  releases_->setCurrentIndex(search_.ReleaseIndex());
  // activated fires only on a user's choice, so setting the index above does not call
  // SelectRelease.
  connect(releases_, &QComboBox::activated, this, [this](int index) { search_.SelectRelease(index); });
  albumTracks_ = NewCheckTable({QStringLiteral("Название"), QStringLiteral("Исполнитель"), QStringLiteral("#")});
  auto* note = new QLabel(QStringLiteral("Закрашенные строки показывают песни имеющиеся в коллекции"));
  note->setWordWrap(true);
  auto* add = new QPushButton(QStringLiteral("Добавить"));
  connect(add, &QPushButton::clicked, this, [this] {
    TakeChecks();
    // The dialog is hidden while BuildAlbum runs, then accepted on success, rejected when the core
    // reports itself hidden, or shown again to go on.
    hide();
    if (search_.BuildAlbum())
      accept();
    else if (search_.Hidden())
      reject();
    else
      show();
  });
  auto* layer = new QWidget;
  auto* layout = new QVBoxLayout(layer);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(songLabel_);
  layout->addWidget(releases_);
  layout->addWidget(albumTracks_, 1);
  layout->addWidget(note);
  layout->addWidget(add, 0, Qt::AlignRight);
  return layer;
}

void VKSearchWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The automatic search runs at most once, only on the search layer and only with a query already
  // given.
  if (searchedOnShow_ || search_.Layer() != 0 || search_.Query.empty()) return;
  searchedOnShow_ = true;
  // A zero timer lets showEvent return and the window appear before the search runs.
  QTimer::singleShot(0, this, &VKSearchWindow::RunSearch);
}

void VKSearchWindow::RunSearch() {
  // The field and the check box are copied to the core before each search, so it searches what is
  // shown.
  search_.Query = query_->text().toStdString();
  search_.PerformerOnly = performerOnly_->isChecked();
  search_.RunSearch();
}

// The check boxes the user ticked go to the core's rows.
void VKSearchWindow::TakeChecks() {
  auto& rows = search_.Rows();
  // Both bounds are checked, so a table and a core list of different lengths copy only their
  // common rows.
  for (int row = 0; row < results_->rowCount() && row < static_cast<int>(rows.size()); ++row)
    rows[static_cast<size_t>(row)].Checked = results_->item(row, 0)->checkState() == Qt::Checked;
  auto& tracks = search_.AlbumRows();
  for (int row = 0; row < albumTracks_->rowCount() && row < static_cast<int>(tracks.size()); ++row)
    tracks[static_cast<size_t>(row)].Checked = albumTracks_->item(row, 0)->checkState() == Qt::Checked;
}

void VKSearchWindow::ShowRows() {
  const auto& rows = search_.Rows();
  results_->setRowCount(static_cast<int>(rows.size()));
  for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
    const bd::TVKSearchRow& r = rows[static_cast<size_t>(row)];
    SetRow(*results_, row, {r.Title, r.Artist, r.Duration}, r.Checked, false);
  }
  const auto& tracks = search_.AlbumRows();
  albumTracks_->setRowCount(static_cast<int>(tracks.size()));
  for (int row = 0; row < static_cast<int>(tracks.size()); ++row) {
    const bd::TVKAlbumTrackRow& t = tracks[static_cast<size_t>(row)];
    // A row whose Song is above 0 is greyed, matching the note on songs already in the collection.
    SetRow(*albumTracks_, row, {t.Title, t.Artist, t.Number}, t.Checked, t.Song > 0);
  }
}
