// Ogg Vorbis and Opus songs: the comment header, the cover in a METADATA_BLOCK_PICTURE
// comment and the stream properties. An Ogg FLAC stream in a ".ogg" file is the FLAC
// song it holds.

#include "formats/FlacTagLibrary.h"
#include "formats/OggVorbisAndOpusTagLibrary.h"
#include "model/CommentFields.h"
#include "model/CoverImage.h"
#include "model/SongFormats.h"

#include <algorithm>
#include <cerrno>

namespace bd {
namespace {

void ReadStream(const TOggVorbis& ogg, TSongPerformance& performance) {
  performance.FileSize = ogg.FileSize();
  performance.Duration = ogg.Duration();
  // Opus declares no bit rate, and some Vorbis encoders none either: then the average.
  performance.BitRateInt = ogg.BitRateNominal() > 0 ? ogg.BitRateNominal() : ogg.BitRate();
  performance.BitRate = std::to_string(performance.BitRateInt);
  performance.SampleRate = std::to_string(ogg.SampleRate());
  performance.Channel = ogg.ChannelMode();
  performance.Encoder = ogg.Vendor();
}

bool IsOggFlac(const std::string& fileName) {
  TFlacTag flac;
  flac.LoadFromFile(fileName);
  return flac.StreamType == fstOggFlac;
}

// Loading finds no comment header in anything but a Vorbis or Opus stream; only a file
// that cannot be opened has a reason of its own.
int ErrorOfLoad(int result, int error) { return result == opusCannotOpen && error != 0 ? 0 : ENOTSUP; }

int ErrorOfSave(int result, int) {
  switch (result) {
    case opusInUse:
      return EBUSY;
    case opusNoCommentHeader:
      return ENOTSUP;
    default:
      return 0;
  }
}

TWriteResult LoadForWriting(TOpusTag& tag, const std::string& fileName) {
  return CallEngine([&] { return tag.LoadFromFile(fileName); }, {opusOK}, ErrorOfLoad);
}

TWriteResult Save(TOpusTag& tag, const std::string& fileName) {
  return CallEngine([&] { return tag.SaveToFile(fileName); }, {opusOK}, ErrorOfSave);
}

// The picture type of an Ogg cover: "Other", where FLAC writes a front cover.
constexpr uint32_t kOtherPicture = 0;

bool IsEncoder(const TCommentField& field) { return field.Field == &TSong::Encoder; }

TWriteResult SetPictureComment(TOpusTag& tag, int cover, const std::string& jpeg) {
  TMemoryStream picture(jpeg);
  const TOpusVorbisCoverArtInfo info = JpegCoverArtInfo(kOtherPicture, jpeg);
  const bool set = cover < 0 ? tag.AddCoverArtFrame(picture, info) : tag.SetCoverArtFrame(cover, picture, info);
  return set ? TWriteResult::Success() : TWriteResult::FromError(EIO);
}

}  // namespace

void ReadOggSong(const std::string& fileName, TSong& song) {
  TOggVorbis ogg;
  ogg.OpusTag().SkipPictureData = true;
  ogg.LoadFromFile(fileName);
  const TOpusTag& tag = ogg.OpusTag();
  if (!tag.Loaded && ReadOggFlacSong(fileName, song)) return;
  for (const TCommentField& field : kCommentFields) ReadCommentField(tag.Frames, field, song);
  ReadStream(ogg, song.Performance);
}

// An empty field is kept as a comment with an empty value. Missing comments are added
// in the order of the fields, the encoder's after the lyrics.
TWriteResult WriteOggSong(const std::string& fileName, const TSong& song) {
  if (IsOggFlac(fileName)) return WriteFlacSong(fileName, song);
  TOpusTag tag;
  if (TWriteResult loaded = LoadForWriting(tag, fileName); !loaded) return loaded;
  for (const TCommentField& field : kCommentFields)
    if (!IsEncoder(field)) WriteCommentField(tag.Frames, field, song);
  const auto encoder = std::find_if(std::begin(kCommentFields), std::end(kCommentFields), IsEncoder);
  WriteCommentField(tag.Frames, *encoder, song);
  return Save(tag, fileName);
}

bool ReadOggCover(const std::string& fileName, std::string& picture) {
  TOpusTag tag;
  if (tag.LoadFromFile(fileName) != opusOK) return IsOggFlac(fileName) && ReadFlacCover(fileName, picture);
  TMemoryStream stream;
  TOpusVorbisCoverArtInfo info;
  if (!tag.GetCoverArtFromFrame(tag.FrameExists(kPictureCommentName), stream, info)) return false;
  picture = stream.TakeBytes();
  return true;
}

// The cover is the first picture comment; others stay.
TWriteResult WriteOggCover(const std::string& fileName, const std::string* jpeg) {
  if (IsOggFlac(fileName)) return WriteFlacCover(fileName, jpeg);
  TOpusTag tag;
  if (TWriteResult loaded = LoadForWriting(tag, fileName); !loaded) return loaded;
  const int cover = tag.FrameExists(kPictureCommentName);
  if (jpeg == nullptr) {
    if (!tag.DeleteFrame(cover)) return TWriteResult::Success();
  } else if (TWriteResult set = SetPictureComment(tag, cover, *jpeg); !set) {
    return set;
  }
  return Save(tag, fileName);
}

}  // namespace bd
