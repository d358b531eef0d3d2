/*
 * Checks three URL helpers against tables of inputs and expected outputs, streaming the input on a
 * failed match so the failing case is named.
 */
#include "base/UrlUtils.h"

#include <string>

#include <gtest/gtest.h>

namespace bd {
namespace {

struct TUrlCase {
  std::string Input;
  std::string Expected;
};

TEST(UrlUtilsTest, EncodeKeepsOnlyUnreservedBytes) {
  // Only letters, digits, '-', '.' and '_' are kept. Every other byte becomes '%' and two
  // upper-case hex digits, including '~' and each byte of a multi-byte UTF-8 letter. The
  // two-argument std::string keeps the embedded NUL.
  const TUrlCase cases[] = {
      {"AZaz09-._", "AZaz09-._"},
      {"a/b c~", "a%2Fb%20c%7E"},
      {"Т", "%D0%A2"},
      {"+&=?%", "%2B%26%3D%3F%25"},
      {std::string("\0\xFF", 2), "%00%FF"},
      {"", ""},
  };
  for (const TUrlCase& c : cases) EXPECT_EQ(URLEncode(c.Input), c.Expected) << c.Input;
}

TEST(UrlUtilsTest, HostOfAnAddress) {
  // The host runs from after the first "://" (or from the start when there is none) up to the next
  // '/'. A port stays, and a later "://" inside the path is ignored.
  const TUrlCase cases[] = {
      {"http://musicbrainz.org", "musicbrainz.org"},
      {"https://api.discogs.com/database/search?q=x", "api.discogs.com"},
      {"example.org/path", "example.org"},
      {"http://host:8080/a://b", "host:8080"},
      {"", ""},
  };
  for (const TUrlCase& c : cases) EXPECT_EQ(URLHost(c.Input), c.Expected) << c.Input;
}

TEST(UrlUtilsTest, ClearRemovesPunctuationOnly) {
  // Spaces are kept, so "AC/DC - Back" loses '/' and '-' but keeps the two spaces around the dash.
  const TUrlCase cases[] = {
      {"!%'()*,-./?\\|", ""},
      {"AC/DC - Back in Black (Live)", "ACDC  Back in Black Live"},
      {"Ёлки-палки!", "Ёлкипалки"},
      {"a&b:c;d~", "a&b:c;d~"},
  };
  for (const TUrlCase& c : cases) EXPECT_EQ(URLClear(c.Input), c.Expected) << c.Input;
}

}  // namespace
}  // namespace bd
