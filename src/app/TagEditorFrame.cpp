#include "app/TagEditorFrame.h"

#include "model/MetaData.h"

#include <algorithm>
#include <utility>

namespace bd {

void TfrTagEditor::SetInterfaceMode(TInterfaceMode mode, TCueSongs* cueSongs) {
  interfaceMode_ = mode;
  cueSongs_ = cueSongs;
}

void TfrTagEditor::SetField(std::string TSong::*field, std::string text) {
  const auto ticked =
      std::find_if(fields_.begin(), fields_.end(), [field](const TField& f) { return f.Member == field; });
  if (ticked != fields_.end())
    ticked->Text = std::move(text);
  else
    fields_.push_back({field, std::move(text)});
}

bool TfrTagEditor::IsMaskField(std::string TSong::*field) {
  return std::any_of(std::begin(kRowFields), std::end(kRowFields),
                     [field](const TRowField& rowField) { return rowField.Field == field; });
}

void TfrTagEditor::SetCoverToWrite(TCoverImage picture) { cover_ = std::move(picture); }

TSong TfrTagEditor::EditedSong(const TSong& song, const TMaskCounter& counter) const {
  TSong edited = song;
  for (const TField& field : fields_) {
    const bool mask = IsMaskField(field.Member);
    edited.*field.Member = mask ? regRep_.Apply(MaskToText(field.Text, song, counter)) : field.Text;
  }
  return edited;
}

void TfrTagEditor::Preview(TListView& view, const TSongs& songs) const {
  TMaskCounter counter;
  for (int i = 0; i < view.Count(); ++i) {
    const TListItem& row = view.Item(i);
    const TSong* song = row.Selected ? SongOfRow(row, songs) : nullptr;
    if (song == nullptr) continue;
    view.UpdateTexts(i, row.Caption, FileSongSubItems(EditedSong(*song, counter)));
    counter.Next();
  }
}

TBatchResult TfrTagEditor::SaveFiles(TListView& view, TSongs& songs) const {
  TSave save(*this, SelectedSongCount(view, songs));
  for (const TListItem& row : view.Items()) {
    TSong* song = row.Selected ? SongOfRow(row, songs) : nullptr;
    if (song == nullptr) continue;
    if (!save.Next(song->FileName)) break;
    save.Save(*song, song->FileName, cueSongs_, row.Data - 1);
  }
  return save.Finish();
}

TWriteResult TfrTagEditor::WriteCover(const std::string& fileName) const {
  if (!cover_) return TWriteResult::Success();
  return cover_->Empty() ? RemoveCover(fileName) : SetCover(fileName, *cover_);
}

TfrTagEditor::TSave::TSave(const TfrTagEditor& editor, int count) : editor_(editor), batch_(count) {}

void TfrTagEditor::TSave::Save(TSong& song, const std::string& name, TCueSongs* cueSongs, int track) {
  TSong edited = editor_.EditedSong(song, counter_);
  counter_.Next();
  if (const TWriteResult written = Write(edited, cueSongs, track))
    song = std::move(edited);
  else
    Fail(name, written.Reason());
}

// A save that names no field leaves the tags of a file alone and writes only its cover.
TWriteResult TfrTagEditor::TSave::Write(const TSong& edited, TCueSongs* cueSongs, int track) const {
  const TInterfaceMode mode = editor_.interfaceMode_;
  if (mode != TInterfaceMode::imFiles) return WriteListSong(mode, cueSongs, track, edited);
  if (!editor_.fields_.empty())
    if (TWriteResult written = WriteSong(edited.FileName, edited); !written) return written;
  return editor_.WriteCover(edited.FileName);
}

}  // namespace bd
