/*
 * Drives the tag editor pane: TCustomCheck fields built from kFieldSpecs are filled from the first
 * selected song and merged with the others, and a live preview rewrites the selected rows as they
 * would be saved. A field's change goes through NumberChange to MarkModified and Preview. Web
 * searches, lyrics look-ups and repairs fill the fields, songsFromWeb_ or repairs_, which
 * EditedSong combines for each song under a TMaskCounter. Saving runs a TSave over the selected
 * rows and writes each edited song to its file, CUE track, iPod track or VK. After a save that
 * wrote something, ReadFiles reads the fields anew, and OnStateChanged is told of each change the
 * window must show.
 */
#include "app/TagEditorFrame.h"

#include "base/SafeFile.h"
#include "base/Text.h"
#include "base/UserInterface.h"
#include "model/FileControl.h"
#include "model/MetaData.h"
#include "online/OnlineError.h"
#include "operations/Genres.h"
#include "operations/TextFileImport.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

namespace bd {
namespace {

// One editor field: its kind of control, its label, the token it shows in place of values that
// differ (empty where there is none), and the TSong member it reads and writes.
struct TFieldSpec {
  TCustomCheck::TKind Kind;
  std::string_view Label;
  std::string_view ATag;
  TCompactText TSong::*Member;
};

// By TEditorField.
const TFieldSpec kFieldSpecs[kEditorFieldCount] = {
    {TCustomCheck::ckEdit, "Название:", "<title>", &TSong::Title},
    {TCustomCheck::ckEdit, "Артист:", "<artist>", &TSong::Artist},
    {TCustomCheck::ckEdit, "Альбом:", "<album>", &TSong::Album},
    {TCustomCheck::ckEdit, "Номер:", "<track>", &TSong::Track},
    {TCustomCheck::ckEdit, "Год:", "<year>", &TSong::Year},
    {TCustomCheck::ckComboBox, "Жанр:", "<genre>", &TSong::Genre},
    {TCustomCheck::ckMemo, "Коментарий:", "", &TSong::Comment},
    {TCustomCheck::ckEdit, "Композитор:", "", &TSong::Composer},
    {TCustomCheck::ckEdit, "Копирайт:", "", &TSong::Copyright},
    {TCustomCheck::ckEdit, "URL:", "", &TSong::URL},
    {TCustomCheck::ckEdit, "Кодер:", "", &TSong::Encoder},
    {TCustomCheck::ckMemo, "Слова песни:", "", &TSong::Lyrics},
};

// The fields of a song row's sub-items, in the order of kRowFields.
constexpr TEditorField kRowEditorFields[] = {TEditorField::Number, TEditorField::Title, TEditorField::Artist,
                                             TEditorField::Album,  TEditorField::Year,  TEditorField::Genre};

// A selected song merges into these; the genre only tells whether it differs.
constexpr TEditorField kMergedFields[] = {TEditorField::Title, TEditorField::Artist, TEditorField::Album,
                                          TEditorField::Number, TEditorField::Year};

// The fields a mode has no use for: disabled, then hidden.
struct TModeFields {
  std::vector<TEditorField> Disabled;
  std::vector<TEditorField> Hidden;
};

TModeFields FieldsOutOfMode(TInterfaceMode mode) {
  using F = TEditorField;
  // Files use every field; other modes disable some fields, which stay visible, or hide them.
  switch (mode) {
    case TInterfaceMode::imCUE:
      return {{F::Number}, {}};
    case TInterfaceMode::imIPod:
      return {{F::Copyright, F::URL, F::Encoder}, {}};
    case TInterfaceMode::imVK:  // a VK track has a title, an artist, an album and lyrics
      return {{}, {F::Number, F::Year, F::Genre, F::Comment, F::Composer, F::Copyright, F::URL, F::Encoder}};
    case TInterfaceMode::imFiles:
      break;
  }
  return {};
}

// Indexed by TEditorPage; the third, the cover, exists only in modes whose PageCount is 3.
constexpr std::string_view kPageCaptions[] = {"Стандартные поля", "Слова песни", "Обложка"};
constexpr std::string_view kModifiedMark = " *";
constexpr std::string_view kJpegMask = "*.jpg;*.jpeg";
constexpr std::string_view kTextMask = "*.txt";
constexpr std::string_view kSaveFileTitle = "Сохранить в файл";
constexpr std::string_view kUnsavedHeading = "Не удалось сохранить";
// CRLF joins lyrics lines, failure lists and lists of misses.
constexpr std::string_view kLineBreak = "\r\n";

size_t IndexOf(TEditorField field) { return static_cast<size_t>(field); }

bool IsJpegName(std::string_view path) {
  // The extension is compared with its dot and in lower case, so "A.JPG" counts.
  const std::string extension = LowerFileExt(path);
  return extension == ".jpg" || extension == ".jpeg";
}

std::string WithExtension(std::string_view path, std::string_view extension) {
  // The old extension is cut off by its length and the new one appended: "song.mp3" with ".txt"
  // gives "song.txt", and a name with no extension simply gains one.
  const std::string old = ExtractFileExt(path);
  return std::string(path.substr(0, path.size() - old.size())).append(extension);
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    // A break is added before a line only once the text holds something; no break ends the text.
    if (!text.empty()) text.append(kLineBreak);
    text.append(line);
  }
  return text;
}

void WriteLyrics(const std::string& path, const std::string& lyrics, TBatchResult& failures) {
  // Lyrics files are written as UTF-8 with a byte order mark ahead of the text.
  if (const TWriteResult written = WriteWholeFile(path, std::string(text::kUtf8Bom) + lyrics); !written)
    failures.Fail(path, written.Reason());
}

void ShowFailures(const TBatchResult& failures) {
  // Nothing is shown when every write succeeded.
  if (failures.Empty()) return;
  UI().ShowMessage(std::string(kUnsavedHeading) + failures.Text(kLineBreak), "Ошибка", TMessageKind::Warning);
}

}  // namespace

TfrTagEditor::TfrTagEditor()
    : lyricsSearch_([](std::string_view mask, const TSong& song) { return MaskToText(mask, song); }) {
  fields_.reserve(kEditorFieldCount);
  for (const TFieldSpec& spec : kFieldSpecs) {
    TCustomCheck& field = fields_.emplace_back(spec.Kind, std::string(spec.Label), std::string(spec.ATag));
    field.SetCheckBoxVisible(true);  // nothing is written before a selection or bdtag's fields
    // A change in any field, not only the number, goes to NumberChange, which marks the page and
    // previews.
    field.OnChange = [this] { NumberChange(); };
  }
  Field(TEditorField::Genre).SetItems(GenreFieldList());
}

TCustomCheck& TfrTagEditor::Field(TEditorField field) { return fields_[IndexOf(field)]; }

const TCustomCheck& TfrTagEditor::Field(TEditorField field) const { return fields_[IndexOf(field)]; }

// fields_ and kFieldSpecs share one order, so a field's index is also its spec's.
TCompactText TSong::*TfrTagEditor::Member(TEditorField field) { return kFieldSpecs[IndexOf(field)].Member; }

TCustomCheck* TfrTagEditor::FieldOf(TCompactText TSong::*member) {
  // A linear search over the specs; a member with no control gives null, and SetField then keeps
  // it in extraFields_.
  for (size_t i = 0; i < fields_.size(); ++i)
    if (kFieldSpecs[i].Member == member) return &fields_[i];
  return nullptr;
}

void TfrTagEditor::SetInterfaceMode(TInterfaceMode mode, TCueSongs* cueSongs) {
  interfaceMode_ = mode;
  cueSongs_ = cueSongs;
  for (TCustomCheck& field : fields_) {
    // Every field is first enabled and shown again, so the restrictions of the previous mode do
    // not carry over.
    field.SetEnabled(true);
    field.SetVisible(true);
  }
  const TModeFields outOfMode = FieldsOutOfMode(mode);
  for (const TEditorField field : outOfMode.Disabled) Field(field).SetEnabled(false);
  for (const TEditorField field : outOfMode.Hidden) Field(field).SetVisible(false);
  // Leaving a mode with covers while the cover page is current falls back to the standard page.
  if (static_cast<int>(currentPage_) >= PageCount()) currentPage_ = TEditorPage::Standard;
  StateChanged();
}

// Reading the fields

void TfrTagEditor::ReadFiles(TListView& view, TSongs& songs) {
  // The view and songs are kept as pointers; later previews, look-ups and saves use them.
  view_ = &view;
  songs_ = &songs;
  // Unsaved edits are dropped, and the rows show the songs' own texts again before the new
  // selection is read.
  if (modified_) DropPreview();
  // With no selection the pages are hidden and the fields are not read.
  pagesVisible_ = HasSelection(view);
  // Web results and the found lyrics' address and service belong to the previous selection.
  songsFromWeb_.clear();
  lyricsAddress_.clear();
  lyricsService_ = -1;
  if (pagesVisible_) {
    coverChecked_ = false;
    coverLoaded_ = false;
    // While ReadNow is set, NumberChange returns at once, so reading the fields marks nothing
    // modified and does not preview.
    ReadNow = true;
    const bool several = HasSeveralSongsSelected(view);
    for (TCustomCheck& field : fields_) {
      field.SetCheckBoxVisible(several);
      field.Clear();
    }
    const std::vector<const TSong*> selected = SelectedSongs();
    // The first song fills every field; each later song merges only into kMergedFields and the
    // genre, so the other fields keep the first song's texts.
    if (!selected.empty()) FillFields(*selected.front());
    for (size_t i = 1; i < selected.size(); ++i) MergeFields(*selected[i]);
    ReadNow = false;
    // The cover is read at once only when its page is current; otherwise SetCurrentPage or
    // SetCoverChecked reads it when needed.
    if (currentPage_ == TEditorPage::Cover) LoadCurrentCover();
  }
  StateChanged();
}

void TfrTagEditor::FillFields(const TSong& first) {
  for (size_t i = 0; i < fields_.size(); ++i) fields_[i].SetText(first.*kFieldSpecs[i].Member);
}

void TfrTagEditor::MergeFields(const TSong& song) {
  for (const TEditorField field : kMergedFields) Field(field).SetMany(song.*Member(field));
  TCustomCheck& genre = Field(TEditorField::Genre);
  // The genre changes to its token as soon as one song differs, and stays there once set: Rock,
  // Rock, Pop gives "<genre>".
  if (song.Genre != genre.Text() && genre.Text() != genre.ATag()) genre.SetText(genre.ATag());
}

// The rows show the songs again as they are.
void TfrTagEditor::DropPreview() {
  // VK rows have their own refresh; every other mode refreshes song rows.
  if (interfaceMode_ == TInterfaceMode::imVK)
    RefreshVKRows(*view_, *songs_);
  else
    RefreshSongRows(*view_, *songs_);
  modified_ = false;
  // All page marks and pending repairs go along with the preview.
  std::fill(std::begin(pageModified_), std::end(pageModified_), false);
  repairs_.clear();
}

std::vector<const TSong*> TfrTagEditor::SelectedSongs() const {
  std::vector<const TSong*> selected;
  if (view_ == nullptr) return selected;
  for (const TListItem& row : view_->Items())
    if (const TSong* song = row.Selected ? SongOfRow(row, *songs_) : nullptr) selected.push_back(song);
  return selected;
}

// Pages

int TfrTagEditor::PageCount() const {
  // Only files and iPod tracks have covers, so only they get the third page.
  const bool coverPage = interfaceMode_ == TInterfaceMode::imFiles || interfaceMode_ == TInterfaceMode::imIPod;
  return coverPage ? 3 : 2;
}

std::string TfrTagEditor::PageCaption(TEditorPage page) const {
  const auto index = static_cast<size_t>(page);
  std::string caption(kPageCaptions[index]);
  // A page with unsaved edits shows " *" after its caption.
  if (pageModified_[index]) caption.append(kModifiedMark);
  return caption;
}

void TfrTagEditor::SetCurrentPage(TEditorPage page) {
  // A page the current mode lacks is ignored.
  if (static_cast<int>(page) >= PageCount()) return;
  currentPage_ = page;
  // The cover is read when the page is shown for a selection, unless it is ticked: a ticked
  // picture is the one to write and must not be replaced.
  if (page == TEditorPage::Cover && pagesVisible_ && !coverChecked_) LoadCurrentCover();
  StateChanged();
}

void TfrTagEditor::MarkModified(TEditorPage page) {
  modified_ = true;
  pageModified_[static_cast<size_t>(page)] = true;
}

void TfrTagEditor::StateChanged() const {
  if (OnStateChanged) OnStateChanged();
}

// The live preview

void TfrTagEditor::NumberChange() {
  // Changes made while reading, before a view is set, or with nothing selected, mark nothing and
  // leave the rows alone.
  if (ReadNow || view_ == nullptr || !pagesVisible_) return;
  // The page that is current is marked, whichever field changed.
  MarkModified(currentPage_);
  Preview(*view_, *songs_);
}

void TfrTagEditor::SetField(TCompactText TSong::*field, std::string text) {
  // A member with a control gets ticked, so its text is written as an edit.
  if (TCustomCheck* control = FieldOf(field)) {
    control->SetChecked(true);
    control->SetText(std::move(text));
    return;
  }
  const auto extra = std::find_if(extraFields_.begin(), extraFields_.end(),
                                  [field](const TExtraField& listed) { return listed.Member == field; });
  // Members with no control keep one entry each, the latest text replacing an earlier one;
  // EditedSong writes them into every song.
  if (extra != extraFields_.end())
    extra->Text = std::move(text);
  else
    extraFields_.push_back({field, std::move(text)});
}

bool TfrTagEditor::IsMaskField(TCompactText TSong::*field) {
  // Members shown in the rows are rendered as masks for each song; the rest are written as typed.
  return std::any_of(std::begin(kRowFields), std::end(kRowFields),
                     [field](const TRowField& rowField) { return rowField.Field == field; });
}

bool TfrTagEditor::WritesFields() const {
  // The tags are written when an extra field, a repair, or a field in edit has something to
  // change.
  return !extraFields_.empty() || !repairs_.empty() ||
         std::any_of(fields_.begin(), fields_.end(), [](const TCustomCheck& field) { return field.FEditing(); });
}

TSong TfrTagEditor::Repaired(const TSong& song) const {
  TSong repaired = song;
  // Several repairs may be kept for one song; each one sets its member to its text.
  const auto [first, last] = repairs_.equal_range(&song);
  for (auto it = first; it != last; ++it) repaired.*it->second.Member = it->second.Text;
  return repaired;
}

// Masks see the repaired song, so that "<title>" keeps the repaired title.
TSong TfrTagEditor::EditedSong(const TSong& song, const TMaskCounter& counter) const {
  const TSong base = Repaired(song);
  TSong edited = base;
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (!fields_[i].FEditing()) continue;
    TCompactText TSong::*member = kFieldSpecs[i].Member;
    const std::string& text = fields_[i].Text();
    // Mask fields are rendered against the repaired song, or against the web result at the
    // counter's place, then passed through regRep_; the other fields take the text as typed.
    edited.*member = IsMaskField(member) ? regRep_.Apply(MaskToText(text, MaskSong(text, base, counter), counter)) : text;
  }
  for (const TExtraField& field : extraFields_) edited.*field.Member = field.Text;
  return edited;
}

// Only the six texts of a row, each as the song would be saved.
std::vector<std::string> TfrTagEditor::RowTexts(const TSong& song, const TMaskCounter& counter) const {
  std::vector<std::string> texts;
  texts.reserve(std::size(kRowFields));
  for (size_t i = 0; i < std::size(kRowFields); ++i) {
    const TCustomCheck& field = Field(kRowEditorFields[i]);
    // A field not in edit shows the song's own text in its row.
    texts.push_back(field.FEditing() ? regRep_.Apply(MaskToText(field.Text(), MaskSong(field.Text(), song, counter), counter))
                                     : (song.*kRowFields[i].Field).str());
  }
  return texts;
}

void TfrTagEditor::Preview(TListView& view, const TSongs& songs) const {
  // One counter for all selected songs, stepped once per song as the save steps it, so numbering
  // masks preview the numbers they will save.
  TMaskCounter counter;
  for (int i = 0; i < view.Count(); ++i) {
    const TListItem& row = view.Item(i);
    const TSong* song = row.Selected ? SongOfRow(row, songs) : nullptr;
    if (song == nullptr) continue;
    std::vector<std::string> texts = RowTexts(Repaired(*song), counter);
    // The texts follow kRowEditorFields: 0 number, 1 title, 2 artist, 3 album, 4 year, 5 genre; a
    // VK row shows the title as its caption, then the artist and album.
    if (interfaceMode_ == TInterfaceMode::imVK)  // title, artist, album
      view.UpdateTexts(i, std::move(texts[1]), {std::move(texts[2]), std::move(texts[3])});
    else
      view.UpdateTexts(i, view.Caption(i), std::vector<TCompactText>(texts.begin(), texts.end()));
    counter.Next();
  }
}

// Genres and numbering

void TfrTagEditor::EditUserGenres(const std::function<void(TfGenreCtr&)>& edit) {
  TCustomCheck& genre = Field(TEditorField::Genre);
  std::vector<std::string> list = genre.Items();
  // User genres are dropped from the list before the window runs and added again after it is
  // closed, so changes made in the window reach the field's list.
  DelUserGenres(list);
  TfGenreCtr window;
  edit(window);
  window.Close();
  AddUserGenres(list);
  genre.SetItems(std::move(list));
  StateChanged();
}

void TfrTagEditor::NumberTrack(const std::function<void(TfTrackNumber&)>& run) {
  TCustomCheck& number = Field(TEditorField::Number);
  // Numbering is offered only while the number field is usable: it is disabled for CUE and hidden
  // for VK.
  if (!number.Enabled() || !number.Visible()) return;
  // Ticked first, so the mask the window gives is written by the next save.
  number.SetChecked(true);
  const int rows = view_ != nullptr ? SelectedSongCount(*view_, *songs_) : 0;
  // The window gets the current mask and the count of selected songs; each mask it chooses goes
  // into the field and the state is told.
  TfTrackNumber window(number.Text(), rows, [this, &number](const std::string& mask) {
    number.SetText(mask);
    StateChanged();
  });
  run(window);
}

// The cover page

std::string TfrTagEditor::CoverCaption() const {
  if (coverPicture_.Empty()) return "Нет обложки";
  // For a 500 by 300 picture the caption ends in "500x300".
  return "Обложка " + std::to_string(coverPicture_.Width()) + "x" + std::to_string(coverPicture_.Height());
}

void TfrTagEditor::SetCoverChecked(bool checked) {
  // A tick first reads the current cover when none was read, since a ticked empty picture removes
  // the cover when the save writes it.
  if (checked && !coverLoaded_) LoadCurrentCover();
  coverChecked_ = checked;
}

void TfrTagEditor::LoadCurrentCover() {
  const std::vector<const TSong*> selected = SelectedSongs();
  // The check box shows only for several songs; the picture is the first selected song's.
  coverCheckBoxVisible_ = selected.size() > 1;
  // Cleared first, so a mode without covers, or an empty selection, shows no picture.
  coverPicture_.Clear();
  if (interfaceMode_ == TInterfaceMode::imFiles && !selected.empty()) LoadCover(selected.front()->FileName, coverPicture_);
  if (interfaceMode_ == TInterfaceMode::imIPod && !selected.empty() && iPodTracks_ != nullptr)
    iPodTracks_->LoadTrackArtwork(*selected.front(), coverPicture_);
  coverLoaded_ = true;
}

// The picture shown becomes the one to write, and the cover page has an unsaved edit.
void TfrTagEditor::TakeCover(TCoverImage picture) {
  coverPicture_ = std::move(picture);
  coverLoaded_ = true;
  coverChecked_ = true;
  MarkModified(TEditorPage::Cover);
  StateChanged();
}

bool TfrTagEditor::LoadCoverFromFile(const std::string& path) {
  TCoverImage picture;
  // Anything the picture cannot load counts as not a JPEG image; the pane's cover stays as it was.
  if (!picture.LoadFromFile(path)) {
    UI().ShowMessage("Файл не является изображением JPEG:\r\n" + path, "Ошибка", TMessageKind::Warning);
    return false;
  }
  TakeCover(std::move(picture));
  return true;
}

std::vector<std::string> TfrTagEditor::FolderPictures() const {
  const std::vector<const TSong*> selected = SelectedSongs();
  // Only a list of files has a folder to look in.
  if (selected.empty() || interfaceMode_ != TInterfaceMode::imFiles) return {};
  TStringFileList pictures{std::string(kJpegMask)};
  // A folder that cannot be listed gives no pictures.
  if (!pictures.SetDirectory(ParentFolder(selected.front()->FileName))) return {};
  std::vector<std::string> paths;
  for (const std::string& name : pictures.Names()) paths.push_back(JoinPath(pictures.Directory(), name));
  return paths;
}

// Only names ending in .jpg or .jpeg are tried; a failed load has already shown its message.
bool TfrTagEditor::DropCover(const std::string& path) { return IsJpegName(path) && LoadCoverFromFile(path); }

void TfrTagEditor::DeleteCover() {
  // Taking an empty picture ticks the cover, so the save removes it; with no picture shown there
  // is nothing to delete.
  if (!coverPicture_.Empty()) TakeCover(TCoverImage());
}

void TfrTagEditor::SaveCoverToFile() {
  if (coverPicture_.Empty()) return;
  // The dialog offers only JPEG names, with jpeg as the default extension.
  const auto path = UI().SaveFile(kSaveFileTitle, kJpegMask, "", "jpeg");
  if (!path) return;
  TBatchResult failures;
  if (const TWriteResult written = WriteWholeFile(*path, coverPicture_.Bytes()); !written)
    failures.Fail(*path, written.Reason());
  ShowFailures(failures);
}

void TfrTagEditor::SetCoverToWrite(TCoverImage picture) { TakeCover(std::move(picture)); }

TWriteResult TfrTagEditor::WriteCover(const std::string& fileName) const {
  // An unticked cover leaves the file's cover as it is.
  if (!coverChecked_) return TWriteResult::Success();
  return coverPicture_.Empty() ? RemoveCover(fileName) : SetCover(fileName, coverPicture_);
}

// The lyrics go when their page was edited, or when their field is ticked for several
// songs; the cover as for files.
TWriteResult TfrTagEditor::WriteIPodTrack(const TSong& edited) const {
  if (iPodTracks_ == nullptr) return TWriteResult::Failure("iPod не подключен");
  TIPodTrackEdit edit;
  // The tags are written only when some field, extra field or repair would change them.
  edit.Tags = WritesFields();
  const bool several = view_ != nullptr && HasSeveralSongsSelected(*view_);
  // With one song, the lyrics go only when the lyrics page was edited.
  edit.Lyrics = Field(TEditorField::Lyrics).FEditing() &&
                (pageModified_[static_cast<int>(TEditorPage::Lyrics)] || several);
  if (coverChecked_) {
    // A ticked empty picture removes the track's artwork; any other ticked picture replaces it.
    edit.Cover = coverPicture_.Empty() ? TIPodTrackEdit::TCover::Remove : TIPodTrackEdit::TCover::Set;
    edit.Picture = &coverPicture_;
  }
  return iPodTracks_->SaveTrack(edited, edit);
}

// The lyrics go to VK only when their page was edited.
TWriteResult TfrTagEditor::WriteVKSong(const TSong& edited) const {
  if (vkWriter_ == nullptr) return TWriteResult::Failure("нет входа во ВКонтакте");
  const bool lyrics =
      Field(TEditorField::Lyrics).FEditing() && pageModified_[static_cast<int>(TEditorPage::Lyrics)];
  return vkWriter_->WriteVKSong(edited, lyrics);
}

// The lyrics page

void TfrTagEditor::LoadLyricsFromFile() {
  const std::vector<std::string> files = UI().OpenFiles("Загрузить из текстового файла", kTextMask);
  if (files.empty()) return;
  std::vector<std::string> lines;
  std::string error;
  // On failure the field keeps its lyrics and the reason is shown.
  if (!LoadTextFileLines(files.front(), lines, error)) {
    UI().ShowMessage("Не удалось прочитать " + files.front() + " (" + error + ")", "Ошибка", TMessageKind::Warning);
    return;
  }
  // The lines are joined with CRLF; ReadNow is not set, so this counts as an edit of the current
  // page.
  Field(TEditorField::Lyrics).SetText(JoinLines(lines));
  StateChanged();
}

void TfrTagEditor::SaveLyricsToFiles() {
  const std::vector<const TSong*> selected = SelectedSongs();
  if (selected.empty()) return;
  TBatchResult failures;
  // One song saves the field's text under a chosen name; several songs save each song's stored
  // lyrics into one chosen folder.
  if (selected.size() == 1) {
    const auto path = UI().SaveFile(kSaveFileTitle, kTextMask, LyricsFileName(*selected.front()), "txt");
    if (!path) return;
    WriteLyrics(*path, Field(TEditorField::Lyrics).Text(), failures);
  } else {
    const auto folder = UI().SelectFolder("Выберите каталог, для сохранения слов песен, выбранных файлов");
    if (!folder) return;
    for (const TSong* song : selected) {
      std::string lyrics = song->Lyrics;
      if (interfaceMode_ == TInterfaceMode::imVK && vkWriter_ != nullptr) {
        try {  // a VK song's lyrics are on the server
          lyrics = vkWriter_->VKLyrics(*song);
        } catch (const EOnlineError& error) {
          UI().ShowMessage("Не удалось сохранить " + song->Artist + " - " + song->Title + "\r\n" + error.what(),
                           "Ошибка", TMessageKind::Warning);
          // The first server error ends the loop; the files written before it stay.
          break;
        }
      }
      // Songs without lyrics are skipped; the file takes the name LyricsFileName gives, inside the
      // chosen folder.
      if (!lyrics.empty()) WriteLyrics(JoinPath(*folder, ExtractFileName(LyricsFileName(*song))), lyrics, failures);
    }
  }
  ShowFailures(failures);
}

void TfrTagEditor::LoadLyricsServices(const std::string& fileName) {
  // The error is set anew on each load: a missing file, an online error, or a file listing no
  // services.
  lyricsServicesError_.clear();
  try {
    if (!lyricsSearch_.LoadFromFile(fileName)) lyricsServicesError_ = "Нет файла сайтов слов песен " + fileName;
  } catch (const EOnlineError& failure) {
    lyricsServicesError_ = failure.what();
  }
  if (lyricsServicesError_.empty() && lyricsSearch_.ServiceCount() == 0)
    lyricsServicesError_ = "В файле " + fileName + " нет сайтов слов песен";
  StateChanged();
}

void TfrTagEditor::SearchLyrics(int service) {
  const int sites = lyricsSearch_.ServiceCount();
  // A service past the list does nothing; a negative one lets FindLyrics try every service.
  if (view_ == nullptr || !pagesVisible_ || sites == 0 || service >= sites) return;
  // With several songs each found text is written straight into its song; with one, it goes into
  // the field.
  const bool intoFiles = HasSeveralSongsSelected(*view_);
  TSongBatch batch(SelectedSongCount(*view_, *songs_));
  std::vector<std::string> misses;
  std::string failure;  // of a setting every look-up needs
  try {
    misses = LookUpSelectedLyrics(service, intoFiles, batch);
  } catch (const EOnlineCancelled&) {
  } catch (const EOnlineError& error) {
    // A cancelled look-up ends quietly; any other online error ends the pass and is shown below.
    failure = error.what();
  }
  // After writing into the songs the field shows the first song's lyrics as they now are.
  if (intoFiles) ShowFirstSongsLyrics();
  // Read before Finish closes the progress dialog.
  const bool stopped = Progress().Stop();
  // Finish shows the write failures itself; written is true when there were none.
  const bool written = batch.Finish(kUnsavedHeading, kLineBreak).Empty();
  constexpr std::string_view kCaption = "Поиск слов песен";
  // A failed setting is shown first; after a stop nothing more is shown; then the misses; the
  // success message only for several songs all written.
  if (!failure.empty())
    UI().ShowMessage(failure, kCaption, TMessageKind::Error);
  else if (stopped)
    return;  // what was found so far stays; the user knows the rest is missing
  else if (!misses.empty())
    UI().ShowMessage("Не найдено для:" + std::string(kLineBreak) + JoinLines(misses), kCaption,
                     TMessageKind::Information);
  else if (intoFiles && written)
    UI().ShowMessage("Слова песен для выбранных файлов успешно найдены и сохранены", kCaption,
                     TMessageKind::Information);
}

std::vector<std::string> TfrTagEditor::LookUpSelectedLyrics(int service, bool intoFiles, TSongBatch& batch) {
  std::vector<std::string> misses;
  for (const TListItem& row : view_->Items()) {
    TSong* song = row.Selected ? SongOfRow(row, *songs_) : nullptr;
    if (song == nullptr) continue;
    if (!batch.Next(song->FileName)) break;
    const std::string name = ExtractFileName(song->FileName);
    // A blank artist or title is a miss without any look-up.
    if (text::Trim(song->Artist).empty() || text::Trim(song->Title).empty()) {
      misses.push_back(name + " (пустое поле название/артист)");
      continue;
    }
    const int found = FindLyrics(*song, service);
    if (found < 0)
      misses.push_back(name + " (" + lyricsSearch_.LyricsErrorMsg() + ")");
    else if (intoFiles)
      WriteFoundLyrics(*song, row.Data - 1, batch);
    else
      TakeFoundLyrics(found);
  }
  return misses;
}

int TfrTagEditor::FindLyrics(const TSong& song, int service) {
  // A negative service means all of them: with 3 services, -1 tries 0, 1 and 2 and stops at the
  // first hit, while 1 tries only service 1.
  const int first = service < 0 ? 0 : service;
  const int last = service < 0 ? lyricsSearch_.ServiceCount() : service + 1;
  for (int site = first; site < last; ++site)
    if (lyricsSearch_.LyricsLookup(site, song.Artist, song.Title)) return site;
  return -1;
}

// One song: the lyrics are an edit of the page, written by "Сохранить".
void TfrTagEditor::TakeFoundLyrics(int service) {
  lyricsAddress_ = lyricsSearch_.LyricsURL();
  lyricsService_ = service;
  Field(TEditorField::Lyrics).SetText(lyricsSearch_.Lyrics());
  MarkModified(TEditorPage::Lyrics);
  StateChanged();
}

// Several songs: each file takes its lyrics at once, as a save of that field alone.
void TfrTagEditor::WriteFoundLyrics(TSong& song, int track, TSongBatch& batch) {
  TSong edited = song;
  edited.Lyrics = lyricsSearch_.Lyrics();
  // Only the lyrics differ from the stored song, so the write changes that field alone.
  if (const TWriteResult written = WriteListSong(interfaceMode_, cueSongs_, track, edited); !written) {
    batch.Fail(song.FileName, written.Reason());
    return;
  }
  // The list's song takes the new lyrics only after the write succeeded.
  song = std::move(edited);
}

// The field shows the first song's lyrics, unless the user is writing their own.
void TfrTagEditor::ShowFirstSongsLyrics() {
  TCustomCheck& lyrics = Field(TEditorField::Lyrics);
  const std::vector<const TSong*> selected = SelectedSongs();
  // A field in edit keeps the user's own text.
  if (lyrics.FEditing() || selected.empty()) return;
  // ReadNow keeps this from counting as an edit or starting a preview.
  ReadNow = true;
  lyrics.SetText(selected.front()->Lyrics);
  ReadNow = false;
  StateChanged();
}

std::string TfrTagEditor::LyricsFileName(const TSong& song) const {
  // A file's lyrics sit beside it under its name with .txt; a VK song's are named "Artist -
  // Title.txt", with invalid characters replaced by '_'.
  if (interfaceMode_ != TInterfaceMode::imVK) return WithExtension(song.FileName, ".txt");
  std::string name = song.Artist + " - " + song.Title + ".txt";
  ReplaceInvalidChars(name, '_');
  return name;
}

// Saving

namespace {
// "fromweb" counts only inside a token: "<title fromweb>", not the plain word.
bool HasFromWebToken(std::string_view mask) {
  // Each "<" opens a token that the next ">" closes; a later "<" opens a new one.
  size_t open = std::string_view::npos;
  for (size_t i = 0; i < mask.size(); ++i) {
    if (mask[i] == '<') open = i;
    if (mask[i] != '>' || open == std::string_view::npos) continue;
    // "<title fromweb>" matches; "fromweb <title>" does not, nor does an unclosed "<title
    // fromweb".
    if (mask.substr(open, i - open).find("fromweb") != std::string_view::npos) return true;
    open = std::string_view::npos;
  }
  return false;
}
}  // namespace

const TSong& TfrTagEditor::MaskSong(const std::string& mask, const TSong& own, const TMaskCounter& counter) const {
  const auto place = static_cast<size_t>(counter.Value());
  // The counter picks the web result in the same place, so the third selected song renders against
  // the third result; past the results, or with no fromweb token, the song's own values are used.
  if (place >= songsFromWeb_.size() || !HasFromWebToken(mask)) return own;
  return songsFromWeb_[place];
}

int TfrTagEditor::SearchAlbumByName(const std::function<bool(TfWebSearchAlbum&)>& show) {
  // A search needs a view and a selection.
  if (view_ == nullptr || !pagesVisible_) return wsrCancelled;
  TSongs found;
  const int result = TfWebSearchAlbum::SearchByAlbumName(*view_, *songs_, found, show);
  // Only an OK result changes the fields.
  if (result == wsrOK) ApplyWebResults(std::move(found));
  return result;
}

int TfrTagEditor::SearchFreeDB(bool firstFound, const std::function<bool(TfWebSearchAlbum&)>& show) {
  if (view_ == nullptr || !pagesVisible_) return wsrCancelled;
  TSongs found;
  const int result = TfWebSearchAlbum::FreeDBSearch(*view_, *songs_, found, firstFound, show);
  if (result == wsrOK) ApplyWebResults(std::move(found));
  return result;
}

int TfrTagEditor::SearchCover(bool showWindow, const std::function<bool(TfWebSearchCover&)>& show) {
  const std::vector<const TSong*> selected = SelectedSongs();
  const auto named = std::find_if(selected.begin(), selected.end(),
                                  [](const TSong* song) { return !song->Artist.empty() && !song->Album.empty(); });
  if (named == selected.end()) {
    UI().ShowMessage("Поле исполнитель или альбом пустое. Поиск невозможен", kProgramTitle, TMessageKind::Warning);
    return wsrCancelled;
  }
  TCoverImage picture;
  std::string error;
  const int result = TfWebSearchCover::AmazonSearch((*named)->Artist, (*named)->Album, showWindow, picture, error, show);
  if (result == wsrOK) TakeCover(std::move(picture));
  // An error and a miss are each shown here; a cancelled search shows nothing.
  if (result == wsrError) UI().ShowMessage(error, kProgramTitle, TMessageKind::Error);
  if (result == wsrNotFound) UI().ShowMessage("Не найдено", kProgramTitle, TMessageKind::Information);
  return result;
}

int TfrTagEditor::SearchAcoustID(const std::function<bool(TfWebSearchTrack&)>& show) {
  if (view_ == nullptr || !pagesVisible_) return wsrCancelled;
  TSongs found;
  const int result = TfWebSearchTrack::AcoustIDSearch(*view_, *songs_, found, show);
  if (result == wsrOK) ApplyWebResults(std::move(found));
  return result;
}

void TfrTagEditor::ApplyWebResults(TSongs songsFromWeb) {
  // An empty result leaves the fields and the previous web songs alone.
  if (songsFromWeb.empty()) return;
  songsFromWeb_ = std::move(songsFromWeb);
  struct TWebField {
    TEditorField Field;
    std::string_view Token;
  };
  static constexpr TWebField kWebFields[] = {{TEditorField::Title, "title"},   {TEditorField::Artist, "artist"},
                                             {TEditorField::Number, "track"},  {TEditorField::Album, "album"},
                                             {TEditorField::Year, "year"},     {TEditorField::Genre, "genre"}};
  for (const TWebField& web : kWebFields) {
    // A CUE track's number is not taken from the web.
    if (web.Field == TEditorField::Number && interfaceMode_ == TInterfaceMode::imCUE) continue;
    TCompactText TSong::*member = Member(web.Field);
    const std::string& first = songsFromWeb_.front().*member;
    // A field takes the value every result shares, or else a fromweb token that MaskSong resolves
    // for each song: titles "A" and "B" give "<title fromweb>", years all "1999" give "1999".
    const bool agree = std::all_of(songsFromWeb_.begin(), songsFromWeb_.end(),
                                   [&](const TSong& song) { return song.*member == first; });
    // A value the service does not give (MusicBrainz has no genre) keeps the songs' own.
    if (agree && first.empty()) continue;
    TCustomCheck& field = Field(web.Field);
    field.SetChecked(true);
    field.SetText(agree ? first : "<" + std::string(web.Token) + " fromweb>");
  }
  // NumberChange marks the page and previews the results at once.
  NumberChange();
  StateChanged();
}

void TfrTagEditor::SetRepairs(std::vector<TRepair> repairs) {
  if (view_ == nullptr || !pagesVisible_) return;
  repairs_.clear();
  // Keyed by the song's address, which Repaired looks up.
  for (TRepair& repair : repairs) repairs_.emplace(repair.Song, std::move(repair));
  // One song's fields show its own texts, which the save writes: they show the repairs.
  if (!HasSeveralSongsSelected(*view_)) {
    // ReadNow keeps these texts from being taken as edits of the fields.
    ReadNow = true;
    for (const auto& [song, repair] : repairs_)
      if (TCustomCheck* field = FieldOf(repair.Member)) field->SetText(repair.Text);
    ReadNow = false;
  }
  MarkModified(TEditorPage::Standard);
  Preview(*view_, *songs_);
  StateChanged();
}

TBatchResult TfrTagEditor::SaveFiles(TListView& view, TSongs& songs) {
  // The progress has one step per selected song.
  TSave save(*this, SelectedSongCount(view, songs));
  for (const TListItem& row : view.Items()) {
    TSong* song = row.Selected ? SongOfRow(row, songs) : nullptr;
    if (song == nullptr) continue;
    // A VK track's file name is its address; people know it by its name.
    const std::string name = interfaceMode_ == TInterfaceMode::imVK ? song->Artist + " - " + song->Title : song->FileName.str();
    // A stop ends the pass; the songs already given are still finished by Finish.
    if (!save.Next(name)) break;
    // row.Data - 1 is the track passed to CUE writes, as in the lyrics look-up.
    save.Save(*song, name, cueSongs_, row.Data - 1);
  }
  TBatchResult failures = save.Finish();
  // VK is told that the pass ended, even after a stop or failures.
  if (interfaceMode_ == TInterfaceMode::imVK && vkWriter_ != nullptr) vkWriter_->VKSaveFinished();
  // When no file took the edits, they stay for another try; once some did, their masks
  // would apply twice, so the fields are read anew.
  if (save.AnyWritten()) ReadFiles(view, songs);
  return failures;
}

TfrTagEditor::TSave::TSave(TfrTagEditor& editor, int count) : editor_(editor), batch_(count) {}

bool TfrTagEditor::TSave::Next(const std::string& name) {
  if (!batch_.Next(name)) return false;
  // In a list of files the name is the file's path: an earlier write of that file is awaited, so
  // it may be read.
  if (editor_.interfaceMode_ == TInterfaceMode::imFiles) batch_.WaitForWrites(name);
  return true;
}

// Files are written on other threads, beside one another; the rest keeps to this one.
void TfrTagEditor::TSave::Save(const TSong& song, TSong* keep, const std::string& name, TCueSongs* cueSongs,
                               int track) {
  // The edited song is built here, since the counter and the fields serve the later songs too; the
  // shared pointer keeps it alive for the write and its callback.
  auto edited = std::make_shared<const TSong>(editor_.EditedSong(song, counter_));
  // One step per song, as in Preview, so masks save the numbers they previewed.
  counter_.Next();
  const bool writesFields = editor_.WritesFields();
  if (editor_.interfaceMode_ != TInterfaceMode::imFiles) {
    // Every mode but files writes at once, here on this thread.
    if (const TWriteResult written = Write(*edited, writesFields, cueSongs, track); !written)
      Fail(name, written.Reason());
    else
      Saved(keep, *edited);
    return;
  }
  // Saved runs only after a successful write; a failed one is listed under the song's name.
  batch_.Write(
      edited->FileName.str(), name, [this, edited, writesFields] { return Write(*edited, writesFields, nullptr, 0); },
      [this, keep, edited] { Saved(keep, *edited); });
}

void TfrTagEditor::TSave::Saved(TSong* keep, TSong edited) {
  TCustomCheck& genre = editor_.Field(TEditorField::Genre);
  // Each new genre reaches AddSavedGenre once per save, however many songs carry it.
  if (genre.FEditing() && savedGenres_.insert(edited.Genre).second) {
    std::vector<std::string> list = genre.Items();
    if (AddSavedGenre(list, edited.Genre)) genre.SetItems(std::move(list));
  }
  // keep may be null; otherwise the list's song becomes the edited one, only after its write
  // succeeded.
  if (keep != nullptr) *keep = std::move(edited);
  anyWritten_ = true;
}

// A save that names no field leaves the tags alone and writes only a file's cover.
TBatchResult TfrTagEditor::TSave::Finish() {
  TIPodTracks* device = editor_.iPodTracks_;
  // The iPod database is committed once, and only when some track was saved.
  if (anyWritten_ && editor_.interfaceMode_ == TInterfaceMode::imIPod && device != nullptr)
    if (const TWriteResult committed = device->Commit(); !committed) batch_.Fail("iPod", committed.Reason());
  return batch_.Finish("Не удалось сохранить", "\r\n");
}

TWriteResult TfrTagEditor::TSave::Write(const TSong& edited, bool writesFields, TCueSongs* cueSongs, int track) const {
  const TInterfaceMode mode = editor_.interfaceMode_;
  // VK and iPod decide for themselves what they write.
  if (mode == TInterfaceMode::imVK) return editor_.WriteVKSong(edited);
  if (mode == TInterfaceMode::imIPod) return editor_.WriteIPodTrack(edited);
  // Files and CUE tracks get their tags written only when something names a field.
  if (writesFields)
    if (TWriteResult written = WriteListSong(mode, cueSongs, track, edited); !written) return written;
  // Only files have a cover to write.
  if (mode != TInterfaceMode::imFiles) return TWriteResult::Success();
  return editor_.WriteCover(edited.FileName);
}

}  // namespace bd
