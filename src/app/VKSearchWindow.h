#pragma once
// The VK search window "ВКонтакте" without its drawing: searching all of VK's audio and
// copying the checked tracks into the collection (layer 0), and building an album of
// the collection from a MusicBrainz release that holds a song (layer 1).

#include "model/Song.h"
#include "online/MusicBrainz.h"
#include "online/VK.h"

#include <functional>
#include <string>
#include <vector>

namespace bd {

struct TVKSearchRow {
  std::string Title, Artist, Duration;  // "%.2d:%.2d"
  bool Checked = false;
};

struct TVKAlbumTrackRow {
  std::string Title, Artist, Number;
  bool Checked = true;
  int Song = 0;  // the collection's song index + 1 when it already holds the track (drawn grey)
};

// The grey of rows the collection already holds: RGB 238, 238, 238.
inline constexpr unsigned kVKHeldRowColour = 15658734;

class TfVKSearch {
 public:
  using TShow = std::function<bool(TfVKSearch&)>;

  TfVKSearch(const TSongs& songs, const std::string& accessToken);

  // "Поиск" (an empty query) and the artist search: the window on layer 0; a query
  // that is not empty is searched as soon as it shows. 1 when tracks were added.
  static int Search(const TSongs& songs, const std::string& accessToken, const std::string& query, const TShow& show);
  // "Собрать альбом" for the collection's song `idSong`: the window on layer 1 with the
  // releases holding it. 1 once an album was built; 0 after "Не найдено". MusicBrainz
  // errors reach the caller.
  static int CollectAlbum(const TSongs& songs, int idSong, const std::string& accessToken, const TShow& show);

  int Layer() const { return layer_; }
  const std::string& PanelCaption() const { return panelCaption_; }

  // Layer 0.
  std::string Query;
  bool PerformerOnly = false;  // "Только по названию исполнителя"
  // The search button, Enter and the check box.
  void RunSearch();
  std::vector<TVKSearchRow>& Rows() { return rows_; }
  // "Добавить": the checked tracks into the collection; the outcome in a message.
  void AddChecked();
  bool Added() const { return added_; }

  // Layer 1.
  const std::string& SongLabel() const { return songLabel_; }
  const std::vector<std::string>& Releases() const { return releases_; }
  int ReleaseIndex() const { return releaseIndex_; }
  // Lists the release's tracks, every row checked. Throws EOnlineError.
  void SelectRelease(int index);
  std::vector<TVKAlbumTrackRow>& AlbumRows() { return albumRows_; }
  // "Добавить" on layer 1. True when the window closes with OK (the album exists, or a
  // cancelled build had already collected tracks), so the VK tab reloads.
  bool BuildAlbum();
  // The window hides while the album is built.
  bool Hidden() const { return hidden_; }

  // Rows and lists changed: the front end shows them again.
  std::function<void()> OnChanged;

 private:
  bool PrepareCollect(int idSong);
  int MatchingSong(const std::string& artist, const std::string& title) const;
  int32_t FindAndAdd(const TVKAlbumTrackRow& row, std::string& report);
  void Changed() const;

  const TSongs& songs_;
  TVKAudio audio_;
  TMusicBrainz mb_;
  int layer_ = 0;
  std::string panelCaption_;
  std::vector<TVKSearchRow> rows_;
  bool added_ = false;
  std::string songLabel_;
  std::vector<std::string> releases_;
  int releaseIndex_ = -1;
  std::vector<TVKAlbumTrackRow> albumRows_;
  bool hidden_ = false;
};

// "%.2d:%.2d" of whole seconds.
std::string VKDurationText(int seconds);

}  // namespace bd
