#pragma once
// What the data-safety tests share: the writable corpus files of each format, the songs
// written to them and how a written song is compared with what reads back.

#include "model/MetaData.h"

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace bd::test {

struct TWritableFormat {
  const char* Name;
  TSongFormat Format;
};

inline constexpr TWritableFormat kWritableFormats[] = {
    {"Mp3", TSongFormat::Mp3}, {"Wav", TSongFormat::Wav}, {"Flac", TSongFormat::Flac}, {"Ogg", TSongFormat::Ogg},
    {"Mp4", TSongFormat::Mp4}, {"Ape", TSongFormat::Ape}, {"Wma", TSongFormat::Wma}, {"Aiff", TSongFormat::Aiff},
};

inline void PrintTo(const TWritableFormat& format, std::ostream* out) { *out << format.Name; }

// One write through the song model, as the user makes it.
struct TSongWrite {
  enum TKind { Fields, SetCover, DeleteCover };
  std::string Name;
  TKind Kind;
  TSong Song;         // what Fields writes
  std::string Cover;  // the JPEG picture SetCover writes
};

// Makes the write; its result, as the song model gives it.
bool Apply(const TSongWrite& write, const std::string& path);

// The corpus files the song model takes for the format, by extension, in path order.
std::vector<std::filesystem::path> CorpusFilesOf(TSongFormat format);

// A copy of `source` in `folder`, named `stem` with the source's extension.
std::string CopyInto(const std::filesystem::path& source, const std::filesystem::path& folder,
                     const std::string& stem);

// Every field every format writes, long and in Cyrillic, with 100 KB of lyrics.
TSong GrownSong();
// The same fields, short and in Latin letters, without lyrics.
TSong ShrunkSong();

// The fields of `read` that differ from `written`, named, for a failure message; empty
// when they agree. A missing track number reads as "0" from ID3v1 and MP4.
std::string FieldDifferences(const TSong& written, const TSong& read);

// The names of the folder's entries, sorted.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder);

}  // namespace bd::test
