/*
 * TUndoSaves keeps the newest kRecentCount batches of the undo journal in folder_ and rereads it
 * before each undo. Undo asks first, then undoes the chosen batch together with every later one,
 * and gathers what came back into lastUndone_. NameAfter, RereadUndoneSongs and ShowUndoneFiles
 * carry that result into the song lists by rereading the rows whose files were restored or
 * renamed.
 */
#include "app/UndoSaves.h"

#include "app/LocalFilesPanel.h"
#include "base/UserInterface.h"
#include "operations/UndoRestore.h"

#include <unordered_set>
#include <utility>

namespace bd {

TUndoSaves::TUndoSaves(std::string folder) : folder_(std::move(folder)) { Refresh(); }

void TUndoSaves::Refresh() {
  batches_ = ListUndoBatches(folder_);
  if (batches_.size() > static_cast<size_t>(kRecentCount)) batches_.resize(kRecentCount);
}

std::string TUndoSaves::ActionCaption() const {
  return batches_.empty() ? kIdleCaption : "Отменить: " + UndoBatchCaption(batches_.front());
}

std::vector<std::string> TUndoSaves::RecentCaptions() const {
  std::vector<std::string> captions;
  for (const TUndoBatchInfo& batch : batches_)
    captions.push_back(UndoBatchCaption(batch) + (batch.Problem.empty() ? "" : " (" + batch.Problem + ")"));
  return captions;
}

bool TUndoSaves::Undo(int index) {
  Refresh();
  // The bound is checked against the list just reread, not the one the menu was built from.
  if (index < 0 || index >= static_cast<int>(batches_.size())) return false;
  const std::string question =
      index == 0 ? "Отменить " + UndoBatchCaption(batches_.front()) + "?"
                 : "Отменить " + UndoBatchCaption(batches_[static_cast<size_t>(index)]) + " и " +
                       std::to_string(index) + " более поздних?";
  if (!UI().Ask(question + "\r\nФайлы получат прежнее содержимое и имена.", "Отменить сохранение")) return false;
  // index + 1 batches are undone: index 0 undoes one save, and index 2 undoes the chosen save and
  // the two after it.
  const std::vector<TUndoneBatch> undone = UndoRecentBatches(index + 1, false, folder_);
  TBatchResult failures;
  // Cleared before collecting, so LastUndone never mixes in an earlier undo.
  lastUndone_ = {};
  for (const TUndoneBatch& batch : undone) {
    for (const TFileFailure& failure : batch.Outcome.Failures.Failures()) failures.Fail(failure.Name, failure.Reason);
    lastUndone_.Restored.insert(batch.Outcome.Restored.begin(), batch.Outcome.Restored.end());
    lastUndone_.Renamed.insert(lastUndone_.Renamed.end(), batch.Outcome.Renamed.begin(), batch.Outcome.Renamed.end());
  }
  if (!failures.Empty())
    UI().ShowMessage("Не удалось отменить:" + failures.Text("\r\n"), "Ошибка", TMessageKind::Warning);
  Refresh();
  return !undone.empty();
}

std::string TUndoneFiles::NameAfter(std::string path) const {
  // Each rename is applied in turn, rewriting a path equal to the given name or lying under it.
  // With given /a and back /b, /a/x.mp3 becomes /b/x.mp3. The '/' check keeps /ab from matching
  // /a.
  for (const auto& [given, back] : Renamed) {
    if (path == given)
      path = back;
    else if (path.starts_with(given) && path[given.size()] == '/')
      path = back + path.substr(given.size());
  }
  return path;
}

void RereadUndoneSongs(const TUndoneFiles& undone, TListView& view, TSongs& songs) {
  for (int i = 0; i < view.Count(); ++i) {
    TSong* song = SongOfRow(view.Item(i), songs);
    if (song == nullptr) continue;
    const std::string path = undone.NameAfter(song->FileName);
    // Rows whose name stayed the same and whose file was not restored keep their song.
    if (path == song->FileName && !undone.Restored.contains(path)) continue;
    TSongs read;
    TListItem row;
    // The file is read afresh under its new path into a temporary list, and that song replaces the
    // old one in place.
    AddSongItem(row, path, read);
    *song = std::move(read.front());
    RefreshSongRow(view, i, songs);
  }
}

void ShowUndoneFiles(const TUndoneFiles& undone, TfrLocalFiles& files) {
  if (files.Tab() == TfrLocalFiles::tabFolders)
    files.ShowPath(files.Path());
  else
    RereadUndoneSongs(undone, files.ListView1, files.SongsFromDir);
  RereadUndoneSongs(undone, files.lvArbitraryFiles, files.SongsFromList);
  std::unordered_set<std::string> named;
  // The set is rebuilt under the names the files have after the undo.
  for (const std::string& path : files.ArbitraryFiles) named.insert(undone.NameAfter(path));
  files.ArbitraryFiles = std::move(named);
}

}  // namespace bd
