#include "LocalServer.h"
#include "TestSupport.h"
#include "online/CoverArtArchive.h"
#include "online/OnlineError.h"

#include <gtest/gtest.h>

namespace bd {
namespace {

using nlohmann::json;
using test::Answer;
using test::Route;
using test::TLocalServer;

constexpr const char* kRelease = "76df3287-6cda-33eb-8e9a-044b5e15ffdd";

// A release answer in the archive's documented layout, its addresses on `host`.
std::string ReleaseAnswer(const std::string& host) {
  const std::string base = host + "/release/" + kRelease + "/";
  return json{{"images",
               {{{"approved", true},
                 {"back", true},
                 {"front", false},
                 {"comment", ""},
                 {"edit", 17034970},
                 {"id", 829521843},
                 {"image", base + "829521843.jpg"},
                 {"thumbnails", {{"250", base + "829521843-250.jpg"}, {"500", base + "829521843-500.jpg"}}},
                 {"types", {"Back"}}},
                {{"approved", true},
                 {"back", false},
                 {"front", true},
                 {"comment", "Обложка"},
                 {"edit", 17034971},
                 {"id", "829521842"},
                 {"image", base + "829521842.jpg"},
                 {"thumbnails",
                  {{"1200", base + "829521842-1200.jpg"},
                   {"250", base + "829521842-250.jpg"},
                   {"500", base + "829521842-500.jpg"},
                   {"large", base + "829521842-500.jpg"},
                   {"small", base + "829521842-250.jpg"}}},
                 {"types", {"Front", "Booklet"}}}}},
              {"release", "https://musicbrainz.org/release/" + std::string(kRelease)}}
      .dump();
}

TEST(CoverArtArchiveTest, ImagesWithTheirSizes) {
  const auto images = ReadCoverArtImages(ReleaseAnswer("https://coverartarchive.org"));
  ASSERT_EQ(images.size(), 2u);
  EXPECT_FALSE(images[0].Front);
  EXPECT_EQ(images[0].Types, std::vector<std::string>{"Back"});
  ASSERT_EQ(images[0].Sizes.size(), 3u);
  EXPECT_TRUE(images[1].Front);
  const std::string base = "https://coverartarchive.org/release/" + std::string(kRelease) + "/829521842";
  ASSERT_EQ(images[1].Sizes.size(), 4u);
  const char* names[] = {"250", "500", "1200", "original"};
  const char* endings[] = {"-250.jpg", "-500.jpg", "-1200.jpg", ".jpg"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(images[1].Sizes[i].Name, names[i]);
    EXPECT_EQ(images[1].Sizes[i].URL, base + endings[i]);
  }
  // Older answers mark the front only by its kind.
  const auto old = ReadCoverArtImages(R"({"images": [{"types": ["Front"], "image": "x.jpg"}, {"front": "yes"}]})");
  EXPECT_TRUE(old[0].Front);
  EXPECT_FALSE(old[1].Front);
  EXPECT_TRUE(old[1].Sizes.empty());

  for (const char* broken : {"", "{", "[]", R"({"images": null})", R"({"release": "x"})"})
    EXPECT_THROW(ReadCoverArtImages(broken), EOnlineError) << broken;
}

TEST(CoverArtArchiveTest, MusicBrainzIdentifiers) {
  EXPECT_TRUE(IsMusicBrainzId(kRelease));
  EXPECT_TRUE(IsMusicBrainzId("76DF3287-6CDA-33EB-8E9A-044B5E15FFDD"));
  for (const char* wrong : {"", "76df3287-6cda-33eb-8e9a-044b5e15ffd", "76df3287-6cda-33eb-8e9a-044b5e15ffddd",
                            "76df32876-cda-33eb-8e9a-044b5e15ffdd", "76df3287-6cda-33eb-8e9a-044b5e15ffdg",
                            "../../../etc/passwd-0000-0000-00000000", "76df3287-6cda-33eb-8e9a 044b5e15ffdd"})
    EXPECT_FALSE(IsMusicBrainzId(wrong)) << wrong;
}

class CoverArtServerTest : public ::testing::Test {
 protected:
  void Serve(std::initializer_list<json> routes) {
    server_ = std::make_unique<TLocalServer>(routes, false);
    ASSERT_TRUE(server_->Running());
    settings_.Set("CoverArtArchive", server_->Address());
  }
  std::string ReleasePath() const { return "/release/" + std::string(kRelease); }

  test::TOnlineSettingsScope settings_;
  std::unique_ptr<TLocalServer> server_;
  TCoverArtArchive archive_;
};

TEST_F(CoverArtServerTest, ReleaseLookup) {
  Serve({Route("/release/" + std::string(kRelease), Answer(200, ReleaseAnswer("http://x"), "application/json")),
         Route("/release/00000000-0000-0000-0000-000000000000", Answer(404, "No cover art found.", "text/plain"))});
  archive_.LookupRelease(kRelease);
  EXPECT_EQ(archive_.ImageCount(), 2);
  EXPECT_EQ(archive_.FrontIndex(), 1);
  EXPECT_EQ(server_->Log()[0]["headers"]["User-Agent"], "Brevant Durova/2.0.3 ( https://example.org/brevant-durova-tests )");

  // A release without pictures has none; it is no failure.
  archive_.LookupRelease("00000000-0000-0000-0000-000000000000");
  EXPECT_EQ(archive_.ImageCount(), 0);
  EXPECT_EQ(archive_.FrontIndex(), -1);

  EXPECT_THROW(archive_.LookupRelease("../release/x"), EOnlineError);
  EXPECT_EQ(server_->Log().size(), 2u);
}

// The archive hands a picture out through redirects to its storage host.
TEST_F(CoverArtServerTest, PictureThroughRedirects) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  const std::string picture = (test::CorpusDir() / "mutagen/image.jpg").string();
  TLocalServer storage({Route("/items/mbid/cover.jpg", json{{"file", picture}}),
                        Route("/items/mbid/moved.jpg", json{{"status", 302}, {"headers", {{"Location", "/items/mbid/cover.jpg"}}}}),
                        Route("/items/mbid/text.jpg", Answer(200, "<html>no picture</html>", "text/html"))},
                       false);
  ASSERT_TRUE(storage.Running());
  Serve({Route(ReleasePath() + "/1-250.jpg", json{{"status", 307}, {"headers", {{"Location", storage.Address() + "/items/mbid/moved.jpg"}}}}),
         Route(ReleasePath() + "/2-250.jpg", json{{"status", 307}, {"headers", {{"Location", storage.Address() + "/items/mbid/text.jpg"}}}}),
         Route(ReleasePath() + "/loop.jpg", json{{"status", 307}, {"headers", {{"Location", ReleasePath() + "/loop.jpg"}}}}),
         Route(ReleasePath() + "/file.jpg", json{{"status", 307}, {"headers", {{"Location", "file:///etc/passwd"}}}})});
  const TCoverImage& image = archive_.GetImage(server_->Address() + ReleasePath() + "/1-250.jpg");
  EXPECT_EQ(image.Bytes(), test::ReadWholeFile(picture));
  EXPECT_EQ(storage.Log().size(), 2u);

  EXPECT_THROW(archive_.GetImage(server_->Address() + ReleasePath() + "/2-250.jpg"), EOnlineError);
  for (const char* endless : {"/loop.jpg", "/file.jpg"}) {
    try {
      archive_.GetImage(server_->Address() + ReleasePath() + endless);
      ADD_FAILURE() << endless << ": no exception";
    } catch (const EOnlineError& error) {
      EXPECT_EQ(error.Code(), 307) << endless;
    }
  }
  // The picture got before stays.
  EXPECT_EQ(image.Bytes(), test::ReadWholeFile(picture));
}

}  // namespace
}  // namespace bd
