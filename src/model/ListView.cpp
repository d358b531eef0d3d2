/*
 * Implements the list rows declared in ListView.h. TSubItems keeps a row's texts after its caption
 * in one heap block: a count followed by the texts. TListView holds the columns, rows and
 * selection, and tells changes to its observer when one is set. A row marked TextsOfSong reads its
 * texts through the TRowTexts instead of its own fields.
 */
#include "model/ListView.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace bd {

bool operator==(const std::vector<TCompactText>& texts, const std::vector<std::string>& expected) {
  // Four-iterator std::equal also compares lengths, so the vectors are equal only when they hold
  // as many texts and each pair matches; a shorter one never equals the start of a longer one.
  return std::equal(texts.begin(), texts.end(), expected.begin(), expected.end(),
                    [](const TCompactText& text, const std::string& other) { return text == other; });
}

TSubItems& TSubItems::operator=(const TSubItems& other) {
  if (this != &other) assign(other.begin(), other.end());
  return *this;
}

TSubItems& TSubItems::operator=(TSubItems&& other) noexcept {
  if (this != &other) {
    // The old block is freed before the other's is taken, and the other is left with no block, so
    // its size is 0.
    clear();
    block_ = std::exchange(other.block_, nullptr);
  }
  return *this;
}

const TCompactText& TSubItems::at(size_t index) const {
  if (index >= size()) throw std::out_of_range("TSubItems::at");
  return Items()[index];
}

void TSubItems::clear() noexcept {
  if (!block_) return;
  // Destroys the Count texts that Allocate built, then frees the raw memory that operator new gave
  // for the header and texts together.
  std::destroy_n(Items(), block_->Count);
  ::operator delete(block_);
  block_ = nullptr;
}

void TSubItems::Allocate(size_t count) {
  clear();
  // Zero texts get no block, so an empty list stays a null pointer.
  if (count == 0) return;
  // One allocation holds the header and the texts: for 3 texts it is sizeof(TBlock) + 3 *
  // sizeof(TCompactText) bytes, with the texts starting right after the header, which the
  // static_assert keeps aligned.
  void* memory = ::operator new(sizeof(TBlock) + count * sizeof(TCompactText));
  auto* block = ::new (memory) TBlock{count};
  std::uninitialized_value_construct_n(reinterpret_cast<TCompactText*>(block + 1), count);
  block_ = block;
}

TListView::TListView(std::vector<std::string> columns) : columns_(std::move(columns)) {}

void TListView::SetColumnTitle(int column, const std::string& title) {
  if (column < 0 || column >= static_cast<int>(columns_.size()) || columns_[static_cast<size_t>(column)] == title)
    return;
  columns_[static_cast<size_t>(column)] = title;
  if (observer_) observer_->ColumnsChanged();
}

int TListView::Add(TListItem item) {
  items_.push_back(std::move(item));
  const int row = Count() - 1;
  if (observer_) observer_->RowsInserted(row, 1);
  return row;
}

void TListView::Reserve(int count) { items_.reserve(static_cast<size_t>(std::max(count, 0))); }

void TListView::Clear() {
  items_.clear();
  if (observer_) observer_->RowsReset();
}

std::string_view TListView::Cell(int row, size_t column) const {
  const TListItem& item = Item(row);
  if (item.TextsOfSong && rowTexts_) return rowTexts_->Cell(item.Data, column);
  if (column == 0) return item.Caption;
  // Column n is sub item n-1, and past the last one the cell is empty: with one sub item, column 1
  // reads it and column 2 gives an empty view.
  return column <= item.SubItems.size() ? std::string_view(item.SubItems[column - 1]) : std::string_view();
}

TSubItems TListView::SubItems(int row) const {
  const TListItem& item = Item(row);
  return item.TextsOfSong && rowTexts_ ? rowTexts_->SubItems(item.Data) : item.SubItems;
}

void TListView::UpdateTexts(int row, TCompactText caption, TSubItems subItems) {
  TListItem& target = items_[static_cast<size_t>(row)];
  target.Caption = std::move(caption);
  target.SubItems = std::move(subItems);
  target.TextsOfSong = false;
  if (observer_) observer_->RowsChanged(row, row);
}

void TListView::UseSongTexts(int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, Count() - 1);
  if (!rowTexts_ || first > last) return;
  for (int row = first; row <= last; ++row) {
    TListItem& item = items_[static_cast<size_t>(row)];
    // Rows with Data 0 or below are not songs and keep their own texts.
    if (item.Data <= 0) continue;
    item.Caption.clear();
    item.SubItems.clear();
    item.TextsOfSong = true;
  }
  // The whole clamped range is reported even when some rows in it were skipped.
  if (observer_) observer_->RowsChanged(first, last);
}

void TListView::Select(int row, bool selected) {
  TListItem& item = items_[static_cast<size_t>(row)];
  if (item.Selected == selected) return;
  item.Selected = selected;
  if (observer_) observer_->SelectionChanged();
}

void TListView::SelectRange(int first, int last, bool selected) {
  bool changed = false;
  for (int row = std::max(first, 0); row <= std::min(last, Count() - 1); ++row) {
    TListItem& item = items_[static_cast<size_t>(row)];
    changed = changed || item.Selected != selected;
    item.Selected = selected;
  }
  // Only an actual change is reported: selecting rows that are already selected sends nothing.
  if (changed && observer_) observer_->SelectionChanged();
}

void TListView::SelectOnly(int row) {
  // This notifies even when nothing changed; ClearSelection passes -1, which matches no row.
  for (int i = 0; i < Count(); ++i) items_[static_cast<size_t>(i)].Selected = i == row;
  if (observer_) observer_->SelectionChanged();
}

void TListView::ClearSelection() { SelectOnly(-1); }

int TListView::SelectedCount() const {
  return static_cast<int>(std::count_if(items_.begin(), items_.end(), [](const TListItem& i) { return i.Selected; }));
}

void TListView::MakeVisible(int row) {
  if (observer_) observer_->ScrollTo(row);
}

}  // namespace bd
