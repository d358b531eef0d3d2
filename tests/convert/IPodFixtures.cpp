/*
 * Builds iPod device trees and their contents for tests through libgpod. MakeIPodTree has libgpod
 * set up an empty database for a model. For the iPhone it sets up a Video tree and then rewrites
 * its SysInfo through DescribeAs. AddDeviceTracks needs such a tree first: it parses the database,
 * adds tracks to it and to its master playlist, and writes it back. MakeTaggedMp3 makes source
 * files to put on a device, and DeviceMusicFiles lists what ended up under iPod_Control/Music.
 */
#include "IPodFixtures.h"

#include "TestSupport.h"
#include "model/CoverImage.h"
#include "model/MetaData.h"
#include "model/SongFixtures.h"

#include <gpod/itdb.h>

#include <filesystem>

namespace bd::test {

bool MakeIPodTree(const std::string& mountPoint, const std::string& modelNumber, const std::string& name) {
  std::filesystem::create_directories(mountPoint);
  // libgpod prepares no iPhone (its database lives elsewhere on a real one): the tree
  // of a Video, described as the iPhone by its SysInfo, stands for one.
  const bool phone = modelNumber == kIPhone;
  GError* error = nullptr;
  const bool made = itdb_init_ipod(mountPoint.c_str(), phone ? kIPodVideo : modelNumber.c_str(), name.c_str(), &error);
  // Only the return value decides the result; the error's message is dropped, but it must still be
  // freed.
  if (error != nullptr) g_error_free(error);
  // For the iPhone the SysInfo rewrite must succeed too; other models return libgpod's result
  // alone.
  return made && (!phone || DescribeAs(mountPoint, modelNumber));
}

bool DescribeAs(const std::string& mountPoint, const std::string& modelNumber) {
  // Mode "w" truncates, so afterwards SysInfo holds just the one model line in place of what
  // libgpod wrote.
  std::FILE* sysInfo = std::fopen((mountPoint + "/iPod_Control/Device/SysInfo").c_str(), "w");
  if (sysInfo == nullptr) return false;
  std::fprintf(sysInfo, "ModelNumStr: %s\n", modelNumber.c_str());
  return std::fclose(sysInfo) == 0;
}

bool AddDeviceTracks(const std::string& mountPoint, const std::vector<TDeviceTrack>& tracks) {
  GError* error = nullptr;
  Itdb_iTunesDB* db = itdb_parse(mountPoint.c_str(), &error);
  // A missing or unreadable database ends here with false and nothing written.
  if (db == nullptr) return false;
  // One 64×64 JPEG is encoded once and reused for every track and every picture.
  const std::string picture = Jpeg(64, 64, true);
  for (const TDeviceTrack& wanted : tracks) {
    Itdb_Track* track = itdb_track_new();
    track->title = g_strdup(wanted.Title.c_str());
    // An empty artist is stored as null, not as an empty string, so a track can have no artist at
    // all.
    track->artist = wanted.Artist.empty() ? nullptr : g_strdup(wanted.Artist.c_str());
    track->album = g_strdup(wanted.Album.c_str());
    track->genre = g_strdup(wanted.Genre.c_str());
    track->track_nr = wanted.Number;
    track->year = wanted.Year;
    // These are database fields only: no audio file is copied onto the device, so length (200000
    // ms, 200 s), rate and size are fixed values.
    track->tracklen = 200000;
    track->bitrate = 192;
    track->samplerate = 44100;
    track->size = 4800000;
    track->mediatype = wanted.Video ? ITDB_MEDIATYPE_MOVIE : ITDB_MEDIATYPE_AUDIO;
    // Each pass sets the same thumbnail again, so Pictures counts calls, not distinct images.
    for (int i = 0; i < wanted.Pictures; ++i)
      itdb_track_set_thumbnails_from_data(track, reinterpret_cast<const guchar*>(picture.data()), picture.size());
    // Appending with -1 both to the database and to its master playlist makes the track show up
    // like one added by another program.
    itdb_track_add(db, track, -1);
    itdb_playlist_add_track(itdb_playlist_mpl(db), track, -1);
  }
  const bool written = itdb_write(db, &error);
  if (error != nullptr) g_error_free(error);
  itdb_free(db);
  return written;
}

std::string MakeTaggedMp3(const std::string& path, const TSong& song, int coverSide) {
  {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // Forty MPEG frames go in before any tag, so WriteSong finds an audio stream to tag.
    const std::string frames = MpegFrames(40);
    std::fwrite(frames.data(), 1, frames.size(), file);
    std::fclose(file);
  }
  WriteSong(path, song);
  // A side of zero or less means no cover.
  if (coverSide > 0) {
    TCoverImage cover;
    cover.LoadFromBytes(Jpeg(coverSide, coverSide, true));
    SetCover(path, cover);
  }
  return path;
}

std::vector<std::string> DeviceMusicFiles(const std::string& mountPoint) {
  std::vector<std::string> files;
  // The error_code overload makes a missing Music folder give an empty list instead of throwing.
  std::error_code error;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(std::filesystem::path(mountPoint) / "iPod_Control/Music", error))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  return files;
}

}  // namespace bd::test
