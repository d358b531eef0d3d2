#include "model/MetaData.h"

#include "base/SafeFile.h"
#include "base/Text.h"
#include "model/FileControl.h"
#include "model/SongFormats.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

namespace bd {
namespace {

std::string& LastWriteErrorSlot() {
  thread_local std::string error;
  return error;
}

int64_t FileSizeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
}
}  // namespace

const TSongFormatIO& SongFormatIO(TSongFormat format) {
  static constexpr TSongFormatIO kMp3{ReadMP3Song, WriteMP3Song, ReadID3v2Cover, WriteID3v2Cover};
  static constexpr TSongFormatIO kWav{ReadWAVSong, WriteWAVSong, ReadID3v2Cover, WriteID3v2Cover};
  static constexpr TSongFormatIO kAiff{ReadAIFFSong, WriteAIFFSong, ReadID3v2Cover, WriteID3v2Cover};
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
    case TSongFormat::Aiff:
      return kAiff;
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
  // The engines that open the file tell its size as they find it; a file that no engine
  // could parse still has one, from the file system.
  song.Performance.FileSize = 0;
  if (const auto read = SongFormatIO(format).Read) read(fileName, song);
  if (song.Performance.FileSize == 0) song.Performance.FileSize = FileSizeOf(fileName);
  return true;
}

// A file that is not a song file fails without a reason: there was nothing to write.
TWriteResult WriteSong(const std::string& fileName, const TSong& song) {
  const TSongFormat format = FormatOfFile(fileName);
  if (format == TSongFormat::None) return RecordLastWrite(TWriteResult::Failure({}));
  const auto write = SongFormatIO(format).Write;
  TWriteResult result = CheckWritable(fileName, write != nullptr);
  if (result) result = write(fileName, song);
  return RecordLastWrite(std::move(result));
}

// Writers change existing files only: one removed since it was listed is not made again.
TWriteResult CheckWritable(const std::string& fileName, bool formatHasWriter) {
  // A format without a writer says so rather than pretend the write happened.
  const int error = formatHasWriter ? RegularFileError(fileName) : ENOTSUP;
  return error == 0 ? TWriteResult::Success() : TWriteResult::FromError(error);
}

const std::string& LastWriteError() { return LastWriteErrorSlot(); }

TWriteResult RecordLastWrite(TWriteResult result) {
  LastWriteErrorSlot() = result.Reason();
  return result;
}

TWriteResult EngineFailure(int named, int callError, int otherwise) {
  return TWriteResult::FromError(named != 0 ? named : callError != 0 ? callError : otherwise);
}

std::string NormalizeLyricsLineBreaks(std::string lyrics) {
  text::ReplaceAll(lyrics, "\r\n", "\r");
  text::ReplaceAll(lyrics, "\r", "\r\n");
  return lyrics;
}

}  // namespace bd
