// The cover search against local Amazon, MusicBrainz and Cover Art Archive servers:
// the candidates as they arrive, the choice by hand and the automatic one, failing
// and cancelled searches, and the tag editor taking the chosen picture.

#include "CoverSearchServers.h"
#include "SongListFixture.h"
#include "app/TagEditorFrame.h"
#include "app/WebSearchCover.h"
#include "model/CoverImage.h"

#include <gtest/gtest.h>

namespace bd {
namespace {

using test::TCoverSearchServers;

// The number of Amazon products in TCoverSearchServers' answer. Together with the one archive
// candidate this makes 11, the count in "Найдено: 11".
constexpr size_t kAmazonProducts = 10;

// A MusicBrainz search answer with no release.
nlohmann::json NoRelease() {
  // test::Answer takes the status, the body and the content type.
  return test::Answer(200, R"(<?xml version="1.0" encoding="UTF-8"?><metadata xmlns="http://musicbrainz.org/ns/mmd-2.0#">)"
                           R"(<release-list count="0" offset="0"/></metadata>)", "application/xml; charset=utf-8");
}

class WebSearchCoverTest : public test::TSongListTest {
 protected:
  // Keeps the settings that TCoverSearchServers and the tests change.
  test::TOnlineSettingsScope online_;
  test::TScriptedProgress progress_;
};

TEST_F(WebSearchCoverTest, TheWindowFillsAsAnswersArriveAndTheChoiceBringsTheLargePicture) {
  // The servers point the Amazon, MusicBrainz and archive settings in online_ at themselves.
  TCoverSearchServers servers(online_);
  ASSERT_TRUE(servers.Running());
  // What the window had each time it was told to show itself again.
  struct TSeen {
    size_t Candidates = 0, Pictures = 0;
  };
  std::vector<TSeen> seen;
  TCoverImage picture;
  std::string error;
  const int result = TfWebSearchCover::AmazonSearch(
      "Ben Aaronovitch", "Affordable Pop Music", true, picture, error, [&](TfWebSearchCover& window) {
        EXPECT_TRUE(window.Candidates().empty()) << "the window is shown before any search";
        EXPECT_FALSE(window.ChooseEnabled());
        // Set before Search so every refresh is recorded: how many candidates there are, and how
        // many already have their small picture.
        window.OnChanged = [&] {
          const auto& candidates = window.Candidates();
          seen.push_back({candidates.size(), static_cast<size_t>(std::count_if(
                                                 candidates.begin(), candidates.end(),
                                                 [](const TCoverCandidate& c) { return !c.Small.Empty(); }))});
        };
        window.Search();
        EXPECT_TRUE(window.Messages().empty()) << window.Messages().front();
        EXPECT_EQ(window.FoundCaption(), "Найдено: 11");
        const auto& candidates = window.Candidates();
        EXPECT_EQ(candidates.size(), kAmazonProducts + 1);
        EXPECT_TRUE(std::any_of(candidates.begin(), candidates.end(), [](const TCoverCandidate& c) {
          return c.Caption == "Ben Aaronovitch - Fingerhut-Sommer (500x500)";
        }));
        EXPECT_EQ(candidates.front().Caption, "Die Flüsse von London (Peter Grant) (500x500)") << "no artist";
        EXPECT_EQ(candidates.back().Caption, "Dynamo Go - Affordable Pop Music (Cover Art Archive)");
        EXPECT_EQ(candidates.back().Source, TCoverSource::CoverArtArchive);
        for (const TCoverCandidate& candidate : candidates) EXPECT_EQ(candidate.Small.Width(), 60) << candidate.Caption;
        // Index kAmazonProducts (10) is the last candidate, the archive's; choosing it decides
        // which large picture is downloaded.
        window.Select(static_cast<int>(kAmazonProducts));
        EXPECT_TRUE(window.ChooseEnabled());
        return true;
      });
  EXPECT_EQ(result, wsrOK) << error;
  // The archive's largest thumbnail, not its original (a PNG here).
  EXPECT_EQ(picture.Width(), TCoverSearchServers::kArchiveLargeSide);
  // The list came before its pictures, and the pictures one by one.
  ASSERT_FALSE(seen.empty());
  // The first refresh had the 10 Amazon products and none of their pictures. The archive candidate
  // and the small pictures came in later refreshes.
  EXPECT_EQ(seen.front().Candidates, kAmazonProducts);
  EXPECT_EQ(seen.front().Pictures, 0u);
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const TSeen& s) { return s.Pictures == 1; }));
  // Only the front cover of the archive's two pictures is offered and downloaded.
  const nlohmann::json log = servers.Pictures().Log();
  // The archive's back picture is never requested, whether as a thumbnail or as the large picture.
  for (const auto& request : log) EXPECT_NE(request["query"], "back-250.jpg");
  EXPECT_EQ(progress_.Inits, progress_.Closes) << "the progress dialog is closed";
}

TEST_F(WebSearchCoverTest, TheAutomaticChoiceTakesTheLargestSquareAmazonPicture) {
  TCoverSearchServers servers(online_);
  ASSERT_TRUE(servers.Running());
  TCoverImage picture;
  std::string error;
  // With the flag false the callback must not run; the choice is made without the window.
  const int result = TfWebSearchCover::AmazonSearch("Ben Aaronovitch", "Affordable Pop Music", false, picture, error,
                                                    [](TfWebSearchCover&) {
                                                      ADD_FAILURE() << "no window without the flag";
                                                      return false;
                                                    });
  ASSERT_EQ(result, wsrOK) << error;
  EXPECT_EQ(picture.Width(), TCoverSearchServers::kFirstLargeSide);
}

TEST_F(WebSearchCoverTest, MissingAmazonKeysAreShownAndTheArchiveStillAnswers) {
  TCoverSearchServers servers(online_);
  ASSERT_TRUE(servers.Running());
  // An empty secret key leaves the Amazon search without a required key; the message names that
  // setting.
  online_.Set("AmazonSecretKey", "");
  TfWebSearchCover window("Ben Aaronovitch", "Affordable Pop Music");
  window.Search();
  ASSERT_EQ(window.Messages().size(), 1u);
  EXPECT_NE(window.Messages().front().find("AmazonSecretKey"), std::string::npos) << window.Messages().front();
  ASSERT_EQ(window.Candidates().size(), 1u);
  EXPECT_EQ(window.Candidates().front().Source, TCoverSource::CoverArtArchive);
  // The key message is kept in the window's own list, not shown through ui.
  EXPECT_TRUE(ui.Messages.empty()) << "the window shows the message itself";

  // Without the window the archive's cover is taken.
  TCoverImage picture;
  std::string error;
  // No callback is given because without the flag none is used.
  EXPECT_EQ(TfWebSearchCover::AmazonSearch("A", "Affordable Pop Music", false, picture, error, {}), wsrOK) << error;
  EXPECT_EQ(picture.Width(), TCoverSearchServers::kArchiveLargeSide);
}

TEST_F(WebSearchCoverTest, AnAmazonThatDropsTheConnectionIsNamedAndTheArchiveStillAnswers) {
  TCoverSearchServers servers(online_);
  ASSERT_TRUE(servers.Running());
  // The close option drops the connection without an answer. Only the Amazon address is moved to
  // this server; the archive still answers from `servers`.
  test::TLocalServer dropping({test::Route("/onca/xml", nlohmann::json{{"close", true}})});
  ASSERT_TRUE(dropping.Running());
  online_.Set("Amazon", dropping.Address());
  TfWebSearchCover window("Dynamo Go", "Affordable Pop Music");
  window.Search();
  ASSERT_EQ(window.Messages().size(), 1u);
  EXPECT_EQ(window.Messages().front().rfind("Amazon: ", 0), 0u) << window.Messages().front();
  ASSERT_EQ(window.Candidates().size(), 1u);
  // The archive's candidate still gets its small picture after Amazon's failure.
  EXPECT_FALSE(window.Candidates().front().Small.Empty());
}

TEST_F(WebSearchCoverTest, FailuresEverywhereGiveTheErrorAndNothingFoundGivesNotFound) {
  // One server plays all three services. Amazon returns a valid answer with no items, and
  // MusicBrainz fails with 400 on the first request, then gives an empty release list.
  test::TLocalServer server({test::Route("/onca/xml", test::Answer(200, "<ItemSearchResponse><Items><Request>"
                                                                        "<IsValid>True</IsValid></Request></Items>"
                                                                        "</ItemSearchResponse>", "text/xml")),
                             test::Route("/ws/2/release/",
                                         nlohmann::json::array({test::Answer(400, "bad request"), NoRelease()}))});
  ASSERT_TRUE(server.Running());
  for (const char* service : {"Amazon", "MusicBrainz", "CoverArtArchive"}) online_.Set(service, server.Address());
  online_.Set("AmazonAccessKey", "id");
  // Keys are set so Amazon is actually asked, unlike in the missing-key test.
  online_.Set("AmazonSecretKey", "1234567890123456789012345678901234567890");
  online_.Set("AmazonAssociateTag", "tag");
  TCoverImage picture;
  std::string error;
  // Amazon knows nothing, MusicBrainz fails: the failure is the answer.
  EXPECT_EQ(TfWebSearchCover::AmazonSearch("A", "B", false, picture, error, {}), wsrError);
  EXPECT_EQ(error.rfind("MusicBrainz: ", 0), 0u) << error;
  EXPECT_EQ(error.find("MusicBrainz", 1), std::string::npos) << "named once: " << error;
  EXPECT_TRUE(picture.Empty());
  // Both answer, neither knows the album.
  error.clear();
  // The second call: MusicBrainz now answers with no release, so nothing was found and no error
  // text is set.
  EXPECT_EQ(TfWebSearchCover::AmazonSearch("A", "B", false, picture, error, {}), wsrNotFound);
  EXPECT_TRUE(error.empty()) << error;
}

TEST_F(WebSearchCoverTest, ACancelledSearchKeepsTheWindowUsable) {
  // Amazon's answer is delayed and MusicBrainz would answer 503. Cancelling while Amazon is
  // pending means MusicBrainz is never asked, so that 503 never shows.
  test::TLocalServer server({test::Route("/onca/xml", nlohmann::json{{"delay", 5}, {"body", "<x/>"}}),
                             test::Route("/ws/2/release/", test::Answer(503, "busy"))});
  ASSERT_TRUE(server.Running());
  for (const char* service : {"Amazon", "MusicBrainz", "CoverArtArchive"}) online_.Set(service, server.Address());
  online_.Set("AmazonAccessKey", "id");
  online_.Set("AmazonSecretKey", "1234567890123456789012345678901234567890");
  online_.Set("AmazonAssociateTag", "tag");
  SetProcessMessagesHook([this] { progress_.Cancel(); });
  TCoverImage picture;
  std::string error;
  const int result = TfWebSearchCover::AmazonSearch("A", "B", false, picture, error, {});
  SetProcessMessagesHook({});
  EXPECT_EQ(result, wsrCancelled);
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_FALSE(progress_.Running());
  for (const auto& request : server.Log()) EXPECT_NE(request["path"], "/ws/2/release/") << "asked after a cancel";
}

// Amazon products with these small and large picture addresses on `pictures`.
std::string AmazonAnswer(const test::TLocalServer& pictures,
                         std::initializer_list<std::pair<std::string, std::string>> smallAndLarge) {
  // Each product's title is its small picture's path. The large picture always claims 500x500,
  // whatever the served file really measures.
  std::string answer = "<ItemSearchResponse><Items><Request><IsValid>True</IsValid></Request>";
  for (const auto& [small, large] : smallAndLarge)
    answer += "<Item><SmallImage><URL>" + pictures.Address() + small + "</URL></SmallImage><LargeImage><URL>" +
              pictures.Address() + large + "</URL><Height>500</Height><Width>500</Width></LargeImage>" +
              "<ItemAttributes><Title>" + small + "</Title></ItemAttributes></Item>";
  return answer + "</Items></ItemSearchResponse>";
}

class WebSearchCoverPicturesTest : public WebSearchCoverTest {
 protected:
  // MusicBrainz always answers with no release, so the archive adds no candidate and only the
  // Amazon products are listed.
  void Serve(const std::string& amazonAnswer) {
    services_ = std::make_unique<test::TLocalServer>(std::initializer_list<nlohmann::json>{
        test::Route("/onca/xml", test::Answer(200, amazonAnswer, "text/xml")), test::Route("/ws/2/release/", NoRelease())});
    ASSERT_TRUE(services_->Running());
    for (const char* service : {"Amazon", "MusicBrainz", "CoverArtArchive"}) online_.Set(service, services_->Address());
    online_.Set("AmazonAccessKey", "id");
    online_.Set("AmazonSecretKey", "1234567890123456789012345678901234567890");
    online_.Set("AmazonAssociateTag", "tag");
  }
  nlohmann::json Picture(const std::string& name, int side) {
    // Writes a side-by-side JPEG into the test directory and serves that file.
    return nlohmann::json{{"file", dir.WriteFile(name, test::Jpeg(side, side))}};
  }
  std::unique_ptr<test::TLocalServer> services_;
};

TEST_F(WebSearchCoverPicturesTest, AnAddressOfAnotherKindNeverShowsTheProductBeforeIt) {
  // The first product has a 20-pixel small picture and a separate 40-pixel large one. The second
  // product's small and large addresses both end in .png.
  test::TLocalServer pictures({test::Route("/1.jpg", Picture("1.jpg", 20)), test::Route("/2.png", Picture("2.png", 30)),
                               test::Route("/large.jpg", Picture("large.jpg", 40))});
  ASSERT_TRUE(pictures.Running());
  // The second product's small picture stays empty, and LargePicture(1) fails with error text,
  // while product 0 still loads its own large picture.
  Serve(AmazonAnswer(pictures, {{"/1.jpg", "/large.jpg"}, {"/2.png", "/2.png"}}));
  TfWebSearchCover window("A", "B");
  window.Search();
  ASSERT_EQ(window.Candidates().size(), 2u);
  EXPECT_EQ(window.Candidates()[0].Small.Width(), 20);
  EXPECT_TRUE(window.Candidates()[1].Small.Empty()) << "not the first product's picture";
  TCoverImage picture;
  EXPECT_FALSE(window.LargePicture(1, picture));
  EXPECT_FALSE(window.Error().empty());
  EXPECT_TRUE(window.LargePicture(0, picture)) << window.Error();
  EXPECT_EQ(picture.Width(), 40);
}

TEST_F(WebSearchCoverPicturesTest, ACancelDuringTheLargePictureIsNoError) {
  // Only the large picture is routed, and its answer is delayed, so the cancel can land during its
  // download.
  test::TLocalServer pictures({test::Route("/large.jpg", nlohmann::json{{"delay", 5}, {"body", "x"}})});
  ASSERT_TRUE(pictures.Running());
  Serve(AmazonAnswer(pictures, {{"/small.jpg", "/large.jpg"}}));
  // The search is the first operation, the download the second.
  SetProcessMessagesHook([this] {
    // Inits reaches 2 only when the large-picture download opens its progress; the search's
    // progress is left alone.
    if (progress_.Inits == 2) progress_.Cancel();
  });
  TCoverImage picture;
  std::string error;
  const int result = TfWebSearchCover::AmazonSearch("A", "B", false, picture, error, {});
  SetProcessMessagesHook({});
  EXPECT_EQ(progress_.Inits, 2);
  EXPECT_EQ(result, wsrCancelled);
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_TRUE(picture.Empty());
}

TEST_F(WebSearchCoverTest, TheEditorTakesTheFoundCoverAndTheSaveWritesIt) {
  TSong tags;
  tags.Artist = "Dynamo Go";
  tags.Album = "Affordable Pop Music";
  // The untagged file comes first, so the search has to skip it to find a song with both an artist
  // and an album.
  AddMp3("untagged.mp3", {});
  AddMp3("a.mp3", tags);
  AddMp3("b.mp3", tags);
  TfrTagEditor editor;
  editor.ReadFiles(view, songs);

  TCoverSearchServers servers(online_);
  ASSERT_TRUE(servers.Running());
  // Without the window the automatic choice is taken, as in the earlier automatic test.
  EXPECT_EQ(editor.SearchCover(false, {}), wsrOK);
  EXPECT_TRUE(ui.Messages.empty()) << (ui.Messages.empty() ? "" : ui.Messages.front().Text);
  EXPECT_EQ(editor.CoverPicture().Width(), TCoverSearchServers::kFirstLargeSide);
  EXPECT_TRUE(editor.CoverChecked());
  // The caption shows the picture's size.
  EXPECT_EQ(editor.CoverCaption(), "Обложка 500x500");
  // The search asked with the first song that has both an artist and an album.
  const nlohmann::json log = servers.Services().Log();
  ASSERT_FALSE(log.empty());
  // The space in the artist name is sent as %20.
  EXPECT_NE(log[0]["query"].get<std::string>().find("Artist=Dynamo%20Go"), std::string::npos) << log[0]["query"];

  // The cover is written to every song, including the untagged one.
  EXPECT_TRUE(editor.SaveFiles(view, songs).Empty());
  for (const TSong& song : songs) {
    TCoverImage written;
    ASSERT_TRUE(LoadCover(song.FileName, written)) << song.FileName;
    EXPECT_EQ(written.Width(), TCoverSearchServers::kFirstLargeSide);
  }
}

TEST_F(WebSearchCoverTest, TheEditorNeedsAnArtistAndAnAlbum) {
  TSong tags;
  tags.Artist = "Dynamo Go";
  AddMp3("a.mp3", tags);
  TfrTagEditor editor;
  editor.ReadFiles(view, songs);
  // With the album empty, the editor refuses before any window, reports wsrCancelled and shows the
  // message below.
  EXPECT_EQ(editor.SearchCover(true, [](TfWebSearchCover&) {
    ADD_FAILURE() << "no window without an album";
    return false;
  }), wsrCancelled);
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages.front().Text, "Поле исполнитель или альбом пустое. Поиск невозможен");
  EXPECT_TRUE(editor.CoverPicture().Empty());
}

}  // namespace
}  // namespace bd
