#include "operations/RenameGenerator.h"

#include "base/BrevantDurovaConfig.h"
#include "base/FileChangeHook.h"
#include "base/UserInterface.h"
#include "base/SafeFile.h"
#include "base/Text.h"
#include "formats/CueSheet.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

namespace bd {
namespace {

constexpr std::string_view kMainSection = "Main";
constexpr std::string_view kDefaultReplaceSymbol = "_";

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
  // What cannot move is not journalled: an undo would take the name's new owner for ours.
  struct stat st {};
  if (::lstat(source.c_str(), &st) != 0) {
    error = errno;
    return false;
  }
  if (::lstat(target.c_str(), &st) == 0 && !IsSameEntry(source, target)) {
    error = EEXIST;
    return false;
  }
  if ((error = NotifyBeforeMove(source, target)) != 0) return false;
  if (MoveFileNoReplace(source, target, &error)) return true;
  if (error != EEXIST || !IsSameEntry(source, target)) return false;
  const std::string temporary = source + "~";
  if (!MoveFileNoReplace(source, temporary, &error)) return false;
  if (MoveFileNoReplace(temporary, target, &error)) return true;
  MoveFileNoReplace(temporary, source);
  return false;
}

}  // namespace

std::string ReplaceNotAllowedChars(std::string_view name, std::string_view symbol) {
  std::string replaced;
  replaced.reserve(name.size());
  // "." and ".." are no names at all: they stay, to be refused as such.
  const bool hidingDot = name != "." && name != "..";
  for (char c : name) {
    if (IsNotAllowedNameChar(c) || (c == '.' && replaced.empty() && hidingDot))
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

std::string WithoutExtension(std::string_view name) {
  return std::string(name.substr(0, name.size() - ExtractFileExt(name).size()));
}

std::string FolderOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1));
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

std::string FinishedName(std::string name, const TRegRep& regRep, const TNameRules& rules) {
  name = regRep.Apply(name);
  // Through the code page before the replacement, so that its substitute for a
  // missing character ("?") is replaced too.
  if (!rules.UnicodeNames) name = text::FromCodePage(text::ToCodePage(name));
  name = ReplaceNotAllowedChars(name, rules.ReplaceSymbol);
  if (rules.CutLength) name.resize(text::Left(name, static_cast<size_t>(*rules.CutLength)).size());
  return name;
}

TWriteResult RenameSongFile(TSong& song, const std::string& newName) {
  if (newName == ExtractFileName(song.FileName)) return TWriteResult::Success();
  // A name made of an extension alone (".mp3", "..mp3") lost its stem.
  if (!IsPlainName(newName) || !IsPlainName(WithoutExtension(newName)))
    return TWriteResult::Failure(NotPlainNameReason(newName));
  const std::string target = FolderOf(song.FileName) + newName;
  int error = 0;
  if (!MoveEntry(song.FileName, target, error)) return TWriteResult::FromError(error);
  song.FileName = target;
  return TWriteResult::Success();
}

TWriteResult RenameFolder(std::string& folder, std::string_view name) {
  if (!IsPlainName(name)) return TWriteResult::Failure(NotPlainNameReason(name));
  std::string source = folder;
  while (source.size() > 1 && source.back() == '/') source.pop_back();
  const std::string target = FolderOf(source) + std::string(name);
  if (target == source) return TWriteResult::Success();
  int error = 0;
  if (!MoveEntry(source, target, error)) return TWriteResult::FromError(error);
  folder = folder.ends_with('/') ? target + "/" : target;
  return TWriteResult::Success();
}

TWriteResult SaveTrackFile(TCueSheet& sheet, int track, const std::string& fileText) {
  if (track < 0 || track >= sheet.Count()) return TWriteResult::FromError(ENODATA);
  TCueSheet edited = sheet;
  edited.Tracks[static_cast<size_t>(track)].FileName = fileText;
  int error = 0;
  if (!edited.SaveToFile({}, &error)) return TWriteResult::FromError(error != 0 ? error : EIO);
  sheet = std::move(edited);
  return TWriteResult::Success();
}

}  // namespace bd
