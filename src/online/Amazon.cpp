/*
 * Builds a signed product-search address for the service, fetches its XML answer, keeps the
 * products that have a large picture as TAmazonImageItem values, and downloads one chosen picture.
 * AmazonSearchURL joins AmazonCanonicalQuery, which sorts the parameters, with AmazonSignature
 * over the method, host, path and query. LookupImage passes the fetched text to ReadAmazonItems
 * and stores the list in items_. GetImage reads from that list, so LookupImage must run first, and
 * GetImage keeps the last decoded picture in image_. The XML helpers match elements by local name,
 * so namespace prefixes in the answer make no difference.
 */
#include "online/Amazon.h"

#include "base/Base64.h"
#include "base/Text.h"
#include "base/UrlUtils.h"
#include "online/AmazonPicture.h"
#include "online/OnlineError.h"
#include "online/OnlineRequest.h"
#include "online/OnlineSettings.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace bd {
namespace {

// The path part of every search address is both appended to the address and signed, so the two
// uses must stay the same string.
constexpr std::string_view kPath = "/onca/xml";
constexpr std::string_view kServiceName = "Amazon";

std::string Timestamp(const std::tm& utc) {
  char text[64];
  // The colons are written already percent-encoded ("%%3A" prints "%3A"), so 14:05:09 becomes
  // "14%3A05%3A09" and the value goes into the query with no further encoding.
  std::snprintf(text, sizeof text, "%.4d-%.2d-%.2dT%.2d%%3A%.2d%%3A%.2dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

// The service is asked in its own 8-bit code page, so characters outside it become "?".
std::string QueryValue(std::string_view text) { return URLEncode(text::FromCodePage(text::ToCodePage(text))); }

// Strips a namespace prefix: "ns:Item" gives "Item", and a name without a colon comes back whole.
std::string LocalName(const char* name) {
  const char* colon = std::strchr(name, ':');
  return colon ? colon + 1 : name;
}

// The first child element of that local name (the answer's namespace prefix aside).
pugi::xml_node Child(pugi::xml_node node, std::string_view name) {
  for (pugi::xml_node child : node.children())
    if (child.type() == pugi::node_element && LocalName(child.name()) == name) return child;
  return {};
}

// Follows one child per name; once a step is missing the node is null, and a null pugixml node has
// no children, so every later step and the result stay null.
pugi::xml_node Path(pugi::xml_node node, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) node = Child(node, name);
  return node;
}

// An absent path yields an empty string, because child_value of a null node is empty.
std::string TextAt(pugi::xml_node node, std::initializer_list<std::string_view> names) {
  return Path(node, names).child_value();
}

// Zero unless the trimmed text is entirely a decimal integer: "500" gives 500, while "500px", ""
// or an out-of-range value give 0.
int32_t NumberAt(pugi::xml_node node, std::initializer_list<std::string_view> names) {
  const std::string written = TextAt(node, names);
  const std::string_view digits = text::Trim(written);
  int32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc() && end == digits.data() + digits.size() ? value : 0;
}

// Each field is read on its own, so a product that lacks, for example, SmallImage still yields an
// item, with that URL left empty.
TAmazonImageItem ReadItem(pugi::xml_node item) {
  TAmazonImageItem result;
  result.ImageURL = TextAt(item, {"LargeImage", "URL"});
  result.ImageURLSmall = TextAt(item, {"SmallImage", "URL"});
  result.ImageHeight = NumberAt(item, {"LargeImage", "Height"});
  result.ImageWidth = NumberAt(item, {"LargeImage", "Width"});
  result.Artist = TextAt(item, {"ItemAttributes", "Artist"});
  result.Title = TextAt(item, {"ItemAttributes", "Title"});
  result.EAN = TextAt(item, {"ItemAttributes", "EAN"});
  result.ASIN = TextAt(item, {"ASIN"});
  return result;
}

bool HasChildElements(pugi::xml_node node) {
  return std::any_of(node.children().begin(), node.children().end(),
                     [](pugi::xml_node child) { return child.type() == pugi::node_element; });
}

}  // namespace

// AWSAccessKeyId goes first, outside the sort. In byte order its uppercase "W" sorts before the
// lowercase second letters of "Artist" and "AssociateTag", so the whole query still comes out in
// the sorted order that signature version 2 signs.
std::string AmazonCanonicalQuery(const TAmazonAccount& account, std::string_view artist, std::string_view album,
                                 const std::tm& utc) {
  std::vector<std::string> pairs = {
      "Service=AWSECommerceService", "SearchIndex=Music", "Operation=ItemSearch",
      "ResponseGroup=Medium",        "Artist=" + QueryValue(artist), "Title=" + QueryValue(album),
      "ItemPage=1",                  "AssociateTag=" + account.AssociateTag, "Timestamp=" + Timestamp(utc),
      "Version=2009-01-06",
  };
  std::sort(pairs.begin(), pairs.end());
  std::string query = "AWSAccessKeyId=" + account.AccessKeyId;
  for (const std::string& pair : pairs) query += "&" + pair;
  return query;
}

std::string AmazonSignature(std::string_view textToSign, std::string_view secretKey) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // HMAC writes the digest length into `length` (32 bytes for SHA-256), and only that many bytes
  // are encoded.
  HMAC(EVP_sha256(), secretKey.data(), static_cast<int>(secretKey.size()),
       reinterpret_cast<const unsigned char*>(textToSign.data()), textToSign.size(), digest, &length);
  std::string signature = base64::Encode(std::string_view(reinterpret_cast<const char*>(digest), length));
  text::ReplaceAll(signature, "+", "%2B");
  text::ReplaceAll(signature, "=", "%3D");
  return signature;
}

std::string AmazonSearchURL(std::string_view address, const TAmazonAccount& account, std::string_view artist,
                            std::string_view album, const std::tm& utc) {
  const std::string query = AmazonCanonicalQuery(account, artist, album, utc);
  // The signed text is the method, host, path and query on separate lines. The query must match
  // the one appended below byte for byte, or the signature would not match it.
  const std::string textToSign = "GET\n" + URLHost(address) + "\n" + std::string(kPath) + "\n" + query;
  // The signature comes last, after the sorted parameters, so it is not part of the text it signs.
  return std::string(address) + std::string(kPath) + "?" + query + "&Signature=" +
         AmazonSignature(textToSign, account.SecretKey);
}

std::vector<TAmazonImageItem> ReadAmazonItems(std::string_view xml) {
  pugi::xml_document answer;
  // load_buffer's result is false when parsing fails, for example on an HTML error page or on
  // truncated text.
  if (!answer.load_buffer(xml.data(), xml.size())) throw EOnlineError("ответ Amazon не является документом XML");
  const pugi::xml_node root = answer.document_element();
  const pugi::xml_node request = Path(root, {"Items", "Request"});
  // Only an explicit IsValid of "false", in any letter case, is an error. An answer without
  // IsValid counts as valid and may give an empty list.
  if (text::Lower(TextAt(request, {"IsValid"})) == "false")
    throw EOnlineError(TextAt(request, {"Errors", "Error", "Message"}));
  std::vector<TAmazonImageItem> items;
  // Starts at the first Item under Items and walks every later sibling. Non-element nodes are
  // skipped, and a product is kept only if its LargeImage has element children.
  for (pugi::xml_node item = Path(root, {"Items", "Item"}); item; item = item.next_sibling()) {
    if (item.type() != pugi::node_element) continue;
    if (HasChildElements(Child(item, "LargeImage"))) items.push_back(ReadItem(item));
  }
  return items;
}

// Example: a 500 by 490 picture is square because 490 lies between lround(475) and lround(525),
// and its size is lround(495) = 495. A 500 by 400 picture is not square, and a 0 by 0 item is
// square with size 0.
int AutomaticCoverChoice(const std::vector<TAmazonImageItem>& items) {
  int chosen = 0;
  long best = -1;
  for (size_t i = 0; i < items.size(); ++i) {
    const double width = items[i].ImageWidth, height = items[i].ImageHeight;
    const bool square = height >= std::lround(0.95 * width) && height <= std::lround(1.05 * width);
    const long size = std::lround((width + height) / 2);
    // The strict comparison keeps the first of equally large pictures. Because best starts at -1,
    // any square item beats it; if none is square, chosen stays 0, even for an empty list.
    if (square && size > best) chosen = static_cast<int>(i), best = size;
  }
  return chosen;
}

void TAmazonImage::LookupImage(std::string_view artist, std::string_view album) {
  // Cleared first, so a failed lookup leaves nothing from an earlier search behind.
  items_.clear();
  const TAmazonAccount account{RequiredOnlineValue(kAmazonAccessKey), RequiredOnlineValue(kAmazonSecretKey),
                               RequiredOnlineValue(kAmazonAssociateTag)};
  const std::string address = ServiceAddress(TService::Amazon);
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  // The time stamp is taken in UTC, which matches the "Z" that Timestamp writes.
  gmtime_r(&now, &utc);
  const std::string url = AmazonSearchURL(address, account, artist, album, utc);
  // ServiceRequest gets only the part of the signed address that follows the service address, that
  // is, the path and the query.
  THttpRequest request = ServiceRequest(TService::Amazon, std::string_view(url).substr(address.size()));
  request.Cache.Folder.clear();  // every signed address is new: its time stamp is in it
  items_ = ReadAmazonItems(FetchText(request, kServiceName));
}

const TCoverImage& TAmazonImage::GetImage(int index, bool small) {
  const TAmazonImageItem& item = ImageItem(index);
  const std::string& url = small ? item.ImageURLSmall : item.ImageURL;
  THttpRequest request = SiteRequest(url);
  request.Cache.Folder.clear();
  const THttpResponse response = Fetch(request, kServiceName);
  // The picture kind is judged by the address's ending, not by the answer's bytes. An address with
  // another ending is fetched, but its body is dropped.
  const bool jpeg = text::EndsWith(url, ".jpg"), gif = text::EndsWith(url, ".gif");
  if (jpeg || gif) {
    TCoverImage image;
    // A GIF body is converted first, so LoadFromBytes receives JPEG bytes in both branches.
    if (!image.LoadFromBytes(gif ? GifToJpeg(response.Body) : response.Body))
      throw EOnlineError("Изображение не удалось прочитать: " + url);
    image_ = std::move(image);
  }
  return image_;
}

}  // namespace bd
