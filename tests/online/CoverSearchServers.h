#pragma once
// The services of a cover search on local servers: Amazon answering with its recorded
// product search, whose picture addresses are moved onto a picture server; MusicBrainz
// answering with its recorded release search; the Cover Art Archive answering for the
// best release with one back and one front cover. Every picture is generated.

#include "LocalServer.h"
#include "TestSupport.h"
#include "base/Text.h"
#include "model/SongFixtures.h"

#include <memory>
#include <string>

namespace bd::test {

class TCoverSearchServers {
 public:
  static constexpr const char* kRelease = "e94757ff-2655-4690-b369-4012beba6114";
  // Sizes of the pictures served.
  static constexpr int kSmallSide = 60, kFirstLargeSide = 500, kArchiveLargeSide = 640;

  explicit TCoverSearchServers(TOnlineSettingsScope& online) {
    const auto picture = [this](const std::string& name, int width, int height) {
      return nlohmann::json{{"file", dir_.WriteFile(name, Jpeg(width, height, true))}};
    };
    // Every picture is "/pictures?<its name>"; those not named get the small picture.
    pictures_ = std::make_unique<TLocalServer>(std::initializer_list<nlohmann::json>{
        Route("/pictures", picture("first.jpg", kFirstLargeSide, kFirstLargeSide), "61K49aBZapL.jpg"),
        Route("/pictures", picture("archive.jpg", kArchiveLargeSide, kArchiveLargeSide), "front-1200.jpg"),
        Route("/pictures", picture("small.jpg", kSmallSide, kSmallSide / 2))});
    std::string amazon = ReadWholeFile(OnlineFixture("amazon/ItemSearch-test-page-3.xml"));
    text::ReplaceAll(amazon, "https://images-eu.ssl-images-amazon.com/images/I/", pictures_->Address() + "/pictures?");
    const std::string archive = nlohmann::json{
        {"images",
         {{{"front", false}, {"types", {"Back"}}, {"image", Picture("back.jpg")},
           {"thumbnails", {{"250", Picture("back-250.jpg")}}}},
          {{"front", true}, {"types", {"Front"}}, {"image", Picture("front.png")},
           {"thumbnails", {{"250", Picture("front-250.jpg")}, {"1200", Picture("front-1200.jpg")}}}}}}}.dump();
    services_ = std::make_unique<TLocalServer>(std::initializer_list<nlohmann::json>{
        Route("/onca/xml", Answer(200, amazon, "text/xml; charset=UTF-8")),
        Route("/ws/2/release/", nlohmann::json{{"file", OnlineFixture("musicbrainz/search-release.xml")},
                                               {"headers", {{"Content-Type", "application/xml; charset=utf-8"}}}}),
        Route(std::string("/release/") + kRelease, Answer(200, archive, "application/json"))});
    for (const char* service : {"Amazon", "MusicBrainz", "CoverArtArchive"}) online.Set(service, services_->Address());
    online.Set("AmazonAccessKey", "AKIAIOSFODNN7EXAMPLE");
    online.Set("AmazonSecretKey", "1234567890123456789012345678901234567890");
    online.Set("AmazonAssociateTag", "tag-21");
  }

  bool Running() const { return pictures_->Running() && services_->Running(); }
  const TLocalServer& Pictures() const { return *pictures_; }
  const TLocalServer& Services() const { return *services_; }

 private:
  std::string Picture(const std::string& name) const { return pictures_->Address() + "/pictures?" + name; }

  TTempDir dir_;
  std::unique_ptr<TLocalServer> pictures_;
  std::unique_ptr<TLocalServer> services_;
};

}  // namespace bd::test
