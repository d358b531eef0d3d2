#pragma once
// CUE sheets: disc-level fields, tracks with their INDEX times, and free REM lines at
// both levels. Reading is tolerant (keywords in any letter case, any line ends, text
// of unknown lines kept in the field being read); writing uses one fixed layout in the
// encoding the sheet came in.

#include "base/Text.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bd {

enum class TCueSheetFiletype { ftUNKNOWN, ftBINARY, ftMOTOROLA, ftAIFF, ftWAVE, ftMP3 };

// How the sheet's file is encoded: the 8-bit code page, or Unicode told by a
// byte-order mark (UTF-8 also without one when the bytes are valid UTF-8).
using TCueEncoding = text::TTextEncoding;

// INDEX 00 to 99 of a track, each a time "mm:ss:ff". Only the entries a sheet sets take
// room: a sheet of many tracks must not cost a hundred strings each.
class TCueIndexes {
 public:
  static constexpr int kCount = 100;

  // Empty for an entry never set.
  const std::string& operator[](int number) const;
  // The entry, created empty when missing.
  std::string& Entry(int number);
  // The entries set, in number order.
  const std::vector<std::pair<int, std::string>>& Entries() const { return entries_; }
  std::vector<std::pair<int, std::string>>& Entries() { return entries_; }

 private:
  std::vector<std::pair<int, std::string>> entries_;
};

struct TCueHeader {
  std::string Catalog;
  std::string CDTextFile;
  std::string FileName;  // the one audio file of a single-file sheet
  TCueSheetFiletype FileType = TCueSheetFiletype::ftUNKNOWN;
  std::string Title;
  std::string Performer;
  std::string SongWriter;
  std::string REM;  // one command per line, lines separated by "\r\n"
};

struct TCueTrack {
  std::string DataType;  // the text after the track number, such as AUDIO
  std::string FileName;  // empty when the sheet's one file holds the track
  TCueSheetFiletype FileType = TCueSheetFiletype::ftUNKNOWN;
  std::string Flags;
  std::string PREGAP;
  std::string ISRC;
  std::string Title;
  std::string Performer;
  std::string SongWriter;
  std::string REM;
  TCueIndexes Index;
  std::string POSTGAP;
};

class TCueSheet {
 public:
  // True when the file could be read; it is then parsed whatever it holds. Otherwise
  // (also for a file of more than a megabyte, which is no sheet) the sheet stays as it
  // was.
  bool LoadFromFile(const std::string& FileName);
  // Writes the sheet (to the file last loaded when `FileName` is empty) and loads it
  // again from there. False, with errno in `error`, when it was not written; a sheet
  // without tracks is never written.
  bool SaveToFile(const std::string& FileName = {}, int* error = nullptr);
  void Clear();
  // Appends a copy; an empty INDEX 00 becomes "00:00:00". Returns the new count.
  int Add(const TCueTrack& CueTrack);

  int Count() const { return static_cast<int>(Tracks.size()); }
  const std::string& FileName() const { return FFileName; }
  TCueEncoding Encoding() const { return encoding_; }

  // Whole seconds from the track's INDEX 01 to the next track's; 0 for the last track
  // and when the times do not increase.
  int GetDuration(int Index) const;
  // Whole seconds of the track's INDEX 01 (frames ignored); 0 when it is malformed.
  int GetStart(int Index) const;

  // REM texts hold one command per line, the command its first word; quoted values may
  // span lines. Look-ups ignore letter case.
  // The command's value without double quotes; false when the text lacks it.
  static bool GetREMValue(std::string_view REM, std::string_view Command, std::string& Value);
  // Removes every line of the command; false when there was none.
  static bool DelREMComand(std::string& REM, std::string_view Command);
  // Adds a line for the command, whatever the text already holds.
  static void AppendREMValue(std::string& REM, std::string_view Command, std::string_view Value);
  // Replaces the command's lines by one holding `Value`, unless the disc's REM has the
  // same value: a track never repeats what the disc says.
  void SetREMValue(std::string& REM, std::string_view Command, std::string_view Value) const;
  // When every track has the command with one value: takes it from the tracks into
  // `Value` and, with `AddToCueHeader`, into the disc's REM (an empty value removes the
  // disc's line instead). False when the tracks differ.
  bool REMTrackCommonValue(std::string_view Command, std::string& Value, bool AddToCueHeader);

  TCueHeader CueHeader;
  std::vector<TCueTrack> Tracks;

 private:
  void Parse(std::string_view text);
  void MoveSharedFieldsToHeader();
  void CleanUp();
  std::string Compose() const;

  std::string FFileName;
  TCueEncoding encoding_ = TCueEncoding::CodePage;
};

}  // namespace bd
