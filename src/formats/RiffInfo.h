#pragma once
// The INFO list of a RIFF WAVE file (a "LIST" chunk of type "INFO"): items such as INAM
// (title) or IART (artist), each a four-character identifier and a zero-terminated text,
// which many programs show in place of the file's ID3v2 tag.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

class TRiffInfo {
 public:
  // Reads the INFO list of a RIFF or RF64 WAVE file; false when it has none.
  bool LoadFromFile(const std::string& FileName);
  // Reads the data of a "LIST" chunk; false, leaving the list empty, unless it is of type
  // "INFO".
  bool LoadFromChunkData(std::string_view data);
  // The data of the "LIST" chunk: the type, then the items, each unchanged one as it was
  // read, then whatever followed the last whole item.
  std::string ChunkData() const;

  // Identifiers are four characters.
  bool ItemExists(std::string_view id) const;
  // The first item's text up to its first zero byte: valid UTF-8 as it is, other bytes
  // in the system's 8-bit code page. Empty when there is no such item.
  std::string GetText(std::string_view id) const;
  // The first item with the identifier gets the text, written in UTF-8 as ffmpeg writes
  // it, unless it holds that text already; without one an item is added at the end. Any
  // further item with the identifier goes. An empty text removes them all.
  void SetText(std::string_view id, std::string_view text);

 private:
  struct TItem {
    std::array<char, 4> ID{};
    std::string Data;  // as the item's size counts it
    std::string Read;  // header, data and pad byte as read; empty once changed
  };
  static std::string TextOf(const TItem& item);
  static TItem NewItem(std::string_view id);
  std::vector<TItem>::iterator Find(std::string_view id);
  std::vector<TItem>::const_iterator Find(std::string_view id) const;

  std::vector<TItem> items_;
  std::string rest_;  // bytes behind the last whole item
};

}  // namespace bd
