// FLAC songs, native and in Ogg: the Vorbis comments, the PICTURE blocks and the stream
// properties of STREAMINFO.

#include "formats/FlacTagLibrary.h"
#include "model/CommentFields.h"
#include "model/CoverImage.h"
#include "model/SongFormats.h"

#include <cerrno>

namespace bd {
namespace {

constexpr uint32_t kFrontCover = 3;

void ReadStream(const TFlacTag& flac, TSongPerformance& performance) {
  performance.FileSize = flac.FileLength();
  performance.Duration = flac.Duration();
  performance.BitRateInt = flac.Bitrate();
  performance.BitRate = std::to_string(flac.Bitrate());
  performance.SampleRate = std::to_string(flac.SampleRate());
  performance.Channel = flac.ChannelMode();
  performance.Encoder = flac.VendorText();
}

// The system's reason for a refused load: only a file that cannot be opened has one of
// its own.
int ErrorOfLoad(int result, int error) { return result == flacCannotOpen && error != 0 ? 0 : ENOTSUP; }

int ErrorOfSave(int result, int) { return result == flacInUse ? EBUSY : 0; }

// Metadata that cannot be read to its last block is never written back: what follows
// the damage would be lost. STREAMINFO alone is whole metadata.
TWriteResult LoadForWriting(TFlacTag& flac, const std::string& fileName) {
  TWriteResult loaded = CallEngine([&] { return flac.LoadFromFile(fileName); },
                                   {flacOK, flacNoMetadataAfterStreamInfo}, ErrorOfLoad);
  return !loaded || flac.Loaded ? loaded : TWriteResult::FromError(ENOTSUP);
}

TWriteResult Save(TFlacTag& flac, const std::string& fileName) {
  return CallEngine([&] { return flac.SaveToFile(fileName); }, {flacOK}, ErrorOfSave);
}

// Readers take a picture from either place, so a cover written to the blocks must not
// leave an old one in the comments.
bool DeletePictureComments(TFlacTag& flac) {
  bool deleted = false;
  while (flac.DeleteFrame(flac.FrameExists(kPictureCommentName))) deleted = true;
  return deleted;
}

TWriteResult SetFirstPicture(TFlacTag& flac, const std::string& jpeg) {
  if (flac.CoverArtCount() == 0) flac.AddMetaDataCoverArt(nullptr, 0);
  TMemoryStream picture(jpeg);
  // Refused beyond what a metadata block can hold.
  return flac.SetCoverArt(0, picture, JpegCoverArtInfo(kFrontCover, jpeg)) ? TWriteResult::Success()
                                                                              : TWriteResult::FromError(EFBIG);
}

// Songs are read for their texts: the pictures are stepped over.
void LoadForReading(TFlacTag& flac, const std::string& fileName) {
  flac.SkipPictureData = true;
  flac.LoadFromFile(fileName);
}

void ReadLoadedSong(const TFlacTag& flac, TSong& song) {
  for (const TCommentField& field : kCommentFields) ReadCommentField(flac.Tags, field, song);
  ReadStream(flac, song.Performance);
}

}  // namespace

void ReadFlacSong(const std::string& fileName, TSong& song) {
  TFlacTag flac;
  LoadForReading(flac, fileName);
  ReadLoadedSong(flac, song);
}

bool ReadOggFlacSong(const std::string& fileName, TSong& song) {
  TFlacTag flac;
  LoadForReading(flac, fileName);
  if (flac.StreamType != fstOggFlac) return false;
  ReadLoadedSong(flac, song);
  return true;
}

// An empty field leaves no comment of its name.
TWriteResult WriteFlacSong(const std::string& fileName, const TSong& song) {
  TFlacTag flac;
  if (TWriteResult loaded = LoadForWriting(flac, fileName); !loaded) return loaded;
  for (const TCommentField& field : kCommentFields) WriteCommentField(flac.Tags, field, song);
  return Save(flac, fileName);
}

bool ReadFlacCover(const std::string& fileName, std::string& picture) {
  TFlacTag flac;
  flac.LoadFromFile(fileName);
  TMemoryStream stream;
  TFlacTagCoverArtInfo info;
  if (!flac.GetCoverArt(0, stream, info)) return false;
  picture = stream.TakeBytes();
  return true;
}

// The cover is the first PICTURE block; removing it removes every picture of the file.
TWriteResult WriteFlacCover(const std::string& fileName, const std::string* jpeg) {
  TFlacTag flac;
  if (TWriteResult loaded = LoadForWriting(flac, fileName); !loaded) return loaded;
  const bool commentsDeleted = DeletePictureComments(flac);
  if (jpeg != nullptr) {
    if (TWriteResult set = SetFirstPicture(flac, *jpeg); !set) return set;
  } else {
    if (!commentsDeleted && flac.CoverArtCount() == 0) return TWriteResult::Success();
    flac.MetaBlocksCoverArts.clear();
  }
  return Save(flac, fileName);
}

}  // namespace bd
