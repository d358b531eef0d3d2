// bdtag vk against the VK stand-in: signing in by the pasted address, the lists, the
// search, downloads, and an expired token, without the token ever in the output.
#include "TestSupport.h"
#include "VKStandIn.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace bd {
namespace {

namespace fs = std::filesystem;

// Each test gets its own TVKStandIn server and an empty temporary config folder. SetUp points
// XDG_CONFIG_HOME at that folder and writes a settings file there that aims both the API and the
// OAuth host at the server, with client id 777.
class VKCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a running server every request would fail, so the test stops here.
    ASSERT_TRUE(standIn.Running());
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    WriteSettings("");
  }
  // The variable is unset rather than restored, so XDG_CONFIG_HOME is unset after each test
  // whatever it held before.
  void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }
  // Rewrites the whole settings file. An empty token means signed out.
  void WriteSettings(const std::string& token) {
    config.WriteFile("Brevant Durova/brevant-durova.ini",
                     "[Online]\nCacheHours=0\n[VK]\nAPIHost=" + standIn.Address() + "\nOAuthHost=" + standIn.Address() +
                         "\nClientID=777\nAccessToken=" + token + "\n");
  }
  std::string Settings() const { return test::ReadWholeFile(config / "Brevant Durova/brevant-durova.ini"); }
  static test::TCommandResult Bdtag(std::vector<std::string> args, const std::string& input = "") {
    // Every run goes through the vk subcommand: Bdtag({"list"}) runs the program as bdtag vk list,
    // with input as the pasted text.
    args.insert(args.begin(), {BD_BDTAG_PATH, "vk"});
    return test::RunProgram(args, input);
  }
  test::TVKStandIn standIn;
  test::TTempDir config;
};

TEST_F(VKCliTest, LoginTakesThePastedAddress) {
  const auto notSignedIn = Bdtag({"list"});
  EXPECT_EQ(notSignedIn.ExitCode, 1);
  EXPECT_NE(notSignedIn.Err.find("bdtag vk login"), std::string::npos);

  const std::string redirect = standIn.Address() + "/blank.html";
  // The pasted address is a refusal. Login still prints the sign-in address on standard output,
  // then exits 1 with the error and its description, the plus read as a space.
  const auto refused = Bdtag({"login"}, redirect + "#error=access_denied&error_description=User+denied\n");
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_NE(refused.Out.find(standIn.Address() + "/authorize?client_id=777&scope=audio&"), std::string::npos);
  EXPECT_NE(refused.Err.find("access_denied: User denied"), std::string::npos) << refused.Err;

  const std::string secret = "0123456789abcdef0123456789abcdef";
  // The server is told through its control path to accept this token before login pastes it.
  standIn.Get("/_control?grant=" + secret);
  const auto login = Bdtag({"login"}, redirect + "#access_token=" + secret + "&expires_in=86400&user_id=1\n");
  ASSERT_EQ(login.ExitCode, 0) << login.Err;
  EXPECT_NE(Settings().find("AccessToken=" + secret), std::string::npos);
  // Once the settings file holds a token, only the owner may read or write it (0600).
  EXPECT_EQ(fs::status(config / "Brevant Durova/brevant-durova.ini").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  const auto list = Bdtag({"list"});
  ASSERT_EQ(list.ExitCode, 0) << list.Err;
  EXPECT_EQ(list.Out.substr(0, list.Out.find('\n')), "1001\tКино - Звезда 1\t02:00\tКино — альбом 1");
  // Neither output of either run may contain the token.
  for (const auto& run : {login, list}) {
    EXPECT_EQ(run.Out.find(secret), std::string::npos);
    EXPECT_EQ(run.Err.find(secret), std::string::npos);
  }
}

TEST_F(VKCliTest, ListsSearchesAndDownloads) {
  WriteSettings(test::kVKStandInToken);
  const auto albums = Bdtag({"albums"});
  EXPECT_EQ(albums.Out, "100\tКино — альбом 1\n101\tАквариум — альбом 2\n102\tДДТ — альбом 3\n");
  const auto inAlbum = Bdtag({"list", "--album", "101"});
  EXPECT_EQ(inAlbum.Out, "1005\tАрия - Дорога 4\t02:03\tАквариум — альбом 2\n");
  const auto search = Bdtag({"search", "--artist-only", "--count", "2", "--json", "кино"});
  EXPECT_EQ(std::count(search.Out.begin(), search.Out.end(), '\n'), 2);
  // The --artist-only option reaches the API as performer_only=1 in the last logged call.
  EXPECT_NE(standIn.Log().back()["query"].get<std::string>().find("performer_only=1"), std::string::npos);

  test::TTempDir folder;
  const auto download = Bdtag({"download", "--dir", folder.Path().string(), "1001", "999"});
  EXPECT_EQ(download.ExitCode, 1);  // 999 is not in the collection
  EXPECT_NE(download.Err.find("999"), std::string::npos);
  // The known track is still saved, named after its artist and title, at the server's default size
  // of 256 KiB.
  EXPECT_EQ(fs::file_size(folder / "Кино - Звезда 1.mp3"), 256u * 1024);
}

TEST_F(VKCliTest, ExpiredTokenAsksToSignInAgain) {
  WriteSettings("revoked-secret-token");
  const auto list = Bdtag({"list"});
  EXPECT_EQ(list.ExitCode, 1);
  EXPECT_NE(list.Err.find("Войдите заново: bdtag vk login"), std::string::npos) << list.Err;
  // The refused token appears nowhere in the error text.
  EXPECT_EQ(list.Err.find("revoked-secret"), std::string::npos);
}

}  // namespace
}  // namespace bd
