// bdtag set: writes the named tag fields and the cover of song files, or a track of
// CUE sheets; the fields not named keep their values. The fields shown in the song
// list are masks evaluated per song, as the tag editor saves them.

#include "app/Progress.h"
#include "base/SafeFile.h"
#include "base/Stream.h"
#include "base/Text.h"
#include "cli/Commands.h"
#include "cli/ConsoleInterface.h"
#include "cli/ReplaceOptions.h"
#include "cli/RowsOutput.h"
#include "model/CoverImage.h"
#include "model/MetaData.h"
#include "operations/TagNameGen.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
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
  auto file = TFileStream::Open(path, TOpenMode::Read);
  if (!file || !file->ReadBytes(bytes, static_cast<size_t>(file->Size()))) return std::nullopt;
  return bytes;
}

class TSetOptionParser {
 public:
  explicit TSetOptionParser(const std::vector<std::string>& args) : args_(args) {}

  bool Parse(TSetOptions& options, std::string& error) {
    bool optionsEnded = false;
    for (next_ = 0; next_ < args_.size() && error.empty();) {
      const std::string& arg = args_[next_++];
      if (optionsEnded || arg.size() < 2 || arg[0] != '-')
        options.Files.push_back(std::filesystem::absolute(arg).lexically_normal().string());
      else if (arg == "--")
        optionsEnded = true;
      else
        ParseOption(arg, options, error);
    }
    if (!error.empty()) return false;
    if (options.Fields.empty() && options.Cover == TCoverAction::Keep)
      error = "не указано, что записать";
    else if (options.Files.empty())
      error = "не указан ни один файл";
    else
      error = CueSheetUsageError(options);
    return error.empty();
  }

 private:
  void ParseOption(const std::string& name, TSetOptions& options, std::string& error) {
    if (name == "--delete-cover") {
      SetCoverAction(options, TCoverAction::Delete, error);
      return;
    }
    if (name == kDryRunOption) {
      options.DryRun = true;
      return;
    }
    const TFieldOption* field = FieldOfOption(name);
    if (name != "--cover" && name != kLyricsFileOption && name != kTrackIndexOption && !IsReplaceOption(name) &&
        field == nullptr) {
      error = "неизвестный параметр " + name;
      return;
    }
    if (next_ >= args_.size()) {
      error = "после " + name + " нужно значение";
      return;
    }
    const std::string& value = args_[next_++];
    if (name == "--cover") {
      SetCoverAction(options, TCoverAction::Set, error);
      options.CoverFile = value;
    } else if (name == kLyricsFileOption) {
      AddLyricsFile(value, options, error);
    } else if (name == kTrackIndexOption) {
      SetTrackIndex(value, options, error);
    } else if (IsReplaceOption(name)) {
      AddReplaceOption(name, value, options.Replace, error);
    } else {
      AddField(*field, value, options, error);
    }
  }

  static void SetCoverAction(TSetOptions& options, TCoverAction action, std::string& error) {
    if (options.Cover != TCoverAction::Keep && options.Cover != action)
      error = "--cover и --delete-cover нельзя указать вместе";
    options.Cover = action;
  }

  static void AddField(const TFieldOption& field, std::string value, TSetOptions& options, std::string& error,
                       std::string_view givenAs = {}) {
    if (!text::IsValidUtf8(value)) {
      error = "значение " + std::string(givenAs.empty() ? field.Name : givenAs) + " не в кодировке UTF-8";
      return;
    }
    if (field.Field == &TSong::Lyrics) value = WithSongLineBreaks(std::move(value));
    options.Fields.push_back({&field, std::move(value)});
  }

  static void SetTrackIndex(const std::string& value, TSetOptions& options, std::string& error) {
    int index = 0;
    const char* end = value.data() + value.size();
    const auto [stop, failure] = std::from_chars(value.data(), end, index);
    if (failure != std::errc() || stop != end || index < 1)
      error = "после --track-index нужен номер дорожки (с 1)";
    else
      options.TrackIndex = index;
  }

  static void AddLyricsFile(const std::string& path, TSetOptions& options, std::string& error) {
    std::optional<std::string> lyrics = ReadTextFile(path);
    if (!lyrics)
      error = "не удалось прочитать " + path;
    else
      AddField(*FieldOfOption("--lyrics"), std::move(*lyrics), options, error, kLyricsFileOption);
  }

  const std::vector<std::string>& args_;
  size_t next_ = 0;
};

// The song as the song list holds it, so that only the named fields change.
TSong ReadListedSong(const std::string& path) {
  TSongs songs;
  TListItem row;
  AddSongItem(row, path, songs);
  return songs.back();
}

// A file is edited in place only: the reasons the write would give for one that
// cannot be, found before anything is shown or written.
std::optional<std::string> ReadSongFile(const std::string& path, TSong& song) {
  if (FormatOfFile(path) == TSongFormat::None) return "не аудиофайл поддерживаемого формата";
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return SystemErrorMessage(errno);
  if (!S_ISREG(status.st_mode)) return SystemErrorMessage(EISDIR);
  song = ReadListedSong(path);
  return std::nullopt;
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
TSong EditedSong(const TSong& song, const TSetOptions& options, const TRegRep& regRep) {
  TSong edited = song;
  for (const TFieldValue& field : options.Fields)
    edited.*field.Option->Field = field.Option->Mask ? regRep.Apply(MaskToText(field.Value, song)) : field.Value;
  return edited;
}

// Reads the file (or its sheet's track) and gives its edited song. Only songs that
// could be read are numbered by the mask counter, as only they are rows of a list.
std::optional<std::string> EditFile(const std::string& path, const TSetOptions& options, const TRegRep& regRep,
                                    TSong& edited) {
  TSong song;
  const auto failure =
      options.TrackIndex > 0 ? ReadCueTrack(path, options.TrackIndex, song) : ReadSongFile(path, song);
  if (failure) return failure;
  edited = EditedSong(song, options, regRep);
  NextMaskCounter();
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

void AddFailure(std::string& failures, const std::string& path, const std::string& reason) {
  failures += "\r\n" + path + " (" + reason + ")";
}

int ReportFailures(const std::string& failures, TConsoleInterface& ui) {
  if (failures.empty()) return kExitOk;
  ui.ShowMessage("Не удалось сохранить" + failures, "Ошибка", TMessageKind::Warning);
  return kExitFailed;
}

// The rows the tag editor's live preview would show; nothing is written.
int PreviewFiles(const TSetOptions& options, const TRegRep& regRep, TConsoleInterface& ui) {
  TListView view(FileSongColumns());
  TSongs songs;
  std::string failures;
  ResetMaskCounter();
  for (const std::string& path : options.Files) {
    TSong edited;
    if (const auto reason = EditFile(path, options, regRep, edited)) {
      AddFailure(failures, path, *reason);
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
  return ReportFailures(failures, ui);
}

int SaveFiles(const TSetOptions& options, const TRegRep& regRep, TConsoleInterface& ui) {
  TProgress& progress = Progress();
  progress.Init();
  progress.SetMaximum(static_cast<int>(options.Files.size()));
  ResetMaskCounter();
  std::string failures;
  for (size_t i = 0; i < options.Files.size() && !progress.Stop(); ++i) {
    const std::string& path = options.Files[i];
    progress.SetHandle(path);
    progress.SetPosition(static_cast<int>(i));
    TSong edited;
    auto reason = EditFile(path, options, regRep, edited);
    if (!reason) reason = WriteEditedSong(path, edited, options);
    if (reason) AddFailure(failures, path, *reason);
  }
  progress.Close();
  return ReportFailures(failures, ui);
}

}  // namespace

int SetCommand(const std::vector<std::string>& args, TConsoleInterface& ui) {
  TSetOptions options;
  std::string error;
  if (!TSetOptionParser(args).Parse(options, error)) return UsageError(error);
  if (options.Cover == TCoverAction::Set && !CoverImage().LoadFromFile(options.CoverFile))
    return UsageError(options.CoverFile + " не изображение JPEG");
  TRegRep regRep;
  if (error = ConfigureRegRep(options.Replace, regRep); !error.empty()) return UsageError(error);
  return options.DryRun ? PreviewFiles(options, regRep, ui) : SaveFiles(options, regRep, ui);
}

}  // namespace bd::cli
