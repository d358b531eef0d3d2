#include "LocalServer.h"
#include "TestSupport.h"
#include "online/AcoustID.h"
#include "online/OnlineError.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace bd {
namespace {

using nlohmann::json;
using test::Answer;
using test::OnlineFixture;
using test::Route;
using test::TLocalServer;

std::string Fixture(const std::string& name) { return test::ReadWholeFile(OnlineFixture(name)); }

TEST(AcoustIDTest, CalculatorOutput) {
  const struct {
    const char* Output;
    bool Ok;
    int Duration;
    const char* FingerPrint;
  } cases[] = {
      {"FILE=/m/a.mp3\r\nDURATION=215\r\nFINGERPRINT=AQADtEmUaEkS\r\n", true, 215, "AQADtEmUaEkS"},
      {"DURATION=215\nFINGERPRINT=AQADtEmUaEkS\n", true, 215, "AQADtEmUaEkS"},
      {"DURATION=7\r\nFINGERPRINT=  AQAD-_x  ", true, 7, "AQAD-_x"},
      {"DURATION=0\r\nFINGERPRINT=AQAD\r\n", false, 0, ""},
      {"DURATION=abc\r\nFINGERPRINT=AQAD\r\n", false, 0, ""},
      {"DURATION=65536\r\nFINGERPRINT=AQAD\r\n", false, 0, ""},
      {"DURATION=65535\r\nFINGERPRINT=AQAD\r\n", true, 65535, "AQAD"},
      {"DURATION=12", false, 0, ""},
      {"DURATION=12\r\n", false, 0, ""},
      // The fingerprint is looked for after the duration.
      {"FINGERPRINT=AQAD\r\nDURATION=12\r\n", false, 0, ""},
      {"ERROR: Could not open the input file (No such file or directory)\n", false, 0, ""},
      {"", false, 0, ""},
  };
  for (const auto& c : cases) {
    TFingerPrint print;
    EXPECT_EQ(ReadFingerPrint(c.Output, print), c.Ok) << c.Output;
    if (!c.Ok) continue;
    EXPECT_EQ(print.Duration, c.Duration) << c.Output;
    EXPECT_EQ(print.FingerPrint, c.FingerPrint) << c.Output;
  }
}

TEST(AcoustIDTest, AnswersGiveTheBestMatchsNamedRecordings) {
  const auto piaf = ReadAcoustIDTracks(Fixture("acoustid/results.json"));
  ASSERT_EQ(piaf.size(), 1u);
  EXPECT_EQ(piaf[0].MBID, "6171fb0a-f4af-4956-8964-0b55c4cf9e8c");
  EXPECT_EQ(piaf[0].Title, "C’est l’amour");
  EXPECT_EQ(piaf[0].Artist, "Édith Piaf");
  // Compressed answers carry no titles on their recordings.
  EXPECT_TRUE(ReadAcoustIDTracks(Fixture("acoustid/056fa6ea-16ab-4723-af9b-8dcac7c09f6a.json")).empty());
  EXPECT_TRUE(ReadAcoustIDTracks(Fixture("acoustid/result_collection.json")).empty());

  const auto two = ReadAcoustIDTracks(R"({"status": "ok", "results": [
      {"id": "r1", "score": 0.9, "recordings": [
          {"id": "a", "title": "Без исполнителя"},
          {"id": "b", "title": "Кукушка", "artists": [{"name": "Кино"}, {"name": "Другой"}]},
          {"id": "c", "artists": [{"name": "Без названия"}]}]},
      {"id": "r2", "score": 0.5, "recordings": [{"id": "d", "title": "Хуже", "artists": [{"name": "x"}]}]}]})");
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(two[0].MBID, "b");
  EXPECT_EQ(two[0].Title, "Кукушка");
  EXPECT_EQ(two[0].Artist, "Кино");

  for (const char* nothing : {R"({"status": "ok", "results": []})", R"({"status": "ok"})",
                              R"({"status": "error", "error": {"code": 4, "message": "invalid API key"}})",
                              R"({"status": "ok", "results": [{"recordings": {"id": "x"}}]})", "[]", "{", ""})
    EXPECT_TRUE(ReadAcoustIDTracks(nothing).empty()) << nothing;
}

TEST(AcoustIDTest, LookupPath) {
  EXPECT_EQ(AcoustIDLookupPath("Tq7LmZ2w", {"AQAD-_tEm", 215}),
            "/v2/lookup?client=Tq7LmZ2w&duration=215&meta=recordings&fingerprint=AQAD-_tEm");
  // Whatever the calculator printed stays inside its parameter.
  EXPECT_EQ(AcoustIDLookupPath("k", {"a&b=c d", 1}), "/v2/lookup?client=k&duration=1&meta=recordings&fingerprint=a%26b%3Dc%20d");
}

// A file whose name a shell would take apart, and a leading dash an option parser would.
TEST(AcoustIDTest, CalculatorReadsAnyFileName) {
  test::TTempDir dir;
  const std::string file = dir / "-n Песня 'один' $(echo x) & \"два\".flac";
  const test::TCommandResult made =
      test::RunProgram({"sox", "-n", "-r", "44100", "-c", "2", file, "synth", "12", "pinknoise", "vol", "0.5"});
  ASSERT_EQ(made.ExitCode, 0) << made.Err;
  TJobControl control;
  TAcoustID acoustID({}, control);
  ASSERT_TRUE(acoustID.GetFingerPrint(file));
  EXPECT_EQ(acoustID.FingerPrint().Duration, 12);
  EXPECT_GT(acoustID.FingerPrint().FingerPrint.size(), 20u);
  EXPECT_TRUE(acoustID.FingerPrint().FingerPrint.starts_with("AQA"));

  EXPECT_FALSE(acoustID.GetFingerPrint(dir / "missing.flac"));
  EXPECT_FALSE(acoustID.GetFingerPrint(dir.WriteFile("not audio.mp3", "plain text, no audio")));
}

TEST(AcoustIDTest, MissingCalculatorNamesItsPackage) {
  test::TTempDir dir;
  const std::string file = dir.WriteFile("a.flac", "x");
  const char* path = std::getenv("PATH");
  const std::string savedPath = path ? path : "";
  setenv("PATH", dir.Path().c_str(), 1);
  TJobControl control;
  TAcoustID acoustID({}, control);
  try {
    acoustID.GetFingerPrint(file);
    ADD_FAILURE() << "no exception";
  } catch (const EOnlineError& error) {
    EXPECT_NE(std::string(error.what()).find("libchromaprint-tools"), std::string::npos) << error.what();
  }
  setenv("PATH", savedPath.c_str(), 1);
}

class AcoustIDServerTest : public ::testing::Test {
 protected:
  void Serve(std::initializer_list<json> routes) {
    server_ = std::make_unique<TLocalServer>(routes, false);
    ASSERT_TRUE(server_->Running());
    settings_.Set("AcoustID", server_->Address());
    settings_.Set("AcoustIDClientKey", "Tq7LmZ2w");
  }
  // Looks up a fingerprint as a worker of the track search would.
  bool Lookup(TAcoustID& acoustID) {
    acoustID.GetURL("");
    return acoustID.Lookup("");
  }

  test::TOnlineSettingsScope settings_;
  std::unique_ptr<TLocalServer> server_;
  TJobControl control_;
};

TEST_F(AcoustIDServerTest, LookupSendsTheFingerPrintAndReadsTheRecordings) {
  Serve({Route("/v2/lookup", json{{"file", OnlineFixture("acoustid/results.json")},
                                  {"headers", {{"Content-Type", "application/json; charset=UTF-8"}}}})});
  TAcoustID acoustID(TAcoustIDService::FromSettings(), control_);
  acoustID.SetFingerPrint({"AQADtNGSRIkk", 180});
  ASSERT_TRUE(Lookup(acoustID));
  ASSERT_EQ(acoustID.Tracks().size(), 1u);
  EXPECT_EQ(acoustID.Tracks()[0].Artist, "Édith Piaf");
  EXPECT_EQ(acoustID.JsonRespond(), Fixture("acoustid/results.json"));
  EXPECT_EQ(acoustID.URL(), server_->Address() + "/v2/lookup?client=Tq7LmZ2w&duration=180&meta=recordings&fingerprint=AQADtNGSRIkk");
  const json log = server_->Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["query"], "client=Tq7LmZ2w&duration=180&meta=recordings&fingerprint=AQADtNGSRIkk");
  EXPECT_EQ(log[0]["headers"]["User-Agent"], "Brevant Durova/2.0.3 ( https://example.org/brevant-durova-tests )");
}

TEST_F(AcoustIDServerTest, RefusalCarriesTheServicesWords) {
  Serve({Route("/v2/lookup", Answer(400, R"({"status": "error", "error": {"code": 4, "message": "invalid API key"}})",
                                    "application/json"))});
  TAcoustID acoustID(TAcoustIDService::FromSettings(), control_);
  try {
    Lookup(acoustID);
    FAIL() << "no exception";
  } catch (const EOnlineError& error) {
    EXPECT_EQ(error.Code(), 400);
    EXPECT_EQ(std::string(error.what()), "AcoustID: invalid API key");
  }
  Serve({Route("/v2/lookup", Answer(200, R"({"status": "ok", "results": []})", "application/json"))});
  TAcoustID empty(TAcoustIDService::FromSettings(), control_);
  EXPECT_FALSE(Lookup(empty));
}

TEST_F(AcoustIDServerTest, MissingClientKeyStopsBeforeAnyRequest) {
  Serve({Route("/v2/lookup", Answer(200, "{}", "application/json"))});
  settings_.Set("AcoustIDClientKey", "");
  try {
    TAcoustIDService::FromSettings();
    FAIL() << "no exception";
  } catch (const EOnlineError& error) {
    EXPECT_NE(std::string(error.what()).find("AcoustIDClientKey"), std::string::npos) << error.what();
  }
  EXPECT_TRUE(server_->Log().empty());
}

TEST_F(AcoustIDServerTest, LookupWithoutAddressOrAfterCancel) {
  Serve({Route("/v2/lookup", Answer(200, "{}", "application/json"))});
  TAcoustID acoustID(TAcoustIDService::FromSettings(), control_);
  try {
    acoustID.Lookup("");
    FAIL() << "no exception";
  } catch (const EOnlineError& error) {
    EXPECT_EQ(std::string(error.what()), "Not URL");
  }
  acoustID.GetURL("");
  control_.RequestStop();
  EXPECT_THROW(acoustID.Lookup(""), EOnlineCancelled);
}

}  // namespace
}  // namespace bd
