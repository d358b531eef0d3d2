#pragma once
// The frame "Имя файла": new names for the selected songs' files, built from their
// tags or from the lines of a text file and shown as the captions of their rows
// before the files are moved; for a CUE sheet, the FILE of the selected tracks.

#include "app/MaskFileFrame.h"
#include "base/Result.h"
#include "model/CueSongs.h"
#include "model/SongListView.h"
#include "operations/RenameGenerator.h"
#include "operations/ReplaceText.h"
#include "operations/TagNameGen.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bd {

class TfrRenameGenerator {
 public:
  enum TLayer { lrTags = 0, lrImport = 1 };  // "Тег файла", "Импорт"
  static constexpr int kMinCutLength = 1;
  static constexpr int kMaxCutLength = 255;
  static constexpr int kDefaultCutLength = 127;

  // Takes the replacement character and the track digits from the settings.
  TfrRenameGenerator();
  // The replacement frame calls back into the generator it belongs to.
  TfrRenameGenerator(const TfrRenameGenerator&) = delete;
  TfrRenameGenerator& operator=(const TfrRenameGenerator&) = delete;

  // A CUE sheet's tracks get a new FILE in `cueFile` instead of renamed files;
  // `cueSongs`, the sheet their list was read from, then reads it again, so that its
  // tag writes keep the new FILE lines.
  void SetInterfaceMode(TInterfaceMode mode, std::string cueFile = {}, TCueSongs* cueSongs = nullptr);
  TInterfaceMode InterfaceMode() const { return interfaceMode_; }

  int Layer() const { return layer_; }
  void SetLayer(int layer);
  // The mask entry "Маска файла" with the saved masks.
  TfrMaskFile& MaskFile() { return frMaskFile1_; }
  const std::string& Mask() const { return frMaskFile1_.Text(); }
  void SetMask(std::string mask) { frMaskFile1_.SetText(std::move(mask)); }
  // Digits of every track token (1 to 3), written to "FrmNmTrk".
  int IndexFrmNmTrk() const { return indexFrmNmTrk_; }
  void SetIndexFrmNmTrk(int digits);
  const std::string& ReplaceSymbol() const { return replaceSymbol_.Value(); }
  // False, keeping the current one, when the first character is not allowed.
  bool SetReplaceSymbol(std::string_view symbol);
  // The button "Замена недопустимых символов".
  void ChangeReplaceSymbol();
  // "Использовать юникодовые символы в имени файла"; up sends names through the
  // 8-bit code page.
  bool UnicodeNames() const { return unicodeNames_; }
  void SetUnicodeNames(bool down);
  // "Обрезать имя файла" and its length (1 to 255; the extension does not count).
  bool CutNames() const { return cutNames_; }
  int CutLength() const { return cutLength_; }
  void SetCutNames(bool down);
  void SetCutLength(int length);
  // The replacement tables and case choice applied to every new name.
  TRegRep& RegRep() { return regRep_; }
  // Loads the lines of "Импорт"; false, with the system's message, when unreadable.
  bool OpenTextFile(const std::string& path, std::string& error);
  // "Открыть текстовый файл": the file the user chooses; an unreadable one is reported.
  bool OpenTextFileFromDialog();
  // The file of "Импорт", empty until one is opened; "Изменить" edits it.
  const std::string& TextFilePath() const { return textFilePath_; }
  // Reads the edited file again.
  bool ReloadTextFile(std::string& error) { return OpenTextFile(textFilePath_, error); }

  // The CUE sheet's FILE text, a plain name or a mask; usable while rows are selected.
  const std::string& CueText() const { return cueText_; }
  bool CueTextEnabled() const { return cueTextEnabled_; }
  void SetCueText(std::string text);
  // The browse button: an audio file chosen by the user, named relative to the sheet.
  void BrowseCueFile();

  // Remembers the list and its songs and shows every song row's new name as its
  // caption; unselected rows keep their names.
  void ReadFiles(TListView& view, TSongs& songs);
  // Renames the selected songs' files to their captions, or sets their tracks' FILE;
  // the songs follow. The failures are shown once and given back.
  TBatchResult RenameFiles(TListView& view, TSongs& songs);

 private:
  std::string NewName(const TSong& song, std::string name, const std::string& mask, TMaskCounter& counter,
                      size_t& nextLine) const;
  std::string CueFileText(std::string_view path) const;
  TBatchResult RenameSongFiles(const TListView& view, TSongs& songs) const;
  TBatchResult RenameCueFiles(const TListView& view, TSongs& songs);
  void ShowCueCaptions(TListView& view, const TSongs& songs) const;
  void Changed();

  TListView* view_ = nullptr;
  TSongs* songs_ = nullptr;
  TInterfaceMode interfaceMode_ = TInterfaceMode::imFiles;
  std::string cueFile_;
  TCueSongs* cueSongs_ = nullptr;
  int layer_ = lrTags;
  TfrMaskFile frMaskFile1_;
  int indexFrmNmTrk_;
  TReplaceSymbol replaceSymbol_;
  bool unicodeNames_ = true;
  bool cutNames_ = false;
  int cutLength_ = kDefaultCutLength;
  TRegRep regRep_;
  std::vector<std::string> textFileImport_;
  std::string textFilePath_;
  std::string cueText_;
  bool cueTextEnabled_ = false;
};

}  // namespace bd
