/*
 * Builds the VK sign-in address for the OAuth implicit flow and reads the address a browser lands
 * on afterwards. The constructor fixes the redirect address first, because the sign-in URL carries
 * it and NavigateComplete later accepts only addresses that start with it. NavigateComplete takes
 * the fragment, or else the query, after that prefix and splits it into "name=value" pairs with
 * FindUrlParameter. It either stores the token, lifetime and user id and raises OnAuthorize, or
 * keeps the error text the redirect carried.
 */
#include "online/VKAuthorize.h"

#include "base/UrlUtils.h"
#include "online/VK.h"

#include <array>
#include <charconv>

namespace bd {
namespace {

// Indexed by the TVKAuthorizeScopeItem value, so its order must follow the enum's; Text takes the
// name of each set bit from here.
constexpr std::array<std::string_view, 17> kScopeNames{
    "notify", "friends", "photos", "audio", "video",         "docs",  "notes", "pages",  "status",
    "wall",   "groups",  "messages", "notifications", "stats", "ads", "offline", "nohttps",
};

// Indexed by the TVKAuthorizeDisplay value, in the enum's order.
constexpr std::array<std::string_view, 3> kDisplayNames{"page", "popup", "mobile"};

// The API version the sign-in page is asked for.
constexpr std::string_view kAuthorizeVersion = "5.0";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Form-style decoding: '+' becomes a space and '%' with two hex digits becomes that byte, so
// "a%2Cb+c" gives "a,b c"; a '%' without two hex digits after it is copied unchanged.
std::string PercentDecoded(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      result += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      result += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      result += text[i];
    }
  }
  return result;
}

// 0 when the text is not a whole number.
int32_t NumberOf(std::string_view text) {
  int32_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must parse: "3600" gives 3600, while "36x", "", and a value too large for
  // int32_t all give 0.
  return error == std::errc() && end == text.data() + text.size() ? number : 0;
}

// The parameters of a redirect: its fragment, or its query when it has no fragment.
std::string_view ParametersOf(std::string_view address) {
  const size_t hash = address.find('#');
  // The implicit flow returns its answer after '#', so a fragment wins even when a query comes
  // before it: "?x=1#access_token=a" gives "access_token=a".
  if (hash != std::string_view::npos) return address.substr(hash + 1);
  const size_t question = address.find('?');
  return question == std::string_view::npos ? std::string_view() : address.substr(question + 1);
}

}  // namespace

TVKAuthorizeScope::TVKAuthorizeScope(std::initializer_list<TVKAuthorizeScopeItem> items) {
  // Each item sets the bit at its enum value; a repeated item changes nothing, and the 17 items
  // fit in 32 bits.
  for (TVKAuthorizeScopeItem item : items) bits_ |= 1u << item;
}

std::string TVKAuthorizeScope::Text() const {
  std::string text;
  // Commas go only between names: {vkaFriends, vkaOffline} gives "friends,offline", and an empty
  // set gives "".
  for (size_t item = 0; item < kScopeNames.size(); ++item)
    if (Contains(static_cast<TVKAuthorizeScopeItem>(item))) text += (text.empty() ? "" : ",") + std::string(kScopeNames[item]);
  return text;
}

// The first pair whose raw name equals `key` wins, and only its value is decoded. A pair without
// '=' matches by its whole text and gives an empty value. Example: "a=1&b=x%20y" with key "b"
// gives "x y".
bool FindUrlParameter(std::string_view parameters, std::string_view key, std::string& value) {
  while (!parameters.empty()) {
    const size_t amp = parameters.find('&');
    const std::string_view pair = parameters.substr(0, amp);
    // With no '&' left this pair is the last one, and the emptied view ends the loop.
    parameters = amp == std::string_view::npos ? std::string_view() : parameters.substr(amp + 1);
    const size_t equals = pair.find('=');
    if (pair.substr(0, equals) != key) continue;
    value = equals == std::string_view::npos ? std::string() : PercentDecoded(pair.substr(equals + 1));
    return true;
  }
  return false;
}

TVKAuthorize::TVKAuthorize(std::string_view clientID, const TVKAuthorizeScope& scope, TVKAuthorizeDisplay display,
                           std::string_view redirectURI)
    : redirectURI_(redirectURI.empty() ? VKOAuthHost() + "/blank.html" : std::string(redirectURI)) {
  // The scope text and the redirect are URL-encoded because they hold ',' ':' and '/'; the client
  // id is inserted as given.
  url_ = VKOAuthHost() + "/authorize?client_id=" + std::string(clientID) + "&scope=" + URLEncode(scope.Text()) +
         "&redirect_uri=" + URLEncode(redirectURI_) + "&display=" + std::string(kDisplayNames[static_cast<int>(display)]) +
         "&v=" + std::string(kAuthorizeVersion) + "&response_type=token";
}

bool TVKAuthorize::NavigateComplete(std::string_view address) {
  // A plain prefix test, so the landing address must begin with the redirect exactly as it was
  // sent; the sign-in pages themselves fail it.
  if (!address.starts_with(redirectURI_)) return false;
  const std::string_view parameters = ParametersOf(address.substr(redirectURI_.size()));
  std::string token, expiresIn, userID;
  // All three parameters are required, and the token must not be empty; anything less is treated
  // as a failed sign-in.
  if (!FindUrlParameter(parameters, "access_token", token) || token.empty() ||
      !FindUrlParameter(parameters, "expires_in", expiresIn) || !FindUrlParameter(parameters, "user_id", userID)) {
    std::string error, description;
    // lastError_ changes only when an "error" parameter is present; otherwise the previous text
    // stays.
    if (FindUrlParameter(parameters, "error", error))
      lastError_ = FindUrlParameter(parameters, "error_description", description) ? error + ": " + description : error;
    return false;
  }
  accessToken_ = std::move(token);
  expiresIn_ = NumberOf(expiresIn);
  userID_ = NumberOf(userID);
  // Cleared before the callback, so OnAuthorize sees a clean LastError along with the new token.
  lastError_.clear();
  if (OnAuthorize) OnAuthorize();
  return true;
}

}  // namespace bd
