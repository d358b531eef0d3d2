#pragma once
// The CDDB protocol over HTTP (gnudb today): the discs matching a disc ID's query text,
// and the record of one of them (album, year, genre, each track's artist and title).

#include <string>
#include <string_view>
#include <vector>

namespace bd {

// The configured CDDB servers, in the order they are tried: the "FreeDB" address and,
// when set, "FreeDB2" and "FreeDB3" of [Online].
std::vector<std::string> FreeDBServers();

class TFreeDB {
 public:
  // The hello of every request: the contact address and the client's name and version.
  TFreeDB(std::string Email, std::string AppName, std::string AppVersion);

  // Base address: scheme and host without a trailing slash; the first configured server.
  const std::string& Server() const { return server_; }
  void SetServer(std::string server);

  // Runs the query for a CDDBQueryString text and fills Albums; an empty text does
  // nothing. Throws EOnlineError.
  void LookUpAlbums(std::string_view DiscID);
  // Reads match `Index` of Albums and fills Artist, Title, Album, Year, Genre. Throws
  // EOnlineError.
  void LookUpAlbum(int Index);

  // "category discid title" per match of the last query.
  std::vector<std::string> Albums;
  // Per track of the last read record, in track order.
  std::vector<std::string> Artist;
  std::vector<std::string> Title;
  std::string Album, Year, Genre;
  // The lines of the last answer.
  std::vector<std::string> LogStr;

  // The readers of the two answers (the lines in LogStr).
  void ReadQueryAnswer();
  void ReadRecord();
  // The answer cut into LogStr.
  void SplitAnswer(std::string_view answer);

 private:
  std::string Hello() const;
  std::string Command(std::string_view command) const;

  std::string server_;
  std::string email_, appName_, appVersion_;
};

// Queries the servers in order until one knows the disc; the index of the server
// that answered with matches, or -1 when none did (Albums then empty).
int LookUpAlbumsOnServers(TFreeDB& freeDB, std::string_view queryText, const std::vector<std::string>& servers);

}  // namespace bd
