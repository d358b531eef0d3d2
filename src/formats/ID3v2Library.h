#pragma once
// ID3v2 tags: versions 2.2, 2.3 and 2.4 read, 2.3 and 2.4 written, at the start of a file
// or in the tag chunk of a WAV or AIFF file. A tag is an ordered list of raw frames; the
// content operations give the frames' bytes their meaning. Text in and out is UTF-8;
// 8-bit frame text (encoding 0) uses the program's code page.

#include "base/Stream.h"
#include "formats/ID3Chunks.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

// Helpers shared by the ID3 code.
namespace id3v2 {
// 4 bytes of 7 bits, most significant first.
uint32_t DecodeSyncsafe(const uint8_t bytes[4]);
void AppendSyncsafe(std::string& out, uint32_t value);
inline constexpr uint32_t kMaxSyncsafe = 0x0FFFFFFF;
// Drops every 0x00 that follows a 0xFF.
std::string RemoveUnsynchronisation(std::string_view bytes);
// Puts a 0x00 behind every 0xFF that is followed by 0x00 or a byte of 0x20 and above, and
// behind a 0xFF at the end, so that no 0xFF 0xE0 pattern remains and removal restores
// the bytes.
std::string ApplyUnsynchronisation(std::string_view bytes);
// CRC-32 with the reflected polynomial 0xEDB88320.
uint32_t CRC32(std::string_view bytes);
// Bytes claimed by an ID3v2 tag at the start of `stream`: header, body and the footer of
// a version 2.4 tag; 0 without a tag. The stream's position is left as it was.
int64_t LeadingTagSize(TStream& stream);
// The same, but 0 for a tag that claims more than the stream holds: what the FLAC and Ogg
// engines skip of a tag that some programs put in front of their streams.
int64_t SkippableTagSize(TStream& stream);
}  // namespace id3v2

using TFrameID = std::array<char, 4>;
using TLanguageID = std::array<char, 3>;

// The first 4 bytes of `id`, zeros for missing ones.
TFrameID MakeFrameID(std::string_view id);
// Each character "0"-"9" or "A"-"Z".
bool IsValidFrameID(const TFrameID& id);

class TID3v2Frame {
 public:
  explicit TID3v2Frame(const TFrameID& id = {}) : ID(id) {}

  // Empty data, every flag false, no extra bytes.
  void Clear();
  // Bytes of data as stored.
  uint32_t Size() const { return static_cast<uint32_t>(Stream.Size()); }

  void DecodeFlags3(uint16_t flags);
  uint16_t EncodeFlags3() const;
  void DecodeFlags4(uint16_t flags);
  uint16_t EncodeFlags4() const;

  // Deflates the data at the highest level; false when that gives nothing.
  bool Compress();
  // Inflates data of more than 4 bytes; on failure the frame stays as it was.
  bool DeCompress();
  void RemoveUnsynchronisation();
  void ApplyUnsynchronisation();

  // The data as its content means it: unsynchronisation removed and decompressed.
  // Empty for encrypted frames and for data that does not inflate.
  std::string DecodedData() const;
  // New plain content: the flags that described the old stored bytes are cleared.
  void ReplaceData(std::string bytes);

  TFrameID ID{};  // a version 2.2 identifier keeps its 3 characters and a 0 until converted
  TMemoryStream Stream;  // the data as stored, after the frame header and its extra bytes
  bool TagAlterPreservation = false;
  bool FileAlterPreservation = false;
  bool ReadOnly = false;
  bool Compressed = false;
  bool Encrypted = false;
  bool GroupingIdentity = false;
  bool Unsynchronised = false;  // the stored data is unsynchronised
  bool DataLengthIndicator = false;
  uint8_t GroupIdentifier = 0;
  uint8_t EncryptionMethod = 0;
  uint32_t DataLengthIndicatorValue = 0;  // the length before compression
};

// Extended headers are kept as read; they are never written.
struct TID3v2ExtendedHeader3 {
  int32_t Size = 0;
  uint16_t Flags = 0;
  bool CRCPresent = false;  // bit 15 of Flags
  std::string Data;         // after the flags: padding size, then the CRC when present
};

enum class TID3v2ExtendedHeader4TagSizeRestriction {
  NoMoreThan128FramesAnd1MBTotalTagSize,
  NoMoreThan64FramesAnd128KBTotalTagSize,
  NoMoreThan32FramesAnd40KBTotalTagSize,
  NoMoreThan32FramesAnd4KBTotalTagSize,
};
enum class TID3v2ExtendedHeader4TextEncodingRestriction { NoTextEncodingRestrictions, OnlyEncodedWithISO88591OrUTF8 };
enum class TID3v2ExtendedHeader4TextFieldsSizeRestriction {
  NoTextFieldsSizeRestrictions,
  NoStringIsLongerThan1024Characters,
  NoStringIsLongerThan128Characters,
  NoStringIsLongerThan30Characters,
};
enum class TID3v2ExtendedHeader4ImageEncodingRestriction { NoImageEncodingRestrictions, ImagesAreEncodedOnlyWithPNGOrJPEG };
enum class TID3v2ExtendedHeader4ImageSizeRestriction {
  NoImageSizeRestrictions,
  AllImagesAre256x256PixelsOrSmaller,
  AllImagesAre64x64PixelsOrSmaller,
  AllImagesAreExactly64x64PixelsUnlessRequiredOtherwise,
};

struct TID3v2ExtendedHeader4 {
  int32_t Size = 0;
  uint8_t FlagBytes = 0;
  uint8_t Flags = 0;
  bool TagIsAnUpdate = false;    // 0x40
  bool CRCPresent = false;       // 0x20
  bool TagRestrictions = false;  // 0x10
  int32_t ExtendedFlagsDataSize = 0;  // the flag data bytes, their length bytes included
  std::string ExtendedFlagsData;
  uint8_t TagRestrictionsData = 0;
  TID3v2ExtendedHeader4TagSizeRestriction TagSizeRestriction{};
  TID3v2ExtendedHeader4TextEncodingRestriction TextEncodingRestriction{};
  TID3v2ExtendedHeader4TextFieldsSizeRestriction TextFieldsSizeRestriction{};
  TID3v2ExtendedHeader4ImageEncodingRestriction ImageEncodingRestriction{};
  TID3v2ExtendedHeader4ImageSizeRestriction ImageSizeRestriction{};
};

// Results of the content getters that give more than one value.
struct TID3v2Content {  // COMM, USLT
  std::string Text;
  TLanguageID LanguageID{};
  std::string Description;
};
struct TID3v2PictureInfo {  // APIC
  std::string MIMEType;
  std::string Description;
  uint8_t CoverType = 0;
};
struct TID3v2URLLink {  // WXXX
  std::string URL;
  std::string Description;
};
struct TID3v2UserText {  // TXXX
  std::string Text;
  std::string Description;
};
struct TID3v2Popularimeter {  // POPM
  std::string Email;
  uint8_t Rating = 0;
  uint32_t PlayCounter = 0;
};
struct TID3v2UFID {
  std::string OwnerIdentifier;
  std::string Identifier;  // binary
};
struct TID3v2DateTime {
  int Year = 2000, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0;
  bool operator==(const TID3v2DateTime&) const = default;
};
// One sample of the waveform cache frame.
using TID3v2SampleCache = std::array<uint8_t, 4>;

class TID3v2Tag {
 public:
  TID3v2Tag() { Clear(); }

  void Clear();

  // Result codes are those of `TID3v2Result`.
  int LoadFromFile(const std::string& FileName);
  // The same from `file`, already open at its start, so that a reader of the audio too
  // opens the song once.
  int LoadFromFile(TStream& file, const std::string& FileName);
  // Reads a tag at the stream's position, or in the tag chunk of a container there.
  int LoadFromStream(TStream& TagStream);
  // Writes in place when the tag fits in the space of the old one (or, in a container,
  // when its chunk ends the file), else rewrites the file through a temporary file beside
  // it. A loaded tag left without frames is written empty; a new one without frames is
  // refused.
  int SaveToFile(const std::string& FileName);
  // Writes header, frames and padding at the stream's position.
  int SaveToStream(TStream& TagStream, uint32_t PaddingSizeToWrite);

  int FrameCount() const { return static_cast<int>(Frames.size()); }
  // Index of a new empty frame.
  int AddFrame(std::string_view FrameID);
  int InsertFrame(std::string_view FrameID, int Position);
  bool DeleteFrame(int FrameIndex);
  bool DeleteFrame(std::string_view FrameID);
  void DeleteAllFrames() { Frames.clear(); }
  // Index of the first frame with the identifier, -1 when there is none.
  int FrameExists(std::string_view FrameID) const;
  int FrameTypeCount(std::string_view FrameID) const;

  // Data bytes of the frames with valid identifiers.
  uint32_t CalculateTotalFramesSize() const;
  // Data bytes plus the extra header bytes of the current version.
  uint32_t FullFrameSize(int FrameIndex) const;
  // The whole tag with its 10-byte header and `PaddingSize` bytes of padding.
  uint32_t CalculateTagSize(uint32_t PaddingSize) const;
  // Version 2.3 unsynchronises the whole tag when writing it and 2.4 each frame.
  bool RemoveUnsynchronisationOnAllFrames();
  bool ApplyUnsynchronisationOnAllFrames();
  // CRC-32 of the frames as written without unsynchronisation.
  uint32_t CalculateTagCRC32() const;

  // --- Frame contents ---
  // Every operation takes a frame index or an identifier. Getters read the first frame
  // with the identifier; a missing frame or an index out of range gives empty results.
  // Setters rewrite the first frame with the identifier or append one.

  // Text frames (T***). Values separated by zeros read as lines joined by "\r\n".
  std::string GetUnicodeText(int FrameIndex, bool ReturnNativeText = false) const;
  std::string GetUnicodeText(std::string_view FrameID, bool ReturnNativeText = false) const {
    return GetUnicodeText(FrameExists(FrameID), ReturnNativeText);
  }
  bool GetUnicodeTextMultiple(int FrameIndex, std::vector<std::string>& List) const;
  bool GetUnicodeTextMultiple(std::string_view FrameID, std::vector<std::string>& List) const {
    return GetUnicodeTextMultiple(FrameExists(FrameID), List);
  }
  bool SetUnicodeText(int FrameIndex, std::string_view Text);
  bool SetUnicodeText(std::string_view FrameID, std::string_view Text) { return SetUnicodeText(FrameToWrite(FrameID), Text); }
  bool SetUnicodeTextMultiple(int FrameIndex, const std::vector<std::string>& List);
  bool SetUnicodeTextMultiple(std::string_view FrameID, const std::vector<std::string>& List) {
    return SetUnicodeTextMultiple(FrameToWrite(FrameID), List);
  }
  bool SetText(int FrameIndex, std::string_view Text);  // 8-bit
  bool SetText(std::string_view FrameID, std::string_view Text) { return SetText(FrameToWrite(FrameID), Text); }
  bool SetUTF8Text(int FrameIndex, std::string_view Text);
  bool SetUTF8Text(std::string_view FrameID, std::string_view Text) { return SetUTF8Text(FrameToWrite(FrameID), Text); }
  // The text's 8-bit bytes without an encoding byte.
  bool SetRawText(int FrameIndex, std::string_view Text);
  bool SetRawText(std::string_view FrameID, std::string_view Text) { return SetRawText(FrameToWrite(FrameID), Text); }

  // Comments and lyrics (COMM, USLT) share one layout.
  TID3v2Content GetUnicodeContent(int FrameIndex) const;
  TID3v2Content GetUnicodeContent(std::string_view FrameID) const { return GetUnicodeContent(FrameExists(FrameID)); }
  TID3v2Content GetUnicodeComment(int FrameIndex) const { return GetUnicodeContent(FrameIndex); }
  TID3v2Content GetUnicodeComment(std::string_view FrameID) const { return GetUnicodeContent(FrameID); }
  TID3v2Content GetUnicodeLyrics(std::string_view FrameID) const { return GetUnicodeContent(FrameID); }
  bool SetUnicodeContent(int FrameIndex, std::string_view Text, std::string_view Description,
                         std::string_view LanguageID);
  bool SetUnicodeContent(std::string_view FrameID, std::string_view Text, std::string_view Description,
                         std::string_view LanguageID) {
    return SetUnicodeContent(FrameToWrite(FrameID), Text, Description, LanguageID);
  }
  bool SetUnicodeComment(int FrameIndex, std::string_view Text, std::string_view Description,
                         std::string_view LanguageID) {
    return SetUnicodeContent(FrameIndex, Text, Description, LanguageID);
  }
  bool SetUnicodeComment(std::string_view FrameID, std::string_view Text, std::string_view Description,
                         std::string_view LanguageID) {
    return SetUnicodeContent(FrameID, Text, Description, LanguageID);
  }
  bool SetUnicodeLyrics(std::string_view FrameID, std::string_view Text, std::string_view Description,
                        std::string_view LanguageID) {
    return SetUnicodeContent(FrameID, Text, Description, LanguageID);
  }
  bool SetContent(int FrameIndex, std::string_view Text, std::string_view Description, std::string_view LanguageID);
  bool SetContent(std::string_view FrameID, std::string_view Text, std::string_view Description,
                  std::string_view LanguageID) {
    return SetContent(FrameToWrite(FrameID), Text, Description, LanguageID);
  }
  bool SetUTF8Content(int FrameIndex, std::string_view Text, std::string_view Description,
                      std::string_view LanguageID);
  bool SetUTF8Content(std::string_view FrameID, std::string_view Text, std::string_view Description,
                      std::string_view LanguageID) {
    return SetUTF8Content(FrameToWrite(FrameID), Text, Description, LanguageID);
  }
  // The first COMM frame whose description equals `Description` ignoring case, or -1.
  int FindUnicodeCommentByDescription(std::string_view Description, std::string& Comment) const;
  bool SetUnicodeCommentByDescription(std::string_view Description, std::string_view Text,
                                      std::string_view LanguageID);

  // Attached pictures (APIC). The picture bytes go to `PictureStream`, left at position 0.
  bool GetUnicodeCoverPictureStream(int FrameIndex, TStream& PictureStream, TID3v2PictureInfo& Info) const;
  bool GetUnicodeCoverPictureStream(std::string_view FrameID, TStream& PictureStream, TID3v2PictureInfo& Info) const {
    return GetUnicodeCoverPictureStream(FrameExists(FrameID), PictureStream, Info);
  }
  bool GetUnicodeCoverPictureInfo(int FrameIndex, TID3v2PictureInfo& Info) const;
  bool GetUnicodeCoverPictureInfo(std::string_view FrameID, TID3v2PictureInfo& Info) const {
    return GetUnicodeCoverPictureInfo(FrameExists(FrameID), Info);
  }
  // Takes the whole of `PictureStream`.
  bool SetUnicodeCoverPictureFromStream(int FrameIndex, std::string_view Description, TStream& PictureStream,
                                        std::string_view MIMEType, uint8_t CoverType);
  bool SetUnicodeCoverPictureFromStream(std::string_view FrameID, std::string_view Description,
                                        TStream& PictureStream, std::string_view MIMEType, uint8_t CoverType) {
    return SetUnicodeCoverPictureFromStream(FrameToWrite(FrameID), Description, PictureStream, MIMEType, CoverType);
  }
  bool SetUnicodeCoverPictureFromFile(int FrameIndex, std::string_view Description, const std::string& PictureFileName,
                                      std::string_view MIMEType, uint8_t CoverType);
  bool SetUnicodeCoverPictureFromFile(std::string_view FrameID, std::string_view Description,
                                      const std::string& PictureFileName, std::string_view MIMEType,
                                      uint8_t CoverType) {
    return SetUnicodeCoverPictureFromFile(FrameToWrite(FrameID), Description, PictureFileName, MIMEType, CoverType);
  }

  // URL frames (W***): the whole frame is the 8-bit URL.
  std::string GetURL(int FrameIndex) const;
  std::string GetURL(std::string_view FrameID) const { return GetURL(FrameExists(FrameID)); }
  bool SetURL(int FrameIndex, std::string_view URL);
  bool SetURL(std::string_view FrameID, std::string_view URL) { return SetURL(FrameToWrite(FrameID), URL); }

  // User-defined URLs (WXXX).
  TID3v2URLLink GetUnicodeUserDefinedURLLink(int FrameIndex) const;
  TID3v2URLLink GetUnicodeUserDefinedURLLink(std::string_view FrameID) const {
    return GetUnicodeUserDefinedURLLink(FrameExists(FrameID));
  }
  int FindUnicodeUserDefinedURLLinkByDescription(std::string_view Description, std::string& URL) const;
  bool SetUnicodeUserDefinedURLLink(int FrameIndex, std::string_view URL, std::string_view Description);
  bool SetUnicodeUserDefinedURLLink(std::string_view FrameID, std::string_view URL, std::string_view Description) {
    return SetUnicodeUserDefinedURLLink(FrameToWrite(FrameID), URL, Description);
  }
  bool SetUserDefinedURLLink(int FrameIndex, std::string_view URL, std::string_view Description);
  bool SetUserDefinedURLLink(std::string_view FrameID, std::string_view URL, std::string_view Description) {
    return SetUserDefinedURLLink(FrameToWrite(FrameID), URL, Description);
  }
  bool SetUTF8UserDefinedURLLink(int FrameIndex, std::string_view URL, std::string_view Description);
  bool SetUTF8UserDefinedURLLink(std::string_view FrameID, std::string_view URL, std::string_view Description) {
    return SetUTF8UserDefinedURLLink(FrameToWrite(FrameID), URL, Description);
  }
  bool SetUnicodeUserDefinedURLLinkByDescription(std::string_view Description, std::string_view URL);

  // User-defined text (TXXX).
  TID3v2UserText GetUnicodeUserDefinedTextInformation(int FrameIndex) const;
  TID3v2UserText GetUnicodeUserDefinedTextInformation(std::string_view FrameID) const {
    return GetUnicodeUserDefinedTextInformation(FrameExists(FrameID));
  }
  bool GetUnicodeUserDefinedTextInformationMultiple(int FrameIndex, std::vector<std::string>& List,
                                                    std::string& Description) const;
  bool GetUnicodeUserDefinedTextInformationMultiple(std::string_view FrameID, std::vector<std::string>& List,
                                                    std::string& Description) const {
    return GetUnicodeUserDefinedTextInformationMultiple(FrameExists(FrameID), List, Description);
  }
  // The first TXXX frame whose description equals `Description` ignoring case, or -1.
  int FindTXXXByDescription(std::string_view Description, std::string& Text) const;
  int FindTXXXByDescriptionMultiple(std::string_view Description, std::vector<std::string>& List) const;
  // The first frame with the identifier whose user-text description equals `Description` exactly.
  int FindCustomFrame(std::string_view FrameID, std::string_view Description) const;
  bool SetUnicodeUserDefinedTextInformation(int FrameIndex, std::string_view Description, std::string_view Text);
  bool SetUnicodeUserDefinedTextInformation(std::string_view FrameID, std::string_view Description,
                                            std::string_view Text) {
    return SetUnicodeUserDefinedTextInformation(FrameToWrite(FrameID), Description, Text);
  }
  bool SetUnicodeTXXX(std::string_view FrameID, std::string_view Description, std::string_view Text) {
    return SetUnicodeUserDefinedTextInformation(FrameID, Description, Text);
  }
  bool SetUnicodeUserDefinedTextInformationMultiple(int FrameIndex, std::string_view Description,
                                                    const std::vector<std::string>& List);
  bool SetUnicodeUserDefinedTextInformationMultiple(std::string_view FrameID, std::string_view Description,
                                                    const std::vector<std::string>& List) {
    return SetUnicodeUserDefinedTextInformationMultiple(FrameToWrite(FrameID), Description, List);
  }
  bool SetUserDefinedTextInformation(int FrameIndex, std::string_view Description, std::string_view Text);
  bool SetUserDefinedTextInformation(std::string_view FrameID, std::string_view Description, std::string_view Text) {
    return SetUserDefinedTextInformation(FrameToWrite(FrameID), Description, Text);
  }
  bool SetUTF8UserDefinedTextInformation(int FrameIndex, std::string_view Description, std::string_view Text);
  bool SetUTF8UserDefinedTextInformation(std::string_view FrameID, std::string_view Description,
                                         std::string_view Text) {
    return SetUTF8UserDefinedTextInformation(FrameToWrite(FrameID), Description, Text);
  }
  bool SetUnicodeTXXXByDescription(std::string_view Description, std::string_view Text);
  bool SetUnicodeTXXXByDescriptionMultiple(std::string_view Description, const std::vector<std::string>& List);

  // Involved-people style lists: lines "name=value".
  bool GetUnicodeListFrame(int FrameIndex, std::vector<std::string>& List) const;
  bool GetUnicodeListFrame(std::string_view FrameID, std::vector<std::string>& List) const {
    return GetUnicodeListFrame(FrameExists(FrameID), List);
  }
  bool SetUnicodeListFrame(int FrameIndex, const std::vector<std::string>& List);
  bool SetUnicodeListFrame(std::string_view FrameID, const std::vector<std::string>& List) {
    return SetUnicodeListFrame(FrameToWrite(FrameID), List);
  }

  // Popularimeter (POPM); a play counter of 0 is not written.
  TID3v2Popularimeter GetPopularimeter(int FrameIndex) const;
  TID3v2Popularimeter GetPopularimeter(std::string_view FrameID) const { return GetPopularimeter(FrameExists(FrameID)); }
  int FindPopularimeter(std::string_view Email, TID3v2Popularimeter& Popularimeter) const;
  bool SetPopularimeter(int FrameIndex, std::string_view Email, uint8_t Rating, uint32_t PlayCounter);
  bool SetPopularimeter(std::string_view FrameID, std::string_view Email, uint8_t Rating, uint32_t PlayCounter) {
    return SetPopularimeter(FrameToWrite(FrameID), Email, Rating, PlayCounter);
  }
  bool SetPopularimeterByEmail(std::string_view Email, uint8_t Rating, uint32_t PlayCounter);

  // Play counter (PCNT): the low 32 bits of a counter of any length.
  uint32_t GetPlayCount(int FrameIndex) const;
  uint32_t GetPlayCount(std::string_view FrameID) const { return GetPlayCount(FrameExists(FrameID)); }
  bool SetPlayCount(int FrameIndex, uint32_t PlayCount);
  bool SetPlayCount(std::string_view FrameID, uint32_t PlayCount) { return SetPlayCount(FrameToWrite(FrameID), PlayCount); }

  // Unique file identifiers (UFID).
  TID3v2UFID GetUFID(int FrameIndex) const;
  TID3v2UFID GetUFID(std::string_view FrameID) const { return GetUFID(FrameExists(FrameID)); }
  int FindUFIDByOwnerIdentifier(std::string_view OwnerIdentifier, std::string& Identifier) const;
  bool SetUFID(int FrameIndex, std::string_view OwnerIdentifier, std::string_view Identifier);
  bool SetUFID(std::string_view FrameID, std::string_view OwnerIdentifier, std::string_view Identifier) {
    return SetUFID(FrameToWrite(FrameID), OwnerIdentifier, Identifier);
  }
  bool SetUFIDByOwnerIdentifier(std::string_view OwnerIdentifier, std::string_view Identifier);

  // Length in milliseconds (TLEN) and date-times "yyyy-mm-ddThh:mm:ss".
  bool SetTLEN(int FrameIndex, uint32_t Milliseconds);
  bool SetTLEN(std::string_view FrameID, uint32_t Milliseconds) { return SetTLEN(FrameToWrite(FrameID), Milliseconds); }
  // False for a missing frame or a date that does not exist.
  bool GetTime(int FrameIndex, TID3v2DateTime& Time) const;
  bool GetTime(std::string_view FrameID, TID3v2DateTime& Time) const { return GetTime(FrameExists(FrameID), Time); }
  bool SetTime(int FrameIndex, const TID3v2DateTime& Time);
  bool SetTime(std::string_view FrameID, const TID3v2DateTime& Time) { return SetTime(FrameToWrite(FrameID), Time); }

  // The library's own frame kinds.
  // A bit rate as a 10-byte extended float, or the text "~" and a number.
  double GetSEBR(int FrameIndex) const;
  double GetSEBR(std::string_view FrameID) const { return GetSEBR(FrameExists(FrameID)); }
  std::string GetSEBRString(int FrameIndex) const;
  std::string GetSEBRString(std::string_view FrameID) const { return GetSEBRString(FrameExists(FrameID)); }
  bool SetSEBR(int FrameIndex, double BitRate);
  bool SetSEBR(std::string_view FrameID, double BitRate) { return SetSEBR(FrameToWrite(FrameID), BitRate); }
  // A 64-bit number in decimal digits.
  int64_t GetSEFC(int FrameIndex) const;
  int64_t GetSEFC(std::string_view FrameID) const { return GetSEFC(FrameExists(FrameID)); }
  bool SetSEFC(int FrameIndex, int64_t Value);
  bool SetSEFC(std::string_view FrameID, int64_t Value) { return SetSEFC(FrameToWrite(FrameID), Value); }
  bool GetAlbumColors(int FrameIndex, uint32_t& TitleColor, uint32_t& TextColor) const;
  bool GetAlbumColors(std::string_view FrameID, uint32_t& TitleColor, uint32_t& TextColor) const {
    return GetAlbumColors(FrameExists(FrameID), TitleColor, TextColor);
  }
  bool SetAlbumColors(int FrameIndex, uint32_t TitleColor, uint32_t TextColor);
  bool SetAlbumColors(std::string_view FrameID, uint32_t TitleColor, uint32_t TextColor) {
    return SetAlbumColors(FrameToWrite(FrameID), TitleColor, TextColor);
  }
  // A waveform cache, stored compressed.
  bool GetSampleCache(int FrameIndex, std::vector<TID3v2SampleCache>& Samples, uint32_t& Channels) const;
  bool GetSampleCache(std::string_view FrameID, std::vector<TID3v2SampleCache>& Samples, uint32_t& Channels) const {
    return GetSampleCache(FrameExists(FrameID), Samples, Channels);
  }
  bool SetSampleCache(int FrameIndex, const std::vector<TID3v2SampleCache>& Samples, uint32_t Channels);
  bool SetSampleCache(std::string_view FrameID, const std::vector<TID3v2SampleCache>& Samples, uint32_t Channels) {
    return SetSampleCache(FrameToWrite(FrameID), Samples, Channels);
  }

  std::string FileName;  // set when loading gives 0 or 8
  bool Loaded = false;
  // For a reading that shows the texts only (a folder listing): loads step over the data
  // of picture frames and leave those frames out. A tag so loaded is never saved.
  bool SkipPictureData = false;
  uint8_t MajorVersion = 3;
  uint8_t MinorVersion = 0;
  uint8_t Flags = 0;  // the header flags as read
  bool Unsynchronised = false;
  bool Compressed = false;  // version 2.2 only
  bool ExtendedHeader = false;
  bool Experimental = false;
  bool FooterPresent = false;
  uint32_t Size = 0;  // the tag with its header, without a footer
  std::vector<TID3v2Frame> Frames;
  TID3v2ExtendedHeader3 ExtendedHeader3;
  TID3v2ExtendedHeader4 ExtendedHeader4;
  uint32_t PaddingSize = 0;       // written by the last save
  uint32_t PaddingToWrite = 4096; // when the file has to be rewritten

 private:
  bool ValidIndex(int FrameIndex) const { return FrameIndex >= 0 && FrameIndex < FrameCount(); }
  int FrameToWrite(std::string_view FrameID);
  bool HasFrameToWrite() const;
  bool SetFrameData(int FrameIndex, std::string bytes);
  template <typename Matches>
  int FindFrame(std::string_view FrameID, Matches matches) const;

  int ReadTag(TStream& stream, int64_t limit);
  bool ReadExtendedHeader(TStream& stream, int64_t tagEnd);
  bool ReadFrame(TStream& stream, int64_t tagEnd);
  bool ReadFrameHeader(TStream& stream, TID3v2Frame& frame, uint32_t& size, int64_t tagEnd) const;
  void ConvertVersion22Frame(TID3v2Frame& frame);
  std::string RenderFrames(bool unsynchronise) const;
  void AppendFrame(std::string& out, const TID3v2Frame& frame, bool unsynchronise) const;
  uint8_t HeaderFlagsToWrite() const;
  bool WriteTag(TStream& stream, const std::string& frames, uint32_t padding);
  bool RenderTag(const std::string& frames, uint32_t padding, std::string& tag);
  // Puts the tag, `padding` bytes after its frames, in place of the file's bytes [begin,
  // end); `create` makes a missing file.
  int SaveTag(const std::string& fileName, int64_t begin, int64_t end, const std::string& frames, uint32_t padding,
              bool create);
  int SaveIntoContainer(TStream& file, const std::string& fileName, const TID3ChunkLayout& layout,
                        const std::string& frames);
  int SaveIntoPlainFile(TStream& file, const std::string& fileName, const std::string& frames);
};

}  // namespace bd
