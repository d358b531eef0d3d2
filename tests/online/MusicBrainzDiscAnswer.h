/*
 * Builds fake XML answers for the disc-identifier look-up so tests can serve them without the real
 * service. A list of `TMBDiscRelease` values goes to `MBDiscAnswer`, which writes the disc header
 * and each release, calls `MBMediumXml` for every medium, and that calls `MBTrackXml` for every
 * track. Counts, positions and track numbers come from the vectors, so only IDs, titles, artist
 * and date need to be given. Sectors, offsets, lengths, status, format and country are fixed
 * texts.
 */
#pragma once
// Answers of MusicBrainz's disc-identifier look-up (/ws/2/discid/<id>?inc=recordings+
// artist-credits) built from a few facts, in the service's XML layout.

#include <string>
#include <vector>

namespace bd::test {

// One medium of a release; whether the looked-up disc appears in `DiscIDs` decides which medium a
// reader should take its tracks from.
struct TMBDiscMedium {
  std::vector<std::string> DiscIDs;  // the discs the medium lists
  std::vector<std::string> Titles;   // its tracks, numbered from 1
};

// Field order matters: tests fill it by aggregate initialisation as {ID, Title, Artist, Date,
// Media}. An empty `Date` yields an empty `<date>` element.
struct TMBDiscRelease {
  std::string ID, Title, Artist, Date;
  std::vector<TMBDiscMedium> Media;
};

// `index` is zero-based and becomes the one-based number used for position, number and the `t`/`r`
// ids. For example, index 2 gives "3", "t3" and "r3". Each track gets the release's artist as its
// recording credit.
inline std::string MBTrackXml(size_t index, const std::string& title, const std::string& artist) {
  const std::string number = std::to_string(index + 1);
  return "<track id=\"t" + number + "\"><position>" + number + "</position><number>" + number +
         "</number><length>180000</length><recording id=\"r" + number + "\"><title>" + title +
         "</title><length>180000</length><artist-credit><name-credit><artist id=\"a\"><name>" + artist +
         "</name></artist></name-credit></artist-credit></recording></track>";
}

// `position` is zero-based, like `index` above. A medium with no disc IDs still gets a `disc-list`
// with count 0, which is the case the fuzzy-match test relies on.
inline std::string MBMediumXml(size_t position, const TMBDiscMedium& medium, const std::string& artist) {
  std::string xml = "<medium><position>" + std::to_string(position + 1) + "</position><format>CD</format>";
  xml += "<disc-list count=\"" + std::to_string(medium.DiscIDs.size()) + "\">";
  for (const std::string& id : medium.DiscIDs) xml += "<disc id=\"" + id + "\"><sectors>200000</sectors></disc>";
  xml += "</disc-list><track-list count=\"" + std::to_string(medium.Titles.size()) + "\" offset=\"0\">";
  for (size_t i = 0; i < medium.Titles.size(); ++i) xml += MBTrackXml(i, medium.Titles[i], artist);
  return xml + "</track-list></medium>";
}

// The `release-list` count is the vector's size, so `{}` gives an answer with count 0 and no
// releases. Every medium inherits its release's artist.
inline std::string MBDiscAnswer(const std::string& discID, const std::vector<TMBDiscRelease>& releases) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><metadata xmlns=\"http://musicbrainz.org/ns/mmd-2.0#\">"
                    "<disc id=\"" + discID + "\"><sectors>200000</sectors><offset-list count=\"1\">"
                    "<offset position=\"1\">150</offset></offset-list>"
                    "<release-list count=\"" + std::to_string(releases.size()) + "\">";
  for (const TMBDiscRelease& release : releases) {
    xml += "<release id=\"" + release.ID + "\"><title>" + release.Title + "</title><status>Official</status>"
           "<artist-credit><name-credit><artist id=\"a\"><name>" + release.Artist +
           "</name></artist></name-credit></artist-credit><date>" + release.Date + "</date><country>RU</country>";
    xml += "<medium-list count=\"" + std::to_string(release.Media.size()) + "\">";
    for (size_t i = 0; i < release.Media.size(); ++i) xml += MBMediumXml(i, release.Media[i], release.Artist);
    xml += "</medium-list></release>";
  }
  return xml + "</release-list></disc></metadata>";
}

}  // namespace bd::test
