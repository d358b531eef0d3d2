#pragma once
// Renaming by mask: how a new file name is finished once its text is made, and the
// moves that carry out a rename. A rename never replaces an existing file or folder,
// and a new name is always one plain name in the old one's folder.

#include "base/Result.h"
#include "formats/CueSheet.h"
#include "model/Song.h"
#include "operations/ReplaceText.h"

#include <optional>
#include <string>
#include <string_view>

namespace bd {

// The characters file names may not hold, in the order the user is shown them.
inline constexpr std::string_view kNotAllowedNameChars = "\\/:*?\"<>|";

// Every character a file name may not hold (control characters too) becomes `symbol`, and
// so does a leading ".", which would hide the file or folder from listings.
std::string ReplaceNotAllowedChars(std::string_view name, std::string_view symbol);
// Whether `name` is one plain name of an entry in a folder: not "", "." or "..", and
// no path.
bool IsPlainName(std::string_view name);
// The name without its extension.
std::string WithoutExtension(std::string_view name);
// The folder of a path, its "/" kept; empty for a bare name.
std::string FolderOf(std::string_view path);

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

// The options of "Имя файла" that every new name goes through.
struct TNameRules {
  std::string ReplaceSymbol;
  bool UnicodeNames = true;      // false: only what the 8-bit code page holds
  std::optional<int> CutLength;  // characters kept, the extension not counted
};

// The name after the checked tables and the case choice, the code page, the
// replacement of characters names may not hold and the cut, in that order.
std::string FinishedName(std::string name, const TRegRep& regRep, const TNameRules& rules);

// Renames the song's file to `newName` in its folder; the song follows. An unchanged
// name succeeds without a move.
TWriteResult RenameSongFile(TSong& song, const std::string& newName);
// Renames the folder (a trailing "/" allowed) to `name` in its parent; `folder` then
// names the renamed folder, its trailing "/" kept.
TWriteResult RenameFolder(std::string& folder, std::string_view name);
// Sets one track's FILE and saves the sheet; a sheet that was not saved keeps none of
// the edit.
TWriteResult SaveTrackFile(TCueSheet& sheet, int track, const std::string& fileText);

}  // namespace bd
