#pragma once
// Where the tag editor's save writes the songs of the VK collection: the VK page,
// which sends them to the service. Kept apart so the editor needs nothing of VK.

#include "base/Result.h"
#include "model/Song.h"

#include <string>

namespace bd {

class TVKWriter {
 public:
  virtual ~TVKWriter() = default;
  // Sends the edited title and artist (and the lyrics when `withLyrics`) and moves the
  // track to the edited album. An expired sign-in ends the whole save by an exception
  // (EVKTokenExpired): the page asks for a new one and repeats the save after it.
  virtual TWriteResult WriteVKSong(const TSong& edited, bool withLyrics) = 0;
  // The song's lyrics as the service holds them; throws EOnlineError when they cannot
  // be had.
  virtual std::string VKLyrics(const TSong& song) = 0;
  // After the last song: the rows and albums the save emptied go.
  virtual void VKSaveFinished() = 0;
};

}  // namespace bd
