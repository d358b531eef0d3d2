/*
 * Holds one WMA file's stream properties, twelve texts and picture and lyrics counts in memory,
 * all filled from a single header read. Texts change only in memory and reach a file through
 * SaveTag, which hands all twelve to the tag writer at once. Pictures and synchronised lyrics are
 * not held in memory. They are read and written directly on the file name kept from the last
 * successful read, and a successful write re-reads the counts. Every file operation fails when no
 * file name is kept.
 */
#include "formats/WMAFile2.h"

namespace bd {

TWMAResult TWMAFile2::ReadFromFile(const std::string& FileName) {
  *this = TWMAFile2();
  TWMAProperty property;
  if (TWMAResult read = ReadWMAProperty(FileName, property); !read) return read;
  FFileName = FileName;
  // A read can succeed with Valid false: the header parsed, but its audio figures lay outside the
  // accepted ranges.
  FIsValid = property.Valid;
  FFileSize = property.Filesize;
  FHeaderSize = property.HeaderSize;
  FDuration = property.Duration;
  FChannels = property.Channels;
  FBitsPerSample = property.BitsPerSample;
  FSampleRate = property.SampleRate;
  FBitRate = property.Bitrate;
  FVBR = property.VBR;
  FVersion = property.Version;
  const TTagsData& tag = property.Tag;
  FTitle = tag.Title;
  FArtist = tag.Author;
  FAlbum = tag.Album;
  FTrack = tag.Track;
  FYear = tag.Year;
  FGenre = tag.Genre;
  FCopyRight = tag.CopyRight;
  FComment = tag.Comments;
  FComposer = tag.Composer;
  FEncoder = tag.Encoder;
  FUrl = tag.Url;
  FLyrics = tag.Lyrics;
  FNumPictures = tag.NumPictures;
  FNumSyncLyrics = tag.NumSyncLyrics;
  return TWMAResult::Success();
}

// Artist goes to the Author field and Comment to Comments. Pictures, counts and stream properties
// are not part of what is saved.
TTagsData TWMAFile2::Texts() const {
  TTagsData tag;
  tag.Title = FTitle;
  tag.Author = FArtist;
  tag.Album = FAlbum;
  tag.Track = FTrack;
  tag.Year = FYear;
  tag.Genre = FGenre;
  tag.CopyRight = FCopyRight;
  tag.Comments = FComment;
  tag.Composer = FComposer;
  tag.Encoder = FEncoder;
  tag.Url = FUrl;
  tag.Lyrics = FLyrics;
  return tag;
}

// Writes the texts as they stand in memory and does not change the kept file name, so later
// operations still work on the file last read.
TWMAResult TWMAFile2::SaveTag(const std::string& FileName) { return WMAUpdateTags(FileName, Texts()); }

TWMAResult TWMAFile2::SaveTag() { return FFileName.empty() ? TWMAResult::Failure() : SaveTag(FFileName); }

// Re-reads the whole header just for the two counts. When that read fails, the old counts stay.
void TWMAFile2::Recount() {
  TWMAProperty property;
  if (!ReadWMAProperty(FFileName, property)) return;
  FNumPictures = property.Tag.NumPictures;
  FNumSyncLyrics = property.Tag.NumSyncLyrics;
}

// `Descriptor` is passed through as the wanted descriptor and comes back as the one found.
TWMAResult TWMAFile2::GetSyncLyrics(std::string& Descriptor, std::string& SyncLyrics) {
  return FFileName.empty() ? TWMAResult::Failure() : WMAGetSyncLyrics(FFileName, Descriptor, SyncLyrics);
}

TWMAResult TWMAFile2::GetSyncLyricsByIndex(int LyricsIndex, std::string& Descriptor, std::string& SyncLyrics) {
  if (FFileName.empty()) return TWMAResult::Failure();
  return WMAGetSyncLyricsByIndex(FFileName, LyricsIndex, Descriptor, SyncLyrics);
}

TWMAResult TWMAFile2::SetSyncLyrics(std::string_view Descriptor, std::string_view value) {
  if (FFileName.empty()) return TWMAResult::Failure();
  TWMAResult set = WMASetSyncLyrics(FFileName, Descriptor, value);
  // Counts are refreshed only after a successful write, so a failed one leaves them as they were.
  if (set) Recount();
  return set;
}

TWMAResult TWMAFile2::GetPicture(uint8_t PicType, std::string_view MIME, std::string& PictureData,
                                 std::string& Description) {
  if (FFileName.empty()) return TWMAResult::Failure();
  return WMAGetPicture(FFileName, PicType, MIME, PictureData, Description);
}

TWMAResult TWMAFile2::GetPictureByIndex(int PicIndex, uint8_t& PicType, std::string& MIME, std::string& Description,
                                        std::string& PictureData) {
  if (FFileName.empty()) return TWMAResult::Failure();
  return WMAGetPictureByIndex(FFileName, PicIndex, PicType, MIME, Description, PictureData);
}

TWMAResult TWMAFile2::SetPicture(uint8_t PicType, std::string_view MIME, std::string_view PicData,
                                 std::string_view Description) {
  if (FFileName.empty()) return TWMAResult::Failure();
  TWMAResult set = WMASetPicture(FFileName, PicType, MIME, PicData, Description);
  if (set) Recount();
  return set;
}

}  // namespace bd
