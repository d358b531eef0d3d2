#pragma once
// The MusicBrainz web service (XML, version 2): releases by title, the releases of a
// CD by its disc identifier, the releases that hold a song, the track list of a release and one recording by its identifier.
// Every call is one GET, at most one a second across the program, waited for with the
// interface's events flowing and cancellable in the progress dialog.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

// One recording as a release lists it.
struct TMBTrack {
  std::string Title, Artist, Album, Date;
  std::string Number;  // the position text on its medium, as the service gives it

  void Reset();
  // Details of a recording. False, never an exception, when the request or the answer
  // failed; true with every field empty when the answer has no recording.
  bool LookupSongByID(std::string_view ID);
};

class TMBAlbum {
 public:
  std::string MBID, Title, Artist, Date, Barcode, ASIN, Country, LabelName;
  uint8_t Score = 0;  // the search's relevance; 255 when the answer had none
  std::string ReleaseType;

  // The tracks of the first medium. Throws EOnlineError.
  void LookupTracks();
  int TracksCount() const { return static_cast<int>(tracks_.size()); }
  const TMBTrack& GetTMBTrack(int Index) const { return tracks_.at(static_cast<size_t>(Index)); }
  // The release's page on the web site, without the scheme: host + "/release/" + MBID.
  std::string ReleaseURL() const;

  // Tracks as an answer gave them (tests, restoring a saved album).
  void SetTracks(std::vector<TMBTrack> tracks) { tracks_ = std::move(tracks); }

 private:
  std::vector<TMBTrack> tracks_;
};

class TMBAlbums {
 public:
  // Releases whose title matches. Throws EOnlineError. An empty answer keeps the
  // previous result.
  void Lookup(std::string_view AlbumName);
  // The releases holding the CD of that MusicBrainz disc identifier, each with the
  // tracks of its medium of that disc; none when the service does not know the disc.
  // Throws EOnlineError.
  void LookupDisc(std::string_view DiscID);
  // The releases of the recordings of that title by that artist, once per recording
  // that lists them. Throws EOnlineError.
  void WhereIsThisSong(std::string_view Artist, std::string_view Song);

  int Count() const { return static_cast<int>(albums_.size()); }
  TMBAlbum& GetMBAlbum(int Index) { return albums_.at(static_cast<size_t>(Index)); }
  const TMBAlbum& GetMBAlbum(int Index) const { return albums_.at(static_cast<size_t>(Index)); }

 private:
  std::vector<TMBAlbum> albums_;
};

class TMusicBrainz {
 public:
  TMBAlbums Albums;
  TMBTrack Track;
};

// The answers as the client reads them; each returns false for text that is not XML.
bool ReadReleaseSearch(std::string_view xml, std::vector<TMBAlbum>& albums);
// The releases of a disc-identifier answer, each with the tracks of the medium that
// lists `discID` (its first medium when none does).
bool ReadDiscReleases(std::string_view xml, std::string_view discID, std::vector<TMBAlbum>& albums);
bool ReadRecordingReleases(std::string_view xml, std::vector<TMBAlbum>& albums);
bool ReadReleaseTracks(std::string_view xml, const TMBAlbum& album, std::vector<TMBTrack>& tracks);
bool ReadRecording(std::string_view xml, TMBTrack& track);

}  // namespace bd
