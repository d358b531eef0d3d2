// bdtag rename: renames song files by a mask of their tags or by the lines of a text
// file, or renames the folders of songs by a mask; never onto an existing name.

#include "base/Text.h"
#include "cli/Commands.h"
#include "cli/ConsoleInterface.h"
#include "cli/ReplaceOptions.h"
#include "cli/RowsOutput.h"
#include "model/MetaData.h"
#include "operations/RenameGenerator.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <unordered_set>
#include <utility>

namespace bd::cli {
namespace {

struct TRenameOptions {
  std::optional<std::string> Mask;
  bool Folder = false;
  std::optional<int> TrackDigits;
  std::optional<std::string> Symbol;
  std::optional<int> Cut;
  bool CodePage = false;
  std::optional<std::string> Source;
  std::optional<std::string> ImportFile;
  TReplaceOptions Replace;
  bool DryRun = false;
  std::vector<std::string> Files;
};

std::optional<int> IntegerIn(const std::string& value, int low, int high) {
  int number = 0;
  const char* end = value.data() + value.size();
  const auto [stop, failure] = std::from_chars(value.data(), end, number);
  if (failure != std::errc() || stop != end || number < low || number > high) return std::nullopt;
  return number;
}

class TRenameOptionParser {
 public:
  explicit TRenameOptionParser(const std::vector<std::string>& args) : args_(args) {}

  bool Parse(TRenameOptions& options, std::string& error) {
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
    if (error.empty()) error = Conflict(options);
    return error.empty();
  }

 private:
  void ParseOption(const std::string& name, TRenameOptions& options, std::string& error) {
    if (name == "--folder") {
      options.Folder = true;
    } else if (name == "--code-page") {
      options.CodePage = true;
    } else if (name == "--dry-run") {
      options.DryRun = true;
    } else if (const std::string* value = Value(name, error)) {
      ParseValue(name, *value, options, error);
    }
  }

  const std::string* Value(const std::string& name, std::string& error) {
    static const std::set<std::string, std::less<>> kWithValue = {"--mask", "--track-digits", "--symbol",
                                                                  "--cut",  "--source",       "--file"};
    if (!kWithValue.contains(name) && !IsReplaceOption(name)) {
      error = "неизвестный параметр " + name;
      return nullptr;
    }
    if (next_ >= args_.size()) {
      error = "после " + name + " нужно значение";
      return nullptr;
    }
    return &args_[next_++];
  }

  static void ParseValue(const std::string& name, const std::string& value, TRenameOptions& options,
                         std::string& error) {
    if (IsReplaceOption(name))
      AddReplaceOption(name, value, options.Replace, error);
    else if (name == "--mask")
      options.Mask = value;
    else if (name == "--symbol")
      options.Symbol = value;
    else if (name == "--source")
      options.Source = value;
    else if (name == "--file")
      options.ImportFile = value;
    else if (name == "--track-digits")
      SetInteger(options.TrackDigits, value, 1, 3, "после --track-digits нужно число от 1 до 3", error);
    else
      SetInteger(options.Cut, value, TRenameGenerator::kMinCutLength, TRenameGenerator::kMaxCutLength,
                 "после --cut нужна длина от 1 до 255", error);
  }

  static void SetInteger(std::optional<int>& target, const std::string& value, int low, int high, const char* message,
                         std::string& error) {
    target = IntegerIn(value, low, high);
    if (!target) error = message;
  }

  static std::string Conflict(const TRenameOptions& options) {
    if (options.Files.empty()) return "не указан ни один файл";
    if (options.Symbol && !TReplaceSymbol().Set(*options.Symbol))
      return "символ замены не может быть недопустимым в имени файла";
    if (options.Folder) return FolderConflict(options);
    if (options.Source && *options.Source != "tags" && *options.Source != "import")
      return "после --source нужно tags или import";
    const bool fromTextFile = options.Source == "import";
    if (fromTextFile != options.ImportFile.has_value()) return "--file ФАЙЛ нужен с --source import и только с ним";
    if (!fromTextFile && !options.Mask) return "не указана маска (--mask)";
    return "";
  }

  static std::string FolderConflict(const TRenameOptions& options) {
    if (!options.Mask) return "не указана маска (--mask)";
    const bool fileOnly = options.TrackDigits || options.Cut || options.CodePage || options.Source ||
                          options.ImportFile || !options.Replace.Tables.empty() || options.Replace.Case;
    return fileOnly ? "с --folder можно указать только --mask, --symbol и --dry-run" : "";
  }

  const std::vector<std::string>& args_;
  size_t next_ = 0;
};

bool IsSongFile(const std::string& path) {
  return FormatOfFile(path) != TSongFormat::None && std::filesystem::is_regular_file(path);
}

// Each file once, in the order first given.
std::vector<std::string> DistinctFiles(const std::vector<std::string>& files) {
  std::vector<std::string> distinct;
  std::unordered_set<std::string> seen;
  for (const std::string& file : files)
    if (seen.insert(file).second) distinct.push_back(file);
  return distinct;
}

// Reads the files as one selected song row each; those that are no songs are listed
// in `failures`.
void ReadSelectedSongs(const std::vector<std::string>& files, TListView& view, TSongs& songs, std::string& failures) {
  for (const std::string& file : DistinctFiles(files)) {
    if (!IsSongFile(file)) {
      failures += "\r" + file + " (не аудиофайл поддерживаемого формата)";
      continue;
    }
    TListItem row;
    AddSongItem(row, file, songs);
    row.Selected = true;
    view.Add(std::move(row));
  }
}

void ReportFailures(const std::string& failures, TConsoleInterface& ui) {
  if (!failures.empty()) ui.ShowMessage("Не удалось переименовать " + failures, "Ошибка", TMessageKind::Warning);
}

// The options a user gives in the window, usage errors aside.
std::string Configure(const TRenameOptions& options, TRenameGenerator& generator) {
  if (options.Source == "import") {
    std::string error;
    if (!generator.OpenTextFile(*options.ImportFile, error))
      return "не удалось прочитать " + *options.ImportFile + ": " + error;
    generator.SetLayer(TRenameGenerator::lrImport);
  }
  if (std::string error = ConfigureRegRep(options.Replace, generator.RegRep()); !error.empty()) return error;
  if (options.Mask) generator.SetMask(*options.Mask);
  if (options.TrackDigits) generator.SetIndexFrmNmTrk(*options.TrackDigits);
  if (options.Symbol) generator.SetReplaceSymbol(*options.Symbol);
  if (options.Cut) {
    generator.SetCutNames(true);
    generator.SetCutLength(*options.Cut);
  }
  generator.SetUnicodeNames(!options.CodePage);
  return "";
}

int RenameSongFiles(const TRenameOptions& options, TConsoleInterface& ui) {
  TRenameGenerator generator;
  if (const std::string error = Configure(options, generator); !error.empty()) return UsageError(error);
  TListView view(FileSongColumns());
  TSongs songs;
  std::string failures;
  ReadSelectedSongs(options.Files, view, songs, failures);
  generator.ReadFiles(view, songs);
  ReportFailures(failures, ui);
  if (options.DryRun) {
    PrintSelectedRows(view);
    return failures.empty() ? kExitOk : kExitFailed;
  }
  const bool renamed = generator.RenameFiles(view, songs);
  return renamed && failures.empty() ? kExitOk : kExitFailed;
}

struct TFolderRename {
  std::string Folder;
  std::string SongFile;  // the first file given in it
};

// The songs' folders, each once; inner folders first, so that renaming one leaves
// the paths of the others valid.
std::vector<TFolderRename> FoldersOf(const std::vector<std::string>& files) {
  std::vector<TFolderRename> folders;
  std::unordered_set<std::string> seen;
  for (const std::string& file : files) {
    std::string folder = std::filesystem::path(file).parent_path().string();
    if (seen.insert(folder).second) folders.push_back({std::move(folder), file});
  }
  std::stable_sort(folders.begin(), folders.end(), [](const TFolderRename& a, const TFolderRename& b) {
    return std::count(a.Folder.begin(), a.Folder.end(), '/') > std::count(b.Folder.begin(), b.Folder.end(), '/');
  });
  return folders;
}

int RenameFolders(const TRenameOptions& options, TConsoleInterface& ui) {
  std::string failures;
  bool failed = false;
  for (const TFolderRename& rename : FoldersOf(options.Files)) {
    TListView view;
    TSongs songs;
    ReadSelectedSongs({rename.SongFile}, view, songs, failures);
    if (songs.empty()) continue;
    TRenameDir dialog(songs.front());
    if (options.Symbol) dialog.SetReplaceSymbol(*options.Symbol);
    dialog.SetMask(*options.Mask);
    std::string folder = rename.Folder;
    if (options.DryRun)
      std::printf("%s → %s\n", folder.c_str(), std::string(text::Trim(dialog.NewName())).c_str());
    else if (!dialog.Rename(folder))
      failed = true;
  }
  ReportFailures(failures, ui);
  return failed || !failures.empty() ? kExitFailed : kExitOk;
}

}  // namespace

int RenameCommand(const std::vector<std::string>& args, TConsoleInterface& ui) {
  TRenameOptions options;
  std::string error;
  if (!TRenameOptionParser(args).Parse(options, error)) return UsageError(error);
  return options.Folder ? RenameFolders(options, ui) : RenameSongFiles(options, ui);
}

}  // namespace bd::cli
