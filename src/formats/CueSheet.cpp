#include "formats/CueSheet.h"

#include "base/SafeFile.h"
#include "base/Stream.h"
#include "base/Text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>

namespace bd {
namespace {

enum class TCommand {
  None,
  Catalog,
  CDTextFile,
  File,
  Flags,
  Index,
  ISRC,
  Performer,
  Postgap,
  Pregap,
  Rem,
  SongWriter,
  Title,
  Track
};

struct TKeyword {
  std::string_view Word;
  TCommand Command;
};

constexpr TKeyword kKeywords[] = {
    {"CATALOG", TCommand::Catalog},     {"CDTEXTFILE", TCommand::CDTextFile}, {"FILE", TCommand::File},
    {"FLAGS", TCommand::Flags},         {"INDEX", TCommand::Index},           {"ISRC", TCommand::ISRC},
    {"PERFORMER", TCommand::Performer}, {"POSTGAP", TCommand::Postgap},       {"PREGAP", TCommand::Pregap},
    {"REM", TCommand::Rem},             {"SONGWRITER", TCommand::SongWriter}, {"TITLE", TCommand::Title},
    {"TRACK", TCommand::Track},
};

struct TFileTypeWord {
  std::string_view Word;
  TCueSheetFiletype Type;
};

constexpr TFileTypeWord kFileTypes[] = {
    {"BINARY", TCueSheetFiletype::ftBINARY}, {"MOTOROLA", TCueSheetFiletype::ftMOTOROLA},
    {"AIFF", TCueSheetFiletype::ftAIFF},     {"WAVE", TCueSheetFiletype::ftWAVE},
    {"MP3", TCueSheetFiletype::ftMP3},
};

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kUtf16LEMark = "\xFF\xFE";
constexpr std::string_view kUtf16BEMark = "\xFE\xFF";
// Real sheets are a few kilobytes; a larger ".cue" file is something else.
constexpr int64_t kMaxSheetSize = 1 << 20;

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiUpper(x) == AsciiUpper(y); });
}

std::string AsciiUpper(std::string_view s) {
  std::string upper(s);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return AsciiUpper(c); });
  return upper;
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  return s;
}

// The first word of `line` and the text after it; a quote ends a word too.
std::string_view FirstWord(std::string_view line, std::string_view& rest) {
  line = TrimLeft(line);
  const size_t end = std::min(line.find_first_of(" \t\r\n\""), line.size());
  rest = line.substr(end);
  return line.substr(0, end);
}

TCommand CommandOf(std::string_view word) {
  for (const TKeyword& keyword : kKeywords)
    if (EqualsAsciiNoCase(word, keyword.Word)) return keyword.Command;
  return TCommand::None;
}

// The decimal number `text` starts with (at most `maxDigits` digits, then a blank or
// the end); `text` is left after it and its blanks.
bool TakeNumber(std::string_view& text, size_t maxDigits, int& number) {
  const size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
  if (digits == 0 || digits > maxDigits || (digits < text.size() && !IsSpace(text[digits]))) return false;
  std::from_chars(text.data(), text.data() + digits, number);
  text = TrimLeft(text.substr(digits));
  return true;
}

std::string Trimmed(std::string_view s) { return std::string(text::Trim(s)); }

// The text between the first pair of double quotes when it starts with one.
std::string Unquoted(std::string_view s) {
  s = text::Trim(s);
  if (s.empty() || s.front() != '"') return std::string(s);
  s.remove_prefix(1);
  return std::string(s.substr(0, s.find('"')));
}

std::string WithoutQuotes(std::string_view s) {
  std::string value(s);
  std::erase(value, '"');
  return value;
}

std::string_view FileTypeWord(TCueSheetFiletype type) {
  for (const TFileTypeWord& word : kFileTypes)
    if (word.Type == type) return word.Word;
  return "WAVE";
}

TCueSheetFiletype FileTypeOf(std::string_view word) {
  for (const TFileTypeWord& known : kFileTypes)
    if (EqualsAsciiNoCase(word, known.Word)) return known.Type;
  return TCueSheetFiletype::ftUNKNOWN;
}

// A FILE line's text: the name, quoted or not, and the type word after it.
void SplitFileText(std::string_view text, std::string& name, TCueSheetFiletype& type) {
  text = text::Trim(text);
  const size_t blank = text.find_last_of(" \t");
  type = blank == std::string_view::npos ? TCueSheetFiletype::ftUNKNOWN : FileTypeOf(text.substr(blank + 1));
  const bool quoted = !text.empty() && text.front() == '"';
  name = quoted || type == TCueSheetFiletype::ftUNKNOWN ? Unquoted(text) : Trimmed(text.substr(0, blank));
}

// "mm:ss:ff" in whole seconds; a malformed part counts as 0. Minutes may have more
// than two digits (images of more than 99 minutes exist), but not so many that the
// seconds overflow.
int TimeSeconds(std::string_view time) {
  const std::vector<std::string> parts = text::Split(text::Trim(time), ':');
  const auto part = [&](size_t i) {
    const std::string_view digits = i < parts.size() ? std::string_view(parts[i]) : std::string_view();
    int value = 0;
    const bool plain =
        !digits.empty() && digits.size() <= 6 && digits.find_first_not_of("0123456789") == std::string_view::npos;
    if (plain) std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
  };
  return part(0) * 60 + part(1);
}

// Calls `take` with every line of `text`, whatever ends its lines.
template <typename Take>
void ForEachLine(std::string_view text, Take take) {
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
    take(text.substr(start, i - start));
    if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
}

// The commands of a REM text: its lines, except that a line break inside double
// quotes (a value of several lines) belongs to the command. A quote after a backslash
// is part of the value.
std::vector<std::string_view> REMCommands(std::string_view rem) {
  std::vector<std::string_view> commands;
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i <= rem.size(); ++i) {
    if (i < rem.size() && rem[i] == '"' && (i == 0 || rem[i - 1] != '\\')) quoted = !quoted;
    if (i == rem.size() || (!quoted && rem.substr(i, kLineBreak.size()) == kLineBreak)) {
      commands.push_back(rem.substr(start, i - start));
      start = i + kLineBreak.size();
      ++i;
    }
  }
  return commands;
}

bool IsREMCommand(std::string_view line, std::string_view command, std::string_view& value) {
  return EqualsAsciiNoCase(FirstWord(line, value), command);
}

// Reads a sheet line by line. A keyword counts only as the first word of a line, so
// a title or comment may hold any keyword, quoted or not. A line that starts with no
// keyword goes on a REM text (whose quoted values may span lines, as lyrics do) and
// is dropped after any other line rather than spoil its value.
class TSheetScanner {
 public:
  TSheetScanner(TCueHeader& header, std::vector<TCueTrack>& tracks) : header_(header), tracks_(tracks) {}

  void ScanLine(std::string_view line) {
    line = text::Trim(line);
    if (line.empty()) return;
    std::string_view argument;
    const TCommand command = CommandOf(FirstWord(line, argument));
    argument = TrimLeft(argument);
    if (command != TCommand::None && Begin(command, argument)) {
      command_ = command;
      AppendToField(argument);
    } else if (command_ == TCommand::Rem) {
      AppendToField(line);
    }
  }

 private:
  bool Begin(TCommand command, std::string_view& argument) {
    switch (command) {
      case TCommand::File:
        inHeader_ = false;
        // Inside a track whose audio has not begun (EAC puts the FILE line between
        // INDEX 00 and INDEX 01) the file is that track's; otherwise it starts the next.
        if (fileOpened_ || (trackOpened_ && !tracks_.back().Index[1].empty())) trackOpened_ = false;
        fileOpened_ = true;
        if (!trackOpened_) tracks_.emplace_back();
        return true;
      case TCommand::Track:
        return BeginTrack(argument);
      case TCommand::Index:
        return TakeNumber(argument, 2, index_);
      default:
        return true;
    }
  }

  // A TRACK line right after a FILE line belongs to the track the FILE line opened;
  // any other opens a track, but only with a number from 1 on.
  bool BeginTrack(std::string_view argument) {
    const bool opensTrack = trackOpened_ || !fileOpened_;
    if (opensTrack) {
      int number = 0;
      if (!TakeNumber(argument, 3, number) || number < 1) return false;
      inHeader_ = false;
      fileOpened_ = false;
      tracks_.emplace_back();
    }
    trackOpened_ = true;
    return true;
  }

  void AppendToField(std::string_view text) {
    std::string* field = Field();
    if (field == nullptr) return;
    if (!field->empty()) field->append(kLineBreak);
    field->append(text);
  }

  std::string* Field() {
    if (inHeader_) return HeaderField();
    return tracks_.empty() ? nullptr : TrackField(tracks_.back());
  }

  std::string* HeaderField() {
    switch (command_) {
      case TCommand::Catalog:
        return &header_.Catalog;
      case TCommand::CDTextFile:
        return &header_.CDTextFile;
      case TCommand::Performer:
        return &header_.Performer;
      case TCommand::Rem:
        return &header_.REM;
      case TCommand::SongWriter:
        return &header_.SongWriter;
      case TCommand::Title:
        return &header_.Title;
      default:
        return nullptr;
    }
  }

  std::string* TrackField(TCueTrack& track) {
    switch (command_) {
      case TCommand::File:
        return &track.FileName;
      case TCommand::Flags:
        return &track.Flags;
      case TCommand::Index:
        return &track.Index.Entry(index_);
      case TCommand::ISRC:
        return &track.ISRC;
      case TCommand::Performer:
        return &track.Performer;
      case TCommand::Postgap:
        return &track.POSTGAP;
      case TCommand::Pregap:
        return &track.PREGAP;
      case TCommand::Rem:
        return &track.REM;
      case TCommand::SongWriter:
        return &track.SongWriter;
      case TCommand::Title:
        return &track.Title;
      case TCommand::Track:
        return &track.DataType;
      default:
        return nullptr;
    }
  }

  TCueHeader& header_;
  std::vector<TCueTrack>& tracks_;
  TCommand command_ = TCommand::None;
  bool inHeader_ = true;
  bool trackOpened_ = false;
  bool fileOpened_ = false;
  int index_ = 0;
};

// A sheet whose text the code page cannot hold is written as UTF-8 with a mark
// instead, which `encoding` then tells.
std::string EncodeSheet(const std::string& text, TCueEncoding& encoding) {
  if (encoding == TCueEncoding::CodePage) {
    std::string bytes = text::ToCodePage(text);
    if (text::FromCodePage(bytes) == text) return bytes;
    encoding = TCueEncoding::Utf8Bom;
  }
  switch (encoding) {
    case TCueEncoding::Utf8:
      return text;
    case TCueEncoding::Utf16LE:
      return std::string(kUtf16LEMark) + text::ToUtf16Bytes(text, false);
    case TCueEncoding::Utf16BE:
      return std::string(kUtf16BEMark) + text::ToUtf16Bytes(text, true);
    default:
      return std::string(text::kUtf8Bom) + text;
  }
}

// Only REM texts span lines; a line break in any other value becomes a blank.
std::string OneLine(std::string line) {
  std::replace_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return line;
}

// Builds the lines of a written sheet.
class TSheetWriter {
 public:
  void Line(std::string line) { text_.append(line).append(kLineBreak); }

  void Value(std::string_view format, const std::string& value) {
    if (!value.empty()) Line(OneLine(Format(format, value)));
  }

  void Quoted(std::string_view format, const std::string& value) {
    if (!value.empty()) Line(OneLine(Format(format, WithoutQuotes(value))));
  }

  void FileLine(const std::string& name, TCueSheetFiletype type) {
    if (!name.empty()) Line(OneLine("FILE \"" + WithoutQuotes(name) + "\" " + std::string(FileTypeWord(type))));
  }

  // Every line of a value of several lines is a REM line of its own; empty lines are
  // kept only inside such a value.
  void REMLines(std::string_view prefix, const std::string& rem) {
    for (std::string_view command : REMCommands(rem)) {
      if (text::Trim(command).empty()) continue;
      ForEachLine(command, [&](std::string_view line) { Line(std::string(prefix) + "REM " + std::string(line)); });
    }
  }

  const std::string& Text() const { return text_; }

 private:
  static std::string Format(std::string_view format, const std::string& value) {
    const size_t at = format.find("%s");
    return std::string(format.substr(0, at)) + value + std::string(format.substr(at + 2));
  }

  std::string text_;
};

template <typename Field>
bool AllTracksShare(const std::vector<TCueTrack>& tracks, Field field) {
  return std::all_of(tracks.begin(), tracks.end(), [&](const TCueTrack& t) { return field(t) == field(tracks[0]); });
}

}  // namespace

const std::string& TCueIndexes::operator[](int number) const {
  static const std::string kNone;
  for (const auto& [entry, time] : entries_)
    if (entry == number) return time;
  return kNone;
}

std::string& TCueIndexes::Entry(int number) {
  auto at = std::lower_bound(entries_.begin(), entries_.end(), number,
                             [](const auto& entry, int n) { return entry.first < n; });
  if (at == entries_.end() || at->first != number) at = entries_.insert(at, {number, std::string()});
  return at->second;
}

bool TCueSheet::LoadFromFile(const std::string& FileName) {
  auto file = TFileStream::Open(FileName, TOpenMode::Read);
  std::string bytes;
  if (!file || file->Size() > kMaxSheetSize || !file->ReadBytes(bytes, static_cast<size_t>(file->Size())))
    return false;
  Clear();
  FFileName = FileName;
  Parse(text::DecodeTextFile(bytes, &encoding_));
  return true;
}

void TCueSheet::Parse(std::string_view text) {
  TSheetScanner scanner(CueHeader, Tracks);
  ForEachLine(text, [&](std::string_view line) { scanner.ScanLine(line); });
  CleanUp();
  MoveSharedFieldsToHeader();
}

void TCueSheet::CleanUp() {
  CueHeader.Catalog = Trimmed(CueHeader.Catalog);
  CueHeader.CDTextFile = Unquoted(CueHeader.CDTextFile);
  CueHeader.Title = Unquoted(CueHeader.Title);
  CueHeader.Performer = Unquoted(CueHeader.Performer);
  CueHeader.SongWriter = Unquoted(CueHeader.SongWriter);
  CueHeader.REM = Trimmed(CueHeader.REM);
  for (TCueTrack& track : Tracks) {
    const std::string fileText = std::move(track.FileName);
    SplitFileText(fileText, track.FileName, track.FileType);
    std::string_view dataType = TrimLeft(track.DataType);
    dataType.remove_prefix(std::min(dataType.find_first_not_of("0123456789"), dataType.size()));
    track.DataType = Trimmed(dataType);
    track.Title = Unquoted(track.Title);
    track.Performer = Unquoted(track.Performer);
    track.SongWriter = Unquoted(track.SongWriter);
    for (std::string* field : {&track.Flags, &track.PREGAP, &track.ISRC, &track.POSTGAP, &track.REM})
      *field = Trimmed(*field);
    for (auto& [number, time] : track.Index.Entries()) time = Trimmed(time);
  }
}

// A track without a FILE line of its own goes on in the file before it; a sheet of
// one audio file names it in the header only. The disc's performer may stand only at
// the first track.
void TCueSheet::MoveSharedFieldsToHeader() {
  if (Tracks.empty()) return;
  for (size_t i = 1; i < Tracks.size(); ++i) {
    if (!Tracks[i].FileName.empty()) continue;
    Tracks[i].FileName = Tracks[i - 1].FileName;
    Tracks[i].FileType = Tracks[i - 1].FileType;
  }
  if (AllTracksShare(Tracks, [](const TCueTrack& t) { return t.FileName; })) {
    CueHeader.FileName = Tracks[0].FileName;
    CueHeader.FileType = Tracks[0].FileType;
    for (TCueTrack& track : Tracks) {
      track.FileName.clear();
      track.FileType = TCueSheetFiletype::ftUNKNOWN;
    }
  }
  const bool othersLackPerformer =
      std::all_of(Tracks.begin() + 1, Tracks.end(), [](const TCueTrack& t) { return t.Performer.empty(); });
  if (CueHeader.Performer.empty() && othersLackPerformer) CueHeader.Performer = Tracks[0].Performer;
  for (TCueTrack& track : Tracks)
    if (track.Performer.empty()) track.Performer = CueHeader.Performer;
}

bool TCueSheet::SaveToFile(const std::string& FileName, int* error) {
  const auto fail = [&](int code) {
    if (error) *error = code;
    return false;
  };
  const std::string path = FileName.empty() ? FFileName : FileName;
  if (Tracks.empty()) return fail(ENODATA);
  if (path.empty()) return fail(ENOENT);
  TCueEncoding encoding = encoding_;
  const std::string bytes = EncodeSheet(Compose(), encoding);
  TReplaceOptions options;
  options.CreateMissing = true;
  const TReplaceResult result = ReplaceFileRegions(path, {{0, kToEndOfFile, bytes}}, options);
  if (!result.Ok()) return fail(result.Error);
  LoadFromFile(path);
  return true;
}

std::string TCueSheet::Compose() const {
  const auto fileOf = [&](const TCueTrack& t) { return t.FileName.empty() ? CueHeader.FileName : t.FileName; };
  const auto typeOf = [&](const TCueTrack& t) { return t.FileName.empty() ? CueHeader.FileType : t.FileType; };
  const bool sharedFile = AllTracksShare(Tracks, fileOf);
  // The disc's performer and song writer stay when the tracks differ (a compilation
  // keeps its "Various Artists").
  const auto discValue = [&](std::string TCueTrack::*field, const std::string& disc) {
    return AllTracksShare(Tracks, [&](const TCueTrack& t) { return t.*field; }) ? Tracks[0].*field : disc;
  };

  TSheetWriter sheet;
  sheet.REMLines("", CueHeader.REM);
  sheet.Value("CATALOG %s", CueHeader.Catalog);
  sheet.Quoted("CDTEXTFILE \"%s\"", CueHeader.CDTextFile);
  sheet.Quoted("PERFORMER \"%s\"", discValue(&TCueTrack::Performer, CueHeader.Performer));
  sheet.Quoted("TITLE \"%s\"", CueHeader.Title);
  sheet.Quoted("SONGWRITER \"%s\"", discValue(&TCueTrack::SongWriter, CueHeader.SongWriter));
  if (sharedFile) sheet.FileLine(fileOf(Tracks[0]), typeOf(Tracks[0]));
  for (size_t i = 0; i < Tracks.size(); ++i) {
    const TCueTrack& track = Tracks[i];
    const bool fileChanges = i == 0 || fileOf(track) != fileOf(Tracks[i - 1]) || typeOf(track) != typeOf(Tracks[i - 1]);
    if (!sharedFile && fileChanges) sheet.FileLine(fileOf(track), typeOf(track));
    char number[16];
    std::snprintf(number, sizeof number, "%.2d", static_cast<int>(i + 1));
    sheet.Line(OneLine("  TRACK " + std::string(number) + " " + track.DataType));
    sheet.REMLines("    ", track.REM);
    sheet.Quoted("    TITLE \"%s\"", track.Title);
    sheet.Quoted("    PERFORMER \"%s\"", track.Performer);
    sheet.Quoted("    SONGWRITER \"%s\"", track.SongWriter);
    sheet.Value("    FLAGS %s", track.Flags);
    sheet.Value("    PREGAP %s", track.PREGAP);
    sheet.Value("    ISRC %s", track.ISRC);
    for (const auto& [entry, time] : track.Index.Entries()) {
      std::snprintf(number, sizeof number, "%.2d", entry);
      sheet.Value("    INDEX " + std::string(number) + " %s", time);
    }
    sheet.Value("    POSTGAP %s", track.POSTGAP);
  }
  return sheet.Text();
}

void TCueSheet::Clear() {
  CueHeader = TCueHeader{};
  Tracks.clear();
  FFileName.clear();
  encoding_ = TCueEncoding::CodePage;
}

int TCueSheet::Add(const TCueTrack& CueTrack) {
  TCueTrack& track = Tracks.emplace_back(CueTrack);
  std::string& pregapStart = track.Index.Entry(0);
  if (pregapStart.empty()) pregapStart = "00:00:00";
  return Count();
}

int TCueSheet::GetStart(int Index) const {
  if (Index < 0 || Index >= Count()) return 0;
  return TimeSeconds(Tracks[static_cast<size_t>(Index)].Index[1]);
}

int TCueSheet::GetDuration(int Index) const {
  if (Index < 0 || Index + 1 >= Count()) return 0;
  return std::max(0, GetStart(Index + 1) - GetStart(Index));
}

bool TCueSheet::GetREMValue(std::string_view REM, std::string_view Command, std::string& Value) {
  for (std::string_view line : REMCommands(REM)) {
    std::string_view value;
    if (!IsREMCommand(line, Command, value)) continue;
    Value = Trimmed(value);
    text::ReplaceAll(Value, "\\\"", "\"");
    std::erase(Value, '"');
    return true;
  }
  return false;
}

bool TCueSheet::DelREMComand(std::string& REM, std::string_view Command) {
  std::string kept;
  bool found = false;
  for (std::string_view line : REMCommands(REM)) {
    std::string_view value;
    if (IsREMCommand(line, Command, value)) {
      found = true;
    } else if (!text::Trim(line).empty()) {
      if (!kept.empty()) kept.append(kLineBreak);
      kept.append(line);
    }
  }
  if (found) REM = Trimmed(kept);
  return found;
}

void TCueSheet::AppendREMValue(std::string& REM, std::string_view Command, std::string_view Value) {
  if (!REM.empty()) REM.append(kLineBreak);
  REM += AsciiUpper(Command) + " \"" + WithoutQuotes(Value) + "\"";
  REM = Trimmed(REM);
}

void TCueSheet::SetREMValue(std::string& REM, std::string_view Command, std::string_view Value) const {
  DelREMComand(REM, Command);
  // Read after the deletion: `REM` may be the disc's own text.
  std::string discValue;
  GetREMValue(CueHeader.REM, Command, discValue);
  if (discValue != WithoutQuotes(Value)) AppendREMValue(REM, Command, Value);
}

bool TCueSheet::REMTrackCommonValue(std::string_view Command, std::string& Value, bool AddToCueHeader) {
  std::string common;
  for (size_t i = 0; i < Tracks.size(); ++i) {
    std::string value;
    if (!GetREMValue(Tracks[i].REM, Command, value) || (i > 0 && value != common)) return false;
    common = std::move(value);
  }
  if (Tracks.empty()) return false;
  for (TCueTrack& track : Tracks) DelREMComand(track.REM, Command);
  if (common.empty())
    DelREMComand(CueHeader.REM, Command);
  else if (AddToCueHeader)
    SetREMValue(CueHeader.REM, Command, common);
  Value = std::move(common);
  return true;
}

}  // namespace bd
