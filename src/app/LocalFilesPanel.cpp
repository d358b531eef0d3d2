#include "app/LocalFilesPanel.h"

#include "base/Progress.h"
#include "base/UserInterface.h"
#include "base/Text.h"
#include "base/UserFolders.h"

#include <algorithm>
#include <filesystem>

namespace bd {
namespace {

// "Не удалось открыть:" and a line for each folder, every line ended by a carriage
// return.
void ShowFoldersNotOpened(const TBatchResult& folders) {
  UI().ShowMessage("Не удалось открыть:" + folders.Text("\r") + "\r", kProgramTitle, TMessageKind::Warning);
}

// The first step from `folder` towards the path shown before, when we went up.
std::string CameFromName(const std::string& previewPath, const std::string& folder) {
  if (previewPath.size() < folder.size()) return {};
  const std::string relative = std::filesystem::path(previewPath).lexically_relative(folder).string();
  std::string first = relative.substr(0, relative.find('/'));
  return first == ".." ? std::string() : first;
}

// False when `identity` is in `visited` already; else it is remembered there. A file or
// folder that cannot be reached is left to fail where it is used.
bool FirstVisit(TFileIdentitySet& visited, const std::optional<TFileIdentity>& identity) {
  return !identity || visited.insert(*identity).second;
}

std::vector<std::string> SongFilesOf(const std::string& folder) {
  TStringFileList files(std::string(kSongFilesMask), ftNormal);
  files.SetDirectory(folder);
  std::vector<std::string> paths;
  for (const std::string& name : files.Names()) paths.push_back(JoinPath(folder, name));
  return paths;
}

// A folder's song names, taken one after another, in one block that gives back its
// room as it empties. A hundred thousand names as strings of their own would be as many
// small heap blocks, left as holes among the songs once let go of.
class TNameQueue {
 public:
  explicit TNameQueue(std::vector<std::string> names) {
    size_t size = 0;
    for (const std::string& name : names) size += name.size() + 1;
    packed_.reserve(size);
    // Last first, each followed by a zero: the next name is at the end.
    for (auto name = names.rbegin(); name != names.rend(); ++name) packed_.append(*name).push_back('\0');
  }

  std::string Take() {
    packed_.pop_back();
    const size_t start = StartOfNameEndingAt(packed_.size());
    std::string name = packed_.substr(start);
    packed_.resize(start);
    if (packed_.size() < packed_.capacity() / 2) packed_.shrink_to_fit();
    return name;
  }

  // The names `from` to `to` (not included) places after the next one.
  std::vector<std::string_view> Upcoming(size_t from, size_t to) const {
    std::vector<std::string_view> names;
    size_t end = packed_.size();  // past the zero that ends the name at hand
    for (size_t ahead = 0; ahead < to && end > 0; ++ahead) {
      const size_t start = StartOfNameEndingAt(end - 1);
      if (ahead >= from) names.push_back(std::string_view(packed_).substr(start, end - 1 - start));
      end = start;
    }
    return names;
  }

 private:
  size_t StartOfNameEndingAt(size_t end) const {
    const size_t zero = end == 0 ? std::string::npos : packed_.rfind('\0', end - 1);
    return zero == std::string::npos ? 0 : zero + 1;
  }

  std::string packed_;
};

std::vector<std::string> PathsIn(const std::string& folder, const std::vector<std::string_view>& names) {
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (std::string_view name : names) paths.push_back(JoinPath(folder, name));
  return paths;
}

}  // namespace

TfrLocalFiles::TfrLocalFiles() : ListView1(FileSongColumns()), lvArbitraryFiles(FileSongColumns()) {
  ListView1.SetRowTexts(&folderRowTexts_);
  lvArbitraryFiles.SetRowTexts(&freeListRowTexts_);
}

TListView& TfrLocalFiles::ListView() { return tab_ == tabFolders ? ListView1 : lvArbitraryFiles; }

TSongs& TfrLocalFiles::Songs() { return tab_ == tabFolders ? SongsFromDir : SongsFromList; }

TInterfaceMode TfrLocalFiles::InterfaceMode() const {
  return tab_ == tabFolders && IsCueFile(PathDisplayText) ? TInterfaceMode::imCUE : TInterfaceMode::imFiles;
}

void TfrLocalFiles::SetTab(TTab tab) {
  tab_ = tab;
  if (tab == tabFolders)
    MakeCurrentFolder(IsCueFile(PathDisplayText) ? ParentFolder(PathDisplayText) : PathDisplayText);
  else
    MakeCurrentFolder(DirectoryExists(UserMusicFolder()) ? UserMusicFolder() : "/");
  UpdateButtons();
}

// The file dialogs open where the user is.
void TfrLocalFiles::MakeCurrentFolder(const std::string& folder) {
  std::error_code ignored;
  if (!folder.empty()) std::filesystem::current_path(folder, ignored);
}

bool TfrLocalFiles::ShowPath(const std::string& path) {
  const std::string normal = NormalizePath(ExpandHome(NormalizePath(path)));
  const bool folder = DirectoryExists(normal);
  if (folder) {
    // A folder that cannot be read would leave its path over an empty list.
    if (const std::string error = FolderOpenError(normal); !error.empty()) {
      TBatchResult notOpened;
      notOpened.Fail(normal, error);
      ShowFoldersNotOpened(notOpened);
      ReturnToLastGoodPath();
      return false;
    }
    if (OnListingPath) OnListingPath(normal);
    ShowFolder(normal, false);
  } else if (IsCueFile(normal)) {
    if (OnListingPath) OnListingPath(normal);
    ShowCueSheet(normal);
  } else {
    UI().ShowMessage("Не удается найти \"" + normal + "\"", "Ошибка", TMessageKind::Warning);
    ReturnToLastGoodPath();
    return false;
  }
  PathDisplayText = normal;
  MakeCurrentFolder(folder ? normal : ParentFolder(normal));
  if (OnGoToDir) OnGoToDir();
  UpdateButtons();
  return true;
}

// A folder that is gone leaves its nearest folder still there, shown, so that no path
// stands over the list of another.
void TfrLocalFiles::ReturnToLastGoodPath() {
  if (DirectoryExists(PathDisplayText) || IsCueFile(PathDisplayText)) return;
  std::string folder = PathDisplayText.empty() ? "/" : ParentFolder(PathDisplayText);
  while (folder != "/" && (!DirectoryExists(folder) || !FolderOpenError(folder).empty()))
    folder = ParentFolder(folder);
  PathDisplayText = NormalizePath(folder);  // where a failing root listing stops
  ShowPath(folder);
}

bool TfrLocalFiles::ShowFolder(const std::string& folder, bool nested) {
  std::string cameFrom;
  if (nested)
    Progress().SetMarquee(true);
  else
    BeginFolderListing(folder, cameFrom);
  // A link back to a folder listed already.
  if (SearchInSubfolders && !FirstVisit(visitedFolders_, FileIdentityOf(folder))) return true;

  // One reading of the folder gives its subfolders, CUE sheets and song files.
  TStringFileList subfolders("*", ftDirectory);
  TStringFileList cueSheets("*.cue", ftNormal);
  TStringFileList songFiles(std::string(kSongFilesMask), ftNormal);
  if (SearchInSubfolders) songFiles.KeepIdentities();
  std::string error;
  if (!TStringFileList::ListFolder(folder, {&subfolders, &cueSheets, &songFiles}, &error)) {
    PachNoAccess.Fail(NormalizePath(folder), error);
    if (!nested) EndFolderListing(true);
    return true;
  }
  bool completed = ListSubfolders(subfolders, folder, cameFrom);
  if (!SearchInSubfolders) ListCueSheets(cueSheets, cameFrom);
  completed = completed && ListSongFiles(folder, songFiles);
  if (!nested) EndFolderListing(completed);
  return completed;
}

void TfrLocalFiles::BeginFolderListing(const std::string& folder, std::string& cameFrom) {
  Progress().Init();
  ClearFolderView();
  PachNoAccess = TBatchResult();
  visitedFolders_.clear();
  listedFiles_.clear();
  folderTexts_.emplace();
  cameFrom = CameFromName(PreviewPath, NormalizePath(folder));
  PreviewPath = NormalizePath(folder);
  // One folder's listing names its files to the hints itself; below a folder the hints
  // walk ahead on their own, into the folders the listing comes to next.
  readAhead_ = SearchInSubfolders ? std::make_unique<TReadAhead>(PreviewPath) : std::make_unique<TReadAhead>();
}

void TfrLocalFiles::EndFolderListing(bool completed) {
  readAhead_.reset();
  Progress().Close();
  listIncomplete_ = !completed;
  if (!PachNoAccess.Empty()) ShowFoldersNotOpened(PachNoAccess);
}

void TfrLocalFiles::ClearFolderView() {
  ListView1.Clear();
  ClearSongs(SongsFromDir);
  listIncomplete_ = false;
  UpdateButtons();
}

bool TfrLocalFiles::ListSubfolders(const TStringFileList& subfolders, const std::string& folder,
                                   std::string& cameFrom) {
  for (const std::string& name : subfolders.Names()) {
    if (!SearchInSubfolders) {
      AddNonSongRow(name, liFolder, cameFrom);
      continue;
    }
    const bool subfolderCompleted = ShowFolder(JoinPath(folder, name), true);
    ProcessMessages();
    if (!subfolderCompleted) return false;
  }
  return true;
}

void TfrLocalFiles::ListCueSheets(const TStringFileList& cueSheets, std::string& cameFrom) {
  for (const std::string& name : cueSheets.Names()) AddNonSongRow(name, liCueSheet, cameFrom);
}

bool TfrLocalFiles::ListSongFiles(const std::string& folder, TStringFileList& songFiles) {
  TProgress& progress = Progress();
  const int count = songFiles.Count();
  // Each name is let go of once its song holds it: beside 100,000 songs the list of
  // their names would be the largest thing left.
  TNameQueue names(songFiles.TakeNames());
  // One folder's songs are all there is: no room kept for more.
  if (!SearchInSubfolders) {
    SongsFromDir.reserve(static_cast<size_t>(count));
    ListView1.Reserve(ListView1.Count() + count);
  }
  progress.SetMaximum(count);
  constexpr size_t kExpectBatch = TReadAhead::kFilesAhead / 2;
  for (int i = 0; i < count; ++i) {
    // Below a folder the read-ahead walks the tree itself and only follows the count;
    // in one folder it is handed the names ahead.
    if (readAhead_ && SearchInSubfolders)
      readAhead_->Advance();
    else if (readAhead_ && i % kExpectBatch == 0)
      readAhead_->Expect(PathsIn(folder, names.Upcoming(i == 0 ? 0 : kExpectBatch, TReadAhead::kFilesAhead)));
    const std::string name = names.Take();
    progress.SetHandle(name);
    progress.SetPosition(i);
    if (progress.Stop()) return false;
    const std::string path = JoinPath(folder, name);
    // Below a folder, a file that links lead to twice is one song.
    if (SearchInSubfolders && !FirstVisit(listedFiles_, songFiles.IdentityOf(name))) continue;
    TListItem row;
    AddSongItem(row, path, SongsFromDir, folderTexts_ ? &*folderTexts_ : nullptr);
    ListView1.Add(std::move(row));
    ProcessMessages();
  }
  return true;
}

void TfrLocalFiles::AddNonSongRow(const std::string& name, int image, std::string& cameFrom) {
  TListItem row;
  row.Caption = name;
  row.ImageIndex = image;
  const int index = ListView1.Add(std::move(row));
  if (!cameFrom.empty() && name == cameFrom) {
    ListView1.Select(index, true);
    cameFrom.clear();
    ListView1.MakeVisible(index);
  }
}

void TfrLocalFiles::ShowCueSheet(const std::string& cueFile) {
  PreviewPath = NormalizePath(cueFile);
  ClearFolderView();
  cueSongs_.Read(PreviewPath, SongsFromDir);
  for (size_t i = 0; i < SongsFromDir.size(); ++i) {
    const TSong& song = SongsFromDir[i];
    TListItem row;
    row.Caption = ExtractFileName(song.FileName);
    row.ImageIndex = liCueTrack;
    row.Data = static_cast<int>(i) + 1;
    row.SubItems = FileSongSubItems(song);
    ListView1.Add(std::move(row));
    ProcessMessages();
  }
}

void TfrLocalFiles::GoUp() {
  std::string path = NormalizePath(PathDisplayText);
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return;
  ShowPath(path.substr(0, slash + 1));
}

void TfrLocalFiles::OpenRow(int row) {
  if (tab_ != tabFolders || row < 0 || row >= ListView1.Count() || ListView1.Item(row).Data != 0) return;
  ShowPath(JoinPath(PathDisplayText, ListView1.Item(row).Caption));
}

void TfrLocalFiles::UpdateButtons() {
  if (OnFilesClick) OnFilesClick();
}

bool TfrLocalFiles::CanRenameCurrentFolder() const {
  return HasSelection(ListView1) && PathDisplayText != "/" && InterfaceMode() == TInterfaceMode::imFiles &&
         tab_ == tabFolders;
}

bool TfrLocalFiles::CanMakeReport() const {
  return HasSelection(tab_ == tabFolders ? ListView1 : lvArbitraryFiles);
}

void TfrLocalFiles::AddArbitraryFile(const std::string& path) {
  const std::string normal = NormalizePath(path);
  if (!FileExists(normal) || FormatOfFile(normal) == TSongFormat::None) return;
  if (!ArbitraryFiles.insert(normal).second) return;
  TListItem row;
  if (!freeListTexts_) freeListTexts_.emplace();
  AddSongItem(row, normal, SongsFromList, &*freeListTexts_);
  lvArbitraryFiles.Add(std::move(row));
  ProcessMessages();
}

void TfrLocalFiles::AddArbitraryFilesWithProgress(const std::vector<std::string>& paths) {
  TProgress& progress = Progress();
  progress.Init();
  progress.SetMaximum(static_cast<int>(paths.size()));
  for (size_t i = 0; i < paths.size(); ++i) {
    progress.SetHandle(ExtractFileName(paths[i]));
    progress.SetPosition(static_cast<int>(i));
    if (progress.Stop()) break;
    AddArbitraryFile(paths[i]);
  }
  progress.Close();
  UpdateButtons();
}

void TfrLocalFiles::AddFiles() {
  const std::vector<std::string> files = UI().OpenFiles("Добавить файлы", kSongFilesMask);
  if (!files.empty()) AddArbitraryFilesWithProgress(files);
}

void TfrLocalFiles::AddFolder() {
  if (const auto folder = UI().SelectFolder("Выберите каталог")) AddArbitraryFilesWithProgress(SongFilesOf(*folder));
}

void TfrLocalFiles::AddFolderFiles(const std::string& folder) {
  for (const std::string& path : SongFilesOf(folder)) AddArbitraryFile(path);
}

void TfrLocalFiles::ClearArbitraryFiles() {
  lvArbitraryFiles.Clear();
  ArbitraryFiles.clear();
  ClearSongs(SongsFromList);
  freeListTexts_.reset();
  UpdateButtons();
}

void TfrLocalFiles::OpenPaths(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  std::vector<std::string> absolute;
  for (const std::string& path : paths) absolute.push_back(std::filesystem::absolute(path).lexically_normal().string());
  const std::string& first = absolute.front();
  const bool oneToShow = absolute.size() == 1 && (DirectoryExists(first) || IsCueFile(first));
  SetTab(oneToShow ? tabFolders : tabArbitraryFiles);
  if (oneToShow)
    ShowPath(first);
  else
    Drop(absolute);
}

void TfrLocalFiles::Drop(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  if (tab_ == tabFolders) {
    const std::string path = NormalizePath(paths.front());
    if (DirectoryExists(path) || IsCueFile(path))
      ShowPath(path);
    else if (FileExists(path))
      ShowPath(ParentFolder(path));
    return;
  }
  for (const std::string& path : paths) {
    if (FileExists(path))
      AddArbitraryFile(path);
    else if (DirectoryExists(path))
      AddFolderFiles(path);
  }
  UpdateButtons();
}

void TfrLocalFiles::ConfigLoad(const std::string& storedPath) {
  const std::string path = NormalizePath(storedPath);
  if (!path.empty() && (DirectoryExists(path) || IsCueFile(path))) {
    ShowPath(path);
    return;
  }
  const std::string music = NormalizePath(UserMusicFolder());
  ShowPath(music.empty() ? "/" : music);
}

}  // namespace bd
