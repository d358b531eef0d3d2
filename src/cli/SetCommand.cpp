// bdtag set: writes the named tag fields and the cover of song files, or a track of
// CUE sheets, through the tag editor; the fields not named keep their values.

#include "app/TagEditorFrame.h"
#include "base/Stream.h"
#include "base/Text.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/ConsoleInterface.h"
#include "cli/ReplaceOptions.h"
#include "cli/RowsOutput.h"
#include "cli/SongRows.h"
#include "model/CoverImage.h"
#include "model/CueSongs.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace bd::cli {
namespace {

// Maps an option name to the TSong text member it writes.
struct TFieldOption {
  std::string_view Name;
  TCompactText TSong::*Field;
};

// Drives both the recognition of field options and the writing of their values. --lyrics-file
// reuses the "--lyrics" entry.
constexpr TFieldOption kFieldOptions[] = {
    {"--title", &TSong::Title},         {"--artist", &TSong::Artist},       {"--album", &TSong::Album},
    {"--year", &TSong::Year},           {"--track", &TSong::Track},         {"--genre", &TSong::Genre},
    {"--comment", &TSong::Comment},     {"--composer", &TSong::Composer},   {"--band", &TSong::Band},
    {"--copyright", &TSong::Copyright}, {"--url", &TSong::URL},             {"--encoder", &TSong::Encoder},
    {"--publisher", &TSong::Publisher}, {"--lyrics", &TSong::Lyrics},
};

constexpr std::string_view kCoverOption = "--cover";
constexpr std::string_view kDeleteCoverOption = "--delete-cover";
constexpr std::string_view kLyricsFileOption = "--lyrics-file";
constexpr std::string_view kTrackIndexOption = "--track-index";
constexpr std::string_view kDryRunOption = "--dry-run";

enum class TCoverAction { Keep, Set, Delete };

// Points into kFieldOptions; the value has already passed the UTF-8 check, and lyrics have already
// been converted to "\r\n" breaks.
struct TFieldValue {
  const TFieldOption* Option;
  std::string Value;
};

// Fields keep the given order, and a field may appear more than once. The cover action may be set
// only once, or repeated unchanged.
struct TSetOptions {
  std::vector<TFieldValue> Fields;
  TCoverAction Cover = TCoverAction::Keep;
  std::string CoverFile;
  TReplaceOptions Replace;
  bool DryRun = false;
  std::vector<std::string> Files;
  int TrackIndex = 0;  // the track of the CUE sheets, from 1; 0 for song files
};

// The extension compared is the one LowerFileExt returns.
bool IsCueName(const std::string& path) { return LowerFileExt(path) == ".cue"; }

// A sheet's tracks are named by number, and a sheet keeps no cover, band, publisher
// or track number.
std::string CueSheetUsageError(const TSetOptions& options) {
  // Without --track-index, any sheet among the files is an error. With it, every file must be a
  // sheet.
  if (options.TrackIndex == 0)
    return std::any_of(options.Files.begin(), options.Files.end(), IsCueName) ? "для листа CUE нужен --track-index N"
                                                                               : "";
  if (!std::all_of(options.Files.begin(), options.Files.end(), IsCueName)) return "--track-index только для листов CUE";
  if (options.Cover != TCoverAction::Keep) return "у листа CUE нет обложки";
  for (const TFieldValue& field : options.Fields)
    if (const auto member = field.Option->Field;
        member == &TSong::Band || member == &TSong::Publisher || member == &TSong::Track)
      return "--band, --publisher и --track в лист CUE не записываются";
  return "";
}

// Returns a pointer into the static table, so TFieldValue may keep it; nullptr for other names.
const TFieldOption* FieldOfOption(std::string_view name) {
  for (const TFieldOption& option : kFieldOptions)
    if (option.Name == name) return &option;
  return nullptr;
}

// Songs keep lyric lines apart with "\r\n", whatever the terminal or the file used.
std::string WithSongLineBreaks(std::string text) {
  text::ReplaceAll(text, "\r\n", "\n");
  text::ReplaceAll(text, "\r", "\n");
  text::ReplaceAll(text, "\n", "\r\n");
  return text;
}

std::optional<std::string> ReadTextFile(const std::string& path) {
  std::string bytes;
  if (!ReadFileBytes(path, bytes)) return std::nullopt;
  return bytes;
}

// The same action given twice is accepted; --cover together with --delete-cover is a usage error.
std::string SetCoverAction(TCoverAction action, TSetOptions& options) {
  if (options.Cover != TCoverAction::Keep && options.Cover != action)
    return "--cover и --delete-cover нельзя указать вместе";
  options.Cover = action;
  return "";
}

// givenAs names the option in the error message when the value came from a file rather than from
// the command line.
std::string AddField(const TFieldOption& field, std::string value, TSetOptions& options,
                     std::string_view givenAs = {}) {
  if (!text::IsValidUtf8(value))
    return "значение " + std::string(givenAs.empty() ? field.Name : givenAs) + " не в кодировке UTF-8";
  if (field.Field == &TSong::Lyrics) value = WithSongLineBreaks(std::move(value));
  options.Fields.push_back({&field, std::move(value)});
  return "";
}

// File bytes pass through the same UTF-8 check and line-break conversion as --lyrics.
std::string AddLyricsFile(const std::string& path, TSetOptions& options) {
  std::optional<std::string> lyrics = ReadTextFile(path);
  if (!lyrics) return "не удалось прочитать " + path;
  return AddField(*FieldOfOption("--lyrics"), std::move(*lyrics), options, kLyricsFileOption);
}

// Accepts 1 to INT_MAX, because 0 stands for song files.
std::string SetTrackIndex(const std::string& value, TSetOptions& options) {
  const std::optional<int> index = IntegerIn(value, 1, std::numeric_limits<int>::max());
  if (!index) return "после --track-index нужен номер дорожки (с 1)";
  options.TrackIndex = *index;
  return "";
}

// Flags first; replace options and every field name take a value.
TOptionKind SetOptionKind(std::string_view name) {
  if (name == kDeleteCoverOption || name == kDryRunOption) return TOptionKind::Flag;
  const bool withValue = name == kCoverOption || name == kLyricsFileOption || name == kTrackIndexOption ||
                         IsReplaceOption(name) || FieldOfOption(name) != nullptr;
  return withValue ? TOptionKind::WithValue : TOptionKind::Unknown;
}

// The final dereference relies on SetOptionKind having admitted only field names for whatever is
// left.
std::string ApplySetOption(const std::string& name, const std::string& value, TSetOptions& options) {
  if (name == kDeleteCoverOption) return SetCoverAction(TCoverAction::Delete, options);
  if (name == kDryRunOption) {
    options.DryRun = true;
    return "";
  }
  if (name == kCoverOption) {
    options.CoverFile = value;
    return SetCoverAction(TCoverAction::Set, options);
  }
  if (name == kLyricsFileOption) return AddLyricsFile(value, options);
  if (name == kTrackIndexOption) return SetTrackIndex(value, options);
  if (IsReplaceOption(name)) return AddReplaceOption(name, value, options.Replace);
  return AddField(*FieldOfOption(name), value, options);
}

// Something to write is required first, then files, then the sheet rules.
std::string UsageErrorOf(const TSetOptions& options) {
  if (options.Fields.empty() && options.Cover == TCoverAction::Keep) return "не указано, что записать";
  if (options.Files.empty()) return "не указан ни один файл";
  return CueSheetUsageError(options);
}

std::string ParseSetOptions(const std::vector<std::string>& args, TSetOptions& options) {
  const TOptionRules rules{SetOptionKind, [&options](const std::string& name, const std::string& value) {
                             return ApplySetOption(name, value, options);
                           }};
  std::string error = ScanArguments(args, rules, options.Files);
  return error.empty() ? UsageErrorOf(options) : error;
}

// The song of a file, or of track `trackIndex` (from 1) of a CUE sheet, which `sheet`
// then holds for the write; the reason when there is none.
std::optional<std::string> ReadSongToEdit(const std::string& path, int trackIndex, TCueSongs& sheet, TSong& song) {
  // Index 0 reads a song file. For a sheet, index 3 of a two-track sheet gives 2 >= 2, which is
  // reported as no such track.
  if (trackIndex == 0) return ReadListedSong(path, song);
  TSongs tracks;
  if (!sheet.Read(path, tracks)) return "не удалось прочитать лист CUE";
  const auto index = static_cast<size_t>(trackIndex - 1);
  if (index >= tracks.size()) return "в листе нет дорожки " + std::to_string(trackIndex);
  song = tracks[index];
  return std::nullopt;
}

constexpr std::string_view kUnsavedTitle = "Не удалось сохранить";

// The rows the tag editor's live preview would show; nothing is written.
int PreviewFiles(const TSetOptions& options, const TfrTagEditor& editor, TConsoleInterface& ui) {
  TListView view(FileSongColumns());
  TSongs songs;
  TBatchResult failures;
  for (const std::string& path : options.Files) {
    TCueSongs sheet;
    TSong song;
    if (const auto reason = ReadSongToEdit(path, options.TrackIndex, sheet, song)) {
      failures.Fail(path, *reason);
      continue;
    }
    AddSong(song, songs);
    view.Add({ExtractFileName(song.FileName), 0, {}, static_cast<int>(songs.size()), true});
  }
  editor.Preview(view, songs);
  PrintSelectedRows(view);
  ReportFailures(kUnsavedTitle, failures, ui);
  return failures.Empty() ? kExitOk : kExitFailed;
}

// Each file is read when its turn comes, so that a file given twice is edited as the
// first save left it.
int SaveFiles(const TSetOptions& options, TfrTagEditor& editor) {
  // Next returning false stops the loop early. For song files TrackIndex - 1 is -1, and the sheet
  // stays unread.
  TfrTagEditor::TSave save(editor, static_cast<int>(options.Files.size()));
  for (const std::string& path : options.Files) {
    if (!save.Next(path)) break;
    TCueSongs sheet;
    TSong song;
    if (const auto reason = ReadSongToEdit(path, options.TrackIndex, sheet, song))
      save.Fail(path, *reason);
    else
      save.Save(std::move(song), path, &sheet, options.TrackIndex - 1);
  }
  // Finish yields the collected failures; any failure makes the exit a failure.
  return save.Finish().Empty() ? kExitOk : kExitFailed;
}

// The editor with the options' fields ticked; the usage error, or "".
std::string ConfigureEditor(const TSetOptions& options, TfrTagEditor& editor) {
  // Sheets switch the editor to CUE mode. Delete passes an empty picture, while Set fails unless
  // the file loads as JPEG. Replace options are configured last.
  if (options.TrackIndex > 0) editor.SetInterfaceMode(TInterfaceMode::imCUE);
  for (const TFieldValue& field : options.Fields) editor.SetField(field.Option->Field, field.Value);
  if (options.Cover != TCoverAction::Keep) {
    TCoverImage picture;
    if (options.Cover == TCoverAction::Set && !picture.LoadFromFile(options.CoverFile))
      return options.CoverFile + " не изображение JPEG";
    editor.SetCoverToWrite(std::move(picture));
  }
  return ConfigureRegRep(options.Replace, editor.RegRep());
}

}  // namespace

// Parses, configures the editor, then either previews or saves.
int SetCommand(const std::vector<std::string>& args, TConsoleInterface& ui) {
  TSetOptions options;
  std::string error = ParseSetOptions(args, options);
  if (!error.empty()) return UsageError(error);
  TfrTagEditor editor;
  if (error = ConfigureEditor(options, editor); !error.empty()) return UsageError(error);
  return options.DryRun ? PreviewFiles(options, editor, ui) : SaveFiles(options, editor);
}

}  // namespace bd::cli
