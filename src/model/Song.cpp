#include "model/Song.h"

#include "base/Text.h"

#include <sys/stat.h>

#include <algorithm>

namespace bd {
namespace {

struct TFormatEntry {
  std::string_view Extension;
  TSongFormat Format;
  int ListImage;
};

// Ogg Opus files are usually named ".opus"; AIFF files show the image of WAV files, the
// other uncompressed format with its tag in a chunk.
constexpr TFormatEntry kSongFormats[] = {
    {".mp3", TSongFormat::Mp3, 1},   {".flac", TSongFormat::Flac, 2}, {".ogg", TSongFormat::Ogg, 3},
    {".opus", TSongFormat::Ogg, 3},  {".mp4", TSongFormat::Mp4, 7},   {".m4a", TSongFormat::Mp4, 7},
    {".m4b", TSongFormat::Mp4, 7},   {".ape", TSongFormat::Ape, 8},   {".wma", TSongFormat::Wma, 9},
    {".wav", TSongFormat::Wav, 10},  {".aif", TSongFormat::Aiff, 10}, {".aiff", TSongFormat::Aiff, 10},
};

}  // namespace

std::string ExtractFileExt(std::string_view path) {
  const size_t dot = path.find_last_of("./");
  return dot != std::string_view::npos && path[dot] == '.' ? std::string(path.substr(dot)) : std::string();
}

std::string LowerFileExt(std::string_view path) {
  // Every known extension is ASCII, so ASCII case folding decides a match; reading a
  // folder asks this of every file, where a full Unicode mapping would only cost time.
  std::string extension = ExtractFileExt(path);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return extension;
}

std::string ExtractFileName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

TSongFormat FormatOfFile(std::string_view path) {
  const std::string extension = LowerFileExt(path);
  for (const TFormatEntry& entry : kSongFormats)
    if (entry.Extension == extension) return entry.Format;
  return TSongFormat::None;
}

int ListImageOf(TSongFormat format) {
  for (const TFormatEntry& entry : kSongFormats)
    if (entry.Format == format) return entry.ListImage;
  return liFolder;
}

bool IsCueFile(std::string_view path) {
  if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::string name(path);
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && LowerFileExt(name) == ".cue";
}

bool IsMultichannel(const TSong& song) {
  std::string channel = song.Performance.Channel;
  std::erase(channel, ' ');
  return text::Lower(channel) == "multichannel";
}

void ClearSong(TSong& song) {
  const int32_t bitRate = song.Performance.BitRateInt;
  const int32_t id = song.ID;
  song = TSong{};
  song.Performance.BitRateInt = bitRate;
  song.ID = id;
}

void ClearSongs(TSongs& songs) { songs.clear(); }

void AddSong(const TSong& song, TSongs& songs) { songs.push_back(song); }

}  // namespace bd
