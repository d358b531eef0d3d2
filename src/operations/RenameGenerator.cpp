#include "operations/RenameGenerator.h"

#include "base/BrevantDurovaConfig.h"
#include "base/UserInterface.h"
#include "base/SafeFile.h"
#include "base/Text.h"
#include "formats/CueSheet.h"
#include "operations/TagNameGen.h"
#include "operations/TextFileImport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace bd {
namespace {

constexpr std::string_view kMainSection = "Main";
constexpr std::string_view kDefaultReplaceSymbol = "_";
constexpr int kDefaultTrackDigits = 2;
constexpr std::string_view kRemoveEnding = "Убрать";

bool IsNotAllowedNameChar(char c) {
  return static_cast<unsigned char>(c) < 0x20 || kNotAllowedNameChars.find(c) != std::string_view::npos;
}

bool IsAllowedReplaceSymbol(std::string_view symbol) {
  return !symbol.empty() && text::IsValidUtf8(symbol) && !IsNotAllowedNameChar(symbol.front());
}

// The list the user is shown: the characters separated by blanks.
std::string ListedNotAllowedChars() {
  std::string listed;
  for (char c : kNotAllowedNameChars) {
    if (!listed.empty()) listed += ' ';
    listed += c;
  }
  return listed;
}

std::string NotPlainNameReason(std::string_view name) { return "недопустимое имя \"" + std::string(name) + "\""; }

std::string WithoutExtension(std::string_view name) {
  return std::string(name.substr(0, name.size() - ExtractFileExt(name).size()));
}

std::string FolderOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1));
}

// The same entry under both names: what a case-insensitive file system (a FAT stick)
// finds when only the letter case changes, or two hard links.
bool IsSameEntry(const std::string& first, const std::string& second) {
  struct stat a {};
  struct stat b {};
  return ::lstat(first.c_str(), &a) == 0 && ::lstat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// Moves without ever replacing an entry. A change of letter case that a
// case-insensitive file system takes for a collision goes through a temporary name,
// and back when the second step fails (two hard links stay a collision).
bool MoveEntry(const std::string& source, const std::string& target, int& error) {
  if (MoveFileNoReplace(source, target, &error)) return true;
  if (error != EEXIST || !IsSameEntry(source, target)) return false;
  const std::string temporary = source + "~";
  if (!MoveFileNoReplace(source, temporary, &error)) return false;
  if (MoveFileNoReplace(temporary, target, &error)) return true;
  MoveFileNoReplace(temporary, source);
  return false;
}

// Renames the song's file to `newName` in its folder; the reason when it failed.
std::optional<std::string> RenameSongFile(TSong& song, const std::string& newName) {
  const std::string oldName = ExtractFileName(song.FileName);
  if (newName == oldName) return std::nullopt;
  // A name made of an extension alone (".mp3", "..mp3") lost its stem.
  if (!IsPlainName(newName) || !IsPlainName(WithoutExtension(newName))) return NotPlainNameReason(newName);
  const std::string target = FolderOf(song.FileName) + newName;
  int error = 0;
  if (!MoveEntry(song.FileName, target, error)) return SystemErrorMessage(error);
  song.FileName = target;
  return std::nullopt;
}

// Sets one track's FILE and saves the sheet; errno when it was not saved, the sheet
// then keeping none of the edit.
std::optional<int> SaveTrackFile(TCueSheet& sheet, int track, const std::string& fileText) {
  if (track < 0 || track >= sheet.Count()) return ENODATA;
  TCueSheet edited = sheet;
  edited.Tracks[static_cast<size_t>(track)].FileName = fileText;
  int error = 0;
  if (!edited.SaveToFile({}, &error)) return error != 0 ? error : EIO;
  sheet = std::move(edited);
  return std::nullopt;
}

}  // namespace

std::string ReplaceNotAllowedChars(std::string_view name, std::string_view symbol) {
  std::string replaced;
  replaced.reserve(name.size());
  for (char c : name) {
    if (IsNotAllowedNameChar(c))
      replaced += symbol;
    else
      replaced += c;
  }
  return replaced;
}

bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

TReplaceSymbol::TReplaceSymbol() : value_(kDefaultReplaceSymbol) {
  Set(Settings().ReadString(kMainSection, "RSymbol", kDefaultReplaceSymbol));
}

bool TReplaceSymbol::Set(std::string_view symbol) {
  const std::string_view first = text::Left(symbol, 1);
  if (!IsAllowedReplaceSymbol(first)) return false;
  value_ = first;
  return true;
}

bool TReplaceSymbol::Ask(std::string_view lineBreak) {
  const std::string prompt =
      "Заменять недопустимые символы" + std::string(lineBreak) + ListedNotAllowedChars() + " в имени файла на:";
  const std::optional<std::string> answer = UI().InputBox("Заменять", prompt, value_);
  if (!answer || answer->empty() || *answer == value_) return false;
  if (!Set(*answer)) {
    UI().ShowMessage("Введен не допустимый символ. Будет присвоен символ \"" + value_ + "\"", kProgramTitle,
                     TMessageKind::Information);
    return false;
  }
  Settings().WriteString(kMainSection, "RSymbol", value_);
  return true;
}

TRenameGenerator::TRenameGenerator()
    : indexFrmNmTrk_(Settings().ReadInteger(kMainSection, "FrmNmTrk", kDefaultTrackDigits)) {
  if (indexFrmNmTrk_ < 1 || indexFrmNmTrk_ > 3) indexFrmNmTrk_ = kDefaultTrackDigits;
  regRep_.OnChange = [this] { Changed(); };
}

void TRenameGenerator::SetInterfaceMode(TInterfaceMode mode, std::string cueFile) {
  // Leaving a CUE sheet shows the file layers again, from the first one.
  if (interfaceMode_ == TInterfaceMode::imCUE && mode != TInterfaceMode::imCUE) layer_ = lrTags;
  interfaceMode_ = mode;
  cueFile_ = std::move(cueFile);
  Changed();
}

void TRenameGenerator::SetLayer(int layer) {
  layer_ = layer == lrImport ? lrImport : lrTags;
  Changed();
}

void TRenameGenerator::SetMask(std::string mask) {
  mask_ = std::move(mask);
  Changed();
}

void TRenameGenerator::SetIndexFrmNmTrk(int digits) {
  indexFrmNmTrk_ = std::clamp(digits, 1, 3);
  Settings().WriteInteger(kMainSection, "FrmNmTrk", indexFrmNmTrk_);
  Changed();
}

bool TRenameGenerator::SetReplaceSymbol(std::string_view symbol) {
  if (!replaceSymbol_.Set(symbol)) return false;
  Changed();
  return true;
}

void TRenameGenerator::ChangeReplaceSymbol() {
  if (replaceSymbol_.Ask("\r")) Changed();
}

void TRenameGenerator::SetUnicodeNames(bool down) {
  unicodeNames_ = down;
  Changed();
}

void TRenameGenerator::SetCutNames(bool down) {
  cutNames_ = down;
  Changed();
}

void TRenameGenerator::SetCutLength(int length) {
  cutLength_ = std::clamp(length, kMinCutLength, kMaxCutLength);
  Changed();
}

bool TRenameGenerator::OpenTextFile(const std::string& path, std::string& error) {
  std::vector<std::string> lines;
  if (!LoadTextFileLines(path, lines, error)) return false;
  textFileImport_ = std::move(lines);
  Changed();
  return true;
}

void TRenameGenerator::SetCueText(std::string text) {
  cueText_ = std::move(text);
  if (view_ != nullptr && interfaceMode_ == TInterfaceMode::imCUE) ShowCueCaptions(*view_, *songs_);
}

void TRenameGenerator::ShowCueCaptions(TListView& view, const TSongs& songs) const {
  TMaskCounter counter;
  for (int row = 0; row < view.Count(); ++row) {
    const TListItem& item = view.Item(row);
    const TSong* song = item.Selected ? SongOfRow(item, songs) : nullptr;
    if (song == nullptr) continue;
    view.UpdateTexts(row, MaskToText(cueText_, *song, counter), item.SubItems);
    counter.Next();
  }
}

void TRenameGenerator::Changed() {
  if (view_ != nullptr) ReadFiles(*view_, *songs_);
}

std::string TRenameGenerator::NewName(const TSong& song, std::string name, const std::string& mask,
                                      TMaskCounter& counter, size_t& nextLine) const {
  if (layer_ == lrTags) {
    std::string expanded = MaskToText(mask, song, counter);
    if (!expanded.empty()) name = std::move(expanded);
    counter.Next();
  } else if (nextLine < textFileImport_.size()) {
    name = textFileImport_[nextLine++];
  }
  name = regRep_.Apply(name);
  // Through the code page before the replacement, so that its substitute for a
  // missing character ("?") is replaced too.
  if (!unicodeNames_) name = text::FromCodePage(text::ToCodePage(name));
  name = replaceSymbol_.Apply(name);
  if (cutNames_) name.resize(text::Left(name, static_cast<size_t>(cutLength_)).size());
  return name;
}

// The sheet names its files relative to its own folder.
std::string TRenameGenerator::CueFileText(std::string_view path) const {
  const std::string folder = FolderOf(cueFile_);
  if (!folder.empty() && path.starts_with(folder)) path.remove_prefix(folder.size());
  return std::string(path);
}

void TRenameGenerator::ReadFiles(TListView& view, TSongs& songs) {
  view_ = &view;
  songs_ = &songs;
  cueTextEnabled_ = HasSelection(view);
  cueText_.clear();
  TMaskCounter counter;
  const bool cueMode = interfaceMode_ == TInterfaceMode::imCUE;
  const std::string mask = AddTrackWidth(mask_, indexFrmNmTrk_);
  size_t nextLine = 0;
  bool firstSelected = true;
  for (int row = 0; row < view.Count(); ++row) {
    const TListItem& item = view.Item(row);
    const TSong* song = SongOfRow(item, songs);
    if (song == nullptr) continue;
    // CUE tracks show their files with the folder.
    std::string name = WithoutExtension(cueMode ? song->FileName : ExtractFileName(song->FileName));
    if (item.Selected && !cueMode) name = NewName(*song, std::move(name), mask, counter, nextLine);
    std::string caption = std::string(text::Trim(name)) + LowerFileExt(song->FileName);
    if (item.Selected && std::exchange(firstSelected, false)) cueText_ = CueFileText(caption);
    view.UpdateTexts(row, std::move(caption), item.SubItems);
  }
}

bool TRenameGenerator::RenameFiles(TListView& view, TSongs& songs) {
  std::string failures;
  if (interfaceMode_ == TInterfaceMode::imCUE) {
    failures = RenameCueFiles(view, songs);
  } else {
    for (const TListItem& row : view.Items()) {
      TSong* song = row.Selected ? SongOfRow(row, songs) : nullptr;
      if (song == nullptr) continue;
      const std::string oldName = ExtractFileName(song->FileName);
      if (const auto reason = RenameSongFile(*song, row.Caption)) failures += "\r" + oldName + " (" + *reason + ")";
    }
  }
  if (!failures.empty()) UI().ShowMessage("Не удалось переименовать " + failures, "Ошибка", TMessageKind::Warning);
  return failures.empty();
}

std::string TRenameGenerator::RenameCueFiles(const TListView& view, TSongs& songs) const {
  TCueSheet sheet;
  const bool loaded = sheet.LoadFromFile(cueFile_);
  std::string failures;
  bool saved = false;
  TMaskCounter counter;
  for (const TListItem& row : view.Items()) {
    TSong* song = row.Selected ? SongOfRow(row, songs) : nullptr;
    if (song == nullptr) continue;
    const std::string fileText = MaskToText(cueText_, *song, counter);
    counter.Next();
    const std::optional<int> error = loaded ? SaveTrackFile(sheet, row.Data - 1, fileText) : ENOENT;
    if (error) {
      failures += "\rSave error CUE (" + SystemErrorMessage(*error) + ")";
      continue;
    }
    song->FileName = fileText.starts_with('/') ? fileText : FolderOf(cueFile_) + fileText;
    saved = true;
  }
  // The song model keeps the sheet it read for its tag writes, which would otherwise
  // put the old FILE lines back.
  if (saved) {
    TSongs reread;
    ReadCueSongs(cueFile_, reread);
  }
  return failures;
}

TRenameDir::TRenameDir(TSong song)
    : song_(std::move(song)), mask_(Settings().ReadString(kMainSection, "MaskDir", "")), newName_(NameFromMask()) {}

std::string TRenameDir::NameFromMask() const { return replaceSymbol_.Apply(MaskToText(mask_, song_)); }

void TRenameDir::SetMask(std::string mask) {
  mask_ = std::move(mask);
  newName_ = NameFromMask();
}

void TRenameDir::SetNewName(std::string_view name) { newName_ = replaceSymbol_.Apply(name); }

const std::vector<std::string_view>& TRenameDir::Endings() {
  static const std::vector<std::string_view> endings = {
      "[Remastered]", "[Single]", "[EP]", "[Remix]", "[Demo]", "[Cover]", "[Compilation]", "[Live]", kRemoveEnding};
  return endings;
}

void TRenameDir::ChooseEnding(std::string_view ending) {
  newName_ = NameFromMask();
  if (ending != kRemoveEnding) newName_.append(" ").append(ending);
}

bool TRenameDir::CanRename() const { return !text::Trim(newName_).empty(); }

bool TRenameDir::SetReplaceSymbol(std::string_view symbol) {
  if (!replaceSymbol_.Set(symbol)) return false;
  newName_ = NameFromMask();
  return true;
}

void TRenameDir::ChangeReplaceSymbol() {
  if (replaceSymbol_.Ask("\r\n")) newName_ = NameFromMask();
}

bool TRenameDir::Rename(std::string& folder) {
  Settings().WriteString(kMainSection, "MaskDir", mask_);
  const std::string name(text::Trim(newName_));
  if (!IsPlainName(name)) {
    UI().ShowMessage("Ошибка " + NotPlainNameReason(name), kProgramTitle, TMessageKind::Error);
    return false;
  }
  std::string source = folder;
  while (source.size() > 1 && source.back() == '/') source.pop_back();
  const std::string target = FolderOf(source) + name;
  if (target == source) return true;
  int error = 0;
  if (!MoveEntry(source, target, error)) {
    UI().ShowMessage("Ошибка " + SystemErrorMessage(error), kProgramTitle, TMessageKind::Error);
    return false;
  }
  folder = folder.ends_with('/') ? target + "/" : target;
  return true;
}

}  // namespace bd
