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
// A block inside a pool's block keeps, in place of the count, its distance from the
// start of the pool's block with the top bit set; the pool's block begins with the
// count of the texts in it, and goes with the last of them.
using TShareCount = std::atomic<uint32_t>;
constexpr size_t kShareCountSize = sizeof(TShareCount);
constexpr uint32_t kInPool = uint32_t{1} << 31;

TShareCount& Header(uintptr_t block) { return *reinterpret_cast<TShareCount*>(block); }

// The allocation whose count a block's texts share: the block's own, or its pool's.
uintptr_t Owner(uintptr_t block) {
  const uint32_t header = Header(block).load(std::memory_order_relaxed);
  return header & kInPool ? block - (header & ~kInPool) : block;
}

TShareCount& ShareCount(uintptr_t block) { return Header(Owner(block)); }

void ReleaseOwner(uintptr_t owner) noexcept {
  if (Header(owner).fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  Header(owner).~TShareCount();
  ::operator delete(reinterpret_cast<char*>(owner));
}

size_t SizeDigits(size_t size) {
  size_t digits = 1;
  while (size >= 0x80) {
    size >>= 7;
    ++digits;
  }
  return digits;
}

size_t BlockSize(size_t textSize) { return kShareCountSize + SizeDigits(textSize) + textSize + 1; }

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

// Writes a block's header, size, text and zero.
void WriteBlock(char* block, uint32_t header, std::string_view text) {
  new (block) TShareCount(header);
  char* bytes = WriteSize(block + kShareCountSize, text.size());
  std::memcpy(bytes, text.data(), text.size());
  bytes[text.size()] = '\0';
}

// User space ends below 2^47 on the 64-bit systems we serve; a block above the tail
// bits would read as a part of another.
void CheckAddress(uintptr_t address) {
  if ((static_cast<uint64_t>(address) >> 48) != 0) std::abort();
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

size_t TCompactText::size() const noexcept { return view().size(); }

const char* TCompactText::data() const noexcept { return empty() ? "" : view().data(); }

// Both at once: each alone decodes where the text lies.
std::string_view TCompactText::view() const noexcept {
  if (empty()) return {};
  if (IsInline()) return {reinterpret_cast<const char*>(Bytes() + kFirstInlineByte), size_t{Bytes()[kTagByte]} >> 1};
  const char* text = reinterpret_cast<const char*>(Block()) + kShareCountSize;
  const size_t whole = ReadSize(text);
  return {text + TailOffset(), whole - TailOffset()};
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
    auto* block = static_cast<char*>(::operator new(BlockSize(text.size())));
    WriteBlock(block, 1, text);
    word = reinterpret_cast<uintptr_t>(block);
    CheckAddress(word);
  }
  Release();
  word_ = word;
}

void TCompactText::Release() noexcept {
  if (!empty() && !IsInline()) ReleaseOwner(Owner(Block()));
}

TTextPool::~TTextPool() {
  if (block_) ReleaseOwner(reinterpret_cast<uintptr_t>(block_));
}

void TTextPool::Take(TCompactText& text) {
  if (text.empty() || text.IsInline() || text.TailOffset() != 0) return;
  const uintptr_t old = text.Block();
  if (Header(old).load(std::memory_order_acquire) != 1 || text.size() > kLongestText) return;
  // Blocks start at multiples of the count's size, so that no address has the
  // lowest bit that marks an inline text.
  const size_t size = (BlockSize(text.size()) + kShareCountSize - 1) / kShareCountSize * kShareCountSize;
  if (!block_ || used_ + size > kBlockSize) {
    if (block_) ReleaseOwner(reinterpret_cast<uintptr_t>(block_));
    block_ = static_cast<char*>(::operator new(kBlockSize));
    new (block_) TShareCount(1);  // the pool's own hold while it fills the block
    used_ = kShareCountSize;
    CheckAddress(reinterpret_cast<uintptr_t>(block_) + kBlockSize);
  }
  char* member = block_ + used_;
  WriteBlock(member, kInPool | static_cast<uint32_t>(used_), text.view());
  used_ += size;
  Header(reinterpret_cast<uintptr_t>(block_)).fetch_add(1, std::memory_order_relaxed);
  text.Release();
  text.word_ = reinterpret_cast<uintptr_t>(member);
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
