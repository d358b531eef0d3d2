#pragma once
// The folder dialog "Имя папки": a new name for the folder shown in the local files
// panel, made from the tags of one of its songs.

#include "app/MaskFileFrame.h"
#include "model/Song.h"
#include "operations/RenameGenerator.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bd {

class TfRenameDir {
 public:
  // Takes the replacement character and the last mask ("MaskDir") from the settings.
  explicit TfRenameDir(TSong song);
  // The mask entry calls back into the dialog it belongs to.
  TfRenameDir(const TfRenameDir&) = delete;
  TfRenameDir& operator=(const TfRenameDir&) = delete;

  // The mask entry "Маска папки" with the saved masks; every change recomputes the name.
  TfrMaskFile& MaskFile() { return maskFile_; }
  const std::string& Mask() const { return maskFile_.Text(); }
  void SetMask(std::string mask) { maskFile_.SetText(std::move(mask)); }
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
  TfrMaskFile maskFile_;
  std::string newName_;
};

}  // namespace bd
