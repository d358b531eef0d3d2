#pragma once
// A song list for the frames to work on: rows as the list shows them, for songs whose
// files are made only where a test writes them.

#include "ScriptedUI.h"
#include "TestSupport.h"
#include "model/MetaData.h"
#include "model/SongFixtures.h"
#include "model/SongListView.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace bd::test {

class TSongListTest : public ::testing::Test {
 protected:
  // The row of a song; its file is not made.
  int AddSong(const std::string& path, TSong tags, bool selected = true) {
    tags.FileName = path;
    songs.push_back(tags);
    TListItem row;
    row.Caption = ExtractFileName(path);
    row.SubItems = FileSongSubItems(tags);
    row.Data = static_cast<int>(songs.size());
    row.Selected = selected;
    return view.Add(std::move(row));
  }

  // An MP3 file with tags, listed.
  int AddMp3(const std::string& name, const TSong& tags = {}, bool selected = true) {
    const std::string path = dir.WriteFile(name, MpegFrames(4));
    const TWriteResult written = WriteSong(path, tags);
    EXPECT_TRUE(written) << written.Reason();
    return AddSong(path, tags, selected);
  }

  // "album.cue" after `header`: a track a second of a WAV image for each title (up to 9).
  std::string WriteCueAlbum(const std::string& header, const std::vector<std::string>& titles) {
    dir.WriteFile("image.wav", Wav(1, 8000, std::string(16000 * titles.size(), '\0')));
    std::string sheet = header + "FILE \"image.wav\" WAVE\n";
    for (size_t i = 0; i < titles.size(); ++i)
      sheet += "  TRACK 0" + std::to_string(i + 1) + " AUDIO\n    TITLE \"" + titles[i] + "\"\n    INDEX 01 00:0" +
               std::to_string(i) + ":00\n";
    return dir.WriteFile("album.cue", sheet);
  }

  TTempDir dir;
  TListView view{FileSongColumns()};
  TSongs songs;
  TScriptedInterface ui;
};

}  // namespace bd::test
