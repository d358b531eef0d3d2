/*
 * Builds the encoding-repair list for the tag editor's selection. The selected songs are copied,
 * each with its folder as its album key. Each proposed fix becomes a ticked row tied back to its
 * song. Apply hands the new text of the ticked rows to the editor as repairs.
 */
#include "app/FixTextWindow.h"

#include <cstdio>

namespace bd {
namespace {

// Gives the folder part of a path: for example, "/music/a.mp3" gives "/music". A name without a
// slash gives an empty text.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

TfFixText::TfFixText(const TfrTagEditor& editor) {
  const std::vector<const TSong*> selected = editor.SelectedSongs();
  TSongs songs;
  std::vector<std::string> albums;
  for (const TSong* song : selected) {
    songs.push_back(*song);
    albums.push_back(FolderOf(song->FileName));
  }
  for (TTextFix& fix : FindTextFixes(songs, albums)) {
    // fix.Song indexes the copied songs, which follow the selection's order, so it also picks the
    // matching selected pointer.
    const TSong* song = selected[fix.Song];
    rows_.push_back({std::move(fix), song, true});
  }
}

const std::vector<std::string>& TfFixText::Columns() {
  static const std::vector<std::string> kColumns = {"Файл", "Поле", "Было", "Стало", "Кодировка", "Уверенность"};
  return kColumns;
}

std::vector<std::string> TfFixText::Cells(int row) const {
  const TRow& r = rows_[static_cast<size_t>(row)];
  char confidence[16];
  // For example, a confidence of 0.873 shows as "87%".
  std::snprintf(confidence, sizeof confidence, "%.0f%%", r.Fix.Confidence * 100);
  return {ExtractFileName(r.Song->FileName), std::string(SongFieldCaption(r.Fix.Field)), r.Fix.Before, r.Fix.After,
          r.Fix.Encoding, confidence};
}

void TfFixText::SetChecked(int row, bool checked) { rows_[static_cast<size_t>(row)].Checked = checked; }

int TfFixText::CheckedCount() const {
  int count = 0;
  for (const TRow& row : rows_) count += row.Checked;
  return count;
}

void TfFixText::Apply(TfrTagEditor& editor) const {
  std::vector<TfrTagEditor::TRepair> repairs;
  for (const TRow& row : rows_)
    if (row.Checked) repairs.push_back({row.Song, MemberOf(row.Fix.Field), row.Fix.After});
  editor.SetRepairs(std::move(repairs));
}

}  // namespace bd
