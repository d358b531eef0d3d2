#pragma once
// The song record every part of the program passes around, song lists, the table of
// supported files, the format dispatch and the song rows of list views.

#include "model/ListView.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

struct TSongPerformance {
  // 64 bits: files of several gigabytes (long WAV images) exist.
  int64_t FileSize = 0;
  double Duration = 0.0;  // seconds
  int32_t BitRateInt = 0;  // kbit/s
  std::string BitRate;     // for display, "VBR " before a variable MP3 bit rate
  std::string SampleRate;  // Hz, decimal digits
  std::string Channel;
  std::string Encoder;  // what the stream says about its producer
};

struct TSong {
  TSongPerformance Performance;
  std::string FileName;
  std::string Track;
  std::string Title;
  std::string Artist;
  std::string Album;
  std::string Year;
  std::string Genre;
  std::string Comment;
  std::string Lang;
  std::string Composer;
  std::string Band;
  std::string Copyright;
  std::string URL;
  std::string Encoder;  // the tag's encoded-by text
  std::string Publisher;
  std::string Lyrics;  // lines separated by "\r\n"
  int32_t ID = 0;      // the track's id in an online collection
};

using TSongs = std::vector<TSong>;

enum class TInterfaceMode { imFiles, imCUE, imIPod, imVK };

enum class TSongFormat { None, Mp3, Flac, Ogg, Mp4, Ape, Wma, Wav };

// The file dialogs' and folder listings' filter of song files.
inline constexpr std::string_view kSongFilesMask = "*.mp3;*.flac;*.ogg;*.mp4;*.m4a;*.m4b;*.ape;*.wma;*.wav";

// List images of rows that are not files of a format.
enum TListImage : int {
  liFolder = 0,  // also a CUE sheet shown as a file
  liVKTrack = 1,
  liIPodTrack = 5,
  liCueTrack = 6,
  liAudioCDTrack = 11,
};

// The part of a file name from its last "." on; empty when the name has none.
std::string ExtractFileExt(std::string_view path);
// The extension in lower case, as the tables of known extensions hold it.
std::string LowerFileExt(std::string_view path);
// The file name without its folder.
std::string ExtractFileName(std::string_view path);
// Decided by the extension alone, in any letter case; the content is never looked at.
TSongFormat FormatOfFile(std::string_view path);
int ListImageOf(TSongFormat format);

bool IsCueFile(std::string_view path);
bool IsMultichannel(const TSong& song);
// Empties every text and the size and duration; the bit rate number and ID stay.
void ClearSong(TSong& song);
void ClearSongs(TSongs& songs);
void AddSong(const TSong& song, TSongs& songs);

// False, leaving the song untouched, for a file that is not a song file.
bool ReadSong(const std::string& fileName, TSong& song);
// False for a file that is not a song file or a failed write; see LastWriteError.
bool WriteSong(const std::string& fileName, const TSong& song);
// CueSongs.cpp: the tracks of a CUE sheet as songs; false when the sheet cannot be
// read. The sheet stays loaded for WriteCueSong.
bool ReadCueSongs(const std::string& cueFile, TSongs& songs);
// Stores the song's fields in track `trackIndex` (from 0) of the sheet ReadCueSongs
// read last and saves the sheet; false, with LastWriteError, when it was not saved.
bool WriteCueSong(int trackIndex, const TSong& song);
// Why the last WriteSong failed, as the system tells it.
const std::string& LastWriteError();

// The columns of song lists of files and of the VK collection.
std::vector<std::string> FileSongColumns();
std::vector<std::string> VKSongColumns();
// The six sub-items of a file song's row: track, title, artist, album, year, genre.
std::vector<std::string> FileSongSubItems(const TSong& song);

// Appends a song for the file to `songs`, reads it and fills `row` for it.
void AddSongItem(TListItem& row, const std::string& fileName, TSongs& songs);
// The song of a row (its Data counts from 1); null for a row that is no song.
const TSong* SongOfRow(const TListItem& row, const TSongs& songs);
TSong* SongOfRow(const TListItem& row, TSongs& songs);
void RefreshSongRows(TListView& view, const TSongs& songs);
void RefreshVKRows(TListView& view, const TSongs& songs);
bool HasSelection(const TListView& view);
bool HasSeveralSongsSelected(const TListView& view);
// The row of the first selected song, or -1.
int FirstSelectedSong(const TListView& view);

}  // namespace bd
