/*
 * Shows cover pictures found on the web as icons, and the one the user picks goes to the core. The
 * list model keeps one drawn icon per candidate and, on Refresh, appends icons for new candidates
 * and redraws any whose picture changed. The window redraws through the core's OnChanged, sends
 * every selection change to the core, and starts the search on first show unless the core has
 * already searched. Preview asks the core for the large picture of the selected candidate and
 * shows it in its own window.
 */
#include "gui/WebSearchCover.h"

#include "base/UserInterface.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The starting size only; the user may shrink the window down to a 372-pixel square.
constexpr int kClientWidth = 607;
constexpr int kClientHeight = 384;
constexpr int kMinimumSide = 372;
// Icons are 75 pixels square, so each grid cell is 170 pixels wide.
constexpr int kIconSide = 75;

// The picture fitted into the icon square, its aspect kept, centred on a blank square.
QImage CoverIcon(const bd::TCoverImage& picture) {
  // White fill, so a candidate whose picture has not arrived or does not decode shows a blank
  // square.
  QImage icon(kIconSide, kIconSide, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::white);
  const QImage image = QImage::fromData(QByteArray::fromStdString(picture.Bytes()), "JPG");
  if (image.isNull()) return icon;
  // A 300 by 200 picture becomes 75 by 50 and is drawn at x 0, y 12, since (75 - 50) / 2 = 12 in
  // integers.
  const QImage fitted = image.scaled(kIconSide, kIconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QPainter painter(&icon);
  painter.drawImage((kIconSide - fitted.width()) / 2, (kIconSide - fitted.height()) / 2, fitted);
  return icon;
}

}  // namespace

// The candidates

int WebCoverListModel::rowCount(const QModelIndex& parent) const {
  // The count comes from the icons, not the core, so a new candidate appears only once Refresh has
  // made its icon.
  return parent.isValid() ? 0 : static_cast<int>(icons_.size());
}

QVariant WebCoverListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const auto row = static_cast<size_t>(index.row());
  // The caption is also the tooltip, as the grid may cut off long wrapped text.
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
    return QString::fromStdString(cover_.Candidates().at(row).Caption);
  if (role == Qt::DecorationRole) return icons_.at(row);
  return {};
}

void WebCoverListModel::Refresh() {
  const std::vector<bd::TCoverCandidate>& candidates = cover_.Candidates();
  // With 3 icons known and 5 candidates, rows 3 and 4 are inserted in one block. The model never
  // removes rows and relies on the core's list only growing.
  const size_t known = icons_.size();
  if (candidates.size() > known) {
    beginInsertRows({}, static_cast<int>(known), static_cast<int>(candidates.size()) - 1);
    for (size_t i = known; i < candidates.size(); ++i) icons_.push_back(CoverIcon(candidates[i].Small));
    endInsertRows();
  }
  // A picture that arrived since: only that icon is drawn again.
  for (size_t i = 0; i < known; ++i) {
    QImage icon = CoverIcon(candidates[i].Small);
    if (icon == icons_[i]) continue;
    icons_[i] = std::move(icon);
    const QModelIndex changed = index(static_cast<int>(i));
    emit dataChanged(changed, changed, {Qt::DecorationRole});
  }
}

// The window

WebSearchCoverWindow::WebSearchCoverWindow(bd::TfWebSearchCover& cover, QWidget* parent)
    : QDialog(parent), cover_(cover), model_(new WebCoverListModel(cover, this)) {
  setWindowTitle(QStringLiteral("Обложки"));
  resize(kClientWidth, kClientHeight);
  setMinimumSize(kMinimumSide, kMinimumSide);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  listView1_ = new QListView;
  listView1_->setModel(model_);
  listView1_->setViewMode(QListView::IconMode);
  listView1_->setIconSize({kIconSide, kIconSide});
  // Each cell is 170 pixels wide and tall enough for the icon plus three lines of caption and 8
  // pixels.
  listView1_->setGridSize({kIconSide * 2 + 20, kIconSide + 3 * fontMetrics().height() + 8});
  listView1_->setWordWrap(true);
  // Adjust lays the icons out again whenever the window is resized.
  listView1_->setResizeMode(QListView::Adjust);
  listView1_->setMovement(QListView::Static);
  listView1_->setSelectionMode(QAbstractItemView::SingleSelection);
  listView1_->setUniformItemSizes(true);
  // A click beside the icons clears the selection: "Выбрать" then has nothing to choose.
  connect(listView1_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    const QModelIndexList selected = listView1_->selectionModel()->selectedIndexes();
    cover_.Select(selected.isEmpty() ? -1 : selected.front().row());
  });
  connect(listView1_, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
    // A double click selects and closes in one step.
    cover_.Select(index.row());
    accept();
  });

  found_ = new QLabel;
  messages_ = new QLabel;
  messages_->setWordWrap(true);
  messages_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  messages_->setStyleSheet(QStringLiteral("color: #a00000"));
  preview_ = new QToolButton;
  preview_->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  preview_->setToolTip(QStringLiteral("Просмотр"));
  connect(preview_, &QToolButton::clicked, this, &WebSearchCoverWindow::Preview);
  bitBtn1_ = new QPushButton(QStringLiteral("Выбрать"));
  bitBtn1_->setDefault(true);
  // Only closes: the choice is already in the core through Select.
  connect(bitBtn1_, &QPushButton::clicked, this, &QDialog::accept);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(found_);
  bottom->addStretch();
  bottom->addWidget(preview_);
  bottom->addWidget(bitBtn1_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(listView1_, 1);
  layout->addWidget(messages_);
  layout->addLayout(bottom);

  // Set before the first draw; the destructor clears it.
  cover_.OnChanged = [this] { ShowCandidates(); };
  ShowCandidates();
}

void WebSearchCoverWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The core's own flag decides, so a window shown again after a search does not search twice.
  if (cover_.Searched()) return;
  // The window is drawn first; the answers fill it as they come.
  QTimer::singleShot(0, this, [this] { cover_.Search(); });
}

void WebSearchCoverWindow::ShowCandidates() {
  // The list is refreshed first, then the labels and buttons that describe it.
  model_->Refresh();
  found_->setText(QString::fromStdString(cover_.FoundCaption()));
  QStringList messages;
  for (const std::string& message : cover_.Messages()) messages.append(QString::fromStdString(message));
  messages_->setText(messages.join(QLatin1Char('\n')));
  // Hidden when empty, so no blank gap sits above the buttons.
  messages_->setVisible(!messages.isEmpty());
  bitBtn1_->setEnabled(cover_.ChooseEnabled());
  preview_->setEnabled(cover_.ChooseEnabled());
}

void WebSearchCoverWindow::Preview() {
  bd::TCoverImage picture;
  // LargePicture fills picture on success; on failure an error is shown only if the core reported
  // one.
  if (!cover_.LargePicture(cover_.Selected(), picture)) {
    if (!cover_.Error().empty()) bd::UI().ShowMessage(cover_.Error(), bd::kProgramTitle, bd::TMessageKind::Error);
    return;
  }
  const QImage image = QImage::fromData(QByteArray::fromStdString(picture.Bytes()), "JPG");
  // A label as its own top-level window, deleted when closed and destroyed with the dialog at the
  // latest.
  auto* window = new QLabel(this, Qt::Window);
  window->setAttribute(Qt::WA_DeleteOnClose);
  // The title gives the picture's size in pixels, such as 600x600.
  window->setWindowTitle(QStringLiteral("Обложка %1x%2").arg(image.width()).arg(image.height()));
  window->setPixmap(QPixmap::fromImage(image));
  window->show();
}
