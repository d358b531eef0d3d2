/*
 * Drives the file-name frame. Every setting change goes through Changed, which recomputes the
 * captions of all song rows once ReadFiles has remembered a list and its songs. In file mode, a
 * selected row's caption comes from its tags via the mask, or from the next line of the imported
 * text file. That caption then passes through the replacement tables and the name rules. In CUE
 * mode, captions stay the current file names and the first selected caption seeds the FILE text.
 * RenameFiles renames files to those captions, or writes each selected track's FILE line into the
 * sheet, inside one undo batch.
 */
#include "app/RenameGeneratorFrame.h"

#include "base/BrevantDurovaConfig.h"
#include "base/UserInterface.h"
#include "base/Text.h"
#include "formats/CueSheet.h"
#include "operations/TextFileImport.h"
#include "operations/UndoJournal.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace bd {
namespace {

constexpr std::string_view kMainSection = "Main";
constexpr int kDefaultTrackDigits = 2;

}  // namespace

TfrRenameGenerator::TfrRenameGenerator()
    : indexFrmNmTrk_(Settings().ReadInteger(kMainSection, "FrmNmTrk", kDefaultTrackDigits)) {
  // A stored value outside 1 to 3, such as 0 or 7, falls back to 2, the same range
  // SetIndexFrmNmTrk clamps to.
  if (indexFrmNmTrk_ < 1 || indexFrmNmTrk_ > 3) indexFrmNmTrk_ = kDefaultTrackDigits;
  // Both callbacks capture this, which is why copying is deleted.
  regRep_.OnChange = [this] { Changed(); };
  frMaskFile1_.OnChange = [this] { Changed(); };
}

void TfrRenameGenerator::SetInterfaceMode(TInterfaceMode mode, std::string cueFile, TCueSongs* cueSongs) {
  // Leaving a CUE sheet shows the file layers again, from the first one.
  if (interfaceMode_ == TInterfaceMode::imCUE && mode != TInterfaceMode::imCUE) layer_ = lrTags;
  interfaceMode_ = mode;
  cueFile_ = std::move(cueFile);
  cueSongs_ = cueSongs;
  // Until ReadFiles has run, Changed does nothing, because view_ is still null.
  Changed();
}

void TfrRenameGenerator::SetLayer(int layer) {
  // Any value other than lrImport selects lrTags; for example, 5 gives lrTags.
  layer_ = layer == lrImport ? lrImport : lrTags;
  Changed();
}

void TfrRenameGenerator::SetIndexFrmNmTrk(int digits) {
  // Values are clamped before being stored: 0 becomes 1 and 4 becomes 3.
  indexFrmNmTrk_ = std::clamp(digits, 1, 3);
  Settings().WriteInteger(kMainSection, "FrmNmTrk", indexFrmNmTrk_);
  Changed();
}

bool TfrRenameGenerator::SetReplaceSymbol(std::string_view symbol) {
  if (!replaceSymbol_.Set(symbol)) return false;
  Changed();
  return true;
}

void TfrRenameGenerator::ChangeReplaceSymbol() {
  if (replaceSymbol_.Ask("\r")) Changed();
}

void TfrRenameGenerator::SetUnicodeNames(bool down) {
  unicodeNames_ = down;
  Changed();
}

void TfrRenameGenerator::SetCutNames(bool down) {
  cutNames_ = down;
  Changed();
}

void TfrRenameGenerator::SetCutLength(int length) {
  // Values are clamped to 1 to 255; for example, 300 becomes 255.
  cutLength_ = std::clamp(length, kMinCutLength, kMaxCutLength);
  Changed();
}

bool TfrRenameGenerator::OpenTextFile(const std::string& path, std::string& error) {
  std::vector<std::string> lines;
  if (!LoadTextFileLines(path, lines, error)) return false;
  // The lines and path are replaced only after a successful load, so a failed load keeps the
  // previous import.
  textFileImport_ = std::move(lines);
  textFilePath_ = path;
  Changed();
  return true;
}

bool TfrRenameGenerator::OpenTextFileFromDialog() {
  const std::vector<std::string> files = UI().OpenFiles("Открыть текстовый файл", "*.txt");
  if (files.empty()) return false;
  std::string error;
  // Only the first chosen file is used.
  if (OpenTextFile(files.front(), error)) return true;
  UI().ShowMessage(files.front() + ": " + error, "Ошибка", TMessageKind::Error);
  return false;
}

void TfrRenameGenerator::SetCueText(std::string text) {
  cueText_ = std::move(text);
  // Only the CUE captions are redrawn, not Changed: ReadFiles clears cueText_ and takes it from
  // the first caption, which would discard the text just set.
  if (view_ != nullptr && interfaceMode_ == TInterfaceMode::imCUE) ShowCueCaptions(*view_, *songs_);
}

void TfrRenameGenerator::BrowseCueFile() {
  const std::vector<std::string> files = UI().OpenFiles("Открыть", kSongFilesMask);
  if (!files.empty()) SetCueText(CueFileText(files.front()));
}

void TfrRenameGenerator::ShowCueCaptions(TListView& view, const TSongs& songs) const {
  TMaskCounter counter;
  for (int row = 0; row < view.Count(); ++row) {
    const TListItem& item = view.Item(row);
    // Unselected rows keep their captions and do not advance the counter, so the count runs over
    // the selected songs only.
    const TSong* song = item.Selected ? SongOfRow(item, songs) : nullptr;
    if (song == nullptr) continue;
    view.UpdateTexts(row, MaskToText(cueText_, *song, counter), view.SubItems(row));
    counter.Next();
  }
}

void TfrRenameGenerator::Changed() {
  // ReadFiles remembers the list again and rebuilds every caption from the current settings.
  if (view_ != nullptr) ReadFiles(*view_, *songs_);
}

std::string TfrRenameGenerator::NewName(const TSong& song, std::string name, const std::string& mask,
                                        TMaskCounter& counter, size_t& nextLine) const {
  if (layer_ == lrTags) {
    std::string expanded = MaskToText(mask, song, counter);
    // An empty expansion keeps the file's current name, yet the counter still advances, so later
    // rows keep their numbers.
    if (!expanded.empty()) name = std::move(expanded);
    counter.Next();
  } else if (nextLine < textFileImport_.size()) {
    // Lines are taken in row order, one per selected song; with three selected songs and two
    // lines, the third song keeps its name.
    name = textFileImport_[nextLine++];
  }
  const TNameRules rules{replaceSymbol_.Value(), unicodeNames_,
                         cutNames_ ? std::optional(cutLength_) : std::nullopt};
  return FinishedName(std::move(name), regRep_, rules);
}

// The sheet names its files relative to its own folder.
std::string TfrRenameGenerator::CueFileText(std::string_view path) const {
  const std::string folder = FolderOf(cueFile_);
  // A path inside the sheet's folder loses that prefix; any other path is kept whole.
  if (!folder.empty() && path.starts_with(folder)) path.remove_prefix(folder.size());
  return std::string(path);
}

void TfrRenameGenerator::ReadFiles(TListView& view, TSongs& songs) {
  view_ = &view;
  songs_ = &songs;
  cueTextEnabled_ = HasSelection(view);
  // The FILE text is rebuilt on each pass from the first selected caption.
  cueText_.clear();
  TMaskCounter counter;
  const bool cueMode = interfaceMode_ == TInterfaceMode::imCUE;
  // The track width is worked into the mask once per pass, not per row.
  const std::string mask = AddTrackWidth(Mask(), indexFrmNmTrk_);
  size_t nextLine = 0;
  bool firstSelected = true;
  for (int row = 0; row < view.Count(); ++row) {
    const TListItem& item = view.Item(row);
    const TSong* song = SongOfRow(item, songs);
    if (song == nullptr) continue;
    // CUE tracks show their files with the folder.
    std::string name = WithoutExtension(cueMode ? song->FileName.str() : ExtractFileName(song->FileName));
    // In CUE mode, even selected rows show their current names.
    if (item.Selected && !cueMode) name = NewName(*song, std::move(name), mask, counter, nextLine);
    // The name is trimmed before the extension from LowerFileExt is appended, so spaces at the
    // ends never sit before the dot.
    std::string caption = std::string(text::Trim(name)) + LowerFileExt(song->FileName);
    // std::exchange lets only the first selected row set the FILE text.
    if (item.Selected && std::exchange(firstSelected, false)) cueText_ = CueFileText(caption);
    view.UpdateTexts(row, std::move(caption), view.SubItems(row));
  }
}

TBatchResult TfrRenameGenerator::RenameFiles(TListView& view, TSongs& songs) {
  TUndoBatch undo("переименование");
  TBatchResult failures =
      interfaceMode_ == TInterfaceMode::imCUE ? RenameCueFiles(view, songs) : RenameSongFiles(view, songs);
  // A journal failure joins the list as one more entry with an empty reason.
  if (undo.Failed()) failures.Fail(undo.FailureText(), "");
  if (!failures.Empty())
    UI().ShowMessage("Не удалось переименовать " + failures.Text("\r"), "Ошибка", TMessageKind::Warning);
  return failures;
}

TBatchResult TfrRenameGenerator::RenameSongFiles(const TListView& view, TSongs& songs) const {
  TBatchResult failures;
  for (int i = 0; i < view.Count(); ++i) {
    const TListItem& row = view.Item(i);
    TSong* song = row.Selected ? SongOfRow(row, songs) : nullptr;
    if (song == nullptr) continue;
    // The failure is reported under the file name as it was before the rename.
    const std::string oldName = ExtractFileName(song->FileName);
    // The row's caption, as built by ReadFiles, is the target name.
    if (const TWriteResult renamed = RenameSongFile(*song, view.Caption(i)); !renamed)
      failures.Fail(oldName, renamed.Reason());
  }
  return failures;
}

TBatchResult TfrRenameGenerator::RenameCueFiles(const TListView& view, TSongs& songs) {
  TCueSheet sheet;
  // The sheet is loaded once. If loading fails, each selected track fails with ENOENT instead of
  // stopping the loop.
  const bool loaded = sheet.LoadFromFile(cueFile_);
  TBatchResult failures;
  bool saved = false;
  TMaskCounter counter;
  for (const TListItem& row : view.Items()) {
    TSong* song = row.Selected ? SongOfRow(row, songs) : nullptr;
    if (song == nullptr) continue;
    const std::string fileText = MaskToText(cueText_, *song, counter);
    // The counter advances only for selected songs, matching ShowCueCaptions, so the written FILE
    // texts agree with the shown captions.
    counter.Next();
    const TWriteResult written =
        loaded ? SaveTrackFile(sheet, row.Data - 1, fileText) : TWriteResult::FromError(ENOENT);
    if (!written) {
      failures.Fail("Save error CUE", written.Reason());
      continue;
    }
    // An absolute FILE text is kept as it is; a relative one is joined to the sheet's folder.
    song->FileName = fileText.starts_with('/') ? fileText : FolderOf(cueFile_) + fileText;
    saved = true;
  }
  // The list's sheet is kept for its tag writes, which would otherwise put the old FILE
  // lines back.
  if (saved && cueSongs_ != nullptr) {
    TSongs reread;
    cueSongs_->Read(cueFile_, reread);
  }
  return failures;
}

}  // namespace bd
