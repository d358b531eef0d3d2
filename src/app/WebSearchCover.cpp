/*
 * Searches Amazon first and then the Cover Art Archive for the album's MusicBrainz releases,
 * appending each found image as a candidate and downloading its small picture right after. Changed
 * runs after each step so a front end can redraw. Every request goes through Ask, which turns a
 * service error into a message and lets a cancel rise to Search, where it ends the search with the
 * candidates so far kept. AmazonSearch takes the user's selection from the window, or runs Search
 * itself and takes AutomaticChoice. Either way, LargePicture then downloads that candidate's large
 * picture under its own progress dialog.
 */
#include "app/WebSearchCover.h"

#include "base/Progress.h"
#include "online/MusicBrainz.h"
#include "online/OnlineError.h"

#include <cstdio>
#include <utility>

namespace bd {
namespace {

// Releases asked for at the archive: the search's best few are the album itself.
constexpr size_t kMaxReleases = 3;
// A release scoring below this ends the release loop, so no release after it is asked either.
constexpr int kLowestReleaseScore = 90;
// The size name the archive gives its full image; LargestThumbnail passes over it.
constexpr std::string_view kOriginalSize = "original";

// "Artist - Title"; products without an artist (books read aloud) show the title alone.
std::string ArtistAndTitle(const std::string& artist, const std::string& title) {
  return artist.empty() ? title : artist + " - " + title;
}

std::string AmazonCaption(const TAmazonImageItem& item) {
  char size[32];
  std::snprintf(size, sizeof size, " (%dx%d)", item.ImageWidth, item.ImageHeight);
  return ArtistAndTitle(item.Artist, item.Title) + size;
}

// The archive's largest thumbnail: the original may be a huge or a non-JPEG file.
const TCoverArtSize& LargestThumbnail(const std::vector<TCoverArtSize>& sizes) {
  // Walks from the end and returns the last entry not named "original"; for sizes {250, 500,
  // original} that is 500. When every entry is "original", the last one is returned. The caller
  // guarantees the list is not empty.
  for (auto size = sizes.rbegin(); size != sizes.rend(); ++size)
    if (size->Name != kOriginalSize) return *size;
  return sizes.back();
}

// The shared progress dialog for as long as the search runs.
class TCoverProgress {
 public:
  // The destructor closes the dialog however the scope ends, a thrown cancel included; copying is
  // deleted so each Init is matched by one Close.
  TCoverProgress() {
    Progress().Init();
    Progress().SetMarquee(true);
  }
  ~TCoverProgress() { Progress().Close(); }
  TCoverProgress(const TCoverProgress&) = delete;
  TCoverProgress& operator=(const TCoverProgress&) = delete;
};

}  // namespace

TfWebSearchCover::TfWebSearchCover(std::string artist, std::string album)
    : artist_(std::move(artist)), album_(std::move(album)) {}

int TfWebSearchCover::AmazonSearch(const std::string& artist, const std::string& album, bool showWindow,
                                   TCoverImage& picture, std::string& error,
                                   const std::function<bool(TfWebSearchCover&)>& show) {
  TfWebSearchCover window(artist, album);
  int chosen = -1;
  if (showWindow) {
    // Closing the window, or confirming with no candidate selected, returns wsrCancelled.
    if (!show(window) || !window.ChooseEnabled()) return wsrCancelled;
    chosen = window.Selected();
  } else {
    // Without this the loop would download a small picture for every candidate that nobody sees.
    window.listPictures_ = false;  // nobody looks at them
    window.Search();
    if (window.cancelled_) return wsrCancelled;
    if (window.Candidates().empty()) {
      // No candidates and no messages means nothing was found; with messages, the first one
      // becomes the error.
      if (window.Messages().empty()) return wsrNotFound;
      error = window.Messages().front();
      return wsrError;
    }
    chosen = window.AutomaticChoice();
  }
  if (!window.LargePicture(chosen, picture)) {
    error = window.Error();
    // An empty error means the user cancelled the download; LargePicture sets a message in every
    // other failure.
    return error.empty() ? wsrCancelled : wsrError;
  }
  return wsrOK;
}

void TfWebSearchCover::Search() {
  searched_ = true;
  // The dialog stays up until after the final Changed.
  TCoverProgress progress;
  try {
    SearchAmazon();
    SearchCoverArtArchive();
  } catch (const EOnlineCancelled&) {
    cancelled_ = true;  // what has arrived stays listed
  }
  Changed();
}

void TfWebSearchCover::SearchAmazon() {
  if (!Ask([this] { amazon_.LookupImage(artist_, album_); })) return;
  // Only the candidates added from here on get their pictures downloaded below.
  const size_t first = candidates_.size();
  for (int item = 0; item < amazon_.ImageCount(); ++item) {
    const TAmazonImageItem& found = amazon_.ImageItem(item);
    // Item is the product's index in amazon_, which Download passes to GetImage.
    candidates_.push_back({TCoverSource::Amazon, item, AmazonCaption(found), found.ImageURLSmall, found.ImageURL, {}});
  }
  Changed();
  DownloadSmallPictures(first);
}

void TfWebSearchCover::SearchCoverArtArchive() {
  TMBAlbums releases;
  if (!Ask([this, &releases] { releases.Lookup(album_); })) return;
  size_t asked = 0;
  // asked counts the releases queried, so at most kMaxReleases are asked.
  for (int i = 0; i < releases.Count() && asked < kMaxReleases; ++i) {
    const TMBAlbum& release = releases.GetMBAlbum(i);
    if (release.Score < kLowestReleaseScore) break;
    ++asked;
    AddCoverArtRelease(release.MBID, ArtistAndTitle(release.Artist, release.Title) + " (Cover Art Archive)");
  }
}

void TfWebSearchCover::AddCoverArtRelease(const std::string& releaseId, const std::string& caption) {
  if (!Ask([this, &releaseId] { coverArt_.LookupRelease(releaseId); })) return;
  const size_t first = candidates_.size();
  for (int i = 0; i < coverArt_.ImageCount(); ++i) {
    const TCoverArtImage& image = coverArt_.Image(i);
    // Only front images with at least one size count; the first size serves as the small picture
    // and the largest thumbnail as the large one.
    if (!image.Front || image.Sizes.empty()) continue;
    candidates_.push_back(
        {TCoverSource::CoverArtArchive, 0, caption, image.Sizes.front().URL, LargestThumbnail(image.Sizes).URL, {}});
  }
  Changed();
  DownloadSmallPictures(first);
}

// The messages name the service (or the setting) themselves; a cancel ends the search.
bool TfWebSearchCover::Ask(const std::function<void()>& request) {
  try {
    request();
    return true;
  } catch (const EOnlineCancelled&) {
    throw;
  } catch (const EOnlineError& failure) {
    messages_.emplace_back(failure.what());
    Changed();
    return false;
  }
}

// One picture after the other, each shown as soon as it is here.
void TfWebSearchCover::DownloadSmallPictures(size_t first) {
  if (!listPictures_) return;
  for (size_t i = first; i < candidates_.size(); ++i) {
    // Each download has its own Ask, so a failing picture adds a message and leaves its Small
    // empty while the rest still download.
    if (Ask([this, i] { candidates_[i].Small = Download(candidates_[i], true); })) Changed();
  }
}

TCoverImage TfWebSearchCover::Download(const TCoverCandidate& candidate, bool small) {
  const std::string& url = small ? candidate.SmallURL : candidate.LargeURL;
  // Archive pictures are fetched by their URL; Amazon pictures are fetched by product index and
  // size flag, and their URL is only checked for its ending.
  if (candidate.Source == TCoverSource::CoverArtArchive) return coverArt_.GetImage(url);
  // Another kind of address would leave the previous product's picture in place.
  if (!url.ends_with(".jpg") && !url.ends_with(".gif")) return {};
  return amazon_.GetImage(candidate.Item, small);
}

std::string TfWebSearchCover::FoundCaption() const { return "Найдено: " + std::to_string(candidates_.size()); }

void TfWebSearchCover::Select(int index) {
  // Any index out of range gives -1, which disables "Выбрать".
  selected_ = index >= 0 && index < static_cast<int>(candidates_.size()) ? index : -1;
  Changed();
}

bool TfWebSearchCover::LargePicture(int index, TCoverImage& picture) {
  error_.clear();
  if (index < 0 || index >= static_cast<int>(candidates_.size())) {
    error_ = "Обложка не выбрана";
    return false;
  }
  try {
    TCoverProgress progress;
    picture = Download(candidates_[static_cast<size_t>(index)], false);
  } catch (const EOnlineCancelled&) {
    return false;
  } catch (const EOnlineError& failure) {
    error_ = failure.what();
    return false;
  }
  // Download returns an empty picture for an Amazon URL that ends in neither ".jpg" nor ".gif".
  if (picture.Empty()) {
    error_ = "Картинка не является изображением JPEG";
    return false;
  }
  return true;
}

int TfWebSearchCover::AutomaticChoice() const {
  // With no Amazon products the first candidate, index 0, is taken; AmazonSearch calls this only
  // when there is at least one candidate.
  if (amazon_.ImageCount() == 0) return 0;
  // The Amazon products come first, in the order of `ImageItems()`.
  return AutomaticCoverChoice(amazon_.ImageItems());
}

// OnChanged may be unset, for example on the automatic path with no front end.
void TfWebSearchCover::Changed() const {
  if (OnChanged) OnChanged();
}

}  // namespace bd
