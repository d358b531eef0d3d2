#include "app/TagGeneratorFrame.h"

#include "app/SongBatch.h"
#include "base/UserInterface.h"
#include "model/MetaData.h"
#include "operations/TagGenerator.h"
#include "operations/TagNameGen.h"
#include "operations/TextFileImport.h"

#include <memory>
#include <utility>

namespace bd {
namespace {

// What a row's caption gives to parse. A file name loses its folder and extension,
// an imported line what follows its last dot (lines are often file names). A text
// built from tags has no extension, so its dots ("Mr. Big", "Vol. 2") stay; "/" in
// tags ("AC/DC", "3/12") is text, and so is ":" in file names here.
std::string TextToParse(std::string_view caption, TfrTagGenerator::TLayer layer) {
  if (layer == TfrTagGenerator::lrTags) return std::string(caption);
  if (layer == TfrTagGenerator::lrFileName) caption.remove_prefix(caption.rfind('/') + 1);
  return std::string(caption.substr(0, caption.rfind('.')));
}

// Parses the selected rows of one preview. The tables and the case choice change the
// fields that the mask names anywhere inside a token.
class TRowParser {
 public:
  TRowParser(std::string_view mask, TfrTagGenerator::TLayer layer, const TRegRep& regRep)
      : mask_(mask), layer_(layer), regRep_(regRep) {
    for (const TRowField& field : kRowFields)
      if (IsInsideToken(mask, field.Token)) cleaned_.push_back(field.Field);
  }

  TSong Parsed(std::string_view caption, const TSong& song) const {
    TSong parsed = song;
    mask_.Parse(TextToParse(caption, layer_), parsed);
    for (const auto field : cleaned_) parsed.*field = regRep_.Apply(parsed.*field);
    return parsed;
  }

 private:
  TParseMask mask_;
  TfrTagGenerator::TLayer layer_;
  const TRegRep& regRep_;
  std::vector<TCompactText TSong::*> cleaned_;
};

// The song with the six values its row shows.
TSong SongWithRowValues(const TSong& song, const TListItem& row) {
  TSong edited = song;
  for (size_t i = 0; i < std::size(kRowFields) && i < row.SubItems.size(); ++i)
    edited.*kRowFields[i].Field = row.SubItems[i];
  return edited;
}

}  // namespace

TfrTagGenerator::TfrTagGenerator()
    : modeButtons_{"Имя файла", "Из тега", "Импорт"},
      maskFiles_{TfrMaskFile("Маска файла"), TfrMaskFile("Маска строки"), TfrMaskFile("Создаем строку из тегов"),
                 TfrMaskFile("Маска строки")} {
  regRep_.OnChange = [this] { Preview(); };
  for (TfrMaskFile& maskFile : maskFiles_) maskFile.OnChange = [this] { Preview(); };
}

void TfrTagGenerator::SetInterfaceMode(TInterfaceMode mode, TCueSongs* cueSongs) {
  interfaceMode_ = mode;
  cueSongs_ = cueSongs;
  std::vector<std::string> buttons{"Из тега", "Импорт"};
  if (mode != TInterfaceMode::imIPod) buttons.insert(buttons.begin(), "Имя файла");
  if (buttons.size() == modeButtons_.size()) return;
  modeButtons_ = std::move(buttons);
  SetModeButton(0);
}

void TfrTagGenerator::StateChanged() {
  if (OnStateChanged) OnStateChanged();
}

void TfrTagGenerator::SetModeButton(int button) {
  if (button < 0 || static_cast<size_t>(button) >= modeButtons_.size()) return;
  modeButton_ = button;
  if (view_ != nullptr) RefreshSongRows(*view_, *songs_);
  Preview();
  StateChanged();
}

TfrTagGenerator::TLayer TfrTagGenerator::Layer() const {
  // Without "Имя файла" the buttons start at the second source.
  return static_cast<TLayer>(modeButton_ + (modeButtons_.size() == 2 ? 1 : 0));
}

void TfrTagGenerator::SetMask(TMaskEntry entry, std::string mask) { maskFiles_[entry].SetText(std::move(mask)); }

bool TfrTagGenerator::OpenTextFile(const std::string& path) {
  std::vector<std::string> lines;
  std::string error;
  if (!LoadTextFileLines(path, lines, error)) {
    UI().ShowMessage(path + ": " + error, "Ошибка", TMessageKind::Error);
    return false;
  }
  textFileImport_ = std::move(lines);
  textFilePath_ = path;
  Preview();
  StateChanged();
  return true;
}

bool TfrTagGenerator::OpenTextFileFromDialog() {
  const std::vector<std::string> files = UI().OpenFiles("Открыть текстовый файл", "*.txt");
  return !files.empty() && OpenTextFile(files.front());
}

bool TfrTagGenerator::ReloadTextFile() { return !textFilePath_.empty() && OpenTextFile(textFilePath_); }

void TfrTagGenerator::ReadFiles(TListView& view, TSongs& songs) {
  view_ = &view;
  songs_ = &songs;
  Preview();
}

void TfrTagGenerator::Preview() {
  if (view_ == nullptr) return;
  ShowSourceTexts(*view_, *songs_);
  const TRowParser parser(Mask(ParseMaskEntry(Layer())), Layer(), regRep_);
  for (int i = 0; i < view_->Count(); ++i) {
    const TListItem& row = view_->Item(i);
    const TSong* song = SongOfRow(row, *songs_);
    if (song == nullptr) continue;
    const TCompactText caption = view_->Caption(i);
    std::vector<TCompactText> subItems = FileSongSubItems(row.Selected ? parser.Parsed(caption, *song) : *song);
    // A CUE sheet's rows keep their own numbering.
    if (interfaceMode_ == TInterfaceMode::imCUE && !view_->Cell(i, 1).empty()) subItems.front() = view_->Cell(i, 1);
    view_->UpdateTexts(i, caption, std::move(subItems));
  }
}

// The captions become the texts that are parsed: for "Из тега" the build mask's text
// of each selected song, for "Импорт" one line of the file per selected row.
void TfrTagGenerator::ShowSourceTexts(TListView& view, const TSongs& songs) const {
  const TLayer layer = Layer();
  if (layer == lrFileName) return;
  view.SetColumnTitle(
      0, layer == lrTags ? std::string("Строка из тега") : "Текстовый файл " + ExtractFileName(textFilePath_));
  TMaskCounter counter;
  size_t nextLine = 0;
  for (int i = 0; i < view.Count(); ++i) {
    const TListItem& row = view.Item(i);
    const TSong* song = SongOfRow(row, songs);
    if (song == nullptr) continue;
    std::string caption = ExtractFileName(song->FileName);
    if (row.Selected && layer == lrTags) {
      std::string built = MaskToText(Mask(frMaskFile3), *song, counter);
      counter.Next();
      if (!built.empty()) caption = std::move(built);
    } else if (row.Selected && nextLine < textFileImport_.size()) {
      caption = textFileImport_[nextLine++];
    }
    view.UpdateTexts(i, std::move(caption), view.SubItems(i));
  }
}

TfrTagGenerator::TMaskEntry TfrTagGenerator::ParseMaskEntry(TLayer layer) {
  switch (layer) {
    case lrTags:
      return frMaskFile4;
    case lrImport:
      return frMaskFile2;
    case lrFileName:
      break;
  }
  return frMaskFile1;
}

TBatchResult TfrTagGenerator::SaveFiles(TListView& view, TSongs& songs) {
  TSongBatch batch(SelectedSongCount(view, songs));
  bool anyWritten = false;
  for (const TListItem& row : view.Items()) {
    TSong* song = SongOfRow(row, songs);
    if (!row.Selected || song == nullptr) continue;
    if (!batch.Next(song->FileName)) break;
    TSong edited = SongWithRowValues(*song, row);
    if (interfaceMode_ == TInterfaceMode::imFiles) {
      // Written beside the next files; the song takes its values once its file has.
      auto shared = std::make_shared<const TSong>(std::move(edited));
      batch.Write(
          song->FileName.str(), ExtractFileName(song->FileName), [shared] { return WriteSong(shared->FileName, *shared); },
          [song, shared, &anyWritten] {
            *song = *shared;
            anyWritten = true;
          });
    } else if (const TWriteResult written = WriteListSong(interfaceMode_, cueSongs_, row.Data - 1, edited, iPodTracks_)) {
      *song = std::move(edited);
      anyWritten = true;
    } else {
      batch.Fail(ExtractFileName(song->FileName), written.Reason());
    }
  }
  if (anyWritten && interfaceMode_ == TInterfaceMode::imIPod) batch.Commit(*iPodTracks_);
  return batch.Finish("Не удалось сохранить ", "\r");
}

}  // namespace bd
