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

  TTempDir dir;
  TListView view{FileSongColumns()};
  TSongs songs;
  TScriptedInterface ui;
};

}  // namespace bd::test
