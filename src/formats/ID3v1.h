#pragma once
// The 128-byte ID3v1/ID3v1.1 tag at the end of a file, the Lyrics3 v2 block that may
// stand in front of it, and the ID3v1 genre names. Texts are 8-bit in the file (the
// configured code page) and UTF-8 here.

#include "base/Stream.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace bd {

inline constexpr size_t kID3v1GenreCount = 148;
// The standard genre list with the Winamp extensions, by genre index.
extern const std::array<std::string_view, kID3v1GenreCount> ID3v1Genres;

class TID3v1 {
 public:
  TID3v1();

  // Everything empty, version 1, no genre.
  void ResetData();
  // True unless the file cannot be read; a file without a tag reads as empty.
  bool ReadFromFile(const std::string& FileName);
  bool ReadFromStream(TStream& stream);
  // Puts this object's Lyrics3 block (when it has something for one) and tag in place
  // of those at the end of the file. A failed write leaves the file as it was; after a
  // successful one `replaced`, when given, holds the bytes that were there.
  bool SaveToFile(const std::string& FileName, std::string* replaced = nullptr);
  // Puts back the bytes a SaveToFile replaced, when a change that went with it failed.
  bool RestoreTrailer(const std::string& FileName, const std::string& replaced);
  // Removes the tag and the Lyrics3 block; with bLyr2Only the tag is written again.
  bool RemoveFromFile(const std::string& FileName, bool bLyr2Only = false);

  bool Exists() const { return FExists; }
  bool ExistsLyrics2() const { return FExists2; }
  uint8_t VersionID() const { return FVersionID; }  // 1 = ID3v1.0, 2 = ID3v1.1
  uint8_t Track() const { return FTrack; }          // 0 = none
  std::string TrackString() const;
  // The full text from a Lyrics3 block or a long setter value when there is one.
  const std::string& Title() const { return FTitle2.empty() ? FTitle : FTitle2; }
  const std::string& Artist() const { return FArtist2.empty() ? FArtist : FArtist2; }
  const std::string& Album() const { return FAlbum2.empty() ? FAlbum : FAlbum2; }
  const std::string& Comment() const { return FComment2.empty() ? FComment : FComment2; }
  const std::string& Year() const { return FYear; }
  uint8_t GenreID() const { return FGenreID; }  // 255 = none
  // The table name, empty for an index outside the table.
  std::string_view Genre() const;
  bool HasLyrics() const;
  // Bytes of the Lyrics3 block, 0 without one.
  int32_t Lyrics2Size() const;
  // Bytes at the end of the file taken by the tag and the Lyrics3 block.
  int64_t TagSize() const;

  void SetTitle(std::string_view value);
  void SetArtist(std::string_view value);
  void SetAlbum(std::string_view value);
  void SetComment(std::string_view value);
  void SetYear(std::string_view value);
  void SetTrack(uint8_t value) { FTrack = value; }
  // Finds the name in the table ignoring case; 255 when it is not there.
  void SetGenre(std::string_view name);
  void SetGenreID(uint8_t value) { FGenreID = value; }

  // Lyrics3 texts. Lyric lines are separated by "\r\n".
  std::string Writer;
  std::string Lyrics;

 private:
  void ParseTag(std::string_view tag);
  // Sets the presence flags and the Lyrics3 size of the stream's end, nothing else.
  void LocateTrailer(TStream& stream);
  void LocateLyrics3(TStream& stream);
  void ParseLyrics3(TStream& stream);
  bool ApplyLyrics3Field(std::string_view id, const std::string& value);
  bool NeedsLyrics3() const;
  std::string BuildLyrics3() const;
  std::string BuildTag() const;
  bool ReplaceTrailer(const std::string& FileName, const std::string& trailer, std::string* replaced = nullptr);

  bool FExists;
  uint8_t FVersionID;
  std::string FTitle;
  std::string FArtist;
  std::string FAlbum;
  std::string FComment;
  std::string FYear;
  uint8_t FTrack;
  uint8_t FGenreID;
  bool FExists2;
  int32_t FLyrics2Size;  // the block's own size field
  // The full texts when they are longer than the tag's 30 bytes hold, else empty.
  std::string FTitle2;
  std::string FArtist2;
  std::string FAlbum2;
  std::string FComment2;
  std::string FIMG;  // Lyrics3 image links, kept as read
};

}  // namespace bd
