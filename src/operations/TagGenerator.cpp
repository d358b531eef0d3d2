#include "operations/TagGenerator.h"

#include "base/Progress.h"
#include "base/UserInterface.h"
#include "base/Text.h"
#include "operations/TagNameGen.h"
#include "operations/TextFileImport.h"

#include <utility>

namespace bd {
namespace {

struct TParseField {
  std::string_view Name;
  std::string TSong::*Field;
};

// In the order of a song row's sub-items.
constexpr TParseField kParseFields[] = {
    {"track", &TSong::Track}, {"title", &TSong::Title}, {"artist", &TSong::Artist},
    {"album", &TSong::Album}, {"year", &TSong::Year},   {"genre", &TSong::Genre},
};

int CaseModeOf(std::string_view modifier) {
  for (int mode = 1; mode <= 4; ++mode)
    if (modifier == "reg" + std::to_string(mode)) return mode;
  return 0;
}

const TParseField* ParseFieldNamed(std::string_view name) {
  for (const TParseField& field : kParseFields)
    if (field.Name == name) return &field;
  return nullptr;
}

// What a row's caption gives to parse. A file name loses its folder and extension,
// an imported line what follows its last dot (lines are often file names). A text
// built from tags has no extension, so its dots ("Mr. Big", "Vol. 2") stay; "/" in
// tags ("AC/DC", "3/12") is text, and so is ":" in file names here.
std::string TextToParse(std::string_view caption, TTagGenerator::TLayer layer) {
  if (layer == TTagGenerator::lrTags) return std::string(caption);
  if (layer == TTagGenerator::lrFileName) caption.remove_prefix(caption.rfind('/') + 1);
  return std::string(caption.substr(0, caption.rfind('.')));
}

// A parse mask read once, to cut any number of texts.
class TParseMask {
 public:
  explicit TParseMask(std::string_view mask) {
    size_t position = 0;
    for (;;) {
      const size_t open = mask.find('<', position);
      const size_t close = open == std::string_view::npos ? open : mask.find('>', open + 1);
      if (close == std::string_view::npos) return;
      AddToken(mask.substr(position, open - position), mask.substr(open + 1, close - open - 1));
      position = close + 1;
    }
  }

  void Parse(std::string_view text, TSong& song) const {
    const std::vector<std::string> values = Values(std::string(text));
    for (size_t i = 0; i < tokens_.size() && i < values.size(); ++i) {
      const TToken& token = tokens_[i];
      if (token.Field == nullptr) continue;  // a piece that is skipped
      song.*token.Field = token.CaseMode == 0 ? values[i] : ChangeCase(values[i], token.CaseMode);
    }
  }

 private:
  struct TToken {
    std::string Separator;  // the literal text before the token
    std::string TSong::*Field;
    int CaseMode;  // of the first modifier
  };

  void AddToken(std::string_view separator, std::string_view written) {
    const TMaskToken token = ParseMaskToken(written);
    const TParseField* field = ParseFieldNamed(token.Name);
    tokens_.push_back({std::string(separator), field ? field->Field : nullptr,
                       token.Modifiers.empty() ? 0 : CaseModeOf(token.Modifiers.front())});
  }

  // Each separator's first occurrence, counted from the start of the text as it
  // stands, becomes a line break; the lines are the values.
  std::vector<std::string> Values(std::string text) const {
    for (const TToken& token : tokens_) {
      if (token.Separator.empty()) continue;
      const size_t found = text.find(token.Separator);
      if (found != std::string::npos) text.replace(found, token.Separator.size(), "\n");
    }
    std::vector<std::string> values = text::SplitLines(text);
    // The text began with a separator.
    if (!values.empty() && values.front().empty()) values.erase(values.begin());
    return values;
  }

  std::vector<TToken> tokens_;
};

// Parses the selected rows of one preview. The tables and the case choice change the
// fields that the mask names anywhere inside a token.
class TRowParser {
 public:
  TRowParser(std::string_view mask, TTagGenerator::TLayer layer, const TRegRep& regRep)
      : mask_(mask), layer_(layer), regRep_(regRep) {
    for (const TParseField& field : kParseFields)
      if (IsInsideToken(mask, field.Name)) cleaned_.push_back(field.Field);
  }

  TSong Parsed(std::string_view caption, const TSong& song) const {
    TSong parsed = song;
    mask_.Parse(TextToParse(caption, layer_), parsed);
    for (const auto field : cleaned_) parsed.*field = regRep_.Apply(parsed.*field);
    return parsed;
  }

 private:
  TParseMask mask_;
  TTagGenerator::TLayer layer_;
  const TRegRep& regRep_;
  std::vector<std::string TSong::*> cleaned_;
};

// The song with the six values its row shows.
TSong SongWithRowValues(const TSong& song, const TListItem& row) {
  TSong edited = song;
  for (size_t i = 0; i < std::size(kParseFields) && i < row.SubItems.size(); ++i)
    edited.*kParseFields[i].Field = row.SubItems[i];
  return edited;
}

int SelectedSongCount(const TListView& view, const TSongs& songs) {
  int count = 0;
  for (const TListItem& row : view.Items())
    if (row.Selected && SongOfRow(row, songs) != nullptr) ++count;
  return count;
}

}  // namespace

void ParseByMask(std::string_view mask, std::string_view text, TSong& song) { TParseMask(mask).Parse(text, song); }

TTagGenerator::TTagGenerator() : modeButtons_{"Имя файла", "Из тега", "Импорт"} {
  regRep_.OnChange = [this] { Preview(); };
}

void TTagGenerator::SetInterfaceMode(TInterfaceMode mode) {
  interfaceMode_ = mode;
  std::vector<std::string> buttons{"Из тега", "Импорт"};
  if (mode != TInterfaceMode::imIPod) buttons.insert(buttons.begin(), "Имя файла");
  if (buttons.size() == modeButtons_.size()) return;
  modeButtons_ = std::move(buttons);
  SetModeButton(0);
}

void TTagGenerator::SetModeButton(int button) {
  if (button < 0 || static_cast<size_t>(button) >= modeButtons_.size()) return;
  modeButton_ = button;
  if (view_ != nullptr) RefreshSongRows(*view_, *songs_);
  Preview();
}

TTagGenerator::TLayer TTagGenerator::Layer() const {
  // Without "Имя файла" the buttons start at the second source.
  return static_cast<TLayer>(modeButton_ + (modeButtons_.size() == 2 ? 1 : 0));
}

void TTagGenerator::SetMask(TMaskEntry entry, std::string mask) {
  masks_[entry] = std::move(mask);
  Preview();
}

bool TTagGenerator::OpenTextFile(const std::string& path) {
  std::vector<std::string> lines;
  std::string error;
  if (!LoadTextFileLines(path, lines, error)) {
    UI().ShowMessage(path + ": " + error, "Ошибка", TMessageKind::Error);
    return false;
  }
  textFileImport_ = std::move(lines);
  textFileName_ = ExtractFileName(path);
  Preview();
  return true;
}

void TTagGenerator::ReadFiles(TListView& view, TSongs& songs) {
  view_ = &view;
  songs_ = &songs;
  Preview();
}

void TTagGenerator::Preview() {
  if (view_ == nullptr) return;
  ShowSourceTexts(*view_, *songs_);
  const TRowParser parser(masks_[ParseMaskEntry(Layer())], Layer(), regRep_);
  for (int i = 0; i < view_->Count(); ++i) {
    const TListItem& row = view_->Item(i);
    const TSong* song = SongOfRow(row, *songs_);
    if (song == nullptr) continue;
    std::vector<std::string> subItems = FileSongSubItems(row.Selected ? parser.Parsed(row.Caption, *song) : *song);
    // A CUE sheet's rows keep their own numbering.
    if (interfaceMode_ == TInterfaceMode::imCUE && !row.SubItems.empty()) subItems.front() = row.SubItems.front();
    view_->UpdateTexts(i, row.Caption, std::move(subItems));
  }
}

// The captions become the texts that are parsed: for "Из тега" the build mask's text
// of each selected song, for "Импорт" one line of the file per selected row.
void TTagGenerator::ShowSourceTexts(TListView& view, const TSongs& songs) const {
  const TLayer layer = Layer();
  if (layer == lrFileName) return;
  view.SetColumnTitle(0, layer == lrTags ? std::string("Строка из тега") : "Текстовый файл " + textFileName_);
  TMaskCounter counter;
  size_t nextLine = 0;
  for (int i = 0; i < view.Count(); ++i) {
    const TListItem& row = view.Item(i);
    const TSong* song = SongOfRow(row, songs);
    if (song == nullptr) continue;
    std::string caption = ExtractFileName(song->FileName);
    if (row.Selected && layer == lrTags) {
      std::string built = MaskToText(masks_[frMaskFile3], *song, counter);
      counter.Next();
      if (!built.empty()) caption = std::move(built);
    } else if (row.Selected && nextLine < textFileImport_.size()) {
      caption = textFileImport_[nextLine++];
    }
    view.UpdateTexts(i, std::move(caption), row.SubItems);
  }
}

TTagGenerator::TMaskEntry TTagGenerator::ParseMaskEntry(TLayer layer) {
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

bool TTagGenerator::SaveFiles(TListView& view, TSongs& songs) {
  TProgress& progress = Progress();
  progress.Init();
  progress.SetMaximum(SelectedSongCount(view, songs));
  int position = 0;
  std::string failures;
  for (const TListItem& row : view.Items()) {
    TSong* song = SongOfRow(row, songs);
    if (!row.Selected || song == nullptr) continue;
    progress.SetHandle(song->FileName);
    progress.SetPosition(position++);
    if (progress.Stop()) break;
    TSong edited = SongWithRowValues(*song, row);
    if (const auto reason = WriteRowSong(row, edited))
      failures += "\r" + ExtractFileName(song->FileName) + " (" + *reason + ")";
    else
      *song = std::move(edited);
    ProcessMessages();
  }
  progress.Close();
  if (!failures.empty()) UI().ShowMessage("Не удалось сохранить " + failures, "Ошибка", TMessageKind::Warning);
  return failures.empty();
}

std::optional<std::string> TTagGenerator::WriteRowSong(const TListItem& row, const TSong& song) const {
  switch (interfaceMode_) {
    case TInterfaceMode::imFiles:
      if (WriteSong(song.FileName, song)) return std::nullopt;
      break;
    case TInterfaceMode::imCUE:
      if (WriteCueSong(row.Data - 1, song)) return std::nullopt;
      break;
    case TInterfaceMode::imIPod:
    case TInterfaceMode::imVK:
      return "запись в эту коллекцию пока не поддерживается";
  }
  return LastWriteError();
}

}  // namespace bd
