#pragma once
// Signing in to VK (the OAuth implicit flow): the address of the sign-in page, and the
// reading of the address the browser ends on, whose fragment carries the access token
// or the reason there is none. The browser itself belongs to the window; anything
// that can report the addresses it loads (or a user pasting the last one) serves.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace bd {

enum TVKAuthorizeScopeItem {
  vkaNotify, vkaFriends, vkaPhotos, vkaAudio, vkaVideo, vkaDocs, vkaNotes, vkaPages, vkaStatus,
  vkaWall, vkaGroups, vkaMessages, vkaNotifications, vkaStats, vkaAds, vkaOffline, vkaNohttps,
};

// A set of access rights.
class TVKAuthorizeScope {
 public:
  TVKAuthorizeScope(std::initializer_list<TVKAuthorizeScopeItem> items);
  bool Contains(TVKAuthorizeScopeItem item) const { return (bits_ >> item) & 1u; }
  // The names of the members in the order of the set, separated by commas.
  std::string Text() const;

 private:
  uint32_t bits_ = 0;
};

enum class TVKAuthorizeDisplay { vkadPage, vkadPopup, vkadMobile };

class TVKAuthorize {
 public:
  // An empty `redirectURI` is the OAuth host's "/blank.html".
  TVKAuthorize(std::string_view clientID, const TVKAuthorizeScope& scope, TVKAuthorizeDisplay display,
               std::string_view redirectURI = "");

  // The sign-in page.
  const std::string& URL() const { return url_; }
  const std::string& RedirectURI() const { return redirectURI_; }

  // A page finished loading (or the user pasted its address). An address under the
  // redirect address that carries the token, its lifetime and the user id fills them
  // and raises OnAuthorize; true then. Any other address changes nothing; one that
  // carries an error instead keeps its description for LastError.
  bool NavigateComplete(std::string_view address);

  const std::string& AccessToken() const { return accessToken_; }
  int32_t ExpiresIn() const { return expiresIn_; }
  int32_t UserID() const { return userID_; }
  // Why the last redirect carried no token ("access_denied: User denied your request"),
  // empty when it did or none came.
  const std::string& LastError() const { return lastError_; }

  std::function<void()> OnAuthorize;

 private:
  std::string redirectURI_;
  std::string url_;
  std::string accessToken_;
  int32_t expiresIn_ = 0;
  int32_t userID_ = 0;
  std::string lastError_;
};

// The value of `key` among the "name=value" pairs of `parameters` (split at "&",
// percent-decoded); false when the key is missing.
bool FindUrlParameter(std::string_view parameters, std::string_view key, std::string& value);

}  // namespace bd
