#pragma once
// iPod trees for the tests, made by libgpod itself in a temporary folder as it would
// prepare a real device of that model, and songs to put on them.

#include "model/Song.h"

#include <string>
#include <vector>

namespace bd::test {

// Model numbers libgpod knows, one per family whose layout differs.
inline constexpr const char* kIPodVideo = "MA450";     // 5.5th generation, artwork and video
inline constexpr const char* kIPodFourth = "M9282";    // fourth generation, no artwork
inline constexpr const char* kIPodNano = "MA005";      // first nano, artwork
inline constexpr const char* kIPodMini = "M9160";      // first mini
inline constexpr const char* kIPhone = "MA712";        // first iPhone: libgpod cannot write it

// Makes iPod_Control with an empty database, named `name`, under `mountPoint`.
bool MakeIPodTree(const std::string& mountPoint, const std::string& modelNumber, const std::string& name = "Тест");

// Rewrites the device's SysInfo so that libgpod takes it for that model.
bool DescribeAs(const std::string& mountPoint, const std::string& modelNumber);

// A track written straight into the database by libgpod, as another program would.
struct TDeviceTrack {
  std::string Title, Artist, Album, Genre;
  int Number = 0;
  int Year = 0;
  bool Video = false;
  int Pictures = 0;  // JPEG artworks set on it
};
bool AddDeviceTracks(const std::string& mountPoint, const std::vector<TDeviceTrack>& tracks);

// An MP3 of a few silent frames with the song's tags and, when `coverSide` > 0, a
// square JPEG cover of that side.
std::string MakeTaggedMp3(const std::string& path, const TSong& song, int coverSide = 0);

// The files below iPod_Control/Music.
std::vector<std::string> DeviceMusicFiles(const std::string& mountPoint);

}  // namespace bd::test
