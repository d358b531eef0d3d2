// MP3 songs: the ID3v2 tag first, the ID3v1 tag for the fields it lacks, and the
// stream properties of the MPEG frames.

#include "formats/MpegAudio.h"
#include "model/SongFormats.h"

#include <algorithm>
#include <charconv>

namespace bd {
namespace {

void FillEmptyFromID3v1(const TID3v1& tag, TSong& song) {
  const auto fill = [](TCompactText& field, std::string_view value) {
    if (field.empty()) field = value;
  };
  fill(song.Title, tag.Title());
  fill(song.Artist, tag.Artist());
  fill(song.Album, tag.Album());
  // "0" without a track number: the song list shows it empty.
  fill(song.Track, std::to_string(tag.Track()));
  fill(song.Year, tag.Year());
  fill(song.Genre, tag.Genre());
  fill(song.Comment, tag.Comment());
}

void ReadStream(const TMpegAudio& mpeg, TSongPerformance& performance) {
  performance.FileSize = mpeg.FileLength();
  performance.Duration = mpeg.Duration();
  performance.BitRateInt = mpeg.BitRate();
  performance.BitRate = (mpeg.VBR().Found ? "VBR " : "") + std::to_string(mpeg.BitRate());
  performance.SampleRate = std::to_string(mpeg.SampleRate());
  performance.Channel = mpeg.ChannelMode();
  performance.Encoder = mpeg.Encoder();
}

// ID3v1 holds one byte: a plain number up to 255, or 0 for anything else (a total
// after a slash included).
uint8_t ID3v1Track(std::string_view track) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(track.data(), track.data() + track.size(), value);
  const bool plainNumber = !track.empty() && error == std::errc() && end == track.data() + track.size();
  return plainNumber && value <= 255 ? static_cast<uint8_t>(value) : 0;
}

// The tag is read first so that a Lyrics3 block's own fields survive the rewrite.
// `replaced` receives the bytes the tag and the block took before.
TWriteResult WriteID3v1(const std::string& fileName, const TSong& song, std::string& replaced) {
  TID3v1 tag;
  tag.ReadFromFile(fileName);
  tag.SetTitle(song.Title);
  tag.SetArtist(song.Artist);
  tag.SetAlbum(song.Album);
  tag.SetYear(song.Year);
  tag.SetTrack(ID3v1Track(song.Track));
  tag.SetGenre(song.Genre);
  tag.SetComment(song.Comment);
  return CallEngine([&] { return tag.SaveToFile(fileName, &replaced); });
}

}  // namespace

void ReadMP3Song(const std::string& fileName, TSong& song) {
  TMpegAudio mpeg;
  mpeg.ID3v2().SkipPictureData = true;
  mpeg.ReadFromFile(fileName);
  ReadID3v2Fields(mpeg.ID3v2(), song);
  FillEmptyFromID3v1(mpeg.ID3v1(), song);
  ReadStream(mpeg, song.Performance);
}

// ID3v1 first, so that a rewrite for ID3v2 copies the new one; when the ID3v2 save
// then fails, the old ID3v1 tag goes back and the file is as it was.
TWriteResult WriteMP3Song(const std::string& fileName, const TSong& song) {
  TID3v2Tag tag;
  std::string replacedID3v1;
  TWriteResult result = LoadID3v2ForWriting(tag, fileName);
  if (result) result = SetID3v2Fields(tag, song);
  if (result) result = WriteID3v1(fileName, song, replacedID3v1);
  if (!result) return result;
  result = SaveID3v2Tag(tag, fileName);
  if (!result) TID3v1().RestoreTrailer(fileName, replacedID3v1);
  return result;
}

}  // namespace bd
