// The VK tab and the VK search window against the VK stand-in: loading, signing in,
// the album filter, drops on the album list, saving with an expired token, downloads.
#include "app/VKPage.h"
#include "app/VKSearchWindow.h"
#include "ScriptedUI.h"
#include "TestSupport.h"
#include "VKStandIn.h"
#include "base/BrevantDurovaConfig.h"
#include "online/HttpClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace bd {
namespace {

using nlohmann::json;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

// A VK page in its form, talking to a stand-in of the service.
struct TVKPageRig {
  explicit TVKPageRig(const test::TVKStandInOptions& options = {}) : standIn(options) {}

  test::TVKStandIn standIn;
  test::TVKSettings settings{standIn};
  test::TScriptedInterface ui;
  test::TScriptedProgress progress;
  TfrLocalFiles files;
  TMainForm form{files};
  TVKPage page{form};
};

class VKPageTest : public ::testing::Test, protected TVKPageRig {
 protected:
  void SetUp() override {
    // SetUp starts every test on the VK page already loaded with the default 12 tracks.
    ASSERT_TRUE(standIn.Running());
    form.ChoosePage(pgVK);
    page.Load(false);
  }

  // Rows as a click selects them.
  void SelectRows(const std::vector<int>& rows) {
    // The selection is cleared first, so only the given rows stay selected; SelectionChanged then
    // does what a click would set off.
    form.lvVK.ClearSelection();
    for (int row : rows) form.lvVK.Select(row, true);
    form.SelectionChanged();
  }
  // The track ids of the rows shown.
  std::vector<int32_t> ShownIDs() const {
    std::vector<int32_t> ids;
    // Each row's Data is a 1-based index into SongsFromVK, hence the -1.
    for (const TListItem& row : form.lvVK.Items()) ids.push_back(form.SongsFromVK[static_cast<size_t>(row.Data - 1)].ID);
    return ids;
  }
  // The address the stand-in's sign-in ends on, with a new token.
  std::string SignInRedirect() {
    const std::string address = page.SignInAddress();
    EXPECT_FALSE(address.empty()) << page.SignInProblem();
    THttpRequest request;
    request.Url = address;
    request.FollowRedirects = false;
    TJobControl control;
    return HttpGet(request, control).Location;
  }
  json ServerTrack(int32_t id) const {
    const json state = standIn.State();
    for (const json& track : state["tracks"])
      if (track["aid"] == id) return track;
    return {};
  }
};

TEST_F(VKPageTest, LoadShowsTheCollectionAndFiltersByAlbum) {
  ASSERT_FALSE(page.SignInShown());
  ASSERT_EQ(form.lvVK.Count(), 12);
  EXPECT_EQ(form.lvVK.Caption(0), "Звезда 1");
  EXPECT_EQ(form.lvVK.SubItems(0), (Strings{"Кино", "Кино — альбом 1"}));
  EXPECT_EQ(page.AlbumEntries(),
            (Strings{"<Все песни>", "<Без альбома>", "Кино — альбом 1", "Аквариум — альбом 2", "ДДТ — альбом 3"}));
  EXPECT_EQ(page.AlbumIndex(), kVKAllSongsEntry);

  // Every third track is in an album, by turns.
  page.SelectAlbum(kVKNoAlbumEntry);
  EXPECT_EQ(form.lvVK.Count(), 8);
  // Entry 3 is the second album, after the two fixed entries; the 4 album tracks go round 3
  // albums, so this album holds only 1.
  page.SelectAlbum(3);
  ASSERT_EQ(form.lvVK.Count(), 1);
  EXPECT_EQ(form.lvVK.SubItems(0)[1], "Аквариум — альбом 2");
  EXPECT_TRUE(ui.Messages.empty());
}

TEST_F(VKPageTest, CommandsFollowTheSelection) {
  // Nothing is selected at load, so the commands start disabled; selecting row 1 enables them and
  // names its artist in the search caption.
  EXPECT_FALSE(page.CommandsEnabled());
  SelectRows({1});
  EXPECT_TRUE(page.CommandsEnabled());
  EXPECT_EQ(page.SearchArtistCaption(), "Поиск \"Аквариум\"");
}

TEST_F(VKPageTest, SelectingATrackBringsItsLyricsIntoTheEditorOnce) {
  const auto lyricsCalls = [this] {
    const Strings methods = standIn.Methods();
    return std::count(methods.begin(), methods.end(), "audio.getLyrics");
  };
  const TCustomCheck& lyrics = form.TagEditor().Field(TEditorField::Lyrics);
  // Track 1 has lyrics on the server, track 2 none, track 6 others again.
  const struct {
    int row;
    const char* shown;
    long callsAfter;
  } cases[] = {
      {0, "Первая строка 1\r\nВторая строка", 1},
      {1, "", 1},  // no lyrics id: nothing asked
      {5, "Первая строка 6\r\nВторая строка", 2},
      {0, "Первая строка 1\r\nВторая строка", 2},  // kept from the first time
  };
  for (const auto& c : cases) {
    SelectRows({c.row});
    // A true result means new lyrics arrived, and SelectionChanged is then needed to put them into
    // the editor.
    if (page.FetchSelectedLyrics()) form.SelectionChanged();
    EXPECT_EQ(lyrics.Text(), c.shown) << "row " << c.row;
    EXPECT_EQ(lyricsCalls(), c.callsAfter) << "row " << c.row;
  }
  EXPECT_TRUE(ui.Messages.empty());
}

TEST_F(VKPageTest, LyricsTheServerRefusesLeaveTheFieldEmptyAndSayNothing) {
  standIn.Get("/_control?revoke_after=0");
  SelectRows({0});
  EXPECT_FALSE(page.FetchSelectedLyrics());
  EXPECT_EQ(form.TagEditor().Field(TEditorField::Lyrics).Text(), "");
  EXPECT_TRUE(ui.Messages.empty());
}

TEST(VKPageLargeCollectionTest, EveryTrackAndAlbumIsListed) {
  test::TVKStandInOptions options;
  options.Tracks = 1300;
  options.Albums = 130;
  TVKPageRig rig(options);
  rig.form.ChoosePage(pgVK);
  rig.page.Load(false);
  EXPECT_EQ(rig.form.lvVK.Count(), 1300);
  const Strings entries = rig.page.AlbumEntries();
  // 130 albums plus the two fixed entries give 132, which holds only if the album pages after the
  // first were read too.
  ASSERT_EQ(entries.size(), 132u);
  EXPECT_EQ(entries.back(), rig.standIn.State()["albums"].back()["title"].get<std::string>());
  // Album 121, from the second page, holds every third track whose (index / 3) % 130 is
  // 120: indexes 360, 750 and 1140.
  rig.page.SelectAlbum(2 + 120);
  ASSERT_EQ(rig.form.lvVK.Count(), 3);
  EXPECT_EQ(rig.form.lvVK.Item(2).Data - 1, 1140);
  EXPECT_TRUE(rig.ui.Messages.empty());
}

TEST(VKPageSignInTest, WithoutATokenTheSignInComesAndLoads) {
  TVKPageRig rig;
  // With an empty stored token, Load shows the sign-in and makes no API call, as the zero method
  // count shows.
  StoreVKAccessToken("");
  rig.form.ChoosePage(pgVK);
  rig.page.Load(false);
  ASSERT_TRUE(rig.page.SignInShown());
  EXPECT_EQ(rig.standIn.Methods().size(), 0u);

  const std::string address = rig.page.SignInAddress();
  EXPECT_EQ(address.rfind(rig.standIn.Address() + "/authorize?client_id=1234567&scope=audio&", 0), 0u) << address;
  // An error in the address fragment is refused, and the error is shown as the sign-in problem
  // while the sign-in stays open.
  EXPECT_FALSE(rig.page.NavigateComplete(rig.standIn.Address() + "/blank.html#error=access_denied"));
  EXPECT_EQ(rig.page.SignInProblem(), "Вход не выполнен: access_denied");
  EXPECT_TRUE(rig.page.SignInShown());

  THttpRequest request;
  request.Url = address;
  request.FollowRedirects = false;
  TJobControl control;
  // The real redirect carries the token: the page closes the sign-in, loads all 12 tracks and
  // stores the token in the settings file.
  ASSERT_TRUE(rig.page.NavigateComplete(HttpGet(request, control).Location));
  EXPECT_FALSE(rig.page.SignInShown());
  EXPECT_EQ(rig.form.lvVK.Count(), 12);
  EXPECT_NE(VKStoredAccessToken(), "");
  EXPECT_NE(test::ReadWholeFile(rig.settings.File()).find("AccessToken=" + VKStoredAccessToken()), std::string::npos);
}

TEST_F(VKPageTest, ExpiredTokenInTheMiddleOfASaveSignsInAndCompletesIt) {
  SelectRows({0, 1, 2});
  TCustomCheck& artist = form.TagEditor().Field(TEditorField::Artist);
  artist.SetText("Новый исполнитель");
  artist.SetChecked(true);
  const std::vector<int32_t> shown = ShownIDs();
  // The first three shown ids belong to the selected rows 0, 1 and 2.
  const std::vector<int32_t> ids(shown.begin(), shown.begin() + 3);
  standIn.Get("/_control?revoke_after=1");  // the first track's edit passes, the second's not

  // The save stops at the second track: the sign-in opens, the rest of the save is held, the
  // progress is closed with no message, and only the first track has been changed.
  form.RunAction();
  EXPECT_TRUE(page.SignInShown());
  EXPECT_TRUE(page.SavePending());
  EXPECT_FALSE(progress.Running());
  EXPECT_TRUE(ui.Messages.empty());
  EXPECT_EQ(ServerTrack(ids[0])["artist"], "Новый исполнитель");
  EXPECT_EQ(ServerTrack(ids[1])["artist"], "Аквариум");

  // After the new token arrives the held save completes for every selected track, the listed song
  // is updated too, and the unselected fourth track keeps "Ария".
  ASSERT_TRUE(page.NavigateComplete(SignInRedirect()));
  EXPECT_FALSE(page.SavePending());
  EXPECT_FALSE(page.SignInShown());
  for (int32_t id : ids) EXPECT_EQ(ServerTrack(id)["artist"], "Новый исполнитель") << id;
  EXPECT_EQ(form.SongsFromVK[2].Artist, "Новый исполнитель");
  EXPECT_TRUE(ui.Messages.empty());
  EXPECT_EQ(ServerTrack(shown[3])["artist"], "Ария");  // not selected
}

TEST_F(VKPageTest, DropsOnTheAlbumList) {
  const auto moves = [this] {
    const Strings methods = standIn.Methods();
    return std::count(methods.begin(), methods.end(), "audio.moveToAlbum");
  };
  // Every third track is in an album, the albums by turns: album 1 holds tracks 1 and 10.
  page.SelectAlbum(2);
  const std::vector<int32_t> inAlbum = ShownIDs();
  ASSERT_EQ(inAlbum.size(), 2u);
  SelectRows({0, 1});

  // A drop on the all-songs entry is ignored, and a drop on the album the rows are already in
  // moves nothing.
  page.DropOn(kVKAllSongsEntry);  // nothing happens
  page.DropOn(2);                 // their own album: nothing moves
  EXPECT_EQ(moves(), 0);
  EXPECT_EQ(page.AlbumIndex(), 2);

  // DragOver alone already moves the album list's selection to the entry under the cursor.
  page.DragOver(kVKNoAlbumEntry);
  EXPECT_EQ(page.AlbumIndex(), kVKNoAlbumEntry);
  page.DropOn(kVKNoAlbumEntry);
  // Both tracks leave the album, which empties it: it is removed from the list and the server (3
  // albums become 2), and the filtered list has no rows and no album selected.
  EXPECT_EQ(moves(), 2);
  for (int32_t id : inAlbum) EXPECT_FALSE(ServerTrack(id).contains("album"));
  // The album lost its tracks: gone from the list and the server; the rows left it.
  EXPECT_EQ(page.AlbumEntries(), (Strings{"<Все песни>", "<Без альбома>", "Аквариум — альбом 2", "ДДТ — альбом 3"}));
  EXPECT_EQ(standIn.State()["albums"].size(), 2u);
  EXPECT_EQ(form.lvVK.Count(), 0);
  EXPECT_EQ(page.AlbumIndex(), -1);
  EXPECT_TRUE(ui.Messages.empty());
}

TEST_F(VKPageTest, SavingANewAlbumTitleCreatesTheAlbum) {
  SelectRows({1});
  TCustomCheck& album = form.TagEditor().Field(TEditorField::Album);
  album.SetText("Новый альбом");
  // The title matches no album, so the save creates a fourth album and points the track at its id.
  form.RunAction();
  const json state = standIn.State();
  ASSERT_EQ(state["albums"].size(), 4u);
  EXPECT_EQ(state["albums"][3]["title"], "Новый альбом");
  EXPECT_EQ(ServerTrack(form.SongsFromVK[1].ID)["album"], state["albums"][3]["album_id"]);
  EXPECT_EQ(page.AlbumEntries().back(), "Новый альбом");
  EXPECT_EQ(form.SongsFromVK[1].Album, "Новый альбом");
}

TEST_F(VKPageTest, TheSaveNamesEachTrackByArtistAndTitle) {
  SelectRows({0, 1});
  TCustomCheck& title = form.TagEditor().Field(TEditorField::Title);
  title.SetChecked(true);
  title.SetText("Новое название");
  progress.Handled.clear();
  form.RunAction();
  // The progress names each track by its artist and its old title, since the names come from
  // before the new title was saved.
  EXPECT_EQ(progress.Handled, (Strings{"Кино - Звезда 1", "Аквариум - Город 2"}));
  EXPECT_EQ(ServerTrack(form.SongsFromVK[1].ID)["title"], "Новое название");
  EXPECT_TRUE(ui.Messages.empty());
}

TEST_F(VKPageTest, LyricsOfSeveralTracksAreFetchedAndSavedIntoAFolder) {
  test::TTempDir folder;
  // Rows 0, 1, 5 and 10 are tracks 1, 2, 6 and 11; track 2 has no lyrics, so three files are
  // written.
  SelectRows({0, 1, 5, 10});  // tracks 1, 6 and 11 have lyrics
  ui.FolderChoices.push_back(folder.Path().string());
  form.TagEditor().SaveLyricsToFiles();
  Strings saved;
  for (const auto& entry : fs::directory_iterator(folder.Path())) saved.push_back(entry.path().filename());
  std::sort(saved.begin(), saved.end());
  EXPECT_EQ(saved, (Strings{"Massive Attack - River 11.txt", "Земфира - Осень 6.txt", "Кино - Звезда 1.txt"}));
  EXPECT_EQ(test::ReadWholeFile(folder / "Земфира - Осень 6.txt"), "\xEF\xBB\xBFПервая строка 6\r\nВторая строка");  // as every lyrics file: UTF-8 with its mark
  EXPECT_TRUE(ui.Messages.empty());

  // A refusal names the track and stops.
  test::TTempDir second;
  // The first track is refused: the message names it, nothing is written, and no further track is
  // tried.
  standIn.Get("/_control?revoke_after=0");
  ui.FolderChoices.push_back(second.Path().string());
  form.TagEditor().SaveLyricsToFiles();
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text.rfind("Не удалось сохранить Кино - Звезда 1\r\n", 0), 0u) << ui.Messages[0].Text;
  EXPECT_EQ(ui.Messages[0].Caption, "Ошибка");
  EXPECT_TRUE(fs::is_empty(second.Path()));
}

TEST_F(VKPageTest, DownloadingThreeTracksWhereTheSecondFails) {
  test::TTempDir folder;
  SelectRows({0, 1, 2});
  page.Audio().Tracks().Held()[1]["url"] = standIn.Address() + "/audio/missing";
  ui.FolderChoices.push_back(folder.Path().string());
  // With several tracks a folder is asked for; the failure is listed by title and reason in one
  // box while the other two are saved.
  page.Download();
  EXPECT_EQ(ui.FolderTitles, Strings{"Выберите каталог"});
  EXPECT_TRUE(fs::exists(folder / "Кино - Звезда 1.mp3"));
  EXPECT_FALSE(fs::exists(folder / "Аквариум - Город 2.mp3"));
  EXPECT_TRUE(fs::exists(folder / "ДДТ - Ночь 3.mp3"));
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Caption, "Ошибка");
  EXPECT_EQ(ui.Messages[0].Text, "Не удалось загрузить:\r\nГород 2 (Страница не найдена (HTTP 404))\r\n");
}

TEST_F(VKPageTest, OneMissingDownloadNamesTheExpiredToken) {
  test::TTempDir folder;
  SelectRows({1});
  page.Audio().Tracks().Held()[1]["url"] = standIn.Address() + "/audio/missing";
  // A single track goes through a save dialog proposing "artist - title.mp3"; its failure names
  // the expired token and writes no file.
  ui.SaveChoices.push_back(folder / "song.mp3");
  page.Download();
  EXPECT_EQ(ui.ProposedNames, Strings{"Аквариум - Город 2.mp3"});
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text.rfind("Не удалось загрузить.\r\nМаркер доступа просрочен или файл не существует", 0), 0u);
  EXPECT_TRUE(fs::is_empty(folder.Path()));
}

// --- The search window ---

TEST_F(VKPageTest, SearchAndAddTheCheckedTracks) {
  int shown = 0;
  // The callback stands in for the shown window: it counts its calls and drives the search; what
  // it returns and what Search returns are both checked below.
  const int result = TfVKSearch::Search(form.SongsFromVK, test::kVKStandInToken, "Кино", [&](TfVKSearch& window) {
    ++shown;
    window.PerformerOnly = true;
    window.RunSearch();
    EXPECT_NE(standIn.Log().back()["query"].get<std::string>().find("&performer_only=1&sort=2&offset=0&count=100"),
              std::string::npos);
    auto& rows = window.Rows();
    EXPECT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0].Duration, "02:30");
    // Rows 0 and 2 are checked; AddChecked clears their checks and adds them to the collection, so
    // 12 tracks become 14.
    rows[0].Checked = rows[2].Checked = true;
    window.AddChecked();
    EXPECT_FALSE(rows[0].Checked);
    return true;
  });
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(standIn.State()["tracks"].size(), 14u);
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text, "Все выбранный аудиозаписи добавлены успешно");
}

// A release of four tracks: one the collection holds, two other users' tracks that
// VK finds, one that VK does not have.
TEST_F(VKPageTest, CollectingAnAlbumAddsTheMissingTracksAndKeepsTheAlbumOrder) {
  // credit and track build MusicBrainz-style XML fragments for the local server's answers.
  const auto credit = [](const std::string& name) {
    return "<artist-credit><name-credit><artist><name>" + name + "</name></artist></name-credit></artist-credit>";
  };
  const auto track = [&](int number, const std::string& title, const std::string& artist) {
    return "<track><number>" + std::to_string(number) + "</number><recording><title>" + title + "</title>" +
           credit(artist) + "</recording></track>";
  };
  // The recording search finds one release, r1, which the window offers as its only release line.
  const std::string recordings =
      "<metadata><recording-list><recording><title>Звезда 1</title>" + credit("Кино") +
      "<release-list><release id=\"r1\"><title>Сборник</title><date>1990</date>" + credit("Разные") +
      "<release-group type=\"Album\"/></release></release-list></recording></recording-list></metadata>";
  const std::string release = "<metadata><release id=\"r1\"><medium-list><medium><track-list>" +
                              track(1, "Река", "Аквариум") + track(2, "Звезда 1", "Кино") +
                              track(3, "Звезда", "ДДТ") + track(4, "Nothing", "Nobody") +
                              "</track-list></medium></medium-list></release></metadata>";
  test::TLocalServer musicBrainz({test::Route("/ws/2/recording/", test::Answer(200, recordings, "text/xml")),
                                  test::Route("/ws/2/release/r1", test::Answer(200, release, "text/xml"))});
  // The MusicBrainz setting points at the local server, so no outside service is asked.
  Settings().WriteString("Online", "MusicBrainz", musicBrainz.Address());

  const int built = TfVKSearch::CollectAlbum(form.SongsFromVK, 0, test::kVKStandInToken, [&](TfVKSearch& window) {
    EXPECT_EQ(window.Layer(), 1);
    EXPECT_EQ(window.SongLabel(), "Песня Звезда 1 исполнителя Кино всречается на альбомах:");
    EXPECT_EQ(window.Releases(), Strings{"Разные - Сборник (1990) [Album]"});
    const auto& rows = window.AlbumRows();
    EXPECT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].Song, 1);  // held: drawn grey
    EXPECT_EQ(rows[0].Song, 0);
    return window.BuildAlbum();
  });
  EXPECT_EQ(built, 1);
  const json state = standIn.State();
  ASSERT_EQ(state["albums"].size(), 4u);
  EXPECT_EQ(state["albums"][3]["title"], "Разные - Сборник (1990)");
  std::vector<std::string> inAlbum;
  for (const json& t : state["tracks"])
    if (t.value("album", 0) == state["albums"][3]["album_id"]) inAlbum.push_back(t["artist"].get<std::string>() + " - " + t["title"].get<std::string>());
  // The new album holds the three tracks in the release's order; the missing fourth is reported
  // with its reason.
  EXPECT_EQ(inAlbum, (Strings{"Аквариум - Река", "Кино - Звезда 1", "ДДТ - Звезда"}));
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text, "Не удалось добавить следующие аудиозаписи:\r\nNobody - Nothing (не найдена подходящая песня)\r");
}

TEST(VKSearchTextTest, Durations) {
  // Minutes do not wrap at 60: 3600 seconds give "60:00". The file name replaces "/", ":" and "?"
  // with "_".
  const std::vector<std::pair<int, std::string>> cases{{0, "00:00"}, {59, "00:59"}, {61, "01:01"}, {3600, "60:00"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(VKDurationText(seconds), text);
  EXPECT_EQ(VKDownloadFileName("AC/DC", "Back: In? Black"), "AC_DC - Back_ In_ Black.mp3");
}

}  // namespace
}  // namespace bd
