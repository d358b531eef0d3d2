#include "LocalServer.h"
#include "TestSupport.h"
#include "base/UrlUtils.h"
#include "online/Amazon.h"
#include "online/AmazonPicture.h"
#include "online/OnlineError.h"

#include <gtest/gtest.h>

namespace bd {
namespace {

using nlohmann::json;
using test::Answer;
using test::OnlineFixture;
using test::Route;
using test::TLocalServer;

const TAmazonAccount kAccount{"AKIAIOSFODNN7EXAMPLE", "1234567890abcdefghijklmnopqrstuvwxyzABCD", "mytag-21"};

std::tm Time(int year, int month, int day, int hour, int minute, int second) {
  std::tm utc{};
  utc.tm_year = year - 1900;
  utc.tm_mon = month - 1;
  utc.tm_mday = day;
  utc.tm_hour = hour;
  utc.tm_min = minute;
  utc.tm_sec = second;
  return utc;
}

std::string Fixture(const std::string& name) { return test::ReadWholeFile(OnlineFixture(name)); }

TEST(AmazonTest, CanonicalQueryIsTheKeyThenTheSortedPairs) {
  EXPECT_EQ(AmazonCanonicalQuery(kAccount, "Muse", "Drones", Time(2015, 6, 9, 12, 34, 56)),
            "AWSAccessKeyId=AKIAIOSFODNN7EXAMPLE&Artist=Muse&AssociateTag=mytag-21&ItemPage=1&Operation=ItemSearch"
            "&ResponseGroup=Medium&SearchIndex=Music&Service=AWSECommerceService&Timestamp=2015-06-09T12%3A34%3A56Z"
            "&Title=Drones&Version=2009-01-06");
  // Texts go through the 8-bit code page (Windows-1251 here): Cyrillic stays, other
  // scripts become "?"; then percent-encoding of the UTF-8 bytes.
  const std::string query = AmazonCanonicalQuery(kAccount, "Кино & Co", "東京", Time(2009, 1, 2, 3, 4, 5));
  EXPECT_NE(query.find("&Artist=%D0%9A%D0%B8%D0%BD%D0%BE%20%26%20Co&"), std::string::npos) << query;
  EXPECT_NE(query.find("&Title=%3F%3F&"), std::string::npos) << query;
  EXPECT_NE(query.find("&Timestamp=2009-01-02T03%3A04%3A05Z&"), std::string::npos) << query;
}

// Expected values computed with Python's hmac and base64 over the same texts.
TEST(AmazonTest, SignatureIsEncodedForTheAddress) {
  EXPECT_EQ(AmazonSignature("text 0", kAccount.SecretKey), "rzx8H8kvAtTpsKQ5P/Rcvka8bjbjlrikG3K%2BGovM79I%3D");
  EXPECT_EQ(AmazonSearchURL("http://webservices.amazon.co.uk", kAccount, "Muse", "Drones", Time(2015, 6, 9, 12, 34, 56)),
            "http://webservices.amazon.co.uk/onca/xml?AWSAccessKeyId=AKIAIOSFODNN7EXAMPLE&Artist=Muse"
            "&AssociateTag=mytag-21&ItemPage=1&Operation=ItemSearch&ResponseGroup=Medium&SearchIndex=Music"
            "&Service=AWSECommerceService&Timestamp=2015-06-09T12%3A34%3A56Z&Title=Drones&Version=2009-01-06"
            "&Signature=4GCFkZkRVVKLhTBGzvXHGJRKm9GfS106ecDUYOCnig8%3D");
}

TEST(AmazonTest, ItemsWithALargePicture) {
  const std::string answer = Fixture("amazon/ItemSearch-test-page-3.xml");
  const auto items = ReadAmazonItems(answer);
  ASSERT_EQ(items.size(), 10u);
  EXPECT_EQ(items[0].ASIN, "3833730013");
  EXPECT_EQ(items[0].ImageURL, "https://images-eu.ssl-images-amazon.com/images/I/61K49aBZapL.jpg");
  EXPECT_EQ(items[0].ImageURLSmall, "https://images-eu.ssl-images-amazon.com/images/I/61K49aBZapL._SL75_.jpg");
  EXPECT_EQ(items[0].ImageWidth, 500);
  EXPECT_EQ(items[0].ImageHeight, 500);
  EXPECT_EQ(items[9].ASIN, "B0106WBTC4");
  int withEan = 0, withArtist = 0;
  for (const auto& item : items) {
    withEan += !item.EAN.empty();
    withArtist += !item.Artist.empty();
    EXPECT_FALSE(item.Title.empty());
  }
  EXPECT_EQ(withEan, 5);
  EXPECT_EQ(withArtist, 2);

  // The second product without its large picture: the first and the third remain.
  std::string cut = answer;
  const size_t second = cut.find("<Item>", cut.find("<Item>") + 1);
  const size_t large = cut.find("<LargeImage>", second);
  cut.erase(large, cut.find("</LargeImage>", large) + 13 - large);
  const auto rest = ReadAmazonItems(cut);
  ASSERT_EQ(rest.size(), 9u);
  EXPECT_EQ(rest[0].ASIN, "3833730013");
  EXPECT_EQ(rest[1].ASIN, "B07DP2R25M");

  EXPECT_EQ(ReadAmazonItems(Fixture("amazon/ItemSearch-cn-unicode-parameter.xml")).size(), 0u);
}

TEST(AmazonTest, SizesThatAreNoNumbersReadAsZero) {
  const auto items = ReadAmazonItems(
      "<ItemSearchResponse><Items><Request><IsValid>True</IsValid></Request>"
      "<Item><ASIN>A</ASIN><LargeImage><URL>u</URL><Height>big</Height><Width>-5x</Width></LargeImage></Item>"
      "<Item><ASIN>B</ASIN><LargeImage></LargeImage></Item>"
      "<Item><ASIN>C</ASIN><LargeImage><URL>v</URL><Height> 75 </Height><Width>99999999999</Width></LargeImage></Item>"
      "</Items>"
      "</ItemSearchResponse>");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].ImageHeight, 0);
  EXPECT_EQ(items[0].ImageWidth, 0);
  EXPECT_EQ(items[1].ASIN, "C");
  EXPECT_EQ(items[1].ImageHeight, 75);
  EXPECT_EQ(items[1].ImageWidth, 0);
}

TEST(AmazonTest, InvalidRequestsRaiseTheServicesMessage) {
  const struct {
    const char* File;
    const char* Message;
  } cases[] = {
      {"amazon/ItemSearch-us-no-parameters.xml", "Your request should have atleast 1 of the following parameters"},
      {"amazon/ItemSearch-us-invalid-search-index.xml", "SearchIndex"},
  };
  for (const auto& c : cases) {
    try {
      ReadAmazonItems(Fixture(c.File));
      ADD_FAILURE() << c.File << ": no exception";
    } catch (const EOnlineError& error) {
      EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
    }
  }
  EXPECT_THROW(ReadAmazonItems("not xml <"), EOnlineError);
}

TEST(AmazonTest, AutomaticChoiceTakesTheLargestSquarePicture) {
  const auto items = [](std::initializer_list<std::pair<int, int>> sizes) {
    std::vector<TAmazonImageItem> result;
    for (auto [width, height] : sizes) result.push_back({"", "", height, width, "", "", "", ""});
    return result;
  };
  EXPECT_EQ(AutomaticCoverChoice(items({{300, 300}, {500, 300}, {500, 500}})), 2);
  EXPECT_EQ(AutomaticCoverChoice(items({{500, 500}, {500, 500}})), 0);
  // Within 5 %: 475..525 for a width of 500.
  EXPECT_EQ(AutomaticCoverChoice(items({{300, 300}, {500, 525}})), 1);
  EXPECT_EQ(AutomaticCoverChoice(items({{300, 300}, {500, 526}})), 0);
  EXPECT_EQ(AutomaticCoverChoice(items({{300, 300}, {500, 474}, {500, 475}})), 2);
  EXPECT_EQ(AutomaticCoverChoice(items({{500, 300}, {400, 200}})), 0);
  EXPECT_EQ(AutomaticCoverChoice({}), 0);
}

// A GIF picture made by ffmpeg; empty when that failed.
std::string MakeGif(const test::TTempDir& dir, const std::string& source) {
  const std::string path = dir / "picture.gif";
  const test::TCommandResult made =
      test::RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-frames:v", "1", path});
  return made.ExitCode == 0 ? test::ReadWholeFile(path) : std::string();
}

TEST(AmazonPictureTest, GifBecomesJpeg) {
  test::TTempDir dir;
  const std::string gif = MakeGif(dir, "testsrc=size=64x48");
  ASSERT_TRUE(gif.starts_with("GIF8")) << "ffmpeg made no GIF";
  TCoverImage picture;
  ASSERT_TRUE(picture.LoadFromBytes(GifToJpeg(gif)));
  EXPECT_EQ(picture.Width(), 64);
  EXPECT_EQ(picture.Height(), 48);

  // A screen far larger than any cover, cut files and other bytes give nothing.
  std::string huge = gif;
  huge[6] = huge[7] = huge[8] = huge[9] = '\xFF';
  for (const std::string& bad : {huge, gif.substr(0, gif.size() / 2), gif.substr(0, 13), std::string("GIF89a"),
                                 std::string("\xFF\xD8\xFF"), std::string()})
    EXPECT_EQ(GifToJpeg(bad), "") << bad.size();
}

class AmazonServerTest : public ::testing::Test {
 protected:
  void Serve(std::initializer_list<json> routes) {
    server_ = std::make_unique<TLocalServer>(routes, false);
    ASSERT_TRUE(server_->Running());
    settings_.Set("Amazon", server_->Address());
  }
  void SetAccount() {
    settings_.Set("AmazonAccessKey", kAccount.AccessKeyId);
    settings_.Set("AmazonSecretKey", kAccount.SecretKey);
    settings_.Set("AmazonAssociateTag", kAccount.AssociateTag);
  }

  test::TOnlineSettingsScope settings_;
  std::unique_ptr<TLocalServer> server_;
  TAmazonImage amazon_;
};

TEST_F(AmazonServerTest, SearchIsSignedForTheConfiguredHost) {
  Serve({Route("/onca/xml", json{{"file", OnlineFixture("amazon/ItemSearch-test-page-3.xml")},
                                 {"headers", {{"Content-Type", "text/xml;charset=UTF-8"}}}})});
  SetAccount();
  amazon_.LookupImage("Muse", "Drones");
  EXPECT_EQ(amazon_.ImageCount(), 10);
  const json log = server_->Log();
  ASSERT_EQ(log.size(), 1u);
  // The server checks the signature over its own host and the query as sent.
  const std::string query = log[0]["query"];
  const size_t signature = query.find("&Signature=");
  ASSERT_NE(signature, std::string::npos);
  const std::string canonical = query.substr(0, signature);
  EXPECT_TRUE(canonical.starts_with("AWSAccessKeyId=AKIAIOSFODNN7EXAMPLE&Artist=Muse&")) << canonical;
  EXPECT_EQ(query.substr(signature + 11),
            AmazonSignature("GET\n" + URLHost(server_->Address()) + "\n/onca/xml\n" + canonical, kAccount.SecretKey));
}

TEST_F(AmazonServerTest, MissingAccountValuesStopTheSearchBeforeAnyRequest) {
  Serve({Route("/onca/xml", Answer(200, "<x/>", "text/xml"))});
  for (const char* missing : {"AmazonAccessKey", "AmazonSecretKey", "AmazonAssociateTag"}) {
    SetAccount();
    settings_.Set(missing, "");
    try {
      amazon_.LookupImage("Muse", "Drones");
      ADD_FAILURE() << missing << ": no exception";
    } catch (const EOnlineError& error) {
      EXPECT_NE(std::string(error.what()).find(missing), std::string::npos) << error.what();
    }
  }
  EXPECT_TRUE(server_->Log().empty());
}

TEST_F(AmazonServerTest, PictureDownloads) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  const std::string jpeg = test::ReadWholeFile(test::CorpusDir() / "mutagen/image.jpg");
  test::TTempDir dir;
  const std::string gifFile = dir.WriteFile("small.gif", MakeGif(dir, "color=c=red:size=76x60"));
  TLocalServer images({Route("/small.jpg", json{{"file", (test::CorpusDir() / "mutagen/image.jpg").string()}}),
                       Route("/large.jpg", Answer(200, "not a picture", "image/jpeg")),
                       Route("/small.png", Answer(200, "PNG", "image/png")),
                       Route("/small.gif", json{{"file", gifFile}})},
                      false);
  ASSERT_TRUE(images.Running());
  const std::string item = "<Item><ASIN>{A}</ASIN><SmallImage><URL>" + images.Address() + "/small.{X}</URL></SmallImage>"
                           "<LargeImage><URL>" + images.Address() + "/large.jpg</URL><Height>500</Height>"
                           "<Width>500</Width></LargeImage></Item>";
  std::string answer = "<ItemSearchResponse><Items><Request><IsValid>True</IsValid></Request>";
  for (const char* kind : {"jpg", "png", "gif"}) {
    std::string one = item;
    one.replace(one.find("{A}"), 3, kind);
    one.replace(one.find("{X}"), 3, kind);
    answer += one;
  }
  answer += "</Items></ItemSearchResponse>";
  Serve({Route("/onca/xml", Answer(200, answer, "text/xml"))});
  SetAccount();
  amazon_.LookupImage("A", "B");
  ASSERT_EQ(amazon_.ImageCount(), 3);
  const TCoverImage& small = amazon_.GetImage(0, true);
  EXPECT_EQ(small.Bytes(), jpeg);
  EXPECT_GT(small.Width(), 0);
  // Another kind of picture leaves the last one in place.
  EXPECT_EQ(amazon_.GetImage(1, true).Bytes(), jpeg);
  EXPECT_THROW(amazon_.GetImage(0, false), EOnlineError);
  EXPECT_EQ(small.Bytes(), jpeg);
  // A GIF small picture still gives a JPEG one.
  const TCoverImage& converted = amazon_.GetImage(2, true);
  EXPECT_EQ(converted.Width(), 76);
  EXPECT_EQ(converted.Height(), 60);
  EXPECT_TRUE(converted.Bytes().starts_with("\xFF\xD8"));
}

}  // namespace
}  // namespace bd
