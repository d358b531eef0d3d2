/*
 * Opens the music database of a mounted device through libgpod, loaded at run time. Callers read,
 * edit and add tracks by their 1-based position in the master playlist, then save. Open first
 * restores or drops what an interrupted save left, then parses the database and decides once
 * whether the device may be written. It also deletes copied files that an interrupted run never
 * recorded. AddFile lists each copy in a pending file before copying. Save puts copies of every
 * database file aside before libgpod writes, checks the result by parsing it again, and on failure
 * puts the copies back and deletes the added files.
 */
#include "convert/IPodDatabase.h"

#include "base/SafeFile.h"
#include "base/SharedLibrary.h"
#include "base/Stream.h"
#include "base/Text.h"
#include "model/FileControl.h"
#include "model/MetaData.h"
#include "model/SongListView.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gpod/itdb.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>

namespace bd {
namespace {

// The libgpod functions the database calls, with the GLib and GdkPixbuf ones it brings
// along, found when the first device is opened.
struct TGpod {
  // Open returns an error unless library.Ok(), so the members below are called only once the
  // library has loaded.
  TSharedLibrary library{"libgpod.so.4", "libgpod4"};
  BD_LIBRARY_FUNCTION(library, itdb_cp_finalize);
  BD_LIBRARY_FUNCTION(library, itdb_cp_get_dest_filename);
  BD_LIBRARY_FUNCTION(library, itdb_device_get_ipod_info);
  BD_LIBRARY_FUNCTION(library, itdb_filename_on_ipod);
  BD_LIBRARY_FUNCTION(library, itdb_free);
  BD_LIBRARY_FUNCTION(library, itdb_info_get_ipod_generation_string);
  BD_LIBRARY_FUNCTION(library, itdb_parse);
  BD_LIBRARY_FUNCTION(library, itdb_playlist_add_track);
  BD_LIBRARY_FUNCTION(library, itdb_playlist_mpl);
  BD_LIBRARY_FUNCTION(library, itdb_shuffle_write);
  BD_LIBRARY_FUNCTION(library, itdb_track_add);
  BD_LIBRARY_FUNCTION(library, itdb_track_free);
  BD_LIBRARY_FUNCTION(library, itdb_track_get_thumbnail);
  BD_LIBRARY_FUNCTION(library, itdb_track_has_thumbnails);
  BD_LIBRARY_FUNCTION(library, itdb_track_new);
  BD_LIBRARY_FUNCTION(library, itdb_track_remove_thumbnails);
  BD_LIBRARY_FUNCTION(library, itdb_track_set_thumbnails_from_data);
  BD_LIBRARY_FUNCTION(library, itdb_write);
  BD_LIBRARY_FUNCTION(library, g_error_free);
  BD_LIBRARY_FUNCTION(library, g_free);
  BD_LIBRARY_FUNCTION(library, g_object_unref);
  BD_LIBRARY_FUNCTION(library, g_strdup);
  BD_LIBRARY_FUNCTION(library, gdk_pixbuf_save_to_buffer);
};

// Built on the first call, under the thread-safe initialisation of a function-local static, and
// kept for the rest of the process.
const TGpod& Libgpod() {
  static const TGpod libgpod;
  return libgpod;
}

constexpr std::string_view kArtworkDatabasePath = "iPod_Control/Artwork/ArtworkDB";

// Takes a GError's message and frees it.
std::string TakeMessage(GError* error, std::string_view fallback) {
  // A null error gives the fallback. An error without a message also gives the fallback and is
  // still freed, so callers must not touch the error afterwards.
  if (error == nullptr) return std::string(fallback);
  std::string message = error->message != nullptr ? error->message : std::string(fallback);
  Libgpod().g_error_free(error);
  return message;
}

std::string Text(const gchar* text) { return text != nullptr ? text : ""; }

// The old value is freed first. An empty value stores null, which Text reads back as an empty
// string.
void SetText(gchar*& field, const std::string& value) {
  Libgpod().g_free(field);
  field = value.empty() ? nullptr : Libgpod().g_strdup(value.c_str());
}

// The device shows one line per field: the values of a multi-value field are joined.
void SetOneLine(gchar*& field, const std::string& value) { SetText(field, OneLineText(value)); }

// The leading number of a text such as "3/12" or "1999-05-01"; 0 when there is none.
int LeadingNumber(const std::string& text) {
  // Only leading spaces are skipped, and from_chars stops at the first non-digit: "3/12" gives 3
  // and "1999-05-01" gives 1999. Text and out-of-range numbers leave value at 0, since from_chars
  // does not change it on failure; negatives are clamped to 0.
  int value = 0;
  const char* begin = text.data();
  while (begin != text.data() + text.size() && *begin == ' ') ++begin;
  std::from_chars(begin, text.data() + text.size(), value);
  return value > 0 ? value : 0;
}

// Zero or less gives an empty text, so a track without a number reads back as missing rather than
// "0".
std::string NumberText(int value) { return value > 0 ? std::to_string(value) : std::string(); }

void SetTrackTags(Itdb_Track* track, const TSong& song) {
  track->track_nr = LeadingNumber(song.Track);
  SetOneLine(track->title, song.Title);
  SetOneLine(track->artist, song.Artist);
  SetOneLine(track->album, song.Album);
  track->year = LeadingNumber(song.Year);
  SetOneLine(track->genre, song.Genre);
  // The comment keeps its line breaks, since it goes through SetText, not SetOneLine.
  SetText(track->comment, song.Comment);
  SetOneLine(track->composer, song.Composer);
}

// How the device's menus name the kind of a file.
const char* FileTypeOf(const std::string& file) {
  switch (FormatOfFile(file)) {
    case TSongFormat::Mp3:
      return "MPEG audio file";
    case TSongFormat::Mp4:
      return "AAC audio file";
    case TSongFormat::Wav:
      return "WAV audio file";
    default:
      return "audio file";
  }
}

// Any of the three video bits marks the track as video; Song and IsVideo depend on this test.
bool IsVideoTrack(const Itdb_Track* track) {
  return (track->mediatype & (ITDB_MEDIATYPE_MOVIE | ITDB_MEDIATYPE_MUSICVIDEO | ITDB_MEDIATYPE_TVSHOW)) != 0;
}

// Copies `source` to the new file `target`, flushed to the device; a failed copy leaves
// no target behind.
TWriteResult CopyToDevice(const std::string& source, const std::string& target) {
  // Non-blocking, so that a pipe under a song's name cannot hold the copy.
  const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return TWriteResult::FromError(errno);
  struct stat status {};
  // The check is made on the open descriptor, so the file tested is the one read. A directory,
  // device or pipe gives kNotRegularFile.
  if (fstat(in, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(in);
    return TWriteResult::FromError(kNotRegularFile);
  }
  // O_EXCL makes an existing target an error, so nothing already on the device is overwritten. The
  // unlink below therefore only removes a file this call created.
  const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) {
    // errno is saved before close(in), which could overwrite it.
    const int error = errno;
    close(in);
    return TWriteResult::FromError(error);
  }
  int error = 0;
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t got = read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) error = errno;
      break;
    }
    // write may take fewer bytes than asked, so the loop continues from done until the whole block
    // is out or an error is set.
    for (ssize_t done = 0; done < got && error == 0;) {
      const ssize_t put = write(out, buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) error = errno;
      else done += put;
    }
    if (error != 0) break;
  }
  // fsync before close puts the bytes on the device before the database can refer to them. A close
  // error counts only when nothing failed earlier.
  if (error == 0 && fsync(out) != 0) error = errno;
  if (close(out) != 0 && error == 0) error = errno;
  close(in);
  if (error == 0) return TWriteResult::Success();
  unlink(target.c_str());
  return TWriteResult::FromError(error);
}

// The file is there and its first bytes can be read.
bool Readable(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char byte;
  // An empty file also counts as unreadable, since one byte must be read.
  const bool ok = read(fd, &byte, 1) == 1;
  close(fd);
  return ok;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  const std::unique_ptr<TFileStream> stream = TFileStream::Open(path, TOpenMode::Read);
  if (stream == nullptr) return false;
  // The buffer is sized from the stream's reported size, and a shorter read fails the whole call.
  bytes.resize(static_cast<size_t>(stream->Size()));
  return stream->Read(bytes.data(), bytes.size()) == bytes.size();
}

void RemoveQuietly(const std::string& path) {
  std::error_code error;
  // The error_code overload reports instead of throwing, so a missing file or a failed removal is
  // ignored.
  std::filesystem::remove(path, error);
}

}  // namespace

bool HoldsIPodDatabase(const std::string& folder) {
  std::error_code error;
  return std::filesystem::is_regular_file(JoinPath(folder, kIPodDatabasePath), error);
}

// The parsed database and the master playlist's tracks in order, for access by position.
struct TIPodDatabase::TLib {
  // The database is owned here and freed in the destructor; copying is deleted because two copies
  // would free it twice.
  Itdb_iTunesDB* db = nullptr;
  // These pointers are not owned: they point into db's master playlist and go stale once its
  // members change, which is why AddFile calls Index again.
  std::vector<Itdb_Track*> tracks;

  explicit TLib(Itdb_iTunesDB* parsed) : db(parsed) { Index(); }
  ~TLib() { Libgpod().itdb_free(db); }
  TLib(const TLib&) = delete;
  TLib& operator=(const TLib&) = delete;

  Itdb_Playlist* Master() const { return Libgpod().itdb_playlist_mpl(db); }
  void Index() {
    tracks.clear();
    if (Master() == nullptr) return;
    for (GList* item = Master()->members; item != nullptr; item = item->next)
      tracks.push_back(static_cast<Itdb_Track*>(item->data));
  }
  Itdb_Track* Track(int position) const {
    // Position 1 is the first track. Zero, negatives and positions past the end give null, which
    // each caller checks.
    return position >= 1 && position <= static_cast<int>(tracks.size()) ? tracks[position - 1] : nullptr;
  }

  static std::unique_ptr<TLib> Parse(const std::string& mountPoint, std::string& error) {
    GError* gerror = nullptr;
    Itdb_iTunesDB* parsed = Libgpod().itdb_parse(mountPoint.c_str(), &gerror);
    if (parsed == nullptr) {
      error = TakeMessage(gerror, "база iPod не читается");
      return nullptr;
    }
    // A GError set alongside a parsed database is freed and ignored.
    if (gerror != nullptr) Libgpod().g_error_free(gerror);
    return std::make_unique<TLib>(parsed);
  }
};

namespace {

constexpr std::string_view kArtworkFolder = "iPod_Control/Artwork";
constexpr std::string_view kDatabaseFolder = "iPod_Control/iTunes";

// libgpod rewrites the artwork pictures (F1028_1.ithmb and the like) in place.
bool IsArtworkPictureFile(const std::string& name) { return name.starts_with('F') && name.ends_with(".ithmb"); }

// The files of `folder` whose names pass `wanted`, in name order.
std::vector<std::string> FilesIn(const std::string& folder, bool (*wanted)(const std::string&)) {
  // A missing or unreadable folder gives an empty list instead of throwing. Sorting makes the
  // order independent of the directory's own listing order.
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.is_regular_file(error) && wanted(entry.path().filename().string())) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// The files a write replaces, those the device has, as one set: the artwork database,
// the picture files it points into, and the music database last, so that its copy put
// aside marks a whole set and is the last one taken back.
std::vector<std::string> DatabaseFiles(const std::string& mountPoint) {
  // Only files that exist are listed, so a device without artwork gives the music database alone.
  std::vector<std::string> files = FilesIn(JoinPath(mountPoint, kArtworkFolder), IsArtworkPictureFile);
  for (const std::string_view path : {kArtworkDatabasePath, kIPodDatabasePath}) {
    const std::string file = JoinPath(mountPoint, path);
    if (FileExists(file)) files.push_back(file);
  }
  return files;
}

std::string BackupOf(const std::string& file) { return file + std::string(kIPodBackupEnding); }

bool IsBackup(const std::string& name) { return name.ends_with(kIPodBackupEnding); }

// The files whose copies an unfinished write left, the music database last.
std::vector<std::string> FilesWithBackups(const std::string& mountPoint) {
  std::vector<std::string> files;
  // Each backup found names the file it copies: its name minus kIPodBackupEnding. Whether that
  // file still exists is not checked.
  for (const std::string_view folder : {kArtworkFolder, kDatabaseFolder})
    for (const std::string& backup : FilesIn(JoinPath(mountPoint, folder), IsBackup))
      files.push_back(backup.substr(0, backup.size() - kIPodBackupEnding.size()));
  return files;
}

TWriteResult PutBackupsAside(const std::vector<std::string>& files) {
  // Copies are made in list order. A copy of the music database, last in the list, therefore
  // proves every other copy was made, and RecoverUnfinishedWrite relies on that.
  for (const std::string& file : files) {
    std::string bytes;
    // The loop stops at the first failure. Save then removes the copies of the whole list,
    // including any never made, since RemoveQuietly ignores missing files.
    if (!ReadWholeFile(file, bytes)) return TWriteResult::Failure("не читается " + file);
    if (TWriteResult put = WriteWholeFile(BackupOf(file), bytes); !put) return put;
  }
  return TWriteResult::Success();
}

// Puts every backup back over its file (each through a replacement, so a restore cut
// short leaves each file whole) and removes the backups.
bool RestoreBackups(const std::vector<std::string>& files) {
  bool restored = true;
  for (const std::string& file : files) {
    std::string bytes;
    // A file that cannot be put back keeps its copy, so the next Open's recovery tries again; the
    // other files still go on.
    if (!ReadWholeFile(BackupOf(file), bytes) || !WriteWholeFile(file, bytes)) {
      restored = false;
      continue;
    }
    RemoveQuietly(BackupOf(file));
  }
  return restored;
}

void RemoveBackups(const std::vector<std::string>& files) {
  for (const std::string& file : files) RemoveQuietly(BackupOf(file));
}

bool SameBytes(const std::string& one, const std::string& other) {
  std::string first, second;
  // A file that cannot be read makes the two count as different.
  return ReadWholeFile(one, first) && ReadWholeFile(other, second) && first == second;
}

void SyncFolderOf(const std::string& file) {
  // Flushing the folder makes a newly created file's name last on the device. A folder that will
  // not open is passed over.
  const int folder = open(std::filesystem::path(file).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  fsync(folder);
  close(folder);
}

std::string PendingListOf(const std::string& mountPoint) { return JoinPath(mountPoint, kIPodPendingListPath); }

// Appends `devicePath` to the pending list and flushes it to the device.
TWriteResult ListAsPending(const std::string& mountPoint, const std::string& devicePath) {
  const std::string list = PendingListOf(mountPoint);
  // This is checked before open creates the file, so the folder is flushed only when the list is
  // new.
  const bool created = !FileExists(list);
  const int fd = open(list.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return TWriteResult::FromError(errno);
  // The path is stored relative to the mount point with "/" separators.
  // "/media/x/iPod_Control/Music/F01/ABCD.mp3" under "/media/x" gives
  // "iPod_Control/Music/F01/ABCD.mp3".
  const std::string line =
      std::filesystem::path(devicePath).lexically_relative(mountPoint).generic_string() + '\n';
  int error = 0;
  // A short write counts as failure, and is reported as EIO when errno is 0.
  if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) error = errno != 0 ? errno : EIO;
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error != 0) return TWriteResult::FromError(error);
  if (created) SyncFolderOf(list);
  return TWriteResult::Success();
}

// The whole lines of the pending list that name a file in the music folders; a line cut
// short by a kill, or one leading elsewhere, names nothing of ours.
std::vector<std::string> ListedAsPending(const std::string& mountPoint) {
  std::string text;
  if (!ReadWholeFile(PendingListOf(mountPoint), text)) return {};
  std::vector<std::string> listed;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::filesystem::path path(text.substr(start, end - start));
    const auto parts = std::vector<std::filesystem::path>(path.begin(), path.end());
    // A line must have exactly four parts (iPod_Control, Music, a folder and a file) with no "."
    // or "..". An absolute line's first part is "/", so it fails too, and no accepted path leaves
    // the music folders.
    const bool inMusic = parts.size() == 4 && parts[0] == "iPod_Control" && parts[1] == "Music" &&
                         std::find(parts.begin(), parts.end(), "..") == parts.end() &&
                         std::find(parts.begin(), parts.end(), ".") == parts.end();
    if (inMusic) listed.push_back(path.generic_string());
  }
  return listed;
}

// "iPod_Control/Music/F01/ABCD.mp3" as the database names it: ":iPod_Control:Music:F01:ABCD.mp3".
std::string DatabaseNameOf(const std::string& relativePath) {
  std::string name = ":" + relativePath;
  std::replace(name.begin(), name.end(), '/', ':');
  return name;
}

}  // namespace

// A process that ended between copying files and writing the database left them listed
// as pending: those the database does not name go, the others and all unlisted files stay.
void TIPodDatabase::RemoveUnsavedAdditions() {
  const std::vector<std::string> listed = ListedAsPending(mountPoint_);
  if (!listed.empty()) {
    std::vector<std::string> named;
    // All of the database's tracks are checked, not only the master playlist's.
    for (GList* item = lib_->db->tracks; item != nullptr; item = item->next) {
      const auto* track = static_cast<const Itdb_Track*>(item->data);
      // Both sides are lowered, so names that differ only in ASCII letter case still match.
      if (track->ipod_path != nullptr) named.push_back(text::LowerAscii(track->ipod_path));
    }
    for (const std::string& file : listed)
      if (std::find(named.begin(), named.end(), text::LowerAscii(DatabaseNameOf(file))) == named.end())
        RemoveQuietly(JoinPath(mountPoint_, file));
  }
  // The list is removed whatever it held, so the next Open starts without one.
  RemoveQuietly(PendingListOf(mountPoint_));
}

// A write that did not finish left its backups. Without the music database's copy the
// write had not begun. libgpod writes the music database after the artwork: when it is
// a new one and reads, the whole set is new; otherwise the whole set is put back.
void TIPodDatabase::RecoverUnfinishedWrite(const std::string& mountPoint) {
  const std::vector<std::string> files = FilesWithBackups(mountPoint);
  if (files.empty()) return;
  const std::string database = JoinPath(mountPoint, kIPodDatabasePath);
  // The live files were not yet touched at that point, so only the copies are removed.
  if (!FileExists(BackupOf(database))) {
    RemoveBackups(files);
    return;
  }
  std::string error;
  // Equal bytes mean the music database was not yet replaced, and a changed one that fails to
  // parse is not kept either; both cases restore the set. The parsed database is only a test and
  // is freed at the end of the statement.
  if (!SameBytes(database, BackupOf(database)) && TLib::Parse(mountPoint, error) != nullptr)
    RemoveBackups(files);
  else
    RestoreBackups(files);
}

namespace {

bool IsGeneration(Itdb_IpodGeneration generation, std::initializer_list<Itdb_IpodGeneration> among) {
  for (const Itdb_IpodGeneration one : among)
    if (generation == one) return true;
  return false;
}

}  // namespace

TIPodDatabase::TIPodDatabase(std::string mountPoint, std::unique_ptr<TLib> lib)
    : mountPoint_(std::move(mountPoint)), lib_(std::move(lib)) {
  // Decided once here. EditTrack, AddFile and Save fail with this text whenever Writable() is
  // false.
  readOnlyReason_ = DecideReadOnlyReason();
}

TIPodDatabase::~TIPodDatabase() = default;

std::unique_ptr<TIPodDatabase> TIPodDatabase::Open(const std::string& mountPoint, std::string& error) {
  if (!HoldsIPodDatabase(mountPoint)) {
    error = "в папке " + mountPoint + " нет базы iPod";
    return nullptr;
  }
  if (const TSharedLibrary& libgpod = Libgpod().library; !libgpod.Ok()) {
    error = libgpod.Error();
    return nullptr;
  }
  // Recovery runs before parsing, so the parse sees the restored or completed set.
  RecoverUnfinishedWrite(mountPoint);
  std::unique_ptr<TLib> lib = TLib::Parse(mountPoint, error);
  if (lib == nullptr) return nullptr;
  std::unique_ptr<TIPodDatabase> device(new TIPodDatabase(mountPoint, std::move(lib)));
  // This needs the parsed database to tell which pending files it names, and only a writable
  // device may have files deleted.
  if (device->Writable()) device->RemoveUnsavedAdditions();
  return device;
}

std::string TIPodDatabase::Name() const {
  const Itdb_Playlist* master = lib_->Master();
  std::string name = master != nullptr ? Text(master->name) : std::string();
  // An unnamed master playlist falls back to ExtractFileName of the mount point.
  return name.empty() ? ExtractFileName(mountPoint_) : name;
}

std::string TIPodDatabase::ModelName() const {
  const Itdb_IpodInfo* info = Libgpod().itdb_device_get_ipod_info(lib_->db->device);
  // Missing info or an unknown generation gives an empty name. Strings already starting with "iP"
  // are kept; others get the prefix.
  if (info == nullptr || info->ipod_generation == ITDB_IPOD_GENERATION_UNKNOWN) return {};
  const std::string generation = Text(Libgpod().itdb_info_get_ipod_generation_string(info->ipod_generation));
  return generation.starts_with("iP") ? generation : "iPod " + generation;
}

std::string TIPodDatabase::DecideReadOnlyReason() const {
  const Itdb_IpodInfo* info = Libgpod().itdb_device_get_ipod_info(lib_->db->device);
  const Itdb_IpodGeneration generation = info != nullptr ? info->ipod_generation : ITDB_IPOD_GENERATION_UNKNOWN;
  // Device generations are checked first, then the volume's read-only flag, then write access to
  // the database folder. The first that applies gives the reason, and an empty text means
  // writable. Missing info counts as unknown and passes the generation checks.
  if (IsGeneration(generation, {ITDB_IPOD_GENERATION_TOUCH_1, ITDB_IPOD_GENERATION_TOUCH_2,
                                ITDB_IPOD_GENERATION_TOUCH_3, ITDB_IPOD_GENERATION_TOUCH_4,
                                ITDB_IPOD_GENERATION_IPHONE_1, ITDB_IPOD_GENERATION_IPHONE_2,
                                ITDB_IPOD_GENERATION_IPHONE_3, ITDB_IPOD_GENERATION_IPHONE_4,
                                ITDB_IPOD_GENERATION_IPAD_1}))
    return "iPhone, iPod touch и iPad хранят музыку в базе, которую libgpod не умеет записывать: "
           "устройство открыто только для чтения";
  if (generation == ITDB_IPOD_GENERATION_NANO_6)
    return "iPod nano 6-го поколения подписывает базу так, что libgpod не умеет её записывать: "
           "устройство открыто только для чтения";
  const std::string folder = JoinPath(mountPoint_, kDatabaseFolder);
  struct statvfs volume {};
  // A failing statvfs is not an error here, because access below still decides.
  if (statvfs(folder.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0)
    return "том смонтирован только для чтения";
  if (access(folder.c_str(), W_OK) != 0) return "нет прав на запись в " + folder;
  return {};
}

// Counts the master playlist, which positions refer to, not every track in the database.
int TIPodDatabase::TrackCount() const { return static_cast<int>(lib_->tracks.size()); }

bool TIPodDatabase::IsVideo(int position) const {
  const Itdb_Track* track = lib_->Track(position);
  return track != nullptr && IsVideoTrack(track);
}

TSong TIPodDatabase::Song(int position) const {
  TSong song;
  const Itdb_Track* track = lib_->Track(position);
  // Video tracks and positions out of range give an empty song.
  if (track == nullptr || IsVideoTrack(track)) return song;
  // Positions become names: 7 gives "#0007" and 12345 gives "#12345". Sixteen bytes hold any int.
  char fileName[16];
  std::snprintf(fileName, sizeof fileName, "#%.4d", position);
  song.FileName = fileName;
  song.Track = NumberText(track->track_nr);
  song.Title = Text(track->title);
  song.Artist = Text(track->artist);
  song.Album = Text(track->album);
  song.Year = NumberText(track->year);
  song.Genre = Text(track->genre);
  song.Comment = Text(track->comment);
  song.Composer = Text(track->composer);
  // tracklen is in milliseconds, so 215000 gives 215.0 seconds.
  song.Performance.Duration = track->tracklen / 1000.0;
  song.Performance.BitRateInt = track->bitrate;
  song.Performance.BitRate = std::to_string(track->bitrate);
  song.Performance.SampleRate = std::to_string(track->samplerate);
  song.Performance.FileSize = track->size;
  return song;
}

std::string TIPodDatabase::TrackFile(int position) const {
  Itdb_Track* track = lib_->Track(position);
  if (track == nullptr || track->ipod_path == nullptr) return {};
  // libgpod builds the full path on the mounted volume. The text is copied and then freed, and a
  // null result gives an empty text.
  gchar* path = Libgpod().itdb_filename_on_ipod(track);
  const std::string file = Text(path);
  Libgpod().g_free(path);
  return file;
}

bool TIPodDatabase::LoadTrackArtwork(int position, TCoverImage& picture) const {
  picture.Clear();
  Itdb_Track* track = lib_->Track(position);
  if (track == nullptr || !Libgpod().itdb_track_has_thumbnails(track)) return false;
  auto* pixbuf = static_cast<GdkPixbuf*>(Libgpod().itdb_track_get_thumbnail(track, -1, -1));
  if (pixbuf == nullptr) return false;
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  // The thumbnail is encoded as JPEG at quality 92. The pixbuf is released before the result is
  // checked, and a failed encode's error is freed with its text discarded.
  const bool saved = Libgpod().gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", &error, "quality", "92", nullptr);
  Libgpod().g_object_unref(pixbuf);
  if (!saved) {
    TakeMessage(error, {});
    return false;
  }
  const bool loaded = picture.LoadFromBytes(std::string(buffer, size));
  Libgpod().g_free(buffer);
  return loaded;
}

TWriteResult TIPodDatabase::EditTrack(int position, const TSong& song, const TIPodTrackEdit& edit) {
  if (!Writable()) return TWriteResult::Failure(readOnlyReason_);
  Itdb_Track* track = lib_->Track(position);
  if (track == nullptr) return TWriteResult::Failure("на iPod нет дорожки " + std::to_string(position));
  // Lyrics are written into the track's file on the device first, so a failure there returns
  // before any in-memory change. The lyrics flag then follows whether the new text is empty.
  if (edit.Lyrics) {
    const std::string file = TrackFile(position);
    TSong onDevice;
    if (file.empty() || !ReadSong(file, onDevice)) return TWriteResult::Failure("файл дорожки не читается");
    onDevice.Lyrics = song.Lyrics;
    if (TWriteResult written = WriteSong(file, onDevice); !written) return written;
    track->lyrics_flag = song.Lyrics.empty() ? 0 : 1;
  }
  // Tag changes stay in the parsed database until Save writes it.
  if (edit.Tags) SetTrackTags(track, song);
  if (edit.Cover == TIPodTrackEdit::TCover::Remove) Libgpod().itdb_track_remove_thumbnails(track);
  // A Set request without a picture, or with an empty one, leaves the cover as it was.
  if (edit.Cover == TIPodTrackEdit::TCover::Set && edit.Picture != nullptr && !edit.Picture->Empty()) {
    const std::string& jpeg = edit.Picture->Bytes();
    if (!Libgpod().itdb_track_set_thumbnails_from_data(track, reinterpret_cast<const guchar*>(jpeg.data()), jpeg.size()))
      return TWriteResult::Failure("обложка не принята");
  }
  track->time_modified = std::time(nullptr);
  return TWriteResult::Success();
}

TWriteResult TIPodDatabase::AddFile(const std::string& file) {
  if (!Writable()) return TWriteResult::Failure(readOnlyReason_);
  TSong song;
  if (!ReadSong(file, song)) return TWriteResult::Failure("файл не читается");
  // A file without a title is named after the file.
  if (song.Title.empty()) song.Title = ExtractFileName(file);
  Itdb_Track* track = Libgpod().itdb_track_new();
  SetTrackTags(track, song);
  SetText(track->filetype, FileTypeOf(file));
  track->tracklen = static_cast<gint32>(song.Performance.Duration * 1000);
  track->bitrate = song.Performance.BitRateInt;
  track->samplerate = static_cast<guint16>(LeadingNumber(song.Performance.SampleRate));
  track->lyrics_flag = song.Lyrics.empty() ? 0 : 1;
  track->mediatype = ITDB_MEDIATYPE_AUDIO;
  track->time_added = track->time_modified = std::time(nullptr);
  TCoverImage cover;
  // A cover that fails to load, or that libgpod rejects, still lets the file be added.
  if (LoadCover(file, cover))
    Libgpod().itdb_track_set_thumbnails_from_data(track, reinterpret_cast<const guchar*>(cover.Bytes().data()),
                                        cover.Bytes().size());

  GError* error = nullptr;
  track->itdb = lib_->db;  // the name is chosen among the music folders of this device
  gchar* target = Libgpod().itdb_cp_get_dest_filename(track, mountPoint_.c_str(), file.c_str(), &error);
  track->itdb = nullptr;
  if (target == nullptr) {
    Libgpod().itdb_track_free(track);
    return TWriteResult::Failure(TakeMessage(error, "в папках музыки iPod нет места для файла"));
  }
  const std::string devicePath = target;
  Libgpod().g_free(target);
  // The file is listed before the copy starts, so a run killed mid-copy leaves a file the next
  // Open can find and remove. A failed listing frees the track, which was never added.
  if (TWriteResult listed = ListAsPending(mountPoint_, devicePath); !listed) {
    Libgpod().itdb_track_free(track);
    return listed;
  }
  if (TWriteResult copied = CopyToDevice(file, devicePath); !copied) {
    Libgpod().itdb_track_free(track);
    return copied;
  }
  // On failure the copied file is removed again and the track freed, so neither the device nor the
  // database keeps it.
  if (Libgpod().itdb_cp_finalize(track, mountPoint_.c_str(), devicePath.c_str(), &error) == nullptr) {
    RemoveQuietly(devicePath);
    Libgpod().itdb_track_free(track);
    return TWriteResult::Failure(TakeMessage(error, "файл не записан на iPod"));
  }
  // The track is added to the database and appended to the master playlist, then re-indexed, so
  // the new file takes the last position. addedFiles_ lets Save check it and, on failure, delete
  // it.
  Libgpod().itdb_track_add(lib_->db, track, -1);
  Libgpod().itdb_playlist_add_track(lib_->Master(), track, -1);
  lib_->Index();
  addedFiles_.push_back(devicePath);
  return TWriteResult::Success();
}

TWriteResult TIPodDatabase::CheckWritten() const {
  std::string error;
  // Parses the database just written to the device, apart from the one in memory, and compares the
  // two master playlist counts.
  const std::unique_ptr<TLib> written = TLib::Parse(mountPoint_, error);
  if (written == nullptr) return TWriteResult::Failure("записанная база не читается: " + error);
  if (written->tracks.size() != lib_->tracks.size())
    return TWriteResult::Failure("в записанной базе " + std::to_string(written->tracks.size()) + " дорожек вместо " +
                                 std::to_string(lib_->tracks.size()));
  // Each file added since the last save must still yield a byte.
  for (const std::string& file : addedFiles_)
    if (!Readable(file)) return TWriteResult::Failure("файл " + file + " не читается");
  return TWriteResult::Success();
}

TWriteResult TIPodDatabase::Save() {
  if (!Writable()) return TWriteResult::Failure(readOnlyReason_);
  const std::vector<std::string> files = DatabaseFiles(mountPoint_);
  // A failed copy removes any copies made and returns before libgpod writes anything.
  if (TWriteResult aside = PutBackupsAside(files); !aside) {
    RemoveBackups(files);
    return TWriteResult::Failure("копия базы iPod не сохранена, база не изменена: " + aside.Reason());
  }
  // libgpod writes each database file beside the old one and renames it over it, so a
  // write cut short leaves the old or the new database.
  GError* error = nullptr;
  TWriteResult result = Libgpod().itdb_write(lib_->db, &error) ? TWriteResult::Success()
                                                     : TWriteResult::Failure(TakeMessage(error, "ошибка записи"));
  const Itdb_IpodInfo* info = Libgpod().itdb_device_get_ipod_info(lib_->db->device);
  // The SHUFFLE_1 and SHUFFLE_2 generations also need itdb_shuffle_write, and any earlier failure
  // skips it.
  if (result && info != nullptr &&
      IsGeneration(info->ipod_generation, {ITDB_IPOD_GENERATION_SHUFFLE_1, ITDB_IPOD_GENERATION_SHUFFLE_2})) {
    if (!Libgpod().itdb_shuffle_write(lib_->db, &error)) result = TWriteResult::Failure(TakeMessage(error, "ошибка записи"));
  }
  if (result) result = CheckWritten();
  // On success the copies and the pending list go, since every added file is now named in the
  // database.
  if (result) {
    RemoveBackups(files);
    RemoveQuietly(PendingListOf(mountPoint_));
    addedFiles_.clear();
    return result;
  }
  // On failure the old set is put back, the added files deleted and the pending list removed. The
  // database is then reparsed so memory matches the device; if that reparse fails, lib_ keeps the
  // unsaved state.
  const bool restored = RestoreBackups(files);
  for (const std::string& file : addedFiles_) RemoveQuietly(file);
  RemoveQuietly(PendingListOf(mountPoint_));
  addedFiles_.clear();
  std::string reread;
  if (std::unique_ptr<TLib> lib = TLib::Parse(mountPoint_, reread)) {
    lib_ = std::move(lib);
  }
  return TWriteResult::Failure("база iPod не записана (" + result.Reason() + "); " +
                               (restored ? "восстановлена прежняя база" : "прежнюю базу восстановить не удалось"));
}

}  // namespace bd
