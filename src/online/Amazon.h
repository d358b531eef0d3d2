#pragma once
// Cover pictures from Amazon's product search (ItemSearch in the Music index): a
// request signed with the account's keys (signature version 2), the found products,
// and the download of one product's picture.

#include "model/CoverImage.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

struct TAmazonImageItem {
  std::string ImageURL;       // the large picture
  std::string ImageURLSmall;  // the small picture
  int32_t ImageHeight = 0;    // of the large picture; 0 when not a number
  int32_t ImageWidth = 0;
  std::string Artist, Title, EAN, ASIN;
};

// The account values of the settings.
struct TAmazonAccount {
  std::string AccessKeyId;
  std::string SecretKey;
  std::string AssociateTag;
};

// "AWSAccessKeyId=<id>" and the search's other parameters, sorted, each after "&".
// The artist and the album are taken through the 8-bit code page and percent-encoded;
// `utc` is the time of the request.
std::string AmazonCanonicalQuery(const TAmazonAccount& account, std::string_view artist, std::string_view album,
                                 const std::tm& utc);
// Base64 of HMAC-SHA256 of `textToSign` keyed with the secret key, with "+" and "="
// percent-encoded for the address.
std::string AmazonSignature(std::string_view textToSign, std::string_view secretKey);
// The signed search address on the service at `address` (scheme and host).
std::string AmazonSearchURL(std::string_view address, const TAmazonAccount& account, std::string_view artist,
                            std::string_view album, const std::tm& utc);

// The products of a search answer that have a large picture, in answer order. Throws
// EOnlineError with the service's message when it calls the request invalid, and with
// a message of ours when the answer is not XML.
std::vector<TAmazonImageItem> ReadAmazonItems(std::string_view xml);

// The automatic choice among found products: of those whose large picture is nearly
// square (height within 5 % of width), the largest; product 0 when none is.
int AutomaticCoverChoice(const std::vector<TAmazonImageItem>& items);

class TAmazonImage {
 public:
  // Searches the Music index. Throws EOnlineError naming the setting when an account
  // value is missing (before any request), and for failed requests.
  void LookupImage(std::string_view artist, std::string_view album);
  int ImageCount() const { return static_cast<int>(items_.size()); }
  const TAmazonImageItem& ImageItem(int index) const { return items_.at(static_cast<size_t>(index)); }
  const std::vector<TAmazonImageItem>& ImageItems() const { return items_; }

  // Downloads the small or large picture of product `index`. A ".jpg" address loads
  // the picture, a ".gif" one is converted to JPEG; another kind leaves the previous
  // picture. Throws EOnlineError for a failed request or a picture that cannot be
  // read; the previous picture then stays.
  const TCoverImage& GetImage(int index, bool small);

 private:
  std::vector<TAmazonImageItem> items_;
  TCoverImage image_;
};

}  // namespace bd
