/*
 * Lists the recordings the core found for one song, as a table of title and artist read live from
 * the core. The window is a tool window holding only the table. A click or Enter on a row hands
 * that row to the core's Choose and closes the dialog as accepted. The model has no refresh, so
 * the core's list must be complete before the window is shown.
 */
#include "gui/WebSearchTrack.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

namespace {

constexpr int kClientWidth = 483;
constexpr int kClientHeight = 178;
// Column 0 shows the title and column 1 the artist, as in data.
constexpr const char* kColumns[] = {"Название", "Исполнитель"};

}  // namespace

// The recordings

int WebTrackListModel::rowCount(const QModelIndex& parent) const {
  // Read live from the core each time; nothing tells the view if the list changes while it is
  // open.
  return parent.isValid() ? 0 : static_cast<int>(search_.Tracks().size());
}

int WebTrackListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(std::size(kColumns));
}

QVariant WebTrackListModel::data(const QModelIndex& index, int role) const {
  // The tooltip repeats the cell, so a title cut off by the column width can be read in full.
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
  const bd::TAcoustIDTrack& track = search_.Tracks().at(static_cast<size_t>(index.row()));
  return QString::fromStdString(index.column() == 0 ? track.Title : track.Artist);
}

QVariant WebTrackListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return QString::fromUtf8(kColumns[section]);
}

// The window

WebSearchTrackWindow::WebSearchTrackWindow(bd::TfWebSearchTrack& search, QWidget* parent)
    : QDialog(parent, Qt::Tool), search_(search) {
  setWindowTitle(QStringLiteral("AcoustID"));
  resize(kClientWidth, kClientHeight);

  listView1_ = new QTableView;
  // The model is parented to the window and freed with it.
  listView1_->setModel(new WebTrackListModel(search_, this));
  listView1_->setSelectionBehavior(QAbstractItemView::SelectRows);
  listView1_->setSelectionMode(QAbstractItemView::SingleSelection);
  listView1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  listView1_->verticalHeader()->hide();
  listView1_->verticalHeader()->setDefaultSectionSize(listView1_->fontMetrics().height() + 6);
  listView1_->horizontalHeader()->setStretchLastSection(true);
  // Half the width goes to the title; the artist column stretches over the rest.
  listView1_->setColumnWidth(0, kClientWidth / 2);
  // A click chooses, and so does Enter on the current row.
  const auto choose = [this](const QModelIndex& index) {
    // The row goes to the core before accept closes the dialog.
    search_.Choose(index.row());
    accept();
  };
  connect(listView1_, &QTableView::clicked, this, choose);
  connect(listView1_, &QTableView::activated, this, choose);

  auto* layout = new QVBoxLayout(this);
  // No margins: the table fills the whole window.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(listView1_);
}
