/*
 * Queries the MusicBrainz XML web service. Each look-up builds a /ws/2 path, fetches it through
 * Ask and hands the body to one of the Read* parsers, which walk the pugixml tree below the root
 * element into TMBAlbum and TMBTrack values. Navigation goes through At and TextAt, which turn a
 * missing element into an empty node and so an empty string, so a sparse answer gives empty fields
 * instead of an error. The parsers return false only for text that is not XML, and the look-ups
 * turn that into EOnlineError through ThrowNotXml.
 */
#include "online/MusicBrainz.h"

#include "base/UrlUtils.h"
#include "online/OnlineError.h"
#include "online/OnlineRequest.h"

#include <pugixml.hpp>

#include <charconv>

namespace bd {
namespace {

constexpr std::string_view kServiceName = "MusicBrainz";
// 255 lies outside the 0–254 range ScoreOf accepts, so it marks an absent or unreadable score.
constexpr uint8_t kNoScore = 255;
constexpr int kHttpNotFound = 404;

// The element at `path` below `node`: the first child of each name in turn; an empty
// node (reading as empty text) when one is missing.
pugi::xml_node At(pugi::xml_node node, std::initializer_list<const char*> path) {
  // In pugixml, child() of an empty node is again empty, so once one step misses, every later step
  // stays empty and child_value() reads "".
  for (const char* name : path) node = node.child(name);
  return node;
}

std::string TextAt(pugi::xml_node node, std::initializer_list<const char*> path) {
  return At(node, path).child_value();
}

// Only the first name-credit's artist is read, so a release credited to several artists gets the
// first one's name.
std::string CreditedArtist(pugi::xml_node node) { return TextAt(node, {"artist-credit", "name-credit", "artist", "name"}); }

// The search score, whatever prefix its namespace has ("ext:score", "ns2:score").
uint8_t ScoreOf(pugi::xml_node release) {
  for (const pugi::xml_attribute attribute : release.attributes()) {
    const std::string_view name = attribute.name();
    // Accepts "score" or any "prefix:score"; the first such attribute decides, even when its value
    // is unreadable.
    if (name != "score" && !name.ends_with(":score")) continue;
    const std::string_view value = attribute.value();
    int score = -1;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), score);
    // from_chars must consume the whole value: "95" gives 95, while "95.5", "", "-1" or "300" all
    // give kNoScore.
    if (error != std::errc() || end != value.data() + value.size() || score < 0 || score > 254) return kNoScore;
    return static_cast<uint8_t>(score);
  }
  return kNoScore;
}

bool Parse(std::string_view xml, pugi::xml_document& document) {
  return static_cast<bool>(document.load_buffer(xml.data(), xml.size()));
}

// document_element() is the document's first element child, under which every parser looks for its
// list.
pugi::xml_node Metadata(const pugi::xml_document& document) { return document.document_element(); }

// The answer's bytes; an empty body is no answer.
std::string Ask(const std::string& pathAndQuery) {
  // Only the body is kept; a failed request has already thrown from Fetch with its error code.
  return Fetch(ServiceRequest(TService::MusicBrainz, pathAndQuery), kServiceName).Body;
}

void ThrowNotXml() { throw EOnlineError(std::string(kServiceName) + ": ответ сервера не является документом XML"); }

// The fields a release element carries, whichever answer it came in.
void ReadRelease(pugi::xml_node release, TMBAlbum& album) {
  album.MBID = release.attribute("id").value();
  album.Title = TextAt(release, {"title"});
  album.Artist = CreditedArtist(release);
  album.Date = TextAt(release, {"date"});
  album.Barcode = TextAt(release, {"barcode"});
  album.ASIN = TextAt(release, {"asin"});
  album.Country = TextAt(release, {"country"});
  // Only the first label-info's label name is taken.
  album.LabelName = TextAt(release, {"label-info-list", "label-info", "label", "name"});
}

std::vector<TMBTrack> ReadTrackList(pugi::xml_node trackList, const TMBAlbum& album) {
  std::vector<TMBTrack> tracks;
  for (const pugi::xml_node track : trackList.children()) {
    // children() also yields text and comment nodes; skipping them keeps whitespace between
    // elements from becoming empty tracks.
    if (track.type() != pugi::node_element) continue;
    TMBTrack& entry = tracks.emplace_back();
    entry.Title = TextAt(track, {"recording", "title"});
    entry.Artist = CreditedArtist(track.child("recording"));
    entry.Number = TextAt(track, {"number"});
    // Album and date come from the release, not from the recording.
    entry.Album = album.Title;
    entry.Date = album.Date;
  }
  return tracks;
}

// The medium of a release that lists the disc; the first medium when none does.
pugi::xml_node MediumOfDisc(pugi::xml_node release, std::string_view discID) {
  const pugi::xml_node media = release.child("medium-list");
  for (const pugi::xml_node medium : media.children("medium"))
    for (const pugi::xml_node disc : medium.child("disc-list").children("disc"))
      if (disc.attribute("id").value() == discID) return medium;
  // With no medium-list this is an empty node, and the caller then reads an empty track list.
  return media.child("medium");
}

}  // namespace

bool ReadReleaseSearch(std::string_view xml, std::vector<TMBAlbum>& albums) {
  pugi::xml_document document;
  if (!Parse(xml, document)) return false;
  // Cleared only after the parse succeeded, so text that is not XML leaves the caller's vector
  // untouched.
  albums.clear();
  // Every element child counts as a release, whatever its name, unlike the other parsers, which
  // ask for "release" by name.
  for (const pugi::xml_node release : Metadata(document).child("release-list").children()) {
    if (release.type() != pugi::node_element) continue;
    TMBAlbum& album = albums.emplace_back();
    ReadRelease(release, album);
    album.Score = ScoreOf(release);
  }
  return true;
}

bool ReadRecordingReleases(std::string_view xml, std::vector<TMBAlbum>& albums) {
  pugi::xml_document document;
  if (!Parse(xml, document)) return false;
  albums.clear();
  for (const pugi::xml_node recording : Metadata(document).child("recording-list").children("recording")) {
    const std::string recordingArtist = CreditedArtist(recording);
    for (const pugi::xml_node release : recording.child("release-list").children("release")) {
      // One entry per recording that lists a release: two recordings on the same album give that
      // album twice.
      TMBAlbum& album = albums.emplace_back();
      album.MBID = release.attribute("id").value();
      album.Title = TextAt(release, {"title"});
      album.Artist = CreditedArtist(release);
      // A release without its own credit takes the recording's artist.
      if (album.Artist.empty()) album.Artist = recordingArtist;
      album.Date = TextAt(release, {"date"});
      album.Country = TextAt(release, {"country"});
      album.ReleaseType = At(release, {"release-group"}).attribute("type").value();
    }
  }
  return true;
}

bool ReadReleaseTracks(std::string_view xml, const TMBAlbum& album, std::vector<TMBTrack>& tracks) {
  pugi::xml_document document;
  if (!Parse(xml, document)) return false;
  // Only the first medium's track list is read, so a two-disc release gives the first disc's
  // tracks.
  tracks = ReadTrackList(At(Metadata(document), {"release", "medium-list", "medium", "track-list"}), album);
  return true;
}

bool ReadDiscReleases(std::string_view xml, std::string_view discID, std::vector<TMBAlbum>& albums) {
  pugi::xml_document document;
  if (!Parse(xml, document)) return false;
  albums.clear();
  for (const pugi::xml_node release : At(Metadata(document), {"disc", "release-list"}).children("release")) {
    TMBAlbum& album = albums.emplace_back();
    ReadRelease(release, album);
    // Each release gets the tracks of the medium holding this disc, found through its disc-list.
    album.SetTracks(ReadTrackList(MediumOfDisc(release, discID).child("track-list"), album));
  }
  return true;
}

bool ReadRecording(std::string_view xml, TMBTrack& track) {
  pugi::xml_document document;
  if (!Parse(xml, document)) return false;
  // Only the first recording and its first listed release are read; the track number is that of
  // the first track in that release's first medium.
  const pugi::xml_node recording = At(Metadata(document), {"recording-list", "recording"});
  const pugi::xml_node release = At(recording, {"release-list", "release"});
  track.Title = TextAt(recording, {"title"});
  track.Artist = CreditedArtist(recording);
  track.Album = TextAt(release, {"title"});
  track.Date = TextAt(release, {"date"});
  track.Number = TextAt(release, {"medium-list", "medium", "track-list", "track", "number"});
  return true;
}

void TMBTrack::Reset() { *this = TMBTrack(); }

bool TMBTrack::LookupSongByID(std::string_view ID) {
  // Reset first, so a false result leaves every field empty.
  Reset();
  try {
    const std::string xml = Ask("/ws/2/recording/?query=rid:" + std::string(ID));
    return !xml.empty() && ReadRecording(xml, *this);
  } catch (const EOnlineError&) {
    return false;
  }
}

void TMBAlbum::LookupTracks() {
  const std::string xml = Ask("/ws/2/release/" + MBID + "?inc=recordings+labels+artist-credits");
  // An empty body keeps the previous tracks.
  if (xml.empty()) return;
  std::vector<TMBTrack> tracks;
  if (!ReadReleaseTracks(xml, *this, tracks)) ThrowNotXml();
  // Assigned only after a successful parse, so a throw leaves the earlier tracks in place.
  tracks_ = std::move(tracks);
}

std::string TMBAlbum::ReleaseURL() const {
  return URLHost(ServiceAddress(TService::MusicBrainz)) + "/release/" + MBID;
}

void TMBAlbums::Lookup(std::string_view AlbumName) {
  // Only the album name is encoded; the query's "release:" prefix is written as it stands.
  const std::string xml = Ask("/ws/2/release/?query=release:" + URLEncode(AlbumName));
  if (xml.empty()) return;
  std::vector<TMBAlbum> albums;
  if (!ReadReleaseSearch(xml, albums)) ThrowNotXml();
  albums_ = std::move(albums);
}

void TMBAlbums::LookupDisc(std::string_view DiscID) {
  // Cleared first, so an unknown disc or an empty answer leaves no albums, unlike Lookup and
  // WhereIsThisSong.
  albums_.clear();
  std::string xml;
  try {
    xml = Ask("/ws/2/discid/" + URLEncode(DiscID) + "?inc=recordings+artist-credits");
  } catch (const EOnlineError& failure) {
    // A 404 is how the service answers for a disc it does not know; it gives an empty result, not
    // an error.
    if (failure.Code() != kHttpNotFound) throw;  // the service knows no such disc
    return;
  }
  if (xml.empty()) return;
  // albums_ was already cleared above, so an answer that is not XML leaves it empty before the
  // throw.
  if (!ReadDiscReleases(xml, DiscID, albums_)) ThrowNotXml();
}

void TMBAlbums::WhereIsThisSong(std::string_view Artist, std::string_view Song) {
  const std::string xml =
      Ask("/ws/2/recording/?query=recording:%22" + URLEncode(Song) + "%22%20AND%20artist:" + URLEncode(Artist));
  if (xml.empty()) return;
  std::vector<TMBAlbum> albums;
  if (!ReadRecordingReleases(xml, albums)) ThrowNotXml();
  albums_ = std::move(albums);
}

}  // namespace bd
