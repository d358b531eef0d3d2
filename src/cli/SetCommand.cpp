// bdtag set: writes the named tag fields and the cover of song files, or a track of
// CUE sheets; the fields not named keep their values. The fields shown in the song
// list are masks evaluated per song, as the tag editor saves them.

#include "base/Progress.h"
#include "base/Stream.h"
#include "base/Text.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/ConsoleInterface.h"
#include "cli/ReplaceOptions.h"
#include "cli/RowsOutput.h"
#include "cli/SongRows.h"
#include "model/CoverImage.h"
#include "operations/TagNameGen.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace bd::cli {
namespace {

struct TFieldOption {
  std::string_view Name;
  std::string TSong::*Field;
  bool Mask;  // evaluated per song; the other fields are taken as given
};

constexpr TFieldOption kFieldOptions[] = {
    {"--title", &TSong::Title, true},          {"--artist", &TSong::Artist, true},
    {"--album", &TSong::Album, true},          {"--year", &TSong::Year, true},
    {"--track", &TSong::Track, true},          {"--genre", &TSong::Genre, true},
    {"--comment", &TSong::Comment, false},     {"--composer", &TSong::Composer, false},
    {"--band", &TSong::Band, false},           {"--copyright", &TSong::Copyright, false},
    {"--url", &TSong::URL, false},             {"--encoder", &TSong::Encoder, false},
    {"--publisher", &TSong::Publisher, false}, {"--lyrics", &TSong::Lyrics, false},
};

constexpr std::string_view kCoverOption = "--cover";
constexpr std::string_view kDeleteCoverOption = "--delete-cover";
constexpr std::string_view kLyricsFileOption = "--lyrics-file";
constexpr std::string_view kTrackIndexOption = "--track-index";
constexpr std::string_view kDryRunOption = "--dry-run";

enum class TCoverAction { Keep, Set, Delete };

struct TFieldValue {
  const TFieldOption* Option;
  std::string Value;
};

struct TSetOptions {
  std::vector<TFieldValue> Fields;
  TCoverAction Cover = TCoverAction::Keep;
  std::string CoverFile;
  TReplaceOptions Replace;
  bool DryRun = false;
  std::vector<std::string> Files;
  int TrackIndex = 0;  // the track of the CUE sheets, from 1; 0 for song files
};

bool IsCueName(const std::string& path) { return LowerFileExt(path) == ".cue"; }

// A sheet's tracks are named by number, and a sheet keeps no cover, band, publisher
// or track number.
std::string CueSheetUsageError(const TSetOptions& options) {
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

std::string SetCoverAction(TCoverAction action, TSetOptions& options) {
  if (options.Cover != TCoverAction::Keep && options.Cover != action)
    return "--cover и --delete-cover нельзя указать вместе";
  options.Cover = action;
  return "";
}

std::string AddField(const TFieldOption& field, std::string value, TSetOptions& options,
                     std::string_view givenAs = {}) {
  if (!text::IsValidUtf8(value))
    return "значение " + std::string(givenAs.empty() ? field.Name : givenAs) + " не в кодировке UTF-8";
  if (field.Field == &TSong::Lyrics) value = WithSongLineBreaks(std::move(value));
  options.Fields.push_back({&field, std::move(value)});
  return "";
}

std::string AddLyricsFile(const std::string& path, TSetOptions& options) {
  std::optional<std::string> lyrics = ReadTextFile(path);
  if (!lyrics) return "не удалось прочитать " + path;
  return AddField(*FieldOfOption("--lyrics"), std::move(*lyrics), options, kLyricsFileOption);
}

std::string SetTrackIndex(const std::string& value, TSetOptions& options) {
  const std::optional<int> index = IntegerIn(value, 1, std::numeric_limits<int>::max());
  if (!index) return "после --track-index нужен номер дорожки (с 1)";
  options.TrackIndex = *index;
  return "";
}

TOptionKind SetOptionKind(std::string_view name) {
  if (name == kDeleteCoverOption || name == kDryRunOption) return TOptionKind::Flag;
  const bool withValue = name == kCoverOption || name == kLyricsFileOption || name == kTrackIndexOption ||
                         IsReplaceOption(name) || FieldOfOption(name) != nullptr;
  return withValue ? TOptionKind::WithValue : TOptionKind::Unknown;
}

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

std::optional<std::string> ReadCueTrack(const std::string& path, int trackIndex, TSong& song) {
  TSongs tracks;
  if (!ReadCueSongs(path, tracks)) return "не удалось прочитать лист CUE";
  const auto index = static_cast<size_t>(trackIndex - 1);
  if (index >= tracks.size()) return "в листе нет дорожки " + std::to_string(trackIndex);
  song = tracks[index];
  return std::nullopt;
}

// The named fields set. Those of the song list's columns are masks, evaluated for the
// song as it was read and then passed through the checked tables and the case choice.
TSong EditedSong(const TSong& song, const TSetOptions& options, const TRegRep& regRep, const TMaskCounter& counter) {
  TSong edited = song;
  for (const TFieldValue& field : options.Fields)
    edited.*field.Option->Field =
        field.Option->Mask ? regRep.Apply(MaskToText(field.Value, song, counter)) : field.Value;
  return edited;
}

// Reads the file (or its sheet's track) and gives its edited song. Only songs that
// could be read are numbered by the mask counter, as only they are rows of a list.
std::optional<std::string> EditFile(const std::string& path, const TSetOptions& options, const TRegRep& regRep,
                                    TMaskCounter& counter, TSong& edited) {
  TSong song;
  const auto failure =
      options.TrackIndex > 0 ? ReadCueTrack(path, options.TrackIndex, song) : ReadListedSong(path, song);
  if (failure) return failure;
  edited = EditedSong(song, options, regRep, counter);
  counter.Next();
  return std::nullopt;
}

// Writes one edited song; the reason when that failed.
std::optional<std::string> WriteEditedSong(const std::string& path, const TSong& edited, const TSetOptions& options) {
  if (options.TrackIndex > 0)
    return WriteCueSong(options.TrackIndex - 1, edited) ? std::nullopt : std::optional(LastWriteError());
  if (!options.Fields.empty() && !WriteSong(path, edited)) return LastWriteError();
  const bool coverWritten =
      options.Cover == TCoverAction::Keep || (options.Cover == TCoverAction::Set ? SetCover(path) : DeleteCover(path));
  if (!coverWritten) return LastWriteError();
  return std::nullopt;
}

constexpr std::string_view kUnsavedTitle = "Не удалось сохранить";

// The rows the tag editor's live preview would show; nothing is written.
int PreviewFiles(const TSetOptions& options, const TRegRep& regRep, TConsoleInterface& ui) {
  TListView view(FileSongColumns());
  TSongs songs;
  TFailures failures;
  TMaskCounter counter;
  for (const std::string& path : options.Files) {
    TSong edited;
    if (const auto reason = EditFile(path, options, regRep, counter, edited)) {
      failures.Add(path, *reason);
      continue;
    }
    AddSong(edited, songs);
    TListItem row;
    row.Caption = ExtractFileName(edited.FileName);
    row.SubItems = FileSongSubItems(edited);
    row.Data = static_cast<int>(songs.size());
    row.Selected = true;
    view.Add(std::move(row));
  }
  PrintSelectedRows(view);
  failures.Report(kUnsavedTitle, ui);
  return failures.Empty() ? kExitOk : kExitFailed;
}

int SaveFiles(const TSetOptions& options, const TRegRep& regRep, TConsoleInterface& ui) {
  TProgress& progress = Progress();
  progress.Init();
  progress.SetMaximum(static_cast<int>(options.Files.size()));
  TMaskCounter counter;
  TFailures failures;
  for (size_t i = 0; i < options.Files.size() && !progress.Stop(); ++i) {
    const std::string& path = options.Files[i];
    progress.SetHandle(path);
    progress.SetPosition(static_cast<int>(i));
    TSong edited;
    auto reason = EditFile(path, options, regRep, counter, edited);
    if (!reason) reason = WriteEditedSong(path, edited, options);
    if (reason) failures.Add(path, *reason);
  }
  progress.Close();
  failures.Report(kUnsavedTitle, ui);
  return failures.Empty() ? kExitOk : kExitFailed;
}

}  // namespace

int SetCommand(const std::vector<std::string>& args, TConsoleInterface& ui) {
  TSetOptions options;
  std::string error = ParseSetOptions(args, options);
  if (!error.empty()) return UsageError(error);
  if (options.Cover == TCoverAction::Set && !CoverImage().LoadFromFile(options.CoverFile))
    return UsageError(options.CoverFile + " не изображение JPEG");
  TRegRep regRep;
  if (error = ConfigureRegRep(options.Replace, regRep); !error.empty()) return UsageError(error);
  return options.DryRun ? PreviewFiles(options, regRep, ui) : SaveFiles(options, regRep, ui);
}

}  // namespace bd::cli
