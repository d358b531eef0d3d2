#pragma once
// The music database of one mounted iPod, read and written with libgpod: its tracks as
// songs, their artwork, tag edits, new files copied into the device's music folders,
// and a write that never leaves the device without a readable database. Edits stay in
// memory until Save; a failed Save puts the database back as it was on the device and
// reads it again.

#include "base/Result.h"
#include "model/CoverImage.h"
#include "model/Song.h"

#include <memory>
#include <string>
#include <vector>

namespace bd {

// The database file of an iPod below its mount point.
inline constexpr std::string_view kIPodDatabasePath = "iPod_Control/iTunes/iTunesDB";
// Beside each database file while a write runs: the copy it is restored from.
inline constexpr std::string_view kIPodBackupEnding = ".brevant-durova.bak";
// Beside the database while added files wait for a write: their paths below the mount
// point, one a line, each flushed before its file is copied.
inline constexpr std::string_view kIPodPendingListPath = "iPod_Control/iTunes/iTunesDB.brevant-durova.pending";

// True when `folder` holds iPod_Control/iTunes/iTunesDB.
bool HoldsIPodDatabase(const std::string& folder);

// The edits of one device track; fields not set are left as they are.
struct TIPodTrackEdit {
  bool Tags = false;  // TrackNumber, Name, Artist, Album, Year, Genre, Comment, Composer
  bool Lyrics = false;
  enum class TCover { Keep, Remove, Set } Cover = TCover::Keep;
  const TCoverImage* Picture = nullptr;  // for TCover::Set
};

class TIPodDatabase {
 public:
  // Reads the database of the iPod mounted at `mountPoint`; null with the reason in
  // `error` when there is none or it cannot be read.
  static std::unique_ptr<TIPodDatabase> Open(const std::string& mountPoint, std::string& error);
  ~TIPodDatabase();
  TIPodDatabase(const TIPodDatabase&) = delete;
  TIPodDatabase& operator=(const TIPodDatabase&) = delete;

  const std::string& MountPoint() const { return mountPoint_; }
  // The device's name (its main playlist's), or the folder's name when it has none.
  std::string Name() const;
  // "iPod Video (2nd Gen.)" and the like; empty when libgpod does not know the model.
  std::string ModelName() const;
  // Devices whose database libgpod cannot write (iPhone, iPod touch, iPad, the sixth
  // nano) and read-only volumes are listed for reading only, with the reason.
  bool Writable() const { return readOnlyReason_.empty(); }
  const std::string& ReadOnlyReason() const { return readOnlyReason_; }

  int TrackCount() const;
  // Track `position` (1-based) as a song: FileName "#0001", the tags and the stream
  // figures the database keeps. A video gives an empty song.
  TSong Song(int position) const;
  bool IsVideo(int position) const;
  // The path of the track's file on the mounted device; empty when it has none.
  std::string TrackFile(int position) const;

  // The track's first picture as JPEG; false when it has none.
  bool LoadTrackArtwork(int position, TCoverImage& picture) const;

  // Applies `edit` with the values of `song` to track `position`; lyrics go into the
  // track's file, which is where the device reads them from.
  TWriteResult EditTrack(int position, const TSong& song, const TIPodTrackEdit& edit);
  // Copies `file` into a music folder of the device under a name of its own and lists
  // it with the file's tags and front cover; the file is not converted here.
  TWriteResult AddFile(const std::string& file);

  // Writes the database: a copy of the current one is put aside first; the new one is
  // written beside the old and renamed over it; then it is read back and checked (the
  // track count, each added track's file present and readable). Any failure restores
  // the copy and reads the database again, so the edits since the last Save are gone.
  TWriteResult Save();
  // Tracks added since the last Save.
  int PendingAdditions() const { return static_cast<int>(addedFiles_.size()); }

 private:
  struct TLib;
  TIPodDatabase(std::string mountPoint, std::unique_ptr<TLib> lib);
  static void RecoverUnfinishedWrite(const std::string& mountPoint);
  void RemoveUnsavedAdditions();
  TWriteResult CheckWritten() const;
  std::string DecideReadOnlyReason() const;

  std::string mountPoint_;
  std::unique_ptr<TLib> lib_;
  std::string readOnlyReason_;
  std::vector<std::string> addedFiles_;  // their paths on the device
};

}  // namespace bd
