#include "model/MetaData.h"

#include "base/SafeFile.h"
#include "base/Text.h"
#include "model/FileControl.h"
#include "model/SongFormats.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace bd {
namespace {

struct TFormatEntry {
  std::string_view Extension;
  TSongFormat Format;
  int ListImage;
};

constexpr TFormatEntry kSongFormats[] = {
    {".mp3", TSongFormat::Mp3, 1}, {".flac", TSongFormat::Flac, 2}, {".ogg", TSongFormat::Ogg, 3},
    {".mp4", TSongFormat::Mp4, 7}, {".m4a", TSongFormat::Mp4, 7},   {".m4b", TSongFormat::Mp4, 7},
    {".ape", TSongFormat::Ape, 8}, {".wma", TSongFormat::Wma, 9},   {".wav", TSongFormat::Wav, 10},
};

std::string& LastWriteErrorSlot() {
  static std::string error;
  return error;
}

int64_t FileSizeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
}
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

const TSongFormatIO& SongFormatIO(TSongFormat format) {
  static constexpr TSongFormatIO kMp3{ReadMP3Song, WriteMP3Song, ReadID3v2Cover, WriteID3v2Cover};
  static constexpr TSongFormatIO kWav{ReadWAVSong, WriteWAVSong, ReadID3v2Cover, WriteID3v2Cover};
  static constexpr TSongFormatIO kMp4{ReadMP4Song, WriteMP4Song, ReadMP4Cover, WriteMP4Cover};
  static constexpr TSongFormatIO kApe{ReadAPESong, WriteAPESong, ReadAPECover, WriteAPECover};
  static constexpr TSongFormatIO kWma{ReadWMASong, WriteWMASong, ReadWMACover, WriteWMACover};
  static constexpr TSongFormatIO kFlac{ReadFlacSong, WriteFlacSong, ReadFlacCover, WriteFlacCover};
  static constexpr TSongFormatIO kOgg{ReadOggSong, WriteOggSong, ReadOggCover, WriteOggCover};
  static constexpr TSongFormatIO kNotYetSupported{};
  switch (format) {
    case TSongFormat::Mp3:
      return kMp3;
    case TSongFormat::Wav:
      return kWav;
    case TSongFormat::Mp4:
      return kMp4;
    case TSongFormat::Ape:
      return kApe;
    case TSongFormat::Wma:
      return kWma;
    case TSongFormat::Flac:
      return kFlac;
    case TSongFormat::Ogg:
      return kOgg;
    default:
      return kNotYetSupported;
  }
}

bool ReadSong(const std::string& fileName, TSong& song) {
  const TSongFormat format = FormatOfFile(fileName);
  if (format == TSongFormat::None) return false;
  // From the file system: a file that no engine can parse still has its size.
  song.Performance.FileSize = FileSizeOf(fileName);
  if (const auto read = SongFormatIO(format).Read) read(fileName, song);
  return true;
}

bool WriteSong(const std::string& fileName, const TSong& song) {
  LastWriteErrorSlot().clear();
  const TSongFormat format = FormatOfFile(fileName);
  if (format == TSongFormat::None) return false;
  const auto write = SongFormatIO(format).Write;
  return CanWrite(fileName, write != nullptr) && write(fileName, song);
}

// Writers change existing files only: one removed since it was listed is not made again.
bool CanWrite(const std::string& fileName, bool formatHasWriter) {
  LastWriteErrorSlot().clear();
  // A format without a writer says so rather than pretend the write happened.
  const int error = formatHasWriter ? RegularFileError(fileName) : ENOTSUP;
  if (error == 0) return true;
  SetLastWriteError(error);
  return false;
}

const std::string& LastWriteError() { return LastWriteErrorSlot(); }

void SetLastWriteError(int error) { LastWriteErrorSlot() = SystemErrorMessage(error); }

std::string NormalizeLyricsLineBreaks(std::string lyrics) {
  text::ReplaceAll(lyrics, "\r\n", "\r");
  text::ReplaceAll(lyrics, "\r", "\r\n");
  return lyrics;
}

std::vector<std::string> FileSongColumns() {
  return {"Имя", "Номер", "Название", "Исполнитель", "Альбом", "Год", "Жанр"};
}

std::vector<std::string> FileSongSubItems(const TSong& song) {
  return {song.Track, song.Title, song.Artist, song.Album, song.Year, song.Genre};
}

std::vector<std::string> VKSongColumns() { return {"Название", "Исполнитель", "Альбом"}; }

void AddSongItem(TListItem& row, const std::string& fileName, TSongs& songs) {
  TSong& song = songs.emplace_back();
  song.FileName = NormalizePath(fileName);
  ReadSong(song.FileName, song);
  // ID3v1 and MP4 store a missing track number as 0.
  if (song.Track == "0") song.Track.clear();
  row.ImageIndex = ListImageOf(FormatOfFile(song.FileName));
  row.Caption = ExtractFileName(song.FileName);
  row.Data = static_cast<int>(songs.size());
  row.SubItems = FileSongSubItems(song);
}

const TSong* SongOfRow(const TListItem& row, const TSongs& songs) {
  if (row.Data <= 0 || static_cast<size_t>(row.Data) > songs.size()) return nullptr;
  return &songs[static_cast<size_t>(row.Data - 1)];
}

TSong* SongOfRow(const TListItem& row, TSongs& songs) {
  return const_cast<TSong*>(SongOfRow(row, std::as_const(songs)));
}

void RefreshSongRows(TListView& view, const TSongs& songs) {
  view.SetColumnTitle(0, "Имя");
  for (int i = 0; i < view.Count(); ++i)
    if (const TSong* song = SongOfRow(view.Item(i), songs))
      view.UpdateTexts(i, ExtractFileName(song->FileName), FileSongSubItems(*song));
}

void RefreshVKRows(TListView& view, const TSongs& songs) {
  for (int i = 0; i < view.Count(); ++i)
    if (const TSong* song = SongOfRow(view.Item(i), songs)) view.UpdateTexts(i, song->Title, {song->Artist, song->Album});
}

bool HasSelection(const TListView& view) {
  return std::any_of(view.Items().begin(), view.Items().end(),
                     [](const TListItem& row) { return row.Selected && row.Data != 0; });
}

bool HasSeveralSongsSelected(const TListView& view) {
  const auto songRows = std::count_if(view.Items().begin(), view.Items().end(),
                                      [](const TListItem& row) { return row.Selected && row.Data != 0; });
  return songRows >= 2;
}

int FirstSelectedSong(const TListView& view) {
  for (int i = 0; i < view.Count(); ++i)
    if (view.Item(i).Selected && view.Item(i).Data > 0) return i;
  return -1;
}

}  // namespace bd
