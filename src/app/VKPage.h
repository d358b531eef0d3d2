#pragma once
// The VK tab of the main window without its drawing: the sign-in, the user's tracks
// (`SongsFromVK` and the rows of `lvVK`, both in the main window) and albums, the
// album filter, moving tracks into albums by dropping them on the album list,
// downloading, and what the tag editor's save does to VK tracks.

#include "app/MainForm.h"
#include "app/VKWriter.h"
#include "online/VK.h"
#include "online/VKAuthorize.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace bd {

// The first two entries of the album list.
inline constexpr int kVKAllSongsEntry = 0;
inline constexpr int kVKNoAlbumEntry = 1;

// "<artist> - <title>.mp3", with the characters a file name may not hold replaced.
std::string VKDownloadFileName(const std::string& artist, const std::string& title);

class TVKPage final : public TVKWriter {
 public:
  explicit TVKPage(TMainForm& form);
  ~TVKPage() override;
  TVKPage(const TVKPage&) = delete;
  TVKPage& operator=(const TVKPage&) = delete;

  TVKAudio& Audio() { return audio_; }

  // The sign-in page is shown instead of the lists.
  bool SignInShown() const { return !form_.VKListVisible; }
  // The address the sign-in browser opens; empty when it cannot be made (the client id
  // is not set), SignInProblem then says why.
  std::string SignInAddress();
  const std::string& SignInProblem() const { return signInProblem_; }
  // A page of the sign-in browser finished loading, or the user pasted its address.
  // True when it carried a token, which is then taken as by Authorized.
  bool NavigateComplete(const std::string& address);
  // A new token: stored, given to the client, the lists shown; then the save that
  // waited for it runs again, or the lists are loaded when none are.
  void Authorized(const std::string& token);
  // The save waits for a sign-in.
  bool SavePending() const { return savePending_; }

  // Opening the tab (loads when nothing is loaded yet), and "Обновить" (`reload`).
  void Load(bool reload);

  // The album list: "<Все песни>", "<Без альбома>" and the albums' titles.
  std::vector<std::string> AlbumEntries() const;
  int AlbumIndex() const { return albumIndex_; }
  // Shows the tracks of entry `index` in lvVK.
  void SelectAlbum(int index);
  // Dragging selected tracks: the entry under the pointer is selected; a drop moves
  // the tracks there (through the editor's save); a drag that ends elsewhere leaves
  // the list as it was.
  void DragOver(int index);
  void DropOn(int index);
  void EndDrag();

  // "Собрать альбом", "Скачать" and the artist search follow the save button.
  bool CommandsEnabled() const { return form_.ActionEnabled() && !SignInShown(); }
  // "Поиск "<artist>"" of the current row.
  std::string SearchArtistCaption() const;
  std::string CurrentArtist() const;
  // The current row's track index, -1 when none.
  int CurrentTrack() const;

  // The first selected track's lyrics into its song and the editor, asked of the server
  // once per track. The window stays live meanwhile; a new selection cancels the
  // request and asks for the new track's lyrics instead. A failure leaves them empty.
  // True when they came and the selection is to be read again to show them (not
  // while the user edits).
  bool FetchSelectedLyrics();

  // "Скачать": the selected tracks, one to a chosen file, several into a folder.
  void Download();

  TWriteResult WriteVKSong(const TSong& edited, bool withLyrics) override;
  void VKSaveFinished() override;
  std::string VKLyrics(const TSong& song) override;

 private:
  void ShowSignIn();
  void RebuildSongs();
  bool ShowsTrack(int entry, int track) const;
  int32_t AlbumIDOfEntry(int entry) const;
  int32_t TrackAlbumID(int track) const;
  int TrackOfSong(const TSong& song) const;
  bool DownloadTrack(int track, const std::string& fileName, int barStart);
  void DeleteEmptyAlbums();
  // True when the lyrics of the current track are in its song.
  bool FetchCurrentLyrics();

  TMainForm& form_;
  TVKAudio audio_;
  std::unique_ptr<TVKAuthorize> authorize_;
  std::string signInProblem_;
  bool loaded_ = false;
  bool savePending_ = false;
  int albumIndex_ = kVKAllSongsEntry;
  int itemIndexPrev_ = kVKAllSongsEntry;  // VKItemIndexPrev
  std::vector<int32_t> emptiedAlbums_;     // albums a track of the running save left
  std::set<int32_t> lyricsFetched_;        // track ids whose song holds the server's lyrics
  TProgress lyricsRequest_;                // cancelled by the next selection
  bool fetchingLyrics_ = false;
};

}  // namespace bd
