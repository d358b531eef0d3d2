#pragma once
// Inside the song model: what ReadSong, WriteSong and the cover functions do for each
// format. A format joins with its own source file declared here and its row in
// SongFormatIO (MetaData.cpp); formats without a row have their size read and refuse
// to be written.

#include "base/Result.h"
#include "model/MetaData.h"

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <string>
#include <string_view>

namespace bd {

class TID3v2Tag;

struct TSongFormatIO {
  // Fills the tag fields and stream properties; the file size is already set.
  void (*Read)(const std::string& fileName, TSong& song) = nullptr;
  TWriteResult (*Write)(const std::string& fileName, const TSong& song) = nullptr;
  // The bytes of the file's cover picture, in whatever picture format they are.
  bool (*ReadCover)(const std::string& fileName, std::string& picture) = nullptr;
  // Stores `jpeg` as the cover, or removes the cover when it is null.
  TWriteResult (*WriteCover)(const std::string& fileName, const std::string* jpeg) = nullptr;
};

const TSongFormatIO& SongFormatIO(TSongFormat format);

// Mp3Song.cpp: ID3v2, with ID3v1 standing in for the fields ID3v2 lacks.
void ReadMP3Song(const std::string& fileName, TSong& song);
TWriteResult WriteMP3Song(const std::string& fileName, const TSong& song);

// WavSong.cpp: the ID3v2 tag in the RIFF file, and the INFO list beside it.
void ReadWAVSong(const std::string& fileName, TSong& song);
TWriteResult WriteWAVSong(const std::string& fileName, const TSong& song);

// AiffSong.cpp: the ID3v2 tag of AIFF and AIFF-C files and the stream of their "COMM"
// chunk.
void ReadAIFFSong(const std::string& fileName, TSong& song);
TWriteResult WriteAIFFSong(const std::string& fileName, const TSong& song);

// Mp4Song.cpp: the iTunes items and the audio track of .mp4, .m4a and .m4b files.
void ReadMP4Song(const std::string& fileName, TSong& song);
TWriteResult WriteMP4Song(const std::string& fileName, const TSong& song);
bool ReadMP4Cover(const std::string& fileName, std::string& picture);
TWriteResult WriteMP4Cover(const std::string& fileName, const std::string* jpeg);

// ApeSong.cpp: the APEv2 tag and the Monkey's Audio stream.
void ReadAPESong(const std::string& fileName, TSong& song);
TWriteResult WriteAPESong(const std::string& fileName, const TSong& song);
bool ReadAPECover(const std::string& fileName, std::string& picture);
TWriteResult WriteAPECover(const std::string& fileName, const std::string* jpeg);

// WmaSong.cpp: the ASF header's texts, stream properties and front cover.
void ReadWMASong(const std::string& fileName, TSong& song);
TWriteResult WriteWMASong(const std::string& fileName, const TSong& song);
bool ReadWMACover(const std::string& fileName, std::string& picture);
TWriteResult WriteWMACover(const std::string& fileName, const std::string* jpeg);

// FLAC, Ogg Vorbis and Opus files keep the song fields in these comments, read in any
// letter case. FLAC writes them in this order, Ogg the encoder after the lyrics.
struct TCommentField {
  std::string_view Name;
  TCompactText TSong::*Field;
};
inline constexpr TCommentField kCommentFields[] = {
    {"TITLE", &TSong::Title},       {"ARTIST", &TSong::Artist},     {"ALBUM", &TSong::Album},
    {"GENRE", &TSong::Genre},       {"DATE", &TSong::Year},         {"TRACKNUMBER", &TSong::Track},
    {"COMMENT", &TSong::Comment},   {"COMPOSER", &TSong::Composer}, {"COPYRIGHT", &TSong::Copyright},
    {"URL", &TSong::URL},           {"ENCODER", &TSong::Encoder},   {"LYRICS", &TSong::Lyrics},
};

// FlacSong.cpp: the Vorbis comments, the PICTURE blocks and the stream of native and Ogg
// FLAC files.
void ReadFlacSong(const std::string& fileName, TSong& song);
// The song of an Ogg FLAC stream; false, leaving `song` alone, when the file holds none.
bool ReadOggFlacSong(const std::string& fileName, TSong& song);
TWriteResult WriteFlacSong(const std::string& fileName, const TSong& song);
bool ReadFlacCover(const std::string& fileName, std::string& picture);
TWriteResult WriteFlacCover(const std::string& fileName, const std::string* jpeg);

// OggSong.cpp: the comment header and the stream of Ogg Vorbis and Opus files, and the
// FLAC song of an Ogg FLAC stream.
void ReadOggSong(const std::string& fileName, TSong& song);
TWriteResult WriteOggSong(const std::string& fileName, const TSong& song);
bool ReadOggCover(const std::string& fileName, std::string& picture);
TWriteResult WriteOggCover(const std::string& fileName, const std::string* jpeg);

// ID3v2Song.cpp: the song fields and the cover of an ID3v2 tag, for MP3, WAV and AIFF.
// Writing goes in three steps so that an MP3's ID3v1 tag is written only once the
// ID3v2 tag is known to be writable.
void ReadID3v2Fields(const TID3v2Tag& tag, TSong& song);
TWriteResult LoadID3v2ForWriting(TID3v2Tag& tag, const std::string& fileName);
TWriteResult SetID3v2Fields(TID3v2Tag& tag, const TSong& song);
TWriteResult SaveID3v2Tag(TID3v2Tag& tag, const std::string& fileName);
// The system error an ID3v2 load or save result names (0: the call's own errno speaks).
int ErrorOfID3v2Result(int result, int error);
bool ReadID3v2Cover(const std::string& fileName, std::string& picture);
TWriteResult WriteID3v2Cover(const std::string& fileName, const std::string* jpeg);

// MetaData.cpp, for every format.
// Before a write: fails for a format without a writer or a path that is not an
// existing file.
TWriteResult CheckWritable(const std::string& fileName, bool formatHasWriter);
// Lone carriage returns and carriage return + line feed pairs become "\r\n"; a lone
// line feed stays.
std::string NormalizeLyricsLineBreaks(std::string lyrics);
// The design's write entry points leave the reason of their last failure, or nothing
// after a success, for LastWriteError.
TWriteResult RecordLastWrite(TWriteResult result);

// Failed engine calls, worded once for every format. Engines tell a failed system call
// by errno, so a call runs with errno cleared and only its own error number speaks.

// The reason of a failed engine call: the system error `named`; when that is 0, the
// error number the call left; when that is 0 too, `otherwise`.
TWriteResult EngineFailure(int named, int callError, int otherwise = kDamagedFile);

// The system error that a failed result code of an engine names, given the error number
// the call left (0 for none); 0 lets that number speak.
using TErrorOfResult = int (*)(int result, int error);

// An engine call that returns a result code: it succeeded with one of the `accepted`
// codes and otherwise failed as `errorOf` names it.
template <typename Call>
TWriteResult CallEngine(Call&& call, std::initializer_list<int> accepted, TErrorOfResult errorOf) {
  errno = 0;
  const int result = call();
  const int error = errno;
  if (std::find(accepted.begin(), accepted.end(), result) != accepted.end()) return TWriteResult::Success();
  return EngineFailure(errorOf(result, error), error);
}

// An engine call that tells whether it succeeded; a failure that left no error number
// is `otherwise`.
template <typename Call>
TWriteResult CallEngine(Call&& call, int otherwise = kDamagedFile) {
  errno = 0;
  if (call()) return TWriteResult::Success();
  return EngineFailure(0, errno, otherwise);
}

}  // namespace bd
