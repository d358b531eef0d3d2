#pragma once
// The manual tag editor "Ручной": the fields that will be written to the selected
// songs, the cover to write with them, the live preview in the song rows and the save.
// The fields a song row shows are masks evaluated for each song, so that "<title>"
// keeps every song's own title; the others are taken as they stand.

#include "app/SongBatch.h"
#include "base/Result.h"
#include "model/CoverImage.h"
#include "model/CueSongs.h"
#include "model/SongListView.h"
#include "operations/ReplaceText.h"
#include "operations/TagNameGen.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

class TfrTagEditor {
 public:
  // A CUE sheet's tracks are written into `cueSongs`, the sheet their list was read from.
  void SetInterfaceMode(TInterfaceMode mode, TCueSongs* cueSongs = nullptr);
  TInterfaceMode InterfaceMode() const { return interfaceMode_; }

  // The field will be written with `text`: its check box is ticked, or it belongs to
  // the one song selected.
  void SetField(std::string TSong::*field, std::string text);
  // Whether the field's text is a mask: those of a song row's fields are.
  static bool IsMaskField(std::string TSong::*field);
  // "CheckBox1" ticked: the picture becomes the cover of every song saved, and an
  // empty picture removes their covers.
  void SetCoverToWrite(TCoverImage picture);

  // The replacement tables and case choice the mask fields go through (bdtag set's
  // --replace and --case; the window has none checked).
  TRegRep& RegRep() { return regRep_; }

  // The song with the fields set, its masks evaluated for it at the counter's place.
  TSong EditedSong(const TSong& song, const TMaskCounter& counter) const;
  // The live preview: the selected song rows show their songs as they would be saved.
  void Preview(TListView& view, const TSongs& songs) const;

  // One press of "Сохранить" over songs handed in one by one: the selected rows of a
  // list, or the files given to bdtag, each read when its turn comes. The songs are
  // numbered in that order, and the failures are shown once at the end.
  class TSave {
   public:
    TSave(const TfrTagEditor& editor, int count);

    // Shows the song's name; false once the user pressed stop.
    bool Next(std::string_view name) { return batch_.Next(name); }
    // Writes the fields to the song, into its file with the cover when one is to be
    // written, or into track `track` of `cueSongs` for a CUE sheet's track. The song
    // takes the written values; a failure is listed under `name`.
    void Save(TSong& song, const std::string& name, TCueSongs* cueSongs, int track);
    // A song that could not even be read.
    void Fail(std::string name, std::string reason) { batch_.Fail(std::move(name), std::move(reason)); }
    // Closes the progress dialog and shows the failures.
    TBatchResult Finish() { return batch_.Finish("Не удалось сохранить", "\r\n"); }

   private:
    TWriteResult Write(const TSong& edited, TCueSongs* cueSongs, int track) const;

    const TfrTagEditor& editor_;
    TSongBatch batch_;
    TMaskCounter counter_;
  };

  // Saves the selected songs of the list; a song written replaces the list's.
  TBatchResult SaveFiles(TListView& view, TSongs& songs) const;

 private:
  struct TField {
    std::string TSong::*Member;
    std::string Text;
  };

  TWriteResult WriteCover(const std::string& fileName) const;

  TInterfaceMode interfaceMode_ = TInterfaceMode::imFiles;
  TCueSongs* cueSongs_ = nullptr;
  std::vector<TField> fields_;
  std::optional<TCoverImage> cover_;
  TRegRep regRep_;
};

}  // namespace bd
