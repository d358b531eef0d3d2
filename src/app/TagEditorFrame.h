#pragma once
// The manual tag editor "Ручной": the fields that will be written to the selected
// songs, the cover to write with them, the live preview in the song rows and the save.
// The fields a song row shows are masks evaluated for each song, so that "<title>"
// keeps every song's own title; the others are taken as they stand.

#include "app/CheckEdit.h"
#include "app/GenreWindow.h"
#include "app/IPodTracks.h"
#include "app/SongBatch.h"
#include "app/TrackNumberWindow.h"
#include "app/VKWriter.h"
#include "app/WebSearchAlbum.h"
#include "app/WebSearchCover.h"
#include "app/WebSearchTrack.h"
#include "base/Result.h"
#include "model/CoverImage.h"
#include "model/CueSongs.h"
#include "model/SongListView.h"
#include "online/LyricsSearch.h"
#include "operations/ReplaceText.h"
#include "operations/TagNameGen.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace bd {

// The fields of the editor, in the order of the design's table; Lyrics is the memo of
// the second page.
enum class TEditorField { Title, Artist, Album, Number, Year, Genre, Comment, Composer, Copyright, URL, Encoder, Lyrics };
inline constexpr int kEditorFieldCount = 12;

// The pages "Стандартные поля", "Слова песни", "Обложка".
enum class TEditorPage { Standard = 0, Lyrics = 1, Cover = 2 };

class TfrTagEditor {
 public:
  TfrTagEditor();
  TfrTagEditor(const TfrTagEditor&) = delete;
  TfrTagEditor& operator=(const TfrTagEditor&) = delete;

  // Adjusts fields and pages to the mode. A CUE sheet's tracks are written into
  // `cueSongs`, the sheet their list was read from.
  void SetInterfaceMode(TInterfaceMode mode, TCueSongs* cueSongs = nullptr);
  TInterfaceMode InterfaceMode() const { return interfaceMode_; }
  // Where the VK mode writes: the VK page.
  void SetVKWriter(TVKWriter* writer) { vkWriter_ = writer; }
  // Where the iPod mode reads covers from and writes to: the iPod page's device.
  void SetIPodTracks(TIPodTracks* tracks) { iPodTracks_ = tracks; }

  TCustomCheck& Field(TEditorField field);
  const TCustomCheck& Field(TEditorField field) const;
  static TCompactText TSong::*Member(TEditorField field);

  // Fills the fields from the selected songs of the list (every selection change and
  // after every save); an unsaved preview is dropped first.
  void ReadFiles(TListView& view, TSongs& songs);
  // The pages and their selector are shown: the list has a usable selection.
  bool PagesVisible() const { return pagesVisible_; }
  // 3, or 2 without the cover page (CUE, VK).
  int PageCount() const;
  // The page button's caption, with " *" while the page has unsaved edits.
  std::string PageCaption(TEditorPage page) const;
  TEditorPage CurrentPage() const { return currentPage_; }
  // Showing the cover page loads the first selected song's cover.
  void SetCurrentPage(TEditorPage page);
  bool Modified() const { return modified_; }

  // The live preview: every field's change, ignored while the fields are being filled.
  void NumberChange();

  // For bdtag: the field will be written with `text`, as if its check box were ticked.
  void SetField(TCompactText TSong::*field, std::string text);
  // Whether the field's text is a mask: those of a song row's fields are.
  static bool IsMaskField(TCompactText TSong::*field);

  // The Genre field's list: the standard names and the user's genres.
  const std::vector<std::string>& GenreList() const { return Field(TEditorField::Genre).Items(); }
  // "Жанр:": the user-genres window, `edit` showing it; the list follows its changes.
  void EditUserGenres(const std::function<void(TfGenreCtr&)>& edit);
  // "Номер:": ticks the Number field and opens the numbering window, `run` showing it.
  void NumberTrack(const std::function<void(TfTrackNumber&)>& run);

  // The cover page. "CheckBox1" ticked: the picture shown (or its absence) becomes the
  // cover of every song saved.
  const TCoverImage& CoverPicture() const { return coverPicture_; }
  // "Обложка %dx%d" or "Нет обложки".
  std::string CoverCaption() const;
  bool CoverCheckBoxVisible() const { return coverCheckBoxVisible_; }
  bool CoverChecked() const { return coverChecked_; }
  void SetCoverChecked(bool checked);
  // Shown in grey while the check box is shown and unticked.
  bool CoverGrey() const { return coverCheckBoxVisible_ && !coverChecked_; }
  // "Загрузить из файла", its drop-down and a dropped file: false, with the reason
  // shown, for a file that is no JPEG picture.
  bool LoadCoverFromFile(const std::string& path);
  // The drop-down: the JPEG files of the first selected song's folder.
  std::vector<std::string> FolderPictures() const;
  // A dropped file is taken when its name ends in ".jpg" or ".jpeg".
  bool DropCover(const std::string& path);
  void DeleteCover();
  // "Сохранить в файл": the picture shown as a JPEG file, asked for by the dialog.
  void SaveCoverToFile();
  void SetCoverToWrite(TCoverImage picture);  // for bdtag

  // The lyrics page: "Загрузить из текстового файла " and "Сохранить в файл".
  void LoadLyricsFromFile();
  void SaveLyricsToFiles();

  // The replacement tables and case choice the mask fields go through (bdtag set's
  // --replace and --case; the window has none checked).
  TRegRep& RegRep() { return regRep_; }

  // The song with the fields written, its masks evaluated for it at the counter's place.
  TSong EditedSong(const TSong& song, const TMaskCounter& counter) const;
  // The selected song rows show their songs as they would be saved.
  void Preview(TListView& view, const TSongs& songs) const;

  // One press of "Сохранить" over songs handed in one by one: the selected rows of a
  // list, or the files given to bdtag, each read when its turn comes. The songs are
  // numbered in that order, and the failures are shown once at the end.
  class TSave {
   public:
    TSave(TfrTagEditor& editor, int count);

    // Shows the song's name; false once the user pressed stop. A file's name waits for
    // its file's earlier writes, so that it is read as they left it.
    bool Next(const std::string& name);
    // Writes the fields to the song, into its file with the cover when one is to be
    // written, or into track `track` of `cueSongs` for a CUE sheet's track. The song
    // takes the written values, and a new genre joins the genre list; a failure is
    // listed under `name`. A file is written beside the next ones, and `song` must last
    // until Finish.
    void Save(TSong& song, const std::string& name, TCueSongs* cueSongs, int track) {
      Save(song, &song, name, cueSongs, track);
    }
    // The same for a song no one keeps.
    void Save(TSong&& song, const std::string& name, TCueSongs* cueSongs, int track) {
      Save(song, nullptr, name, cueSongs, track);
    }
    // A song that could not even be read.
    void Fail(std::string name, std::string reason) { batch_.Fail(std::move(name), std::move(reason)); }
    // Writes an iPod's database once for the whole save, closes the progress dialog and
    // shows the failures.
    TBatchResult Finish();
    // Some file took the edits: the fields are read anew from the saved songs.
    bool AnyWritten() const { return anyWritten_; }

   private:
    TWriteResult Write(const TSong& edited, bool writesFields, TCueSongs* cueSongs, int track) const;
    void Save(const TSong& song, TSong* keep, const std::string& name, TCueSongs* cueSongs, int track);
    void Saved(TSong* keep, TSong edited);

    TfrTagEditor& editor_;
    TSongBatch batch_;
    TMaskCounter counter_;
    // The genres saved so far, each offered to the genre list once, not once a song.
    std::unordered_set<std::string> savedGenres_;
    bool anyWritten_ = false;
  };

  // The songs of the selected rows, in list order.
  std::vector<const TSong*> SelectedSongs() const;

  // A repaired text of one field of a song of the list, from the text-repair window.
  struct TRepair {
    const TSong* Song;
    TCompactText TSong::*Member;
    std::string Text;
  };
  // The repairs become edits like the user's: previewed in the rows, written by the
  // next save together with the fields, dropped with any unsaved preview.
  void SetRepairs(std::vector<TRepair> repairs);

  // An online look-up's songs, one per selected row in list order: each of the six
  // row fields gets the value they share, or "<title fromweb>" and the like when they
  // differ, ticked and previewed; a field that all of them leave empty is left alone. A mask with "fromweb" in a token then reads the
  // web song of the row's place instead of the row's own song.
  void ApplyWebResults(TSongs songsFromWeb);
  const TSongs& SongsFromWeb() const { return songsFromWeb_; }
  // "Поиск по названию альбома": the album window over the selected songs, `show`
  // showing it; its songs are applied on OK. The window's result number.
  int SearchAlbumByName(const std::function<bool(TfWebSearchAlbum&)>& show);
  // "FreeDB" (the first match, `firstFound`) and its "Выбрать" (the window).
  int SearchFreeDB(bool firstFound, const std::function<bool(TfWebSearchAlbum&)>& show);
  // The cover page's "Искать в интернете" (automatic choice) and its "Выбрать"
  // (`showWindow`: the cover window, `show` showing it): the artist and album of the
  // first selected song that has both; the chosen picture is taken as a loaded one.
  int SearchCover(bool showWindow, const std::function<bool(TfWebSearchCover&)>& show);
  // "Поиск по аудио отпечатку": the track search over the selected songs, `show`
  // showing its choice window; the songs found are applied.
  int SearchAcoustID(const std::function<bool(TfWebSearchTrack&)>& show);

  // The lyrics sites of the service file ("lyrics.js"); without any the lyrics search
  // is off and `LyricsServicesError()` says why.
  void LoadLyricsServices(const std::string& fileName);
  const TLyricsSearch& LyricsSearch() const { return lyricsSearch_; }
  const std::string& LyricsServicesError() const { return lyricsServicesError_; }
  // The lyrics page's "Искать в интернете": every site in turn (`service` -1) or the
  // one site of its menu item, for each selected song with an artist and a title.
  // One song: the lyrics found go into the field; several: into each file at once.
  void SearchLyrics(int service);
  // The address of the page one song's lyrics came from; empty until found.
  const std::string& LyricsAddress() const { return lyricsAddress_; }
  // The site that found them, checked in the menu; -1 when none.
  int LyricsService() const { return lyricsService_; }

  // "Сохранить": saves the selected songs of the list, a song written replacing the
  // list's, then fills the fields again.
  TBatchResult SaveFiles(TListView& view, TSongs& songs);

  // The fields, pages or cover changed otherwise than by the user's typing (a new
  // selection, a save, a mode): a front end shows them again.
  std::function<void()> OnStateChanged;

 private:
  // bdtag's fields that the window has no control for (band, publisher).
  struct TExtraField {
    TCompactText TSong::*Member;
    std::string Text;
  };

  TCustomCheck* FieldOf(TCompactText TSong::*member);
  void FillFields(const TSong& first);
  void MergeFields(const TSong& song);
  void DropPreview();
  void MarkModified(TEditorPage page);
  void StateChanged() const;
  bool WritesFields() const;
  std::vector<std::string> RowTexts(const TSong& song, const TMaskCounter& counter) const;
  std::string LyricsFileName(const TSong& song) const;
  void TakeCover(TCoverImage picture);
  TWriteResult WriteCover(const std::string& fileName) const;
  TWriteResult WriteVKSong(const TSong& edited) const;
  TWriteResult WriteIPodTrack(const TSong& edited) const;
  void LoadCurrentCover();
  // The song a field's mask reads at the counter's place: the web song for "fromweb".
  const TSong& MaskSong(const std::string& mask, const TSong& own, const TMaskCounter& counter) const;
  // The song with the repairs of its fields.
  TSong Repaired(const TSong& song) const;
  // The lyrics of the selected songs; the songs without them, each with the reason.
  std::vector<std::string> LookUpSelectedLyrics(int service, bool intoFiles, TSongBatch& batch);
  // The site that has the song's lyrics, -1 when none of those asked has.
  int FindLyrics(const TSong& song, int service);
  void TakeFoundLyrics(int service);
  void WriteFoundLyrics(TSong& song, int track, TSongBatch& batch);
  void ShowFirstSongsLyrics();

  TInterfaceMode interfaceMode_ = TInterfaceMode::imFiles;
  TCueSongs* cueSongs_ = nullptr;
  TVKWriter* vkWriter_ = nullptr;
  TIPodTracks* iPodTracks_ = nullptr;
  std::vector<TCustomCheck> fields_;  // by TEditorField
  std::vector<TExtraField> extraFields_;
  TListView* view_ = nullptr;
  TSongs* songs_ = nullptr;
  bool ReadNow = false;
  bool modified_ = false;
  bool pagesVisible_ = false;
  TEditorPage currentPage_ = TEditorPage::Standard;
  bool pageModified_[3] = {};
  TCoverImage coverPicture_;
  bool coverLoaded_ = false;  // coverPicture_ belongs to the selection
  bool coverCheckBoxVisible_ = false;
  bool coverChecked_ = false;
  TRegRep regRep_;
  // By song, so that a preview of many songs looks each one's up once.
  std::unordered_multimap<const TSong*, TRepair> repairs_;
  TSongs songsFromWeb_;
  TLyricsSearch lyricsSearch_;
  std::string lyricsServicesError_;
  std::string lyricsAddress_;
  int lyricsService_ = -1;
};

}  // namespace bd
