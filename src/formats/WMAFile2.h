#pragma once
// A Windows Media Audio file as the song model sees it: the stream properties and the
// twelve text fields of its header, and its pictures and synchronised lyrics.

#include "formats/WMATagIO.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace bd {

class TWMAFile2 {
 public:
  // Forgets everything first, so after a failed read every property is empty and the
  // operations on the file fail silently.
  TWMAResult ReadFromFile(const std::string& FileName);
  // Stores the twelve texts; the second form into the file last read.
  TWMAResult SaveTag(const std::string& FileName);
  TWMAResult SaveTag();

  // The operations below work on the file last read.
  TWMAResult GetSyncLyrics(std::string& Descriptor, std::string& SyncLyrics);
  TWMAResult GetSyncLyricsByIndex(int LyricsIndex, std::string& Descriptor, std::string& SyncLyrics);
  TWMAResult SetSyncLyrics(std::string_view Descriptor, std::string_view value);
  TWMAResult GetPicture(uint8_t PicType, std::string_view MIME, std::string& PictureData, std::string& Description);
  TWMAResult GetPictureByIndex(int PicIndex, uint8_t& PicType, std::string& MIME, std::string& Description,
                               std::string& PictureData);
  TWMAResult SetPicture(uint8_t PicType, std::string_view MIME, std::string_view PicData,
                        std::string_view Description);

  bool Valid() const { return FIsValid; }
  int64_t FileSize() const { return FFileSize; }
  int64_t HeaderSize() const { return FHeaderSize; }
  uint16_t Channels() const { return FChannels; }
  uint32_t SampleRate() const { return FSampleRate; }
  int64_t Duration() const { return FDuration; }  // milliseconds
  bool VBR() const { return FVBR; }
  const std::string& Version() const { return FVersion; }
  uint32_t BitRate() const { return FBitRate; }  // bits per second
  uint16_t BitsPerSample() const { return FBitsPerSample; }
  uint32_t NumSyncLyrics() const { return FNumSyncLyrics; }
  uint32_t NumPictures() const { return FNumPictures; }

  // The texts; a change reaches the file only through SaveTag.
  const std::string& Title() const { return FTitle; }
  void SetTitle(std::string_view value) { FTitle = value; }
  const std::string& Artist() const { return FArtist; }
  void SetArtist(std::string_view value) { FArtist = value; }
  const std::string& Album() const { return FAlbum; }
  void SetAlbum(std::string_view value) { FAlbum = value; }
  const std::string& Track() const { return FTrack; }
  void SetTrack(std::string_view value) { FTrack = value; }
  const std::string& Year() const { return FYear; }
  void SetYear(std::string_view value) { FYear = value; }
  const std::string& Genre() const { return FGenre; }
  void SetGenre(std::string_view value) { FGenre = value; }
  const std::string& CopyRight() const { return FCopyRight; }
  void SetCopyRight(std::string_view value) { FCopyRight = value; }
  const std::string& Comment() const { return FComment; }
  void SetComment(std::string_view value) { FComment = value; }
  const std::string& Composer() const { return FComposer; }
  void SetComposer(std::string_view value) { FComposer = value; }
  const std::string& Encoder() const { return FEncoder; }
  void SetEncoder(std::string_view value) { FEncoder = value; }
  const std::string& Url() const { return FUrl; }
  void SetUrl(std::string_view value) { FUrl = value; }
  const std::string& Lyrics() const { return FLyrics; }
  void SetLyrics(std::string_view value) { FLyrics = value; }

 private:
  TTagsData Texts() const;
  // The counts after a change of pictures or lyrics.
  void Recount();

  std::string FFileName;
  bool FIsValid = false;
  int64_t FFileSize = 0;
  int64_t FHeaderSize = 0;
  int64_t FDuration = 0;
  uint16_t FChannels = 0;
  uint16_t FBitsPerSample = 0;
  uint32_t FSampleRate = 0;
  uint32_t FBitRate = 0;
  bool FVBR = false;
  std::string FVersion;
  std::string FTitle;
  std::string FArtist;
  std::string FAlbum;
  std::string FTrack;
  std::string FYear;
  std::string FGenre;
  std::string FCopyRight;
  std::string FComment;
  std::string FComposer;
  std::string FEncoder;
  std::string FUrl;
  std::string FLyrics;
  uint32_t FNumSyncLyrics = 0;
  uint32_t FNumPictures = 0;
};

}  // namespace bd
