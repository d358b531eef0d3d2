#pragma once
// FLAC metadata of native FLAC files and of FLAC streams in Ogg: the stream properties of
// STREAMINFO, the Vorbis comments and the PICTURE blocks. Every other metadata block is
// carried through a save unchanged; the audio is only ever copied.

#include "base/Stream.h"
#include "formats/TagFrames.h"
#include "formats/VorbisComment.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

// Results of TFlacTag::LoadFromFile and SaveToFile.
enum TFlacResult : int {
  flacOK = 0,
  flacNoMetadataAfterStreamInfo = 1,  // the stream properties are still valid
  flacCannotOpen = 4,
  flacCannotCreateTemporary = 6,
  flacUnsupportedOggMapping = 7,
  flacNotFlac = 8,
  flacInUse = 9,
  flacFailed = 65535,
};

enum TVorbisCommentFormat { vcfUnknown, vcfText, vcfBinary };
enum TFlacStreamType { fstUnknown, fstNativeFlac, fstOggFlac };

using TVorbisComment = TTagFrame<TVorbisCommentFormat, vcfText>;
using TFlacTagCoverArtInfo = TCoverArtInfo;

// The text of a comment holding text (zero bytes dropped), else empty. An empty text set
// (SetAsText) is for the tag to handle: it writes no empty comment.
std::string GetAsText(const TVorbisComment& comment);

inline constexpr uint8_t kFlacStreamInfo = 0;
inline constexpr uint8_t kFlacPadding = 1;
inline constexpr uint8_t kFlacVorbisComment = 4;
inline constexpr uint8_t kFlacPicture = 6;

// One stored metadata block.
struct TMetaData {
  uint8_t MetaDataBlockHeader[4] = {};  // last-block flag and type, 24-bit body length
  std::string Data;
  int32_t BlockType = 0;
};

class TFlacTag {
 public:
  TFlacTag() = default;

  // Forgets the stream, the comments, the pictures and the other blocks.
  void Clear();
  int LoadFromFile(const std::string& FileName);
  // Writes the comments, the pictures and the vendor string into the file: in place when
  // they fit the room the metadata has, otherwise through a temporary file beside it that
  // replaces it only once complete.
  int SaveToFile(const std::string& FileName);

  // Comments.
  int Count() const { return Tags.Count(); }
  TVorbisComment& AddTag(std::string Name);
  // Appends a comment with the text; an empty text appends nothing.
  void AddTextTag(std::string Name, std::string_view Text);
  // First comment named exactly so, or -1.
  int FrameExists(std::string_view Name) const { return Tags.FindExact(Name); }
  // Look-ups by name ignore case and take the first match.
  std::string ReadFrameByNameAsText(std::string_view Name) const { return Tags.TextOf(Name); }
  bool ReadFrameByNameAsList(std::string_view Name, std::vector<std::string>& List) const {
    return Tags.ListOf(Name, List);
  }
  // The first comment of that name gets the text, an empty text removes it; without one,
  // a non-empty text is appended under the name as given.
  void SetTextFrameText(std::string_view Name, std::string_view Text);
  void SetListFrameText(std::string_view Name, const std::vector<std::string>& List) {
    SetAsList(Tags.FirstOrAdd(Name), List);
  }
  bool DeleteFrame(int Index) { return Tags.Delete(Index); }
  bool DeleteFrameByName(std::string_view Name) { return Tags.Delete(Tags.Find(Name)); }
  void DeleteAllFrames() { Tags.Clear(); }

  // PICTURE blocks; indexes count from 0.
  int CoverArtCount() const { return static_cast<int>(MetaBlocksCoverArts.size()); }
  // Appends a block whose body is the next `Length` bytes of `Source` (empty without a
  // source); -1 when the stream holds fewer.
  int AddMetaDataCoverArt(TStream* Source, int64_t Length);
  bool GetCoverArtInfo(int Index, TFlacTagCoverArtInfo& Info) const;
  // Appends the picture to `Picture` and rewinds it.
  bool GetCoverArt(int Index, TStream& Picture, TFlacTagCoverArtInfo& Info) const;
  // Rebuilds the block from `Info` and the whole of `Picture`, which is left at 0.
  bool SetCoverArt(int Index, TStream& Picture, const TFlacTagCoverArtInfo& Info);
  bool DeleteCoverArt(int Index);

  int64_t CalculateMetaBlocksSize(bool IncludePadding) const;
  int64_t CalculateVorbisCommentsSize() const;
  int64_t CalculateTagSize(bool IncludePadding) const;
  // Copies the comments and the pictures.
  void Assign(const TFlacTag& Source);

  uint8_t Channels() const { return FChannels; }
  int32_t SampleRate() const { return FSampleRate; }
  uint8_t BitsPerSample() const { return FBitsPerSample; }
  int64_t FileLength() const { return FFileLength; }
  int64_t Samples() const { return FSamples; }
  int32_t Bitrate() const { return FBitrate; }  // kbit/s
  bool Exists() const { return FExists; }
  int64_t AudioOffset() const { return FAudioOffset; }
  int64_t VCOffset() const { return FVCOffset; }
  bool Valid() const;
  double Duration() const;  // seconds
  double Ratio() const;     // percent of the uncompressed size
  std::string ChannelMode() const;
  std::string VendorText() const { return FrameText(VendorString); }

  TFlacStreamType StreamType = fstUnknown;
  bool Loaded = false;  // the metadata was read up to its last block
  // For a reading that shows the texts only (a folder listing): loads step over PICTURE
  // blocks and leave them out. A tag so loaded is never saved.
  bool SkipPictureData = false;
  // As stored, written back as the same bytes; VendorText() is for showing it.
  std::string VendorString;
  uint32_t PaddingSizeToWrite = 4092;
  TTagFrameList<TVorbisComment> Tags;
  std::vector<TMetaData> MetaBlocksCoverArts;
  std::vector<TMetaData> aMetaBlockOther;

 private:
  class TBlockSource;
  class TNativeBlocks;
  class TOggBlocks;
  struct TWritePlan;

  void ResetStream();
  int Read(const std::string& fileName, bool loading);
  int OpenStream(TStream& file, std::unique_ptr<TBlockSource>& blocks);
  int StartAtStreamInfo(std::string_view streamInfo);
  int ReadBlocks(TBlockSource& blocks, bool loading);
  bool ReadComments(TBlockSource& blocks, uint32_t length, bool last, int32_t index, bool loading);
  bool StoreBlock(TBlockSource& blocks, const std::string& header, uint8_t type, uint32_t length, bool loading);

  std::string BuildCommentBody() const;
  uint32_t PaddingLength() const;
  bool PicturesMatchFile() const;
  // Pictures and other blocks as a rebuilt metadata holds them; padding is dropped.
  std::vector<std::string> KeptBlocks() const;
  TWritePlan PlanNativeWrite(int64_t commentSize) const;
  int SaveNative(const std::string& fileName, const std::string& comments);
  std::vector<std::string> OggHeaderPackets(const std::string& comments) const;
  std::string OggFirstPacket(size_t headerPackets) const;
  int SaveOgg(const std::string& fileName, const std::string& comments);

  std::string FHeader;        // the first 42 bytes of a native stream: "fLaC" and STREAMINFO
  std::string OggFlacHeader;  // the 51-byte first packet of an Ogg FLAC stream
  int64_t FID3v2Size = 0;
  uint8_t FChannels = 0;
  int32_t FSampleRate = 0;
  uint8_t FBitsPerSample = 0;
  int64_t FSamples = 0;
  int64_t FFileLength = 0;
  int64_t FAudioOffset = 0;
  int32_t FBitrate = 0;
  int64_t FVCOffset = 0;
  int64_t FTagSize = 0;
  int32_t FVorbisIndex = 0;
  int32_t FVorbisBlocks = 0;  // more than one is merged into one by a save
  int64_t FPadding = 0;
  int32_t FPaddingIndex = 0;
  bool FPaddingLast = false;
  bool FPaddingFragments = false;
  int64_t FMetaBlocksSize = 0;
  bool FExists = false;
  // PICTURE blocks as the file holds them, read while saving to see whether ours differ.
  std::vector<std::string> filePictures_;
  int64_t FFirstPageSize = 0;  // Ogg FLAC
};

}  // namespace bd
