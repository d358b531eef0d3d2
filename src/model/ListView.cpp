#include "model/ListView.h"

#include <algorithm>

namespace bd {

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

void TListView::Clear() {
  items_.clear();
  if (observer_) observer_->RowsReset();
}

void TListView::UpdateTexts(int row, std::string caption, std::vector<std::string> subItems) {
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
