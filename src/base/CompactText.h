#pragma once
// A UTF-8 text held in one machine word: nothing for an empty text, up to six bytes
// inside the word itself, a longer one in a block of its exact size that copies share
// (the text never changes in place; assigning makes a new block). Songs carry about
// twenty such fields, most empty or a few characters long, and lists keep hundreds of
// thousands of songs and rows showing them, where std::string's 32 bytes a field and
// a copy per row would be most of the memory. Reads as std::string_view; converts to
// std::string where one is needed, so code written for std::string mostly reads it
// unchanged.

#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace bd {

class TCompactText {
 public:
  TCompactText() noexcept = default;
  TCompactText(std::string_view text) { Assign(text); }
  TCompactText(const std::string& text) { Assign(text); }
  TCompactText(const char* text) { Assign(text); }
  TCompactText(const TCompactText& other);
  TCompactText(TCompactText&& other) noexcept : word_(other.word_) { other.word_ = 0; }
  ~TCompactText() { Release(); }

  TCompactText& operator=(const TCompactText& other);
  TCompactText& operator=(TCompactText&& other) noexcept;
  TCompactText& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }
  TCompactText& operator=(const std::string& text) { return *this = std::string_view(text); }
  TCompactText& operator=(const char* text) { return *this = std::string_view(text); }
  TCompactText& operator+=(std::string_view text);

  bool empty() const noexcept { return word_ == 0; }
  size_t size() const noexcept;
  size_t length() const noexcept { return size(); }
  // Always followed by a zero byte.
  const char* data() const noexcept;
  const char* c_str() const noexcept { return data(); }
  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + size(); }
  char operator[](size_t index) const noexcept { return data()[index]; }
  void clear() noexcept {
    Release();
    word_ = 0;
  }

  // The text from byte `from` on; a long enough part shares this text's block, so a
  // file name costs nothing beside the path it ends.
  TCompactText Tail(size_t from) const;

  std::string_view view() const noexcept;
  size_t find(std::string_view text, size_t from = 0) const noexcept { return view().find(text, from); }
  bool starts_with(std::string_view text) const noexcept { return view().starts_with(text); }
  bool ends_with(std::string_view text) const noexcept { return view().ends_with(text); }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const noexcept { return view(); }
  operator std::string() const { return str(); }

  friend bool operator==(const TCompactText& a, const TCompactText& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const TCompactText& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const TCompactText& a, const std::string& b) noexcept { return a.view() == b; }
  friend bool operator==(const TCompactText& a, const char* b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const TCompactText& a, const TCompactText& b) noexcept {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const TCompactText& a, std::string_view b) noexcept {
    return a.view() <=> b;
  }
  friend std::strong_ordering operator<=>(const TCompactText& a, const std::string& b) noexcept {
    return a.view() <=> std::string_view(b);
  }
  friend std::strong_ordering operator<=>(const TCompactText& a, const char* b) noexcept {
    return a.view() <=> std::string_view(b);
  }

 private:
  // Inline texts set the word's lowest bit, which an allocated block's address never
  // has; the byte holding that bit keeps the length, the other seven the text and its
  // terminating zero. A block's word keeps in its top bits, above every user-space
  // address, where in the block's text this one begins (Tail).
  static constexpr size_t kInlineCapacity = sizeof(uintptr_t) - 2;
  static constexpr unsigned kTailShift = sizeof(uintptr_t) == 8 ? 48 : 0;
  static constexpr uintptr_t kAddressMask = kTailShift == 0 ? ~uintptr_t{0} : (uintptr_t{1} << kTailShift) - 1;
  static constexpr size_t kTagByte = std::endian::native == std::endian::little ? 0 : sizeof(uintptr_t) - 1;
  static constexpr size_t kFirstInlineByte = kTagByte == 0 ? 1 : 0;
  static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);

  bool IsInline() const noexcept { return (word_ & 1) != 0; }
  const unsigned char* Bytes() const noexcept { return reinterpret_cast<const unsigned char*>(&word_); }
  uintptr_t Block() const noexcept { return word_ & kAddressMask; }
  size_t TailOffset() const noexcept { return kTailShift == 0 ? 0 : word_ >> kTailShift; }
  void Assign(std::string_view text);
  void Release() noexcept;

  friend class TTextPool;
  uintptr_t word_ = 0;
};

// Room for many long texts in a few large blocks: a text moved into a pool gives back
// its own block, and with it the heap's bookkeeping and rounding, which for the short
// texts of a song are as much again as the texts. Meant for texts that live as long
// as one another, such as the songs of a folder's listing: a pool's block goes when
// no text in it is left. One thread at a time fills a pool; its texts are copied and
// let go of on any thread.
class TTextPool {
 public:
  TTextPool() noexcept = default;
  ~TTextPool();
  TTextPool(const TTextPool&) = delete;
  TTextPool& operator=(const TTextPool&) = delete;

  // Moves the text into the pool when no copy or part shares its block and it is not
  // too long for one; otherwise it stays as it is. The text reads the same after.
  void Take(TCompactText& text);

 private:
  static constexpr size_t kBlockSize = 64 * 1024;
  static constexpr size_t kLongestText = kBlockSize / 16;

  char* block_ = nullptr;
  size_t used_ = 0;
};

std::string operator+(const TCompactText& a, const TCompactText& b);
std::string operator+(const TCompactText& a, std::string_view b);
std::string operator+(const TCompactText& a, const std::string& b);
std::string operator+(const TCompactText& a, const char* b);
std::string operator+(std::string_view a, const TCompactText& b);
std::string operator+(const std::string& a, const TCompactText& b);
std::string operator+(const char* a, const TCompactText& b);
std::ostream& operator<<(std::ostream& out, const TCompactText& text);

}  // namespace bd
