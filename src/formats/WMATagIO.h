#pragma once
// Windows Media Audio files (ASF container): the reader of the header's stream
// properties and text fields, and the operations that change a file's attributes
// through the ASF attribute editor (texts, pictures, synchronised lyrics). Problems come
// back as results that carry their message; the engine shows nothing itself.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace bd {

// The outcome of an operation on a WMA file. A failure carries the message meant for the
// user and says which kind of message it is; the layer above decides what to show.
class TWMAResult {
 public:
  enum class TKind : uint8_t {
    Ok,
    Silent,  // nothing to tell: a header that does not read, no matching picture or lyrics
    Notice,  // about the file or the arguments, a "Confirm" information box
    Editor,  // an attribute change or flush refused with a result code, an "Error" box
    Open,    // the editor could not open the file, an "Application error"
  };

  static TWMAResult Success() { return TWMAResult(TKind::Ok, {}); }
  static TWMAResult Failure() { return TWMAResult(TKind::Silent, {}); }
  static TWMAResult Notice(std::string message) { return TWMAResult(TKind::Notice, std::move(message)); }
  // The message for the editor's result code, the code in hexadecimal after it.
  static TWMAResult EditorFailure(uint32_t code);
  static TWMAResult OpenFailure(const std::string& fileName);

  bool Ok() const { return kind_ == TKind::Ok; }
  explicit operator bool() const { return Ok(); }
  TKind Kind() const { return kind_; }
  // Empty for a success and a silent failure.
  const std::string& Message() const { return message_; }
  // The editor's result code of an Editor failure, else 0.
  uint32_t EditorCode() const { return editorCode_; }

 private:
  TWMAResult(TKind kind, std::string message, uint32_t editorCode = 0)
      : kind_(kind), message_(std::move(message)), editorCode_(editorCode) {}
  TKind kind_;
  std::string message_;
  uint32_t editorCode_;
};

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

// Fills `property` from the header. A text stored several times, in one object or in
// several, reads as its values a line each, those of the Content Description first.
// Fails with a notice for a missing file, and silently for a file that is not ASF, or a
// header without file properties, an audio stream or a header extension, or not followed
// by the Data Object.
TWMAResult ReadWMAProperty(const std::string& fileName, TWMAProperty& property);

// Stores the twelve texts, each in place of every value of its attribute unless those
// already read as it; an empty one removes them. Nothing is written unless every change
// was accepted.
TWMAResult WMAUpdateTags(const std::string& fileName, const TTagsData& tags);

// The first synchronised lyrics whose content descriptor is `descriptor` ("*" for any),
// in their text form; `descriptor` receives the one found.
TWMAResult WMAGetSyncLyrics(const std::string& fileName, std::string& descriptor, std::string& syncLyrics);
TWMAResult WMAGetSyncLyricsByIndex(const std::string& fileName, int lyricsIndex, std::string& descriptor,
                                   std::string& syncLyrics);
// Replaces or adds the lyrics of that descriptor; a text of blanks only removes them.
TWMAResult WMASetSyncLyrics(const std::string& fileName, std::string_view descriptor, std::string_view syncLyrics);

// The first picture of that type, MIME type and description ("*" for any description);
// `description` receives the one found.
TWMAResult WMAGetPicture(const std::string& fileName, uint8_t picType, std::string_view mime,
                         std::string& pictureData, std::string& description);
TWMAResult WMAGetPictureByIndex(const std::string& fileName, int picIndex, uint8_t& picType, std::string& mime,
                                std::string& description, std::string& pictureData);
// Replaces or adds the picture of that type, MIME type and description; no data
// removes it.
TWMAResult WMASetPicture(const std::string& fileName, uint8_t picType, std::string_view mime,
                         std::string_view picData, std::string_view description);

// Synchronised lyrics as stored (per entry: an optional line feed that starts a new
// line, UTF-16LE text, a zero character, the time in milliseconds in 32 bits
// big-endian) to their text form ("[mm:ss:mmm]" before each entry's text) and back.
std::string SyncLyricsToText(std::string_view lyrics);
// False when the text holds too little to be lyrics.
bool SyncLyricsFromText(std::string_view text, std::string& lyrics);

}  // namespace bd
