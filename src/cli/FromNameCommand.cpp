// bdtag fromname: fills track, title, artist, album, year and genre of song files by
// cutting their file names, a text built from their tags, or the lines of a text file
// into pieces with a mask.

#include "base/SafeFile.h"
#include "base/Text.h"
#include "cli/Commands.h"
#include "cli/ConsoleInterface.h"
#include "cli/ReplaceOptions.h"
#include "cli/RowsOutput.h"
#include "model/FileControl.h"
#include "model/MetaData.h"
#include "operations/TagGenerator.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <unordered_set>

namespace bd::cli {
namespace {

struct TFromNameOptions {
  std::optional<std::string> Mask;
  TTagGenerator::TLayer Source = TTagGenerator::lrFileName;
  std::optional<std::string> TagsMask;
  std::optional<std::string> ImportFile;
  TReplaceOptions Replace;
  bool DryRun = false;
  std::vector<std::string> Paths;
};

template <std::optional<std::string> TFromNameOptions::*Text>
bool SetText(const std::string& value, TFromNameOptions& options) {
  options.*Text = value;
  return true;
}

bool SetSource(const std::string& value, TFromNameOptions& options) {
  constexpr std::string_view kSources[] = {"name", "tags", "import"};  // in the order of the sources
  for (size_t i = 0; i < std::size(kSources); ++i) {
    if (value != kSources[i]) continue;
    options.Source = static_cast<TTagGenerator::TLayer>(i);
    return true;
  }
  return false;
}

struct TValueOption {
  std::string_view Name;
  bool (*Set)(const std::string& value, TFromNameOptions& options);
  std::string_view Expected;  // what the value must be, when it can be wrong
};

constexpr TValueOption kValueOptions[] = {
    {"--mask", SetText<&TFromNameOptions::Mask>, ""},
    {"--source", SetSource, "name, tags или import"},
    {"--tags-mask", SetText<&TFromNameOptions::TagsMask>, ""},
    {"--file", SetText<&TFromNameOptions::ImportFile>, ""},
};

const TValueOption* FindValueOption(std::string_view name) {
  for (const TValueOption& option : kValueOptions)
    if (option.Name == name) return &option;
  return nullptr;
}

// The options that belong to one source only, and the source's own.
std::string SourceUsageError(const TFromNameOptions& options) {
  const bool tags = options.Source == TTagGenerator::lrTags;
  const bool import = options.Source == TTagGenerator::lrImport;
  if (options.TagsMask.has_value() != tags)
    return tags ? "для --source tags нужна --tags-mask" : "--tags-mask только с --source tags";
  if (options.ImportFile.has_value() != import)
    return import ? "для --source import нужен --file" : "--file только с --source import";
  return "";
}

std::string UsageErrorOf(const TFromNameOptions& options) {
  if (!options.Mask) return "не указана маска (--mask)";
  if (!text::IsValidUtf8(*options.Mask) || !text::IsValidUtf8(options.TagsMask.value_or("")))
    return "маска не в кодировке UTF-8";
  if (options.Paths.empty()) return "не указан ни один файл";
  return SourceUsageError(options);
}

class TFromNameOptionParser {
 public:
  explicit TFromNameOptionParser(const std::vector<std::string>& args) : args_(args) {}

  bool Parse(TFromNameOptions& options, std::string& error) {
    bool optionsEnded = false;
    for (next_ = 0; next_ < args_.size() && error.empty();) {
      const std::string& arg = args_[next_++];
      if (optionsEnded || arg.size() < 2 || arg[0] != '-')
        error = AddPath(arg, options);
      else if (arg == "--")
        optionsEnded = true;
      else if (arg == "--dry-run")
        options.DryRun = true;
      else
        error = ParseValueOption(arg, options);
    }
    if (error.empty()) error = UsageErrorOf(options);
    return error.empty();
  }

 private:
  // An empty path has no absolute form.
  static std::string AddPath(const std::string& arg, TFromNameOptions& options) {
    std::error_code failure;
    const std::filesystem::path path = std::filesystem::absolute(arg, failure);
    if (failure) return arg.empty() ? "пустой путь" : arg + ": " + failure.message();
    options.Paths.push_back(path.lexically_normal().string());
    return "";
  }

  std::string ParseValueOption(const std::string& name, TFromNameOptions& options) {
    const TValueOption* option = FindValueOption(name);
    if (option == nullptr && !IsReplaceOption(name)) return "неизвестный параметр " + name;
    if (next_ >= args_.size()) return "после " + name + " нужно значение";
    const std::string& value = args_[next_++];
    std::string error;
    if (option == nullptr)
      AddReplaceOption(name, value, options.Replace, error);
    else if (!option->Set(value, options))
      error = "после " + name + " нужно " + std::string(option->Expected);
    return error;
  }

  const std::vector<std::string>& args_;
  size_t next_ = 0;
};

// Only regular song files become rows; the reason for any other path.
std::optional<std::string> SongFileError(const std::string& path) {
  if (FormatOfFile(path) == TSongFormat::None) return "не аудиофайл поддерживаемого формата";
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return SystemErrorMessage(errno);
  if (!S_ISREG(status.st_mode)) return SystemErrorMessage(EISDIR);
  return std::nullopt;
}

// The song list of the paths: a folder gives its song files in name order, and each
// file is listed once. Every row is selected. Paths that give no songs are listed in
// the failures.
class TSongRows {
 public:
  TSongRows() : view_(FileSongColumns()) {}

  void Add(const std::string& path) {
    if (DirectoryExists(path))
      AddFolder(path);
    else
      AddFile(path);
  }

  TListView& View() { return view_; }
  TSongs& Songs() { return songs_; }
  const std::string& Failures() const { return failures_; }

 private:
  void AddFolder(const std::string& folder) {
    TStringFileList files{std::string(kSongFilesMask)};
    std::string error;
    if (!files.SetDirectory(folder, &error)) failures_ += "\r\n" + folder + " (" + error + ")";
    for (const std::string& name : files.Names()) AddFile(JoinPath(folder, name));
  }

  // A folder gives its own files only; its subfolders are not entered.
  void AddFile(const std::string& path) {
    if (!listed_.insert(path).second) return;
    if (const auto reason = SongFileError(path)) {
      failures_ += "\r\n" + path + " (" + *reason + ")";
      return;
    }
    TListItem row;
    AddSongItem(row, path, songs_);
    row.Selected = true;
    view_.Add(std::move(row));
  }

  TListView view_;
  TSongs songs_;
  std::unordered_set<std::string> listed_;
  std::string failures_;
};

}  // namespace

int FromNameCommand(const std::vector<std::string>& args, TConsoleInterface& ui) {
  TFromNameOptions options;
  std::string error;
  if (!TFromNameOptionParser(args).Parse(options, error)) return UsageError(error);

  TTagGenerator generator;
  error = ConfigureRegRep(options.Replace, generator.RegRep());
  if (!error.empty()) return UsageError(error);
  generator.SetModeButton(options.Source);
  generator.SetMask(TTagGenerator::ParseMaskEntry(options.Source), *options.Mask);
  if (options.TagsMask) generator.SetMask(TTagGenerator::frMaskFile3, *options.TagsMask);
  if (options.ImportFile && !generator.OpenTextFile(*options.ImportFile)) return kExitFailed;

  TSongRows rows;
  for (const std::string& path : options.Paths) rows.Add(path);
  if (!rows.Failures().empty())
    ui.ShowMessage("Не удалось прочитать" + rows.Failures(), "Ошибка", TMessageKind::Warning);
  generator.ReadFiles(rows.View(), rows.Songs());
  if (options.DryRun)
    PrintSelectedRows(rows.View());
  else
    generator.SaveFiles(rows.View(), rows.Songs());
  return ui.ReportedProblem() ? kExitFailed : kExitOk;
}

}  // namespace bd::cli
