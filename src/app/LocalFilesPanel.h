#pragma once
// The local files panel: a folder (its subfolders, CUE sheets and songs, or with
// "Искать в подпапках" every song below it), the tracks of one CUE sheet, or the
// user's own list of files. The window only shows its two list views.

#include "base/Result.h"
#include "model/CueSongs.h"
#include "model/FileControl.h"
#include "model/ReadAhead.h"
#include "model/SongListView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace bd {

// Said under the folder view, and by bdtag, when the user stopped a folder's listing.
inline constexpr std::string_view kListIncompleteNote = "Список неполон: чтение папки прервано";

class TfrLocalFiles {
 public:
  enum TTab { tabFolders = 0, tabArbitraryFiles = 1 };

  TfrLocalFiles();
  // The views read their songs' texts through members of this object.
  TfrLocalFiles(const TfrLocalFiles&) = delete;
  TfrLocalFiles& operator=(const TfrLocalFiles&) = delete;

  // The current tab's view, songs and mode.
  TListView& ListView();
  TSongs& Songs();
  TInterfaceMode InterfaceMode() const;
  // The sheet of the CUE sheet shown, which its tracks are written into.
  TCueSongs& CueSongs() { return cueSongs_; }
  TTab Tab() const { return tab_; }
  void SetTab(TTab tab);

  // Shows a folder or a CUE sheet ("~" is the home folder), or says that it cannot be
  // found or opened and falls back to the last good path (false).
  bool ShowPath(const std::string& path);
  // Lists a folder into the folder view; false when the user stopped it. Below a
  // folder, every folder and file is listed once, however many links lead to it.
  bool ShowFolder(const std::string& folder, bool nested);
  void ShowCueSheet(const std::string& cueFile);
  // The parent of the shown path, with the folder we came from selected.
  void GoUp();
  // Opens a folder or CUE-sheet row of the folder view.
  void OpenRow(int row);
  // The selection may have changed.
  void UpdateButtons();
  bool CanRenameCurrentFolder() const;
  bool CanMakeReport() const;

  void AddArbitraryFile(const std::string& path);
  // "Добавить файлы", "Добавить папку", "Очистить".
  void AddFiles();
  void AddFolder();
  void ClearArbitraryFiles();
  void Drop(const std::vector<std::string>& paths);
  // The paths the program was started with: one folder or CUE sheet is shown on the
  // folder tab; files and several folders go to the free list.
  void OpenPaths(const std::vector<std::string>& paths);

  // Start-up: the stored path, else the user's music folder, else the root.
  void ConfigLoad(const std::string& storedPath);
  // The path shown last (the path bar's text).
  const std::string& Path() const { return PathDisplayText; }
  // The folder view lacks songs because the user stopped its listing.
  bool ListIncomplete() const { return listIncomplete_; }

  bool SearchInSubfolders = false;  // "Искать в подпапках"
  // A folder or CUE sheet is about to be listed: the path bar shows it while it is.
  std::function<void(const std::string& path)> OnListingPath;
  std::function<void()> OnGoToDir;
  std::function<void()> OnFilesClick;

  TListView ListView1;         // folder tab
  TListView lvArbitraryFiles;  // free-list tab
  TSongs SongsFromDir;
  TSongs SongsFromList;
  std::unordered_set<std::string> ArbitraryFiles;
  std::string PreviewPath;
  TBatchResult PachNoAccess;  // the folders of the listing that could not be opened
  std::string PathDisplayText;

 private:
  void BeginFolderListing(const std::string& folder, std::string& cameFrom);
  void EndFolderListing(bool completed);
  // Each false when the user stopped it.
  bool ListSubfolders(const TStringFileList& subfolders, const std::string& folder, std::string& cameFrom);
  bool ListSongFiles(const std::string& folder, TStringFileList& songFiles);
  void ListCueSheets(const TStringFileList& cueSheets, std::string& cameFrom);
  static void MakeCurrentFolder(const std::string& folder);
  void AddNonSongRow(const std::string& name, int image, std::string& cameFrom);
  // Clears the view, so nothing describes the songs of the list that went.
  void ClearFolderView();
  void ReturnToLastGoodPath();
  void AddArbitraryFilesWithProgress(const std::vector<std::string>& paths);
  void AddFolderFiles(const std::string& folder);

  TTab tab_ = tabFolders;
  TCueSongs cueSongs_;
  bool listIncomplete_ = false;
  // What the listing below a folder has reached, so links cannot lead it in circles.
  TFileIdentitySet visitedFolders_;
  TFileIdentitySet listedFiles_;
  // What the texts of the folder's songs and of the free list's share; a new listing
  // starts afresh, so that nothing of the last holds its room.
  std::optional<TListingTexts> folderTexts_;
  std::optional<TListingTexts> freeListTexts_;
  // Where the song rows of the two views read their texts.
  TFileSongTexts folderRowTexts_{SongsFromDir};
  TFileSongTexts freeListRowTexts_{SongsFromList};
  // Hints the disk ahead of the listing of a folder while it runs.
  std::unique_ptr<TReadAhead> readAhead_;
};

}  // namespace bd
