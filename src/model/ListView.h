#pragma once
// The rows of a song list as the core keeps them; a front end shows them and feeds
// the user's selection back. Rows of song lists carry the index of their song plus
// one as user data, 0 for rows that are not songs (folders, CUE sheets). Their texts
// share the songs' storage, so a long list costs little more than its songs.

#include "base/CompactText.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace bd {

// The texts of a row after its caption. A song row's six live inside the row itself;
// a hundred thousand rows would otherwise make as many allocations of their own.
class TSubItems {
 public:
  using value_type = TCompactText;
  using iterator = TCompactText*;
  using const_iterator = const TCompactText*;

  TSubItems() noexcept {}
  TSubItems(std::initializer_list<TCompactText> texts) { assign(texts.begin(), texts.end()); }
  TSubItems(const std::vector<TCompactText>& texts) { assign(texts.begin(), texts.end()); }
  TSubItems(const TSubItems& other) { assign(other.begin(), other.end()); }
  TSubItems(TSubItems&& other) noexcept { TakeFrom(other); }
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

  size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  TCompactText* begin() noexcept { return Items(); }
  TCompactText* end() noexcept { return Items() + size_; }
  const TCompactText* begin() const noexcept { return Items(); }
  const TCompactText* end() const noexcept { return Items() + size_; }
  TCompactText& operator[](size_t index) noexcept { return Items()[index]; }
  const TCompactText& operator[](size_t index) const noexcept { return Items()[index]; }
  const TCompactText& at(size_t index) const;
  TCompactText& front() noexcept { return Items()[0]; }
  const TCompactText& front() const noexcept { return Items()[0]; }

  friend bool operator==(const TSubItems& a, const TSubItems& b) { return SameTexts(a, b); }
  friend bool operator==(const TSubItems& a, const std::vector<TCompactText>& b) { return SameTexts(a, b); }
  friend bool operator==(const TSubItems& a, const std::vector<std::string>& b) { return SameTexts(a, b); }

 private:
  static constexpr size_t kInlineCount = 6;

  template <class Texts>
  static bool SameTexts(const TSubItems& a, const Texts& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  bool IsInline() const noexcept { return size_ <= kInlineCount; }
  TCompactText* Items() noexcept { return IsInline() ? std::launder(reinterpret_cast<TCompactText*>(inline_)) : heap_; }
  const TCompactText* Items() const noexcept {
    return IsInline() ? std::launder(reinterpret_cast<const TCompactText*>(inline_)) : heap_;
  }
  // `count` empty texts in place of none.
  void Allocate(size_t count);
  void TakeFrom(TSubItems& other) noexcept;

  union {
    alignas(TCompactText) unsigned char inline_[kInlineCount * sizeof(TCompactText)];
    TCompactText* heap_;
  };
  uint32_t size_ = 0;
};

struct TListItem {
  TCompactText Caption;
  int ImageIndex = 0;
  TSubItems SubItems;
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
  void UpdateTexts(int row, TCompactText caption, TSubItems subItems);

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
