#pragma once
// Windows Media Audio files (ASF container): the reader of the header's stream
// properties and text fields, and the operations that change a file's attributes
// through the ASF attribute editor (texts, pictures, synchronised lyrics). Problems are
// shown to the user in message boxes and reported as false.

#include <cstdint>
#include <string>
#include <string_view>

namespace bd {

struct TTagsData {
  std::string Title;
  std::string Author;
  std::string Album;
  std::string Track;
  std::string Year;
  std::string Genre;
  std::string CopyRight;
  std::string Comments;
  std::string Composer;
  std::string Encoder;
  std::string Url;
  std::string Lyrics;
  uint16_t NumPictures = 0;
  uint16_t NumSyncLyrics = 0;
};

struct TWMAProperty {
  bool Valid = false;  // channels, sample rate and sample size are plausible
  int64_t Filesize = 0;
  int64_t HeaderSize = 0;
  uint16_t CodecID = 0;  // the wave format tag
  uint16_t Channels = 0;
  uint32_t SampleRate = 0;
  uint32_t Bitrate = 0;  // bits per second
  uint16_t BitsPerSample = 0;
  bool Seekable = false;
  int64_t Duration = 0;  // milliseconds, preroll excluded
  bool VBR = false;
  std::string Version;  // of the writing software
  TTagsData Tag;
};

// Fills `property` from the header; false for a missing file (with a message), a file
// that is not ASF, or a header without file properties, an audio stream or a header
// extension, or not followed by the Data Object.
bool ReadWMAProperty(const std::string& fileName, TWMAProperty& property);

// Stores the twelve texts; an empty one removes its attribute. Nothing is written
// unless every change was accepted.
bool WMAUpdateTags(const std::string& fileName, const TTagsData& tags);

// The first synchronised lyrics whose content descriptor is `descriptor` ("*" for any),
// in their text form; `descriptor` receives the one found.
bool WMAGetSyncLyrics(const std::string& fileName, std::string& descriptor, std::string& syncLyrics);
bool WMAGetSyncLyricsByIndex(const std::string& fileName, int lyricsIndex, std::string& descriptor,
                             std::string& syncLyrics);
// Replaces or adds the lyrics of that descriptor; a text of blanks only removes them.
bool WMASetSyncLyrics(const std::string& fileName, std::string_view descriptor, std::string_view syncLyrics);

// The first picture of that type, MIME type and description ("*" for any description);
// `description` receives the one found.
bool WMAGetPicture(const std::string& fileName, uint8_t picType, std::string_view mime, std::string& pictureData,
                   std::string& description);
bool WMAGetPictureByIndex(const std::string& fileName, int picIndex, uint8_t& picType, std::string& mime,
                          std::string& description, std::string& pictureData);
// Replaces or adds the picture of that type, MIME type and description; no data
// removes it.
bool WMASetPicture(const std::string& fileName, uint8_t picType, std::string_view mime, std::string_view picData,
                   std::string_view description);

// Synchronised lyrics as stored (per entry: an optional line feed that starts a new
// line, UTF-16LE text, a zero character, the time in milliseconds in 32 bits
// big-endian) to their text form ("[mm:ss:mmm]" before each entry's text) and back.
std::string SyncLyricsToText(std::string_view lyrics);
// False when the text holds too little to be lyrics.
bool SyncLyricsFromText(std::string_view text, std::string& lyrics);

}  // namespace bd
