/*
 * Reads, edits and writes back the items of a RIFF INFO list. LoadFromFile finds the LIST chunk
 * through ReadID3ChunkLayout and hands its data to LoadFromChunkData. That function splits the
 * data into items, each a four-byte identifier, a little-endian 32-bit size, the data and an
 * optional pad byte. Each item keeps the bytes it was read from, so ChunkData writes untouched
 * items back byte for byte and rebuilds only those SetText changed, then appends rest_.
 */
#include "formats/RiffInfo.h"

#include "base/Bytes.h"
#include "base/Stream.h"
#include "base/Text.h"
#include "formats/ID3Chunks.h"

#include <algorithm>
#include <cstring>

namespace bd {
namespace {

constexpr std::string_view kListType = "INFO";
constexpr size_t kItemHeaderSize = 8;

bool HasID(const std::array<char, 4>& itemID, std::string_view id) { return std::string_view(itemID.data(), 4) == id; }

std::string ItemBytes(const std::array<char, 4>& id, std::string_view data) {
  std::string bytes(id.data(), 4);
  bytes::AppendU32LE(bytes, static_cast<uint32_t>(data.size()));
  bytes += data;
  // The pad byte keeps the next item at an even offset and is not counted in the size written
  // before it.
  if (data.size() % 2 != 0) bytes += '\0';
  return bytes;
}

}  // namespace

bool TRiffInfo::LoadFromFile(const std::string& FileName) {
  *this = {};
  const auto file = TFileStream::Open(FileName, TOpenMode::Read);
  TID3ChunkLayout layout;
  std::string data;
  return file && ReadID3ChunkLayout(*file, layout) && layout.InfoListFound &&
         file->Seek(layout.InfoListDataStart()) && file->ReadBytes(data, layout.InfoListSize) &&
         LoadFromChunkData(data);
}

// Writers pad odd items with a zero byte; one that did not shows as a next item starting
// at once.
bool TRiffInfo::LoadFromChunkData(std::string_view data) {
  *this = {};
  if (!data.starts_with(kListType)) return false;
  size_t at = kListType.size();
  while (at + kItemHeaderSize <= data.size()) {
    const uint32_t size = bytes::U32LE(data.data() + at + 4);
    // The size is compared by subtraction, which cannot wrap while the loop condition holds. An
    // item claiming more than remains ends the list, and its bytes land in rest_.
    if (size > data.size() - at - kItemHeaderSize) break;
    size_t end = at + kItemHeaderSize + size;
    // For a size of 5 at offset 4, end is 17, and 18 only when byte 17 is zero.
    if (size % 2 != 0 && end < data.size() && data[end] == '\0') ++end;
    TItem item;
    std::memcpy(item.ID.data(), data.data() + at, 4);
    item.Data = data.substr(at + kItemHeaderSize, size);
    item.Read = data.substr(at, end - at);
    items_.push_back(std::move(item));
    at = end;
  }
  rest_ = data.substr(at);
  return true;
}

std::string TRiffInfo::ChunkData() const {
  std::string data(kListType);
  for (const TItem& item : items_) data += item.Read.empty() ? ItemBytes(item.ID, item.Data) : item.Read;
  return data + rest_;
}

std::vector<TRiffInfo::TItem>::iterator TRiffInfo::Find(std::string_view id) {
  return std::find_if(items_.begin(), items_.end(), [&](const TItem& item) { return HasID(item.ID, id); });
}

std::vector<TRiffInfo::TItem>::const_iterator TRiffInfo::Find(std::string_view id) const {
  return std::find_if(items_.begin(), items_.end(), [&](const TItem& item) { return HasID(item.ID, id); });
}

bool TRiffInfo::ItemExists(std::string_view id) const { return Find(id) != items_.end(); }

std::string TRiffInfo::GetText(std::string_view id) const {
  const auto item = Find(id);
  return item == items_.end() ? std::string() : TextOf(*item);
}

void TRiffInfo::SetText(std::string_view id, std::string_view text) {
  auto first = Find(id);
  if (!text.empty()) {
    if (first == items_.end()) first = items_.insert(items_.end(), NewItem(id));
    if (TextOf(*first) != text) {
      first->Data = std::string(text) + '\0';
      // Cleared so that ChunkData rebuilds this item with ItemBytes, its size now counting the
      // added zero.
      first->Read.clear();
    }
    // Steps past the kept item so that the erase below removes only later duplicates. With an
    // empty text, first is still the first match, so all of them go.
    ++first;
  }
  items_.erase(std::remove_if(first, items_.end(), [&](const TItem& item) { return HasID(item.ID, id); }),
               items_.end());
}

std::string TRiffInfo::TextOf(const TItem& item) {
  const std::string_view text = std::string_view(item.Data).substr(0, item.Data.find('\0'));
  return text::IsValidUtf8(text) ? std::string(text) : text::FromCodePage(text);
}

TRiffInfo::TItem TRiffInfo::NewItem(std::string_view id) {
  TItem item;
  // An identifier shorter than four characters leaves the rest of ID zero.
  std::memcpy(item.ID.data(), id.data(), std::min<size_t>(id.size(), 4));
  return item;
}

}  // namespace bd
