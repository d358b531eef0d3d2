#pragma once
// The comment header of Ogg Vorbis and Ogg Opus files (vendor string, NAME=value comments,
// cover pictures in METADATA_BLOCK_PICTURE comments) and the stream properties of Vorbis
// files. Only the comment packet is ever rebuilt; the other pages are copied.

#include "base/Stream.h"
#include "formats/OggStream.h"
#include "formats/TagFrames.h"
#include "formats/VorbisComment.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

// Results of TOpusTag::LoadFromFile and SaveToFile.
enum TOpusTagResult : int {
  opusOK = 0,
  opusCannotOpen = 4,
  opusCannotCreate = 6,
  opusNoCommentHeader = 9,  // saving into a file that holds neither Vorbis nor Opus
  opusInUse = 10,
  opusFailed = 65535,
};

enum TOggFormat { ofUnknown, ofVorbis, ofOpus };
enum TOpusTagFrameFormat { otffUnknown, otffText, otffCoverArt, otffBinary };

using TOpusTagFrame = TTagFrame<TOpusTagFrameFormat, otffText>;
using TOpusVorbisCoverArtInfo = TCoverArtInfo;

// The text of a frame holding text, else empty.
std::string GetAsText(const TOpusTagFrame& frame);

// Where the last load found the header pages.
struct TFileInfo {
  TOggHeader FPage;  // the first page's header
  int64_t FileSize = 0;
  int64_t ID3v2Size = 0;
  int64_t SPagePos = 0;   // the end of the first page
  int64_t TagEndPos = 0;  // the end of the last page read for the comments
  int64_t HeaderOggPageCount = 0;
};

class TOpusTag {
 public:
  TOpusTag() = default;

  void Clear();
  int LoadFromFile(const std::string& FileName);
  // The same from `file`, already open, so that a reader of the last page too opens the
  // song once.
  int LoadFromFile(TStream& file, const std::string& FileName);
  // Reads the headers from the start of the stream (after any ID3v2 tag); 0 when a comment
  // header was found, else 65535. The stream's position is restored.
  int LoadFromStream(TStream& Stream);
  // Writes the frames and the vendor string: in place when the header pages keep their
  // size (Vorbis comment packets are padded up to 2048 bytes for that), otherwise through
  // a temporary file beside the file that replaces it only once complete. The first frame
  // named PADDING is dropped.
  int SaveToFile(const std::string& FileName);

  int Count() const { return Frames.Count(); }
  TOpusTagFrame& AddFrame(std::string Name) { return Frames.Add(std::move(Name)); }
  void AddTextFrame(std::string Name, std::string_view Text) { SetAsText(AddFrame(std::move(Name)), Text); }
  bool DeleteFrame(int Index) { return Frames.Delete(Index); }
  bool DeleteFrameByName(std::string_view Name) { return Frames.Delete(Frames.Find(Name)); }
  void DeleteAllFrames() { Frames.Clear(); }
  // Look-ups by name ignore case and take the first match.
  int FrameExists(std::string_view Name) const { return Frames.Find(Name); }
  int FrameTypeCount(std::string_view Name) const { return Frames.CountNamed(Name); }
  std::string ReadFrameByNameAsText(std::string_view Name) const { return Frames.TextOf(Name); }
  bool ReadFrameByNameAsList(std::string_view Name, std::vector<std::string>& List) const {
    return Frames.ListOf(Name, List);
  }
  // The first match gets the text (an empty text stays as an empty value); without one a
  // frame is appended.
  void SetTextFrameText(std::string_view Name, std::string_view Text) { SetAsText(Frames.FirstOrAdd(Name), Text); }
  void SetListFrameText(std::string_view Name, const std::vector<std::string>& List) {
    SetAsList(Frames.FirstOrAdd(Name), List);
  }
  void RemoveEmptyFrames() { Frames.RemoveEmpty(); }

  // Pictures in METADATA_BLOCK_PICTURE frames; the picture is the whole of the stream.
  bool AddCoverArtFrame(TStream& PictureStream, const TOpusVorbisCoverArtInfo& Info);
  // Only on a frame named METADATA_BLOCK_PICTURE exactly.
  bool SetCoverArtFrame(int Index, TStream& PictureStream, const TOpusVorbisCoverArtInfo& Info);
  // Appends the picture to the stream and rewinds it.
  bool GetCoverArtFromFrame(int Index, TStream& PictureStream, TOpusVorbisCoverArtInfo& Info) const;
  bool GetCoverArtInfo(int Index, TOpusVorbisCoverArtInfo& Info) const;

  // The comment packet's size without padding; without IncludePadding a frame named
  // PADDING is left out.
  int64_t CalculateTagSize(bool IncludePadding) const;
  int64_t CalculateTotalFramesSize() const;
  void Assign(const TOpusTag& Source);

  std::string FileName;
  bool Loaded = false;
  // For a reading that shows the texts only (a folder listing): loads step over the
  // values of picture comments (METADATA_BLOCK_PICTURE, COVERART) and leave those
  // comments out. A tag so loaded is never saved.
  bool SkipPictureData = false;
  TTagFrameList<TOpusTagFrame> Frames;
  TFileInfo Info;
  std::string VendorString;  // UTF-8
  TOggFormat Format = ofUnknown;
  std::string FirstOGGPage;  // the data of the first page of the last file loaded
  // The header data that follows the comment packet on the pages read (the Vorbis setup
  // packet, or its first part), carried to new pages with its lacing.
  TOggSegments VorbisData;
  int32_t PaddingSize = 2048;

 private:
  bool ReadHeaders(TStream& stream);
  bool ReadComments(TOggPacketReader& packet);
  bool ReadComment(TOggPacketReader& packet, uint32_t size);
  void AddCommentFrame(std::string_view comment);
  std::string BuildTag(size_t padding) const;
  size_t VorbisPaddingFor(int64_t headerSize) const;
  int WritePackets(const std::string& fileName, const TFileInfo& file, const std::string& packet) const;
};

// The stream properties of Ogg Vorbis and Ogg Opus files.
class TOggVorbis {
 public:
  // False when the file has no comment header or no identification header of its kind.
  bool LoadFromFile(const std::string& FileName);

  TOpusTag& OpusTag() { return FOpusTag; }
  const TOpusTag& OpusTag() const { return FOpusTag; }
  int64_t FileSize() const { return FFileSize; }
  uint8_t ChannelModeID() const { return FChannelModeID; }  // the channel count
  const std::string& ChannelMode() const { return FChannelMode; }
  int32_t SampleRate() const { return FSampleRate; }  // Opus: 48000, the rate it is decoded at
  uint16_t BitRateNominal() const { return FBitRateNominal; }  // kbit/s; 0 when not declared, always for Opus
  uint16_t BitRate() const { return FBitRate; }                // kbit/s, the file's average
  double Duration() const { return FDuration; }                // seconds
  const std::string& Vendor() const { return FVendor; }

 private:
  void ClearProperties();
  bool ReadVorbisIdentification(std::string_view packet);
  bool ReadOpusHead(std::string_view packet, uint16_t& preSkip);
  int64_t LastGranulePosition(TStream& file) const;
  std::optional<int64_t> LastGranulePositionIn(std::string_view tail) const;

  TOpusTag FOpusTag;
  int64_t FFileSize = 0;
  uint8_t FChannelModeID = 0;
  int32_t FSampleRate = 0;
  uint16_t FBitRateNominal = 0;
  int64_t FSamples = 0;
  int64_t FID3v2Size = 0;
  std::string FChannelMode;
  std::string FVendor;
  uint16_t FBitRate = 0;
  double FDuration = 0;
};

}  // namespace bd
