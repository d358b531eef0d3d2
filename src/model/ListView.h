#pragma once
// The rows of a song list as the core keeps them; a front end shows them and feeds
// the user's selection back. Rows of song lists carry the index of their song plus
// one as user data, 0 for rows that are not songs (folders, CUE sheets). Their texts
// share the songs' storage, so a long list costs little more than its songs.

#include "base/CompactText.h"

#include <string>
#include <vector>

namespace bd {

struct TListItem {
  TCompactText Caption;
  int ImageIndex = 0;
  std::vector<TCompactText> SubItems;
  int Data = 0;
  bool Selected = false;
};

// Row texts read as the texts they show.
bool operator==(const std::vector<TCompactText>& texts, const std::vector<std::string>& expected);

// Told of every change, so a view can follow without polling.
class TListViewObserver {
 public:
  virtual ~TListViewObserver() = default;
  virtual void RowsReset() = 0;
  virtual void RowsInserted(int first, int count) = 0;
  virtual void RowsChanged(int first, int last) = 0;
  virtual void ColumnsChanged() = 0;
  virtual void SelectionChanged() = 0;
  virtual void ScrollTo(int row) = 0;
};

class TListView {
 public:
  explicit TListView(std::vector<std::string> columns = {});

  const std::vector<std::string>& Columns() const { return columns_; }
  void SetColumnTitle(int column, const std::string& title);

  int Count() const { return static_cast<int>(items_.size()); }
  const TListItem& Item(int row) const { return items_[static_cast<size_t>(row)]; }
  const std::vector<TListItem>& Items() const { return items_; }

  int Add(TListItem item);
  // Room for `count` rows in all, so that a long listing does not move them as it grows.
  void Reserve(int count);
  void Clear();
  // Rewrites a row's texts; its image, data and selection stay.
  void UpdateTexts(int row, TCompactText caption, std::vector<TCompactText> subItems);

  void Select(int row, bool selected);
  // Rows first to last, told as one change: selecting 100,000 rows is one event.
  void SelectRange(int first, int last, bool selected);
  void SelectOnly(int row);
  void ClearSelection();
  int SelectedCount() const;
  void MakeVisible(int row);

  void SetObserver(TListViewObserver* observer) { observer_ = observer; }

 private:
  std::vector<std::string> columns_;
  std::vector<TListItem> items_;
  TListViewObserver* observer_ = nullptr;
};

}  // namespace bd
