// bdtag set: writes the named tag fields and the cover of song files, or a track of
// CUE sheets; the fields not named keep their values.

#include "app/Progress.h"
#include "base/Stream.h"
#include "base/Text.h"
#include "cli/Commands.h"
#include "cli/ConsoleInterface.h"
#include "model/CoverImage.h"
#include "model/MetaData.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>
#include <utility>

namespace bd::cli {
namespace {

struct TFieldOption {
  std::string_view Name;
  std::string TSong::*Field;
};

constexpr TFieldOption kFieldOptions[] = {
    {"--title", &TSong::Title},         {"--artist", &TSong::Artist},     {"--album", &TSong::Album},
    {"--year", &TSong::Year},           {"--track", &TSong::Track},       {"--genre", &TSong::Genre},
    {"--comment", &TSong::Comment},     {"--composer", &TSong::Composer}, {"--band", &TSong::Band},
    {"--copyright", &TSong::Copyright}, {"--url", &TSong::URL},           {"--encoder", &TSong::Encoder},
    {"--publisher", &TSong::Publisher}, {"--lyrics", &TSong::Lyrics},
};
constexpr std::string_view kLyricsFileOption = "--lyrics-file";
constexpr std::string_view kTrackIndexOption = "--track-index";

enum class TCoverAction { Keep, Set, Delete };

struct TSetOptions {
  std::vector<std::pair<std::string TSong::*, std::string>> Fields;
  TCoverAction Cover = TCoverAction::Keep;
  std::string CoverFile;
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
  for (const auto& [field, value] : options.Fields)
    if (field == &TSong::Band || field == &TSong::Publisher || field == &TSong::Track)
      return "--band, --publisher и --track в лист CUE не записываются";
  return "";
}

std::string TSong::*FieldOfOption(std::string_view name) {
  for (const TFieldOption& option : kFieldOptions)
    if (option.Name == name) return option.Field;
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
    const auto field = FieldOfOption(name);
    if (name != "--cover" && name != kLyricsFileOption && name != kTrackIndexOption && field == nullptr) {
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
    } else {
      AddField(name, field, value, options, error);
    }
  }

  static void SetCoverAction(TSetOptions& options, TCoverAction action, std::string& error) {
    if (options.Cover != TCoverAction::Keep && options.Cover != action)
      error = "--cover и --delete-cover нельзя указать вместе";
    options.Cover = action;
  }

  static void AddField(std::string_view name, std::string TSong::*field, std::string value, TSetOptions& options,
                       std::string& error) {
    if (!text::IsValidUtf8(value)) {
      error = "значение " + std::string(name) + " не в кодировке UTF-8";
      return;
    }
    if (field == &TSong::Lyrics) value = WithSongLineBreaks(std::move(value));
    options.Fields.emplace_back(field, std::move(value));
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
      AddField(kLyricsFileOption, &TSong::Lyrics, std::move(*lyrics), options, error);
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

std::optional<std::string> SetCueTrack(const std::string& path, const TSetOptions& options) {
  TSongs tracks;
  if (!ReadCueSongs(path, tracks)) return "не удалось прочитать лист CUE";
  const size_t index = static_cast<size_t>(options.TrackIndex - 1);
  if (index >= tracks.size()) return "в листе нет дорожки " + std::to_string(options.TrackIndex);
  TSong song = tracks[index];
  for (const auto& [field, value] : options.Fields) song.*field = value;
  if (!WriteCueSong(static_cast<int>(index), song)) return LastWriteError();
  return std::nullopt;
}

// Writes one file; the reason when that failed.
std::optional<std::string> SetFile(const std::string& path, const TSetOptions& options) {
  if (options.TrackIndex > 0) return SetCueTrack(path, options);
  if (FormatOfFile(path) == TSongFormat::None) return "не аудиофайл поддерживаемого формата";
  if (!options.Fields.empty()) {
    TSong song = ReadListedSong(path);
    for (const auto& [field, value] : options.Fields) song.*field = value;
    if (!WriteSong(path, song)) return LastWriteError();
  }
  const bool coverWritten =
      options.Cover == TCoverAction::Keep || (options.Cover == TCoverAction::Set ? SetCover(path) : DeleteCover(path));
  if (!coverWritten) return LastWriteError();
  return std::nullopt;
}

}  // namespace

int SetCommand(const std::vector<std::string>& args, TConsoleInterface& ui) {
  TSetOptions options;
  std::string error;
  if (!TSetOptionParser(args).Parse(options, error)) return UsageError(error);
  if (options.Cover == TCoverAction::Set && !CoverImage().LoadFromFile(options.CoverFile))
    return UsageError(options.CoverFile + " не изображение JPEG");

  TProgress& progress = Progress();
  progress.Init();
  progress.SetMaximum(static_cast<int>(options.Files.size()));
  std::string failures;
  for (size_t i = 0; i < options.Files.size() && !progress.Stop(); ++i) {
    const std::string& path = options.Files[i];
    progress.SetHandle(path);
    progress.SetPosition(static_cast<int>(i));
    if (const auto reason = SetFile(path, options)) failures += "\r\n" + path + " (" + *reason + ")";
  }
  progress.Close();
  if (failures.empty()) return kExitOk;
  ui.ShowMessage("Не удалось сохранить" + failures, "Ошибка", TMessageKind::Warning);
  return kExitFailed;
}

}  // namespace bd::cli
