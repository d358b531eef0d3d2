/*
 * Tests the VK client. The first tests cover TVKAuthorize building the sign-in address and reading
 * the redirect, the reading of API answers, and the hiding of tokens. The rest run TVKAudio
 * against a server: lists, search, edits, albums, paging, waiting on too many requests,
 * cancelling, error codes, token secrecy and downloads. In each API test the server is built first
 * (a TVKStandIn, or a TLocalServer with fixed answers), then the settings that point at it, then
 * the TVKAudio, whose token is set before any call. TVKStandIn's State, Log and Methods let a test
 * check what reached the server and in which order.
 */
#include "LocalServer.h"
#include "TestSupport.h"
#include "VKStandIn.h"
#include "base/BrevantDurovaConfig.h"
#include "base/UserInterface.h"
#include "online/OnlineSettings.h"
#include "online/VK.h"
#include "online/VKAuthorize.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace bd {
namespace {

using nlohmann::json;
using test::TVKSettings;
using test::TVKStandIn;

namespace fs = std::filesystem;

// Reads a JSON answer kept under the vk fixtures. The default parse throws on a malformed file.
json Fixture(const std::string& name) { return json::parse(test::ReadWholeFile(test::OnlineFixture("vk/" + name))); }

// --- Sign-in ---

TEST(VKAuthorizeTest, ScopeTextKeepsTheOrderOfTheSet) {
  // Text() lists the scopes in one fixed order whatever order they were given in: {vkaOffline,
  // vkaAudio} also gives "audio,offline", and the empty set gives an empty string.
  const std::vector<std::pair<TVKAuthorizeScope, std::string>> cases{
      {{vkaAudio}, "audio"},
      {{vkaAudio, vkaOffline}, "audio,offline"},
      {{vkaOffline, vkaAudio}, "audio,offline"},
      {{vkaNotify, vkaNohttps}, "notify,nohttps"},
      {{}, ""},
  };
  for (const auto& [scope, text] : cases) EXPECT_EQ(scope.Text(), text);
}

TEST(VKAuthorizeTest, SignInAddress) {
  // The OAuth host is given with a trailing slash, yet the redirect below has a single slash
  // before blank.html.
  Settings().LoadFromText("[VK]\nOAuthHost=https://oauth.example/\n");
  const TVKAuthorize authorize("42", {vkaAudio, vkaOffline}, TVKAuthorizeDisplay::vkadPopup);
  EXPECT_EQ(authorize.RedirectURI(), "https://oauth.example/blank.html");
  // The scope comma is escaped as %2C and the whole redirect address is escaped as a parameter,
  // followed by display=popup, v=5.0 and response_type=token.
  EXPECT_EQ(authorize.URL(),
            "https://oauth.example/authorize?client_id=42&scope=audio%2Coffline&redirect_uri="
            "https%3A%2F%2Foauth.example%2Fblank.html&display=popup&v=5.0&response_type=token");
  // Clears the settings so later tests do not see this host.
  Settings().LoadFromText("");
}

TEST(VKAuthorizeTest, RedirectsThatSignIn) {
  const std::string redirect = "https://oauth.example/blank.html";
  struct TCase {
    std::string address;
    std::string token;
    int32_t expiresIn, userID;
  };
  // Keys may come in any order, and a query part after ? is read like a fragment. A lifetime that
  // is not a number reads as 0, and a user id such as x7 also reads as 0, yet the sign-in still
  // succeeds.
  const std::vector<TCase> cases{
      {redirect + "#access_token=abc&expires_in=86400&user_id=7", "abc", 86400, 7},
      {redirect + "#user_id=7&access_token=abc&expires_in=0", "abc", 0, 7},
      {redirect + "#expires_in=never&user_id=7&access_token=abc", "abc", 0, 7},
      {redirect + "?access_token=abc&expires_in=5&user_id=x7", "abc", 5, 0},
  };
  for (const TCase& c : cases) {
    TVKAuthorize authorize("1", {vkaAudio}, TVKAuthorizeDisplay::vkadPopup, redirect);
    int raised = 0;
    authorize.OnAuthorize = [&] { ++raised; };
    // A sign-in returns true and raises OnAuthorize exactly once.
    EXPECT_TRUE(authorize.NavigateComplete(c.address)) << c.address;
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(authorize.AccessToken(), c.token);
    EXPECT_EQ(authorize.ExpiresIn(), c.expiresIn);
    EXPECT_EQ(authorize.UserID(), c.userID);
  }
}

TEST(VKAuthorizeTest, RedirectsThatChangeNothing) {
  const std::string redirect = "https://oauth.example/blank.html";
  // Each address is refused: an error answer, no expires_in, a key that merely ends in
  // access_token, an empty token, the right path on another host, and an address other than the
  // redirect.
  const std::vector<std::string> addresses{
      redirect + "#error=access_denied&error_description=User%20denied%20your%20request",
      redirect + "#access_token=abc&user_id=7",                // no lifetime
      redirect + "#xaccess_token=abc&expires_in=1&user_id=7",  // a key only ends so
      redirect + "#access_token=&expires_in=1&user_id=7",      // an empty token
      "https://evil.example/blank.html#access_token=abc&expires_in=1&user_id=7",
      "https://oauth.example/authorize?client_id=1",
  };
  for (const std::string& address : addresses) {
    TVKAuthorize authorize("1", {vkaAudio}, TVKAuthorizeDisplay::vkadPopup, redirect);
    bool raised = false;
    authorize.OnAuthorize = [&] { raised = true; };
    // Nothing is taken over from a refused address: no callback and no token.
    EXPECT_FALSE(authorize.NavigateComplete(address)) << address;
    EXPECT_FALSE(raised);
    EXPECT_EQ(authorize.AccessToken(), "");
  }
  TVKAuthorize denied("1", {vkaAudio}, TVKAuthorizeDisplay::vkadPopup, redirect);
  denied.NavigateComplete(addresses[0]);
  // LastError joins the error and its description with ": ", with %20 decoded to spaces.
  EXPECT_EQ(denied.LastError(), "access_denied: User denied your request");
}

// --- Answers ---

TEST(VKListTest, NewerAnswersReadInTheListLayout) {
  // For newer answers VKListOf turns the item layout into the list layout: each item gets an aid
  // equal to its id, and owner_id is kept.
  const json get = VKListOf(Fixture("Audio/Get.json")["response"], false);
  ASSERT_EQ(get.size(), 1u);
  EXPECT_EQ(get[0]["aid"], get[0]["id"]);
  EXPECT_EQ(get[0]["owner_id"], 123456789);

  // With true, the list leads with the total count (99066 here) before the items.
  const json search = VKListOf(Fixture("Audio/Search.json")["response"], true);
  ASSERT_EQ(search.size(), 2u);
  EXPECT_EQ(search[0], 99066);
  EXPECT_TRUE(search[1].contains("aid"));

  const json byID = VKListOf(Fixture("Audio/GetById.json")["response"], false);
  ASSERT_EQ(byID.size(), 1u);
  EXPECT_TRUE(byID[0].contains("aid"));

  // An empty array where a count must lead, or an answer that is not a list, is an EOnlineError.
  EXPECT_THROW(VKListOf(json::array(), true), EOnlineError);
  EXPECT_THROW(VKListOf(json("text"), false), EOnlineError);
}

TEST(VKListTest, HideAccessToken) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"GET /method/audio.get?access_token=s3cr3t&v=1", "GET /method/audio.get?access_token=***&v=1"},
      {"the token s3cr3t leaked twice: s3cr3t", "the token *** leaked twice: ***"},
      {"access_token=other\"}", "access_token=***\"}"},
      {"access_token=", "access_token="},
      {"nothing to hide", "nothing to hide"},
  };
  // Every value of access_token= is masked up to its end, and so is every bare occurrence of the
  // token given. A parameter with an empty value stays as it is.
  for (const auto& [text, hidden] : cases) EXPECT_EQ(HideAccessToken(text, "s3cr3t"), hidden);
}

// --- The API against the stand-in ---

class VKApiTest : public testing::Test {
 protected:
  // Members are built in declaration order: the server, then the settings pointing at it, then the
  // client. They are destroyed in reverse order, so the client goes before its server.
  void SetUp() override {
    ASSERT_TRUE(standIn.Running());
    vk.SetAccessToken(test::kVKStandInToken);
  }
  TVKStandIn standIn;
  TVKSettings settings{standIn};
  TVKAudio vk;
};

TEST_F(VKApiTest, UserTracksAndAlbums) {
  // Reads the whole track list, then the first page of albums.
  vk.Tracks().Get();
  vk.Albums().Get(1);
  const json state = standIn.State();
  // Count is the number of tracks held and CountResponse is the total the server reported, both 12
  // with the default options.
  ASSERT_EQ(vk.Tracks().Count(), 12);
  EXPECT_EQ(vk.Tracks().CountResponse(), 12);
  TVKTrack& first = vk.Tracks().GetTrack(0);
  // Loading the first track fetches its lyrics, which is the third call in the method list below.
  first.Load();
  EXPECT_EQ(first.aid(), state["tracks"][0]["aid"]);
  EXPECT_EQ(first.Artist(), "Кино");
  EXPECT_EQ(first.Title(), "Звезда 1");
  EXPECT_EQ(first.AlbumID(), 100);
  EXPECT_EQ(first.Genre(), 18);
  EXPECT_EQ(first.Lyrics(), "Первая строка 1\r\nВторая строка");
  // Audio addresses point at the server's /audio/ path.
  EXPECT_EQ(first.URL().rfind(standIn.Address() + "/audio/", 0), 0u);

  ASSERT_EQ(vk.Albums().Count(), 3);
  EXPECT_EQ(vk.Albums().Page(), 1);
  EXPECT_EQ(vk.Albums().GetAlbum(1).Title(), "Аквариум — альбом 2");
  EXPECT_EQ(vk.Albums().GetTitleByID(101), "Аквариум — альбом 2");
  EXPECT_EQ(vk.Albums().GetTitleByID(0), "");
  // Title lookup ignores case, Cyrillic included. Id 0 gives no title and an empty title gives id
  // 0.
  EXPECT_EQ(vk.Albums().GetIDByTitle("аКВАРИУМ — АЛЬБОМ 2"), 101);
  EXPECT_EQ(vk.Albums().GetIDByTitle(""), 0);
  // Index 12 is one past the last of 12 tracks and throws rather than reading past the list.
  EXPECT_THROW(vk.Tracks().GetTrack(12), EOnlineError);
  EXPECT_EQ(standIn.Methods(), (std::vector<std::string>{"audio.get", "audio.getAlbums", "audio.getLyrics"}));
}

TEST_F(VKApiTest, TrackWithoutOptionalFieldsAsksNothingForLyrics) {
  vk.Tracks().Get();
  // Without a lyrics id, Load sends no audio.getLyrics, so the log holds audio.get alone.
  TVKTrack& second = vk.Tracks().GetTrack(1);  // no lyrics, no album in the stand-in
  second.Load();
  EXPECT_EQ(second.LyricsID(), 0);
  EXPECT_EQ(second.AlbumID(), 0);
  EXPECT_EQ(second.Lyrics(), "");
  EXPECT_EQ(standIn.Methods().size(), 1u);
}

TEST_F(VKApiTest, SearchListsLedByTheirCount) {
  // With arguments ("кино", true, false, true, popularity, 0, 3) the request carries
  // auto_complete=1, lyrics=0, performer_only=1, sort=2, offset=0 and count=3, in that order.
  vk.Tracks().Search("кино", true, false, true, TVKAudioSearchSort::vkasPopularity, 0, 3);
  EXPECT_EQ(vk.Tracks().Count(), 3);
  // Only the 3 requested tracks are held, while the server reports a larger total.
  EXPECT_GT(vk.Tracks().CountResponse(), 3);
  TVKTrack& first = vk.Tracks().GetTrack(0);
  // The first found track has Index 1.
  EXPECT_EQ(first.Index, 1);
  first.Load();
  EXPECT_EQ(first.Artist(), "Кино");
  const std::string query = standIn.Log().back()["query"];
  // Everything before access_token is compared, so the token itself does not enter the expected
  // text.
  EXPECT_EQ(query.substr(0, query.find("&access_token")),
            "q=%D0%BA%D0%B8%D0%BD%D0%BE&auto_complete=1&lyrics=0&performer_only=1&sort=2&offset=0&count=3");

  // Copying a found track into the collection.
  const int32_t added = vk.Tracks().Add(0, 0);
  // The added copy goes to the front of the collection, and Add returns its new aid.
  EXPECT_EQ(standIn.State()["tracks"][0]["aid"], added);
  EXPECT_EQ(standIn.State()["tracks"][0]["artist"], "Кино");
}

TEST(VKSearchTest, EmptySearchAnswer) {
  // An answer holding only a zero count leaves no tracks and a reported total of 0.
  test::TLocalServer server({test::Route("/method/audio.search", test::Answer(200, R"({"response":[0]})"))});
  // The settings first get an unreachable address and then only the API host is moved to the local
  // server.
  TVKSettings settings{"http://127.0.0.1:1"};
  Settings().WriteString(kVKSection, kVKApiHostKey, server.Address());
  TVKAudio vk;
  vk.SetAccessToken("t");
  vk.Tracks().Search("nothing", true, false, false, TVKAudioSearchSort::vkasPopularity, 0, 100);
  EXPECT_EQ(vk.Tracks().Count(), 0);
  EXPECT_EQ(vk.Tracks().CountResponse(), 0);
}

TEST_F(VKApiTest, SaveEditsTheTrackAndTheHeldAnswer) {
  vk.Tracks().Get();
  TVKTrack& track = vk.Tracks().GetTrack(1);
  track.Load();
  track.SetArtist("Новый исполнитель & Co");
  track.SetTitle("Новое название");
  track.SetLyrics("строка 1\nстрока 2");
  // Save sends the artist, title and lyrics. The server assigns a lyrics_id, which the held answer
  // takes over along with the new title.
  track.Save();
  const json saved = standIn.State()["tracks"][1];
  EXPECT_EQ(saved["artist"], "Новый исполнитель & Co");
  EXPECT_EQ(saved["title"], "Новое название");
  ASSERT_TRUE(saved.contains("lyrics_id"));
  EXPECT_EQ(vk.Tracks().Held()[1]["lyrics_id"], saved["lyrics_id"]);
  EXPECT_EQ(vk.Tracks().Held()[1]["title"], "Новое название");
  track.Load();
  // A "\n" in the lyrics comes back as "\r\n".
  EXPECT_EQ(track.Lyrics(), "строка 1\r\nстрока 2");

  // Without new lyrics, none are sent.
  track.SetTitle("Ещё раз");
  track.Save();
  // The second Save, without SetLyrics, sends no text= parameter.
  EXPECT_EQ(standIn.Log()[standIn.Log().size() - 1]["query"].get<std::string>().find("&text="), std::string::npos);
}

TEST_F(VKApiTest, AlbumsMoveDeleteAndAdd) {
  vk.Tracks().Get();
  vk.Albums().Get(1);
  // The aids of the second and third held tracks.
  const int32_t a = vk.Tracks().Held()[1]["aid"], b = vk.Tracks().Held()[2]["aid"];
  // Moving updates both the held answer and the server's collection.
  vk.Tracks().MoveToAlbum(102, {a, b});
  EXPECT_EQ(vk.Tracks().Held()[1]["album"], 102);
  EXPECT_EQ(standIn.State()["tracks"][2]["album"], 102);

  // The held album list leads with its count, 4 after the add. The new album comes last, owned by
  // user 1, and title lookup finds it ignoring case.
  const int32_t rock = vk.Albums().Add("Rock", 0);
  EXPECT_EQ(vk.Albums().Count(), 4);
  EXPECT_EQ(vk.Albums().Held()[0], 4);
  EXPECT_EQ(vk.Albums().GetIDByTitle("rock"), rock);
  EXPECT_EQ(vk.Albums().GetAlbum(3).OwnerID(), 1);

  vk.Tracks().MoveToAlbum(rock, {a, b});
  // Deleting an album that holds tracks leaves those tracks in no album (album 0) and lowers the
  // held count back to 3.
  vk.DeleteAlbum(rock);
  for (int index : {1, 2}) {
    TVKTrack& track = vk.Tracks().GetTrack(index);
    track.Load();
    EXPECT_EQ(track.AlbumID(), 0);
  }
  EXPECT_EQ(vk.Albums().Count(), 3);
  EXPECT_EQ(vk.Albums().Held()[0], 3);
  EXPECT_EQ(vk.Albums().GetIDByTitle("Rock"), 0);
  EXPECT_EQ(standIn.State()["albums"].size(), 3u);

  // Out of any album: no album id is sent.
  vk.Tracks().MoveToAlbum(0, {vk.Tracks().Held()[0]["aid"]});
  // Album 0 means no album, and then no album_id is sent.
  EXPECT_EQ(vk.Tracks().Held()[0]["album"], 0);
  EXPECT_EQ(standIn.Log().back()["query"].get<std::string>().find("album_id"), std::string::npos);
}

TEST_F(VKApiTest, ReorderPlacesATrackAfterAnother) {
  vk.Tracks().Get();
  const int32_t first = vk.Tracks().Held()[0]["aid"], third = vk.Tracks().Held()[2]["aid"];
  // The first track is placed after the third, so on the server it moves to index 2. An owner of 0
  // sends no owner_id.
  EXPECT_TRUE(vk.Tracks().ReorderAfter(first, third, 0));
  EXPECT_EQ(standIn.State()["tracks"][2]["aid"], first);
  EXPECT_EQ(standIn.Log().back()["query"].get<std::string>().find("owner_id"), std::string::npos);
}

// --- Errors ---

TEST_F(VKApiTest, ExpiredTokenIsItsOwnCondition) {
  // A token the server refuses ends in EVKTokenExpired with code 5 and the server's message.
  vk.SetAccessToken("revoked-secret");
  try {
    vk.Tracks().Get();
    FAIL() << "no error";
  } catch (const EVKTokenExpired& error) {
    EXPECT_EQ(error.ErrorCode(), 5);
    EXPECT_STREQ(error.what(), "User authorization failed: access_token was given to another ip address.");
  }
}

TEST_F(VKApiTest, ErrorsOfTheApiKeepTheirMessageAndCode) {
  vk.Tracks().Get();
  try {
    vk.Tracks().MoveToAlbum(0, {});  // no ids: a missing parameter
    FAIL() << "no error";
  } catch (const EVKTokenExpired&) {
    FAIL() << "not an expired token";
  } catch (const EVKException& error) {
    // Other API errors come as EVKException, not EVKTokenExpired, with the server's code (100) and
    // message.
    EXPECT_EQ(error.ErrorCode(), 100);
    EXPECT_STREQ(error.what(), "One of the parameters specified was missing or invalid: value should be positive");
  }
  EXPECT_THROW(vk.Tracks().ReorderAfter(1, 2, 0), EVKException);  // code 15: no such audio
}

// Collections longer than one answer come whole, a page after another, in order.
TEST(VKPagingTest, EveryPageOfTracksAndAlbumsIsRead) {
  // A track page holds 1000 and an album page 100. So 2150 tracks take 1000 + 1000 + 150 over
  // three calls and 230 albums take 100 + 100 + 30. 1000 tracks need a second, empty page, while
  // 100 albums need one call, and an empty collection still takes one call of each.
  const struct {
    int tracks, albums;
    long trackCalls, albumCalls;
  } cases[] = {
      {2150, 230, 3, 3},  // two full pages and a short one of each
      {1000, 100, 2, 1},  // a full track page: the empty one after it ends the list
      {0, 0, 1, 1},
  };
  for (const auto& c : cases) {
    test::TVKStandInOptions options;
    options.Tracks = c.tracks;
    options.Albums = c.albums;
    // A fresh server per case, so the method counts start from zero.
    TVKStandIn standIn(options);
    ASSERT_TRUE(standIn.Running());
    TVKSettings settings{standIn};
    TVKAudio vk;
    vk.SetAccessToken(test::kVKStandInToken);
    vk.Tracks().Get();
    vk.Albums().GetAll();
    const json state = standIn.State();
    ASSERT_EQ(vk.Tracks().Count(), c.tracks);
    ASSERT_EQ(vk.Albums().Count(), c.albums);
    // Checks the first, middle and last track. With 0 tracks the indices 0, 0 and -1 are all
    // skipped by the guard.
    for (int index : {0, c.tracks / 2, c.tracks - 1}) {
      if (index < 0 || index >= c.tracks) continue;
      TVKTrack& track = vk.Tracks().GetTrack(index);
      track.Load();
      EXPECT_EQ(track.aid(), state["tracks"][static_cast<size_t>(index)]["aid"]) << index;
    }
    if (c.albums > 0) {
      EXPECT_EQ(vk.Albums().GetAlbum(c.albums - 1).Title(), state["albums"].back()["title"].get<std::string>());
    }
    const std::vector<std::string> methods = standIn.Methods();
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "audio.get"), c.trackCalls) << c.tracks;
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "audio.getAlbums"), c.albumCalls) << c.albums;
  }
}

TEST_F(VKApiTest, TooManyRequestsWaitsAndRepeats) {
  // The server answers too many requests twice and then normally, so three calls are logged, with
  // a pause of at least 0.9 s after the first.
  standIn.Get("/_control?too_many=2");
  vk.Tracks().Get();
  EXPECT_EQ(vk.Tracks().Count(), 12);
  const json log = standIn.Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_GE(log[1]["time"].get<double>() - log[0]["time"].get<double>(), 0.9);  // the pause VK asks for
  EXPECT_EQ(standIn.Methods(), (std::vector<std::string>{"audio.get", "audio.get", "audio.get"}));
}

TEST_F(VKApiTest, TooManyRequestsForeverEndsWithTheError) {
  // When the server always answers too many requests, the client gives up after six calls and
  // throws code 6.
  standIn.Get("/_control?too_many=100");
  try {
    vk.Tracks().Get();
    FAIL() << "no error";
  } catch (const EVKException& error) {
    EXPECT_EQ(error.ErrorCode(), 6);
  }
  EXPECT_EQ(standIn.Methods().size(), 6u);
}

TEST_F(VKApiTest, CancelDuringTheWaitForATurn) {
  // The hook runs while the client waits for its turn. The 20th poll cancels the progress, which
  // ends Get with EOnlineCancelled before all six calls are made.
  standIn.Get("/_control?too_many=100");
  TProgress progress;
  progress.Init();
  vk.SetProgress(&progress);
  int polls = 0;
  SetProcessMessagesHook([&] {
    if (++polls == 20) progress.Cancel();
  });
  EXPECT_THROW(vk.Tracks().Get(), EOnlineCancelled);
  // Removes the hook so later tests are not cancelled.
  SetProcessMessagesHook({});
  EXPECT_LT(standIn.Methods().size(), 6u);
}

// A server that repeats the token in its answers, and a dead server.
TEST(VKSecretTest, TokenNeverReachesAnErrorText) {
  // The server repeats the token in its error message, and port 1 has no server at all. Neither
  // error text may contain the token.
  const std::string token = "0123456789abcdef-secret";
  test::TLocalServer server({test::Route(
      "/method/audio.get",
      test::Answer(200, R"({"error":{"error_code":1,"error_msg":"Unknown error for )" + token +
                            R"( in https://api/method/audio.get?access_token=)" + token + R"("}})"))});
  TVKSettings settings{"http://127.0.0.1:1"};
  TVKAudio vk;
  vk.SetAccessToken(token);
  for (const std::string& host : {server.Address(), std::string("http://127.0.0.1:1")}) {
    Settings().WriteString(kVKSection, kVKApiHostKey, host);
    try {
      vk.Tracks().Get();
      FAIL() << "no error from " << host;
    } catch (const EOnlineError& error) {
      EXPECT_EQ(std::string(error.what()).find("secret"), std::string::npos) << error.what();
    }
  }
}

TEST(VKSecretTest, TokenIsStoredInAPrivateSettingsFile) {
  TVKSettings settings{"http://127.0.0.1:1"};
  // Storing the token writes it to the settings file with owner-only mode 0600, and
  // VKStoredAccessToken reads it back.
  ASSERT_TRUE(StoreVKAccessToken("fresh-token"));
  struct stat info {};
  ASSERT_EQ(::stat(settings.File().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);
  EXPECT_NE(test::ReadWholeFile(settings.File()).find("AccessToken=fresh-token"), std::string::npos);
  EXPECT_EQ(VKStoredAccessToken(), "fresh-token");
}

// --- Downloads ---

class VKDownloadTest : public testing::Test {
 protected:
  // Builds the server, then the settings pointing at it, then signs in and reads the tracks. A
  // test must call Start before any download.
  void Start(const test::TVKStandInOptions& options) {
    standIn = std::make_unique<TVKStandIn>(options);
    ASSERT_TRUE(standIn->Running());
    settings = std::make_unique<TVKSettings>(*standIn);
    vk.SetAccessToken(test::kVKStandInToken);
    vk.Tracks().Get();
  }
  // The files of the folder, hidden ones included.
  std::vector<std::string> FilesIn(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
  }
  std::unique_ptr<TVKStandIn> standIn;
  std::unique_ptr<TVKSettings> settings;
  test::TTempDir target;
  TVKAudio vk;
};

TEST_F(VKDownloadTest, DownloadsTheWholeFileWithRisingProgress) {
  // 1 MiB sent in 64 KiB chunks is 16 chunks, 10 ms apart. The percents never fall and end at 100,
  // and only the target file is left in the folder.
  Start({.Tracks = 2, .AudioBytes = 1 << 20, .ChunkDelay = 0.01});
  std::vector<int> percents;
  vk.Tracks().OnDownload = [&](TVKTracks&, uint8_t percent, bool&) { percents.push_back(percent); };
  ASSERT_TRUE(vk.Tracks().Download(1, target / "song.mp3"));
  EXPECT_EQ(fs::file_size(target / "song.mp3"), 1u << 20);
  EXPECT_EQ(FilesIn(target.Path()), std::vector<std::string>{"song.mp3"});
  ASSERT_FALSE(percents.empty());
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_EQ(percents.back(), 100);
}

TEST_F(VKDownloadTest, AbortAtHalfLeavesNothing) {
  // 2 MiB is 32 chunks, 20 ms apart. The callback aborts once 50% is reached, so Download returns
  // false before 100%.
  Start({.Tracks = 1, .AudioBytes = 2 << 20, .ChunkDelay = 0.02});
  const std::string existing = target.WriteFile("kept.mp3", "the user's own file");
  // First a new file, then one that already exists: an abort must leave no new file behind and
  // must not touch the existing one.
  for (const std::string& name : {target / "new.mp3", existing}) {
    int lastPercent = 0;
    vk.Tracks().OnDownload = [&](TVKTracks&, uint8_t percent, bool& abort) {
      lastPercent = percent;
      abort = percent >= 50;
    };
    EXPECT_FALSE(vk.Tracks().Download(0, name));
    EXPECT_GE(lastPercent, 50);
    EXPECT_LT(lastPercent, 100);
  }
  EXPECT_EQ(FilesIn(target.Path()), std::vector<std::string>{"kept.mp3"});
  EXPECT_EQ(test::ReadWholeFile(existing), "the user's own file");
}

TEST_F(VKDownloadTest, MissingFileIsAnErrorWithItsStatus) {
  Start({.Tracks = 1});
  // The held address of the track is pointed at a path the server does not have.
  vk.Tracks().Held()[0]["url"] = standIn->Address() + "/audio/missing";
  try {
    vk.Tracks().Download(0, target / "song.mp3");
    FAIL() << "no error";
  } catch (const EOnlineError& error) {
    // The HTTP status, 404, is the error's code, and no file is created.
    EXPECT_EQ(error.Code(), 404);
  }
  EXPECT_TRUE(FilesIn(target.Path()).empty());
}

}  // namespace
}  // namespace bd
