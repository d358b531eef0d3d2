#pragma once
// The song record every part of the program passes around, song lists, the table of
// supported files and the file name helpers that go with it.

#include "base/CompactText.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

struct TSongPerformance {
  // 64 bits: files of several gigabytes (long WAV images) exist.
  int64_t FileSize = 0;
  double Duration = 0.0;    // seconds
  int32_t BitRateInt = 0;   // kbit/s
  TCompactText BitRate;     // for display, "VBR " before a variable MP3 bit rate
  TCompactText SampleRate;  // Hz, decimal digits
  TCompactText Channel;
  TCompactText Encoder;  // what the stream says about its producer
};

struct TSong {
  TSongPerformance Performance;
  TCompactText FileName;
  TCompactText Track;
  TCompactText Title;
  TCompactText Artist;
  TCompactText Album;
  TCompactText Year;
  TCompactText Genre;
  TCompactText Comment;
  TCompactText Lang;
  TCompactText Composer;
  TCompactText Band;
  TCompactText Copyright;
  TCompactText URL;
  TCompactText Encoder;  // the tag's encoded-by text
  TCompactText Publisher;
  TCompactText Lyrics;  // lines separated by "\r\n"
  int32_t ID = 0;       // the track's id in an online collection
};

using TSongs = std::vector<TSong>;

enum class TInterfaceMode { imFiles, imCUE, imIPod, imVK };

enum class TSongFormat { None, Mp3, Flac, Ogg, Mp4, Ape, Wma, Wav, Aiff };

// The file dialogs' and folder listings' filter of song files.
inline constexpr std::string_view kSongFilesMask =
    "*.mp3;*.flac;*.ogg;*.opus;*.mp4;*.m4a;*.m4b;*.ape;*.wma;*.wav;*.aif;*.aiff";

// List images of rows that are not files of a format.
enum TListImage : int {
  liFolder = 0,
  liVKTrack = 1,
  liCueSheet = 4,  // a CUE sheet listed as a file, apart from the folders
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

}  // namespace bd
