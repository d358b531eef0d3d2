#include "model/ListView.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace bd {

bool operator==(const std::vector<TCompactText>& texts, const std::vector<std::string>& expected) {
  return std::equal(texts.begin(), texts.end(), expected.begin(), expected.end(),
                    [](const TCompactText& text, const std::string& other) { return text == other; });
}

TSubItems& TSubItems::operator=(const TSubItems& other) {
  if (this != &other) assign(other.begin(), other.end());
  return *this;
}

TSubItems& TSubItems::operator=(TSubItems&& other) noexcept {
  if (this != &other) {
    clear();
    TakeFrom(other);
  }
  return *this;
}

const TCompactText& TSubItems::at(size_t index) const {
  if (index >= size_) throw std::out_of_range("TSubItems::at");
  return Items()[index];
}

void TSubItems::clear() noexcept {
  if (IsInline())
    std::destroy_n(Items(), size_);
  else
    delete[] heap_;
  size_ = 0;
}

void TSubItems::Allocate(size_t count) {
  clear();
  if (count <= kInlineCount)
    std::uninitialized_value_construct_n(reinterpret_cast<TCompactText*>(inline_), count);
  else
    heap_ = new TCompactText[count];
  size_ = static_cast<uint32_t>(count);
}

void TSubItems::TakeFrom(TSubItems& other) noexcept {
  if (other.IsInline())
    std::uninitialized_move_n(other.begin(), other.size_, reinterpret_cast<TCompactText*>(inline_));
  else
    heap_ = other.heap_;
  size_ = other.size_;
  if (other.IsInline()) std::destroy_n(other.begin(), other.size_);
  other.size_ = 0;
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

void TListView::UpdateTexts(int row, TCompactText caption, TSubItems subItems) {
  TListItem& target = items_[static_cast<size_t>(row)];
  target.Caption = std::move(caption);
  target.SubItems = std::move(subItems);
  if (observer_) observer_->RowsChanged(row, row);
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
  if (changed && observer_) observer_->SelectionChanged();
}

void TListView::SelectOnly(int row) {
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
