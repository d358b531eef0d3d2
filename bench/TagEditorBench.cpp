// The tag editor over a selection of 10,000 songs: filling its fields from the
// selection, and the live preview of a typed title in every selected row. Both run on
// every selection change or key press, so each must stay well under a frame of typing.

#include "app/TagEditorFrame.h"
#include "model/SongListView.h"

#include <benchmark/benchmark.h>

#include <string>

namespace bd {
namespace {

constexpr int kSongs = 10000;

// Songs as a large library has them: titles all different, a few hundred artists and
// albums, some years and genres shared, some fields empty.
struct TLibrary {
  TLibrary() {
    for (int i = 0; i < kSongs; ++i) {
      TSong song;
      song.FileName = "/music/artist " + std::to_string(i % 300) + "/" + std::to_string(i) + ".mp3";
      song.Track = std::to_string(i % 14 + 1);
      song.Title = "Song number " + std::to_string(i);
      song.Artist = "Artist " + std::to_string(i % 300);
      song.Album = i % 7 == 0 ? "" : "Album " + std::to_string(i % 900);
      song.Year = std::to_string(1960 + i % 60);
      song.Genre = i % 3 == 0 ? "Rock" : "Pop";
      song.Comment = "comment";
      songs.push_back(song);
      TListItem row;
      row.Caption = ExtractFileName(song.FileName);
      row.SubItems = FileSongSubItems(song);
      row.Data = i + 1;
      row.Selected = true;
      view.Add(std::move(row));
    }
  }

  TListView view{FileSongColumns()};
  TSongs songs;
};

void ReadFilesOfAllSelected(benchmark::State& state) {
  TLibrary library;
  TfrTagEditor editor;
  for (auto _ : state) {
    editor.ReadFiles(library.view, library.songs);
    benchmark::DoNotOptimize(editor.Field(TEditorField::Title).Items().size());
  }
  state.SetItemsProcessed(state.iterations() * kSongs);
}
BENCHMARK(ReadFilesOfAllSelected)->Unit(benchmark::kMillisecond);

void PreviewTypedTitleInAllSelectedRows(benchmark::State& state) {
  TLibrary library;
  TfrTagEditor editor;
  editor.ReadFiles(library.view, library.songs);
  TCustomCheck& title = editor.Field(TEditorField::Title);
  title.SetChecked(true);
  bool odd = false;
  for (auto _ : state) {
    title.SetText(odd ? "<title> (live)" : "<artist> - <title>");  // each key press
    odd = !odd;
    benchmark::DoNotOptimize(library.view.Cell(kSongs - 1, 2).size());
  }
  state.SetItemsProcessed(state.iterations() * kSongs);
}
BENCHMARK(PreviewTypedTitleInAllSelectedRows)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bd
