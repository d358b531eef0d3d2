#pragma once
// Renaming by mask: new names for the selected songs' files, built from their tags or
// from the lines of a text file and shown as the captions of their rows before the
// files are moved; the FILE of CUE sheet tracks; and the new name of a folder made
// from one song's tags. A rename never replaces an existing file or folder, and a new
// name is always one plain name in the old one's folder.

#include "model/SongListView.h"
#include "model/MetaData.h"
#include "operations/ReplaceText.h"
#include "operations/TagNameGen.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

// The characters file names may not hold, in the order the user is shown them.
inline constexpr std::string_view kNotAllowedNameChars = "\\/:*?\"<>|";

// Every character a file name may not hold (control characters too) becomes `symbol`.
std::string ReplaceNotAllowedChars(std::string_view name, std::string_view symbol);
// Whether `name` is one plain name of an entry in a folder: not "", "." or "..", and
// no path.
bool IsPlainName(std::string_view name);

// The character that replaces those file names may not hold, shared by the file and
// folder renaming through "RSymbol".
class TReplaceSymbol {
 public:
  // "RSymbol" of the settings, "_" when it is missing or not allowed.
  TReplaceSymbol();
  const std::string& Value() const { return value_; }
  // Takes the first character; false, keeping the current one, when it is not allowed.
  bool Set(std::string_view symbol);
  // The button "Замена недопустимых символов": asks for a new character; true when
  // it changed (and was written to "RSymbol").
  bool Ask(std::string_view lineBreak);
  std::string Apply(std::string_view name) const { return ReplaceNotAllowedChars(name, value_); }

 private:
  std::string value_;
};

class TRenameGenerator {
 public:
  enum TLayer { lrTags = 0, lrImport = 1 };  // "Тег файла", "Импорт"
  static constexpr int kMinCutLength = 1;
  static constexpr int kMaxCutLength = 255;
  static constexpr int kDefaultCutLength = 127;

  // Takes the replacement character and the track digits from the settings.
  TRenameGenerator();
  // The replacement frame calls back into the generator it belongs to.
  TRenameGenerator(const TRenameGenerator&) = delete;
  TRenameGenerator& operator=(const TRenameGenerator&) = delete;

  // A CUE sheet's tracks get a new FILE in `cueFile` instead of renamed files.
  void SetInterfaceMode(TInterfaceMode mode, std::string cueFile = {});
  TInterfaceMode InterfaceMode() const { return interfaceMode_; }

  int Layer() const { return layer_; }
  void SetLayer(int layer);
  const std::string& Mask() const { return mask_; }
  void SetMask(std::string mask);
  // Digits of every track token (1 to 3), written to "FrmNmTrk".
  int IndexFrmNmTrk() const { return indexFrmNmTrk_; }
  void SetIndexFrmNmTrk(int digits);
  const std::string& ReplaceSymbol() const { return replaceSymbol_.Value(); }
  // False, keeping the current one, when the first character is not allowed.
  bool SetReplaceSymbol(std::string_view symbol);
  // The button "Замена недопустимых символов".
  void ChangeReplaceSymbol();
  // "Использовать юникодовые символы в имени файла"; up sends names through the
  // 8-bit code page.
  bool UnicodeNames() const { return unicodeNames_; }
  void SetUnicodeNames(bool down);
  // "Обрезать имя файла" and its length (1 to 255; the extension does not count).
  bool CutNames() const { return cutNames_; }
  int CutLength() const { return cutLength_; }
  void SetCutNames(bool down);
  void SetCutLength(int length);
  // The replacement tables and case choice applied to every new name.
  TRegRep& RegRep() { return regRep_; }
  // Loads the lines of "Импорт"; false, with the system's message, when unreadable.
  bool OpenTextFile(const std::string& path, std::string& error);

  // The CUE sheet's FILE text, a plain name or a mask; usable while rows are selected.
  const std::string& CueText() const { return cueText_; }
  bool CueTextEnabled() const { return cueTextEnabled_; }
  void SetCueText(std::string text);

  // Remembers the list and its songs and shows every song row's new name as its
  // caption; unselected rows keep their names.
  void ReadFiles(TListView& view, TSongs& songs);
  // Renames the selected songs' files to their captions, or sets their tracks' FILE;
  // the songs follow. Failures are shown once; true when nothing failed.
  bool RenameFiles(TListView& view, TSongs& songs);

 private:
  std::string NewName(const TSong& song, std::string name, const std::string& mask, TMaskCounter& counter,
                      size_t& nextLine) const;
  std::string CueFileText(std::string_view path) const;
  std::string RenameCueFiles(const TListView& view, TSongs& songs) const;
  void ShowCueCaptions(TListView& view, const TSongs& songs) const;
  void Changed();

  TListView* view_ = nullptr;
  TSongs* songs_ = nullptr;
  TInterfaceMode interfaceMode_ = TInterfaceMode::imFiles;
  std::string cueFile_;
  int layer_ = lrTags;
  std::string mask_;
  int indexFrmNmTrk_;
  TReplaceSymbol replaceSymbol_;
  bool unicodeNames_ = true;
  bool cutNames_ = false;
  int cutLength_ = kDefaultCutLength;
  TRegRep regRep_;
  std::vector<std::string> textFileImport_;
  std::string cueText_;
  bool cueTextEnabled_ = false;
};

// The folder dialog "Имя папки": a new name for a folder from one song's tags.
class TRenameDir {
 public:
  // Takes the replacement character and the last mask ("MaskDir") from the settings.
  explicit TRenameDir(TSong song);

  const std::string& Mask() const { return mask_; }
  // Recomputes the new name.
  void SetMask(std::string mask);
  const std::string& NewName() const { return newName_; }
  // What the user typed, with characters not allowed in names replaced at once.
  void SetNewName(std::string_view name);
  // The endings menu: "[Remastered]" ... "[Live]", then "Убрать", which removes one.
  static const std::vector<std::string_view>& Endings();
  void ChooseEnding(std::string_view ending);
  // "Переименовать" is enabled.
  bool CanRename() const;
  bool SetReplaceSymbol(std::string_view symbol);
  // The button "Замена недопустимых символов".
  void ChangeReplaceSymbol();
  // Renames `folder` in its parent to the trimmed new name, never onto an existing
  // entry, and writes the mask to "MaskDir". On success `folder` names the renamed
  // folder (a trailing "/" kept); on failure the message is shown and false returned.
  bool Rename(std::string& folder);

 private:
  std::string NameFromMask() const;

  TSong song_;
  TReplaceSymbol replaceSymbol_;
  std::string mask_;
  std::string newName_;
};

}  // namespace bd
