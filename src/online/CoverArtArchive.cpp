/*
 * Looks up a release's cover images in the archive, reads the JSON answer into TCoverArtImage
 * values and downloads a chosen picture. LookupRelease checks the identifier, fetches
 * /release/<id> and keeps the parsed list in images_; a 404 means a release with no images.
 * GetImage runs the download on a TLongJob worker and follows redirects itself through
 * GetFollowingRedirects. It then keeps the decoded picture in image_.
 */
#include "online/CoverArtArchive.h"

#include "base/LongJob.h"
#include "base/UrlUtils.h"
#include "online/JsonText.h"
#include "online/OnlineError.h"
#include "online/OnlineRequest.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace bd {
namespace {

constexpr std::string_view kServiceName = "Cover Art Archive";
constexpr std::string_view kOriginalSize = "original";
// Thumbnail keys are read in this order, so Sizes comes out smallest first, with "original" added
// last and only the sizes present listed.
constexpr std::string_view kNumberedSizes[] = {"250", "500", "1200"};
// The archive's own redirect, then the storage host's.
constexpr int kMaxRedirects = 4;

TCoverArtImage ReadImage(const nlohmann::json& item) {
  TCoverArtImage image;
  image.Types = json::Strings(item, "types");
  // Front is set when the item's "front" member is true or when its types list contains "Front".
  image.Front = json::Member(item, "front") == true ||
                std::find(image.Types.begin(), image.Types.end(), "Front") != image.Types.end();
  const nlohmann::json& thumbnails = json::Member(item, "thumbnails");
  for (std::string_view size : kNumberedSizes)
    if (std::string url = json::Text(thumbnails, size); !url.empty()) image.Sizes.push_back({std::string(size), url});
  if (std::string url = json::Text(item, "image"); !url.empty())
    image.Sizes.push_back({std::string(kOriginalSize), url});
  return image;
}

bool IsRedirect(int code) { return code >= 300 && code < 400; }

// The address a redirect's Location names, relative ones taken from `from`.
std::string RedirectTarget(const std::string& from, const std::string& location) {
  if (!location.starts_with("/")) return location;
  const size_t scheme = from.find("://");
  const size_t path = from.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return from.substr(0, path) + location;
}

bool IsWebAddress(std::string_view address) {
  return address.starts_with("http://") || address.starts_with("https://");
}

// Runs on the fetch worker: the request, and the redirects that hand a picture from
// host to host; the pictures carry no account values, so any web host may serve them.
THttpResponse GetFollowingRedirects(THttpRequest request, const TJobControl& control) {
  for (int hop = 0;; ++hop) {
    THttpResponse response = HttpGet(request, control);
    // At most kMaxRedirects redirects are followed, which makes five requests in all. A redirect
    // answer on the last allowed hop is returned as it is.
    if (!IsRedirect(response.ErrorCode) || hop == kMaxRedirects) return response;
    std::string target = RedirectTarget(request.Url, response.Location);
    // A target that is not http or https ends the chain, returning the redirect answer itself.
    if (!IsWebAddress(target)) return response;
    request.Url = std::move(target);
    // The rate key follows the new host, so requests are paced by the host that serves them.
    request.RateKey = URLHost(request.Url);
  }
}

}  // namespace

std::vector<TCoverArtImage> ReadCoverArtImages(std::string_view text) {
  // Parsed with exceptions turned off, so malformed text gives a discarded value instead of a
  // parser exception.
  const nlohmann::json answer = nlohmann::json::parse(text, nullptr, false);
  const nlohmann::json& images = json::Member(answer, "images");
  if (!images.is_array()) throw EOnlineError("ответ Cover Art Archive не содержит списка \"images\"");
  std::vector<TCoverArtImage> result;
  for (const nlohmann::json& item : images) result.push_back(ReadImage(item));
  return result;
}

bool IsMusicBrainzId(std::string_view text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    // Positions 8, 13, 18 and 23 must be hyphens; every other position must be a hexadecimal
    // digit, upper or lower case.
    if (hyphen != (text[i] == '-') || (!hyphen && !std::isxdigit(static_cast<unsigned char>(text[i])))) return false;
  }
  return true;
}

void TCoverArtArchive::LookupRelease(std::string_view releaseId) {
  images_.clear();
  // Checked before any request, so a malformed identifier never reaches the archive's path.
  if (!IsMusicBrainzId(releaseId))
    throw EOnlineError("Неверный идентификатор релиза MusicBrainz: \"" + std::string(releaseId) + "\"");
  try {
    images_ = ReadCoverArtImages(FetchText(ServiceRequest(TService::CoverArtArchive, "/release/" + URLEncode(releaseId)),
                                           kServiceName));
  } catch (const EOnlineCancelled&) {
    throw;
  } catch (const EOnlineError& failure) {
    if (failure.Code() != 404) throw;  // the archive has no pictures of this release
  }
}

int TCoverArtArchive::FrontIndex() const {
  // Example: with types [Back], [Front], [Front] the result is 1, the first front image; with no
  // front image it is -1.
  const auto front = std::find_if(images_.begin(), images_.end(), [](const TCoverArtImage& image) { return image.Front; });
  return front == images_.end() ? -1 : static_cast<int>(front - images_.begin());
}

const TCoverImage& TCoverArtArchive::GetImage(const std::string& url) {
  THttpRequest request = SiteRequest(url);
  // GetFollowingRedirects follows redirects here instead of the request, so each hop is checked
  // for a web address and paced by its own host.
  request.FollowRedirects = false;
  request.Cache.Folder.clear();  // pictures are large and asked for once
  // The request is copied into the job, so the worker does not depend on this frame's local.
  TLongJob<THttpResponse> job([request](TJobControl& control) { return GetFollowingRedirects(request, control); });
  const THttpResponse response = job.Wait(Progress());
  if (response.Cancelled) throw EOnlineCancelled();
  if (response.ErrorCode != 0)
    throw EOnlineError(std::string(kServiceName) + ": " + response.ErrorMessage, response.ErrorCode);
  TCoverImage image;
  // A body that fails to load is refused, and image_ keeps the earlier picture.
  if (!image.LoadFromBytes(response.Body)) throw EOnlineError("Изображение не в формате JPEG: " + url);
  image_ = std::move(image);
  return image_;
}

}  // namespace bd
