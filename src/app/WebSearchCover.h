#pragma once
// The cover window: finds cover pictures of an album on Amazon and, beside them, the
// front covers the Cover Art Archive keeps for the album's MusicBrainz releases. The
// candidates are listed as their answers arrive and get their small pictures as these
// download; the chosen one's large picture goes to the caller.

#include "app/WebSearchAlbum.h"
#include "model/CoverImage.h"
#include "online/Amazon.h"
#include "online/CoverArtArchive.h"

#include <functional>
#include <string>
#include <vector>

namespace bd {

// The cover search's answer when a service failed; its message is `Error()`.
inline constexpr int wsrError = 3;

enum class TCoverSource { Amazon, CoverArtArchive };

struct TCoverCandidate {
  TCoverSource Source = TCoverSource::Amazon;
  int Item = 0;  // the Amazon product
  std::string Caption;
  std::string SmallURL, LargeURL;
  TCoverImage Small;  // empty until downloaded (or when it could not be)
};

class TfWebSearchCover {
 public:
  TfWebSearchCover(std::string artist, std::string album);

  // The entry function. `showWindow` set: the window is shown (it searches once up)
  // and returns whether the user chose a candidate; unset: the search runs at once
  // and the choice is automatic. On wsrOK `picture` holds the chosen large picture;
  // on wsrError `error` says why.
  static int AmazonSearch(const std::string& artist, const std::string& album, bool showWindow, TCoverImage& picture,
                          std::string& error, const std::function<bool(TfWebSearchCover&)>& show);

  // Both services in turn under the progress dialog; a cancel stops it with what has
  // arrived kept. A failing service leaves its message in `Messages()`.
  void Search();
  bool Searched() const { return searched_; }
  bool Cancelled() const { return cancelled_; }

  const std::string& Artist() const { return artist_; }
  const std::string& Album() const { return album_; }
  const std::vector<TCoverCandidate>& Candidates() const { return candidates_; }
  const std::vector<std::string>& Messages() const { return messages_; }
  // "Найдено: N".
  std::string FoundCaption() const;

  int Selected() const { return selected_; }
  void Select(int index);
  // "Выбрать" is enabled only while a candidate is selected.
  bool ChooseEnabled() const { return selected_ >= 0; }

  // Downloads the large picture of candidate `index`; false with `Error()` set when
  // it cannot be had, with `Error()` empty when the user cancelled.
  bool LargePicture(int index, TCoverImage& picture);
  const std::string& Error() const { return error_; }

  // Candidates, pictures or messages changed: a front end shows them again.
  std::function<void()> OnChanged;

 private:
  // Runs one request; a failure other than a cancel becomes a message of the window.
  bool Ask(const std::function<void()>& request);
  void SearchAmazon();
  void SearchCoverArtArchive();
  void AddCoverArtRelease(const std::string& releaseId, const std::string& caption);
  void DownloadSmallPictures(size_t first);
  // Empty for a picture of a kind that cannot be read.
  TCoverImage Download(const TCoverCandidate& candidate, bool small);
  // The automatic choice: Amazon's rule over its products, else the first candidate.
  int AutomaticChoice() const;
  void Changed() const;

  std::string artist_, album_;
  TAmazonImage amazon_;
  TCoverArtArchive coverArt_;
  std::vector<TCoverCandidate> candidates_;
  std::vector<std::string> messages_;
  int selected_ = -1;
  bool searched_ = false;
  bool cancelled_ = false;
  bool listPictures_ = true;
  std::string error_;
};

}  // namespace bd
