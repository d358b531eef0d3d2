// The report designer: choosing, adding, saving, renaming, deleting and clearing
// templates with the questions and messages of its buttons, the live preview, and the
// report files written by it and by the panel's menu.

#include "app/ReportDesignerWindow.h"

#include "SongListFixture.h"
#include "base/BrevantDurovaConfig.h"
#include "base/Text.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace bd {
namespace {

using Names = std::vector<std::string>;
// Compared whole by MessageShown, so this must match the designer's text exactly.
constexpr std::string_view kDuplicateName = "Шаблон с таким именем уже существует";

// Each test starts with its own settings folder holding two stored templates, and two listed songs
// of the album "Album" whose files are never made.
class ReportDesignerTest : public test::TSongListTest {
 protected:
  void SetUp() override {
    LoadSettings({settings_.Path().string(), "", settings_ / "settings.ini"});
    TReportTemplates store;
    // A template is header, body and footer. With the two songs, "<album>: <count>\n" gives
    // "Album: 2\n", the body repeats once per song with <num> counting 1 and 2, and "--" closes
    // it.
    store.Write("Список", {"<album>: <count>\n", "<num>. <title>\n", "--"});
    store.Write("Страница (html)", {"<h1><album></h1>", "<p><title></p>", ""});
    ASSERT_TRUE(store.Save());
    AddSong(dir / "a.mp3", Tags("Rock & Roll", "Album"));
    AddSong(dir / "b.mp3", Tags("Blues", "Album"));
  }

  static TSong Tags(const std::string& title, const std::string& album) {
    TSong song;
    song.Title = title;
    song.Album = album;
    return song;
  }

  // Reads a fresh store from the settings, so a check sees what was saved rather than what the
  // designer holds.
  static TReportTemplates Stored() {
    TReportTemplates store;
    store.Load();
    return store;
  }

  bool MessageShown(std::string_view text) const {
    return std::any_of(ui.Messages.begin(), ui.Messages.end(),
                       [&](const test::TShownMessage& message) { return message.Text == text; });
  }

  test::TTempDir settings_;
};

TEST_F(ReportDesignerTest, ChoosingATemplateLoadsItAndAnEditDrivesThePreview) {
  TfReportDesigner designer(view, songs);
  EXPECT_EQ(designer.Names(), (Names{"Список", "Страница (html)"}));
  EXPECT_FALSE(designer.TemplateSelected());
  EXPECT_FALSE(designer.CanSaveResult());

  designer.SelectTemplate(0);
  EXPECT_EQ(designer.EditorText(TfReportDesigner::edBody), "<num>. <title>\n");
  EXPECT_EQ(designer.Preview(), "Album: 2\n1. Rock & Roll\n2. Blues\n--");
  EXPECT_TRUE(designer.CanDelete());
  EXPECT_TRUE(designer.CanRename());
  EXPECT_FALSE(designer.CanSave());

  // Turning the html view on and then editing is expected to turn it off again. The edit alone
  // makes the template savable, and "== <count>" becomes "== 2" for two songs.
  designer.SetHtmlView(true);
  designer.SetEditorText(TfReportDesigner::edFooter, "== <count>");
  EXPECT_EQ(designer.Preview(), "Album: 2\n1. Rock & Roll\n2. Blues\n== 2");
  EXPECT_FALSE(designer.HtmlView());
  EXPECT_TRUE(designer.CanSave());
  designer.Save();
  EXPECT_EQ(Stored().Read("Список").Footer, "== <count>");
  EXPECT_FALSE(designer.CanSave());

  designer.SelectTemplate(1);  // html: values are escaped in the preview too
  EXPECT_EQ(designer.Preview(), "<h1>Album</h1><p>Rock &amp; Roll</p><p>Blues</p>");
  EXPECT_FALSE(designer.CanSave());
}

TEST_F(ReportDesignerTest, AddTakesANewNameAndKeepsTheTypedTexts) {
  TfReportDesigner designer(view, songs);
  designer.SetEditorText(TfReportDesigner::edBody, "<title>");
  // Each Add takes the next input. The empty name is dropped without a message, "список" clashes
  // with "Список" because case is ignored, and "a=b" is refused with a message of its own, so two
  // messages in all.
  ui.Inputs = {"", "список", "a=b", "  Новый  "};
  designer.Add();  // empty: nothing
  designer.Add();  // the same name in other letters
  designer.Add();  // would read back as a key
  EXPECT_EQ(designer.Names().size(), 2u);
  EXPECT_TRUE(MessageShown(kDuplicateName));
  EXPECT_EQ(ui.Messages.size(), 2u);

  // The name is trimmed and sorted into place. The stored template is empty while the typed body
  // stays in the editor, which is why Save is still possible.
  designer.Add();
  EXPECT_EQ(designer.Names(), (Names{"Новый", "Список", "Страница (html)"}));
  EXPECT_EQ(designer.SelectedIndex(), 0);
  EXPECT_EQ(Stored().Read("Новый"), TReportTemplate{});
  EXPECT_EQ(designer.EditorText(TfReportDesigner::edBody), "<title>");
  EXPECT_TRUE(designer.CanSave());
}

TEST_F(ReportDesignerTest, SaveWithoutATemplateAsksForANameAndWritesTheEditors) {
  TfReportDesigner designer(view, songs);
  designer.SetEditorText(TfReportDesigner::edHeader, "  line one\nline two\n");
  designer.SetEditorText(TfReportDesigner::edBody, "\\r\\n stays text");
  // "(HTM)" in the name is expected to pick the lower-case extension "htm". Leading spaces, the
  // trailing line break and the literal backslashes must survive the round trip through the store.
  ui.Inputs = {"Свой (HTM)"};
  designer.Save();
  EXPECT_FALSE(designer.CanSave());
  EXPECT_EQ(designer.Names()[static_cast<size_t>(designer.SelectedIndex())], "Свой (HTM)");
  EXPECT_EQ(designer.Extension(), "htm");

  TfReportDesigner reopened(view, songs);
  reopened.SelectTemplate(designer.SelectedIndex());
  EXPECT_EQ(reopened.EditorText(TfReportDesigner::edHeader), "  line one\nline two\n");
  EXPECT_EQ(reopened.EditorText(TfReportDesigner::edBody), "\\r\\n stays text");
}

TEST_F(ReportDesignerTest, RenameMovesTheTemplateWithTheEditorTexts) {
  TfReportDesigner designer(view, songs);
  designer.SelectTemplate(0);
  designer.SetEditorText(TfReportDesigner::edFooter, "edited");
  // Inputs in order: the same name, another template's name in other case, a change of case alone,
  // and a free name. Only the last two rename.
  ui.Inputs = {"Список", "страница (HTML)", "СПИСОК", "Треки"};
  designer.Rename();  // unchanged: nothing
  designer.Rename();  // taken
  EXPECT_TRUE(MessageShown(kDuplicateName));
  EXPECT_TRUE(Stored().Exists("Список"));

  designer.Rename();  // letter case alone
  EXPECT_EQ(designer.Names(), (Names{"СПИСОК", "Страница (html)"}));
  // Renaming carries the unsaved footer into the stored template under the new name, and after
  // sorting the selection follows it to index 1.
  designer.Rename();
  EXPECT_EQ(designer.Names(), (Names{"Страница (html)", "Треки"}));
  EXPECT_EQ(designer.SelectedIndex(), 1);
  EXPECT_FALSE(Stored().Exists("Список"));
  EXPECT_EQ(Stored().Read("Треки").Footer, "edited");
  EXPECT_FALSE(designer.CanSave());
}

TEST_F(ReportDesignerTest, DeleteAsksFirstAndClearsEverything) {
  TfReportDesigner designer(view, songs);
  designer.SelectTemplate(0);
  // Answers are taken in order, so the first Delete is refused and the second goes ahead and
  // leaves nothing selected.
  ui.Answers = {false, true};
  designer.Delete();
  EXPECT_TRUE(Stored().Exists("Список"));

  designer.Delete();
  EXPECT_FALSE(Stored().Exists("Список"));
  EXPECT_EQ(designer.Names(), (Names{"Страница (html)"}));
  EXPECT_FALSE(designer.TemplateSelected());
  EXPECT_FALSE(designer.CanDelete() || designer.CanRename() || designer.CanSave());
  EXPECT_EQ(designer.EditorText(TfReportDesigner::edBody), "");
}

TEST_F(ReportDesignerTest, ClearEmptiesTheEditorsAndSaveStaysOnlyForAChosenTemplate) {
  TfReportDesigner designer(view, songs);
  designer.SetEditorText(TfReportDesigner::edBody, "<title>");
  designer.Clear();
  EXPECT_EQ(designer.EditorText(TfReportDesigner::edBody), "");
  EXPECT_EQ(designer.Preview(), "");
  EXPECT_FALSE(designer.CanSave());

  // Clearing a chosen template's editors makes them differ from the stored one, so Save comes on.
  // Without a chosen template there is nothing to save.
  designer.SelectTemplate(0);
  designer.Clear();
  EXPECT_TRUE(designer.CanSave());
}

TEST_F(ReportDesignerTest, TheMenuIsRefilledOnlyAfterTemplatesChanged) {
  // The first fill takes up the present templates; the second finds nothing changed and returns no
  // value.
  FillReportMenu();
  EXPECT_FALSE(FillReportMenu().has_value());
  TfReportDesigner designer(view, songs);
  ui.Inputs = {"Ещё"};
  designer.Add();
  EXPECT_EQ(FillReportMenu(), (Names{"Ещё", "Список", "Страница (html)"}));
  EXPECT_FALSE(FillReportMenu().has_value());
}

TEST_F(ReportDesignerTest, SaveReportWritesTheChosenFileWithPathsRelativeToIt) {
  TReportTemplates store = Stored();
  store.Write("Ссылки", {"", "<filename relative>\n", ""});
  ASSERT_TRUE(store.Save());
  const std::filesystem::path before = std::filesystem::current_path();
  const std::string report = dir / "reports/out.txt";
  std::filesystem::create_directories(dir / "reports");

  ui.SaveChoices = {std::nullopt, report};
  EXPECT_FALSE(SaveReport(view, songs, "Ссылки"));  // cancelled
  EXPECT_FALSE(std::filesystem::exists(report));
  EXPECT_TRUE(SaveReport(view, songs, "ссылки"));
  // <filename relative> is taken relative to the report's folder, so from dir/reports the file
  // dir/a.mp3 becomes "../a.mp3". The name "ссылки" was matched in other case.
  EXPECT_EQ(test::ReadWholeFile(report), "../a.mp3\n../b.mp3\n");
  EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST_F(ReportDesignerTest, SaveResultWritesTheEditorsReportAndSaysWhenItCannot) {
  TfReportDesigner designer(view, songs);
  designer.SelectTemplate(1);
  const std::string page = dir / "page.html";
  // The second choice lies in a folder that does not exist, so that save fails and shows one
  // message captioned "Ошибка".
  ui.SaveChoices = {page, dir / "missing/folder/page.html"};
  designer.SaveResult();
  // The saved file is the UTF-8 byte-order mark followed by the preview text.
  EXPECT_EQ(test::ReadWholeFile(page), std::string(text::kUtf8Bom) + designer.Preview());

  designer.SaveResult();
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Caption, "Ошибка");
}

}  // namespace
}  // namespace bd
