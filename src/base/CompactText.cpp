#include "base/CompactText.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>

namespace bd {

namespace {

// A long text's block: the count of texts sharing it, its size in base-128 digits,
// least significant first (one byte below 128), then its bytes and a zero. Most field
// texts fit a 32-byte allocation.
using TShareCount = std::atomic<uint32_t>;
constexpr size_t kShareCountSize = sizeof(TShareCount);

TShareCount& ShareCount(uintptr_t block) { return *reinterpret_cast<TShareCount*>(block); }

size_t SizeDigits(size_t size) {
  size_t digits = 1;
  while (size >= 0x80) {
    size >>= 7;
    ++digits;
  }
  return digits;
}

char* WriteSize(char* block, size_t size) {
  while (size >= 0x80) {
    *block++ = static_cast<char>((size & 0x7F) | 0x80);
    size >>= 7;
  }
  *block++ = static_cast<char>(size);
  return block;
}

// The text's size; `text` is left at its first byte.
size_t ReadSize(const char*& text) {
  size_t size = 0;
  for (unsigned shift = 0;; shift += 7) {
    const auto digit = static_cast<unsigned char>(*text++);
    size |= static_cast<size_t>(digit & 0x7F) << shift;
    if (digit < 0x80) return size;
  }
}

std::string Joined(std::string_view a, std::string_view b) {
  std::string joined;
  joined.reserve(a.size() + b.size());
  joined.append(a).append(b);
  return joined;
}

}  // namespace

TCompactText::TCompactText(const TCompactText& other) : word_(other.word_) {
  if (!empty() && !IsInline()) ShareCount(Block()).fetch_add(1, std::memory_order_relaxed);
}

TCompactText& TCompactText::operator=(const TCompactText& other) {
  if (word_ == other.word_) return *this;
  TCompactText copy(other);
  Release();
  word_ = copy.word_;
  copy.word_ = 0;
  return *this;
}

TCompactText& TCompactText::operator=(TCompactText&& other) noexcept {
  if (this != &other) {
    Release();
    word_ = other.word_;
    other.word_ = 0;
  }
  return *this;
}

TCompactText& TCompactText::operator+=(std::string_view text) {
  if (!text.empty()) Assign(Joined(view(), text));
  return *this;
}

size_t TCompactText::size() const noexcept {
  if (empty()) return 0;
  if (IsInline()) return Bytes()[kTagByte] >> 1;
  const char* text = reinterpret_cast<const char*>(Block()) + kShareCountSize;
  return ReadSize(text) - TailOffset();
}

const char* TCompactText::data() const noexcept {
  if (empty()) return "";
  if (IsInline()) return reinterpret_cast<const char*>(Bytes() + kFirstInlineByte);
  const char* text = reinterpret_cast<const char*>(Block()) + kShareCountSize;
  ReadSize(text);
  return text + TailOffset();
}

TCompactText TCompactText::Tail(size_t from) const {
  const std::string_view whole = view();
  if (from >= whole.size()) return {};
  const size_t offset = TailOffset() + from;
  const bool shareable = !IsInline() && whole.size() - from > kInlineCapacity && kTailShift != 0 &&
                         offset <= (~uintptr_t{0} >> kTailShift);
  if (!shareable) return TCompactText(whole.substr(from));
  TCompactText tail(*this);
  tail.word_ = Block() | static_cast<uintptr_t>(offset) << kTailShift;
  return tail;
}

// Builds the new word before letting the old one go: `text` may be a part of this one.
void TCompactText::Assign(std::string_view text) {
  uintptr_t word = 0;
  if (text.size() <= kInlineCapacity) {
    if (!text.empty()) {
      auto* bytes = reinterpret_cast<unsigned char*>(&word);
      bytes[kTagByte] = static_cast<unsigned char>(text.size() << 1 | 1);
      std::memcpy(bytes + kFirstInlineByte, text.data(), text.size());
    }
  } else {
    auto* block = static_cast<char*>(::operator new(kShareCountSize + SizeDigits(text.size()) + text.size() + 1));
    new (block) TShareCount(1);
    char* bytes = WriteSize(block + kShareCountSize, text.size());
    std::memcpy(bytes, text.data(), text.size());
    bytes[text.size()] = '\0';
    word = reinterpret_cast<uintptr_t>(block);
    // User space ends below 2^47 on the 64-bit systems we serve; a block above the tail
    // bits would read as a part of another.
    if ((word & ~kAddressMask) != 0) std::abort();
  }
  Release();
  word_ = word;
}

void TCompactText::Release() noexcept {
  if (empty() || IsInline() || ShareCount(Block()).fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  ShareCount(Block()).~TShareCount();
  ::operator delete(reinterpret_cast<char*>(Block()));
}

std::string operator+(const TCompactText& a, const TCompactText& b) { return Joined(a, b); }
std::string operator+(const TCompactText& a, std::string_view b) { return Joined(a, b); }
std::string operator+(const TCompactText& a, const std::string& b) { return Joined(a, b); }
std::string operator+(const TCompactText& a, const char* b) { return Joined(a, b); }
std::string operator+(std::string_view a, const TCompactText& b) { return Joined(a, b); }
std::string operator+(const std::string& a, const TCompactText& b) { return Joined(a, b); }
std::string operator+(const char* a, const TCompactText& b) { return Joined(a, b); }

std::ostream& operator<<(std::ostream& out, const TCompactText& text) { return out << text.view(); }

}  // namespace bd
