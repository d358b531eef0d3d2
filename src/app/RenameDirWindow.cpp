/*
 * Backs the folder dialog. The mask entry's OnChange rebuilds the proposed name from the mask and
 * the song's tags, with disallowed characters replaced. The ending menu, the replacement character
 * and typed names all rewrite that one name. Rename stores the mask in the settings, renames
 * inside an undo batch and reports any failure.
 */
#include "app/RenameDirWindow.h"

#include "base/BrevantDurovaConfig.h"
#include "base/UserInterface.h"
#include "base/Text.h"
#include "operations/RenameGenerator.h"
#include "operations/TagNameGen.h"
#include "operations/UndoJournal.h"

#include <utility>

namespace bd {
namespace {

constexpr std::string_view kMainSection = "Main";
constexpr std::string_view kRemoveEnding = "Убрать";

}  // namespace

TfRenameDir::TfRenameDir(TSong song) : song_(std::move(song)), maskFile_("Маска папки") {
  // The callback captures this, which is why copying is deleted; it is set before SetMask so the
  // loaded mask already fills newName_.
  maskFile_.OnChange = [this] { newName_ = NameFromMask(); };
  SetMask(Settings().ReadString(kMainSection, "MaskDir", ""));
}

std::string TfRenameDir::NameFromMask() const { return replaceSymbol_.Apply(MaskToText(Mask(), song_)); }

void TfRenameDir::SetNewName(std::string_view name) { newName_ = replaceSymbol_.Apply(name); }

const std::vector<std::string_view>& TfRenameDir::Endings() {
  static const std::vector<std::string_view> endings = {
      "[Remastered]", "[Single]", "[EP]", "[Remix]", "[Demo]", "[Cover]", "[Compilation]", "[Live]", kRemoveEnding};
  return endings;
}

void TfRenameDir::ChooseEnding(std::string_view ending) {
  // The name is rebuilt from the mask first, so a new ending replaces an earlier one instead of
  // stacking: "Album [Live]" followed by "[EP]" gives "Album [EP]".
  newName_ = NameFromMask();
  if (ending != kRemoveEnding) newName_.append(" ").append(ending);
}

bool TfRenameDir::CanRename() const { return !text::Trim(newName_).empty(); }

bool TfRenameDir::SetReplaceSymbol(std::string_view symbol) {
  if (!replaceSymbol_.Set(symbol)) return false;
  newName_ = NameFromMask();
  return true;
}

void TfRenameDir::ChangeReplaceSymbol() {
  // The name is recomputed only when Ask reports a change.
  if (replaceSymbol_.Ask("\r\n")) newName_ = NameFromMask();
}

bool TfRenameDir::Rename(std::string& folder) {
  Settings().WriteString(kMainSection, "MaskDir", Mask());
  TUndoBatch undo("переименование");
  const TWriteResult renamed = RenameFolder(folder, text::Trim(newName_));
  if (!renamed) {
    // A failure of the undo journal is reported in place of the rename's own reason.
    const std::string reason = undo.Failed() ? undo.FailureText() : renamed.Reason();
    UI().ShowMessage("Ошибка " + reason, kProgramTitle, TMessageKind::Error);
  }
  return renamed.Ok();
}

}  // namespace bd
