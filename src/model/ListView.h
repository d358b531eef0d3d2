#pragma once
// The rows of a song list as the core keeps them; a front end shows them and feeds
// the user's selection back. Rows of song lists carry the index of their song plus
// one as user data, 0 for rows that are not songs (folders, CUE sheets). A song row
// reads its texts from its song unless it was given its own, so a long list costs
// little more than its songs.

#include "base/CompactText.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bd {

// The texts of a row after its caption, in one block of their own that the row points
// to: a row that has none (a folder, a song row reading its song's) costs one word.
class TSubItems {
 public:
  using value_type = TCompactText;
  using iterator = TCompactText*;
  using const_iterator = const TCompactText*;

  TSubItems() noexcept = default;
  TSubItems(std::initializer_list<TCompactText> texts) { assign(texts.begin(), texts.end()); }
  TSubItems(const std::vector<TCompactText>& texts) { assign(texts.begin(), texts.end()); }
  TSubItems(const TSubItems& other) { assign(other.begin(), other.end()); }
  TSubItems(TSubItems&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  ~TSubItems() { clear(); }
  TSubItems& operator=(const TSubItems& other);
  TSubItems& operator=(TSubItems&& other) noexcept;
  operator std::vector<TCompactText>() const { return {begin(), end()}; }

  // Texts or anything a text is made of (std::string, std::string_view, const char*).
  template <std::forward_iterator Iterator>
  void assign(Iterator first, Iterator last) {
    TSubItems texts;
    texts.Allocate(static_cast<size_t>(std::distance(first, last)));
    for (TCompactText& text : texts) text = *first++;
    *this = std::move(texts);
  }
  void clear() noexcept;

  size_t size() const noexcept { return block_ ? block_->Count : 0; }
  bool empty() const noexcept { return size() == 0; }
  TCompactText* begin() noexcept { return Items(); }
  TCompactText* end() noexcept { return Items() + size(); }
  const TCompactText* begin() const noexcept { return Items(); }
  const TCompactText* end() const noexcept { return Items() + size(); }
  TCompactText& operator[](size_t index) noexcept { return Items()[index]; }
  const TCompactText& operator[](size_t index) const noexcept { return Items()[index]; }
  const TCompactText& at(size_t index) const;
  TCompactText& front() noexcept { return Items()[0]; }
  const TCompactText& front() const noexcept { return Items()[0]; }

  friend bool operator==(const TSubItems& a, const TSubItems& b) { return SameTexts(a, b); }
  friend bool operator==(const TSubItems& a, const std::vector<TCompactText>& b) { return SameTexts(a, b); }
  friend bool operator==(const TSubItems& a, const std::vector<std::string>& b) { return SameTexts(a, b); }

 private:
  // The texts follow the count in the same allocation.
  struct TBlock {
    size_t Count;
  };
  static_assert(sizeof(TBlock) % alignof(TCompactText) == 0);

  template <class Texts>
  static bool SameTexts(const TSubItems& a, const Texts& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  TCompactText* Items() noexcept { return block_ ? std::launder(reinterpret_cast<TCompactText*>(block_ + 1)) : nullptr; }
  const TCompactText* Items() const noexcept {
    return block_ ? std::launder(reinterpret_cast<const TCompactText*>(block_ + 1)) : nullptr;
  }
  // `count` empty texts in place of none.
  void Allocate(size_t count);

  TBlock* block_ = nullptr;
};

// A row of a list. A song row may keep no texts of its own (TextsOfSong): the view
// then reads them from its song through its TRowTexts, so a listing of a hundred
// thousand songs holds their texts once.
struct TListItem {
  TListItem() noexcept = default;
  TListItem(TCompactText caption, int imageIndex, TSubItems subItems, int data, bool selected)
      : Caption(std::move(caption)),
        SubItems(std::move(subItems)),
        Data(data),
        ImageIndex(static_cast<int16_t>(imageIndex)),
        Selected(selected) {}

  TCompactText Caption;
  TSubItems SubItems;
  int Data = 0;
  int16_t ImageIndex = 0;  // one of a few dozen images
  bool Selected = false;
  bool TextsOfSong = false;
};

// The texts of the rows of a view's songs that keep none of their own; `data` is the
// row's Data. Column 0 is the caption; a column past the last is empty.
class TRowTexts {
 public:
  virtual ~TRowTexts() = default;
  virtual std::string_view Cell(int data, size_t column) const = 0;
  // The texts after the caption, sharing the song's storage.
  virtual TSubItems SubItems(int data) const = 0;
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
  // A row's texts as the user sees them, its own or its song's.
  std::string_view Cell(int row, size_t column) const;
  TCompactText Caption(int row) const { return TCompactText(Cell(row, 0)); }
  TSubItems SubItems(int row) const;
  // Where rows marked TextsOfSong read their texts; it outlives the rows.
  void SetRowTexts(const TRowTexts* texts) { rowTexts_ = texts; }

  int Add(TListItem item);
  // Room for `count` rows in all, so that a long listing does not move them as it grows.
  void Reserve(int count);
  void Clear();
  // Rewrites a row's texts; its image, data and selection stay.
  void UpdateTexts(int row, TCompactText caption, TSubItems subItems);
  // The song rows first to last read their songs' texts again, their own (a preview)
  // dropped; told as one change. Only for a view with TRowTexts.
  void UseSongTexts(int first, int last);
  bool ReadsSongTexts() const { return rowTexts_ != nullptr; }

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
  const TRowTexts* rowTexts_ = nullptr;
  TListViewObserver* observer_ = nullptr;
};

}  // namespace bd
