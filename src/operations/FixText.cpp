/*
 * Proposes repairs for tag fields whose 8-bit text was read in the wrong encoding, and writes the
 * accepted ones. For every song and repairable field, text::RepairCandidates gives readings; each
 * candidate's capped gain is pooled under its damage (how the bytes were read, what they were) per
 * album key. Only after every field is pooled does Decide score each field by its own gain plus
 * half its album's other evidence. TFixTextBatch gathers songs from files and CUE sheets into
 * parallel vectors (song, album, sheet, track), feeds them to FindTextFixes, and writes each
 * touched song once in one undo batch.
 */
#include "operations/FixText.h"

#include "base/Text.h"
#include "model/FileControl.h"
#include "model/MetaData.h"
#include "operations/UndoJournal.h"

#include <algorithm>
#include <map>
#include <set>

namespace bd {
namespace {

using text::TEncoding;
using text::TRepairCandidate;

// A damage as the candidates of every field name it: how the bytes were read, what
// they were.
using TDamage = std::pair<TEncoding, TEncoding>;
// Two candidates with equal read-as and original encodings count as the same damage, even in
// different fields or songs.
TDamage DamageOf(const TRepairCandidate& candidate) { return {candidate.ReadAs, candidate.Original}; }

// One field's evidence counts at most this much for its neighbours, so that one long
// text cannot decide a short one alone.
constexpr double kEvidenceCap = 24;
// What a field takes from its file and album, at most.
constexpr double kBorrowedCap = 16;
// Evidence from other fields counts half as much as the field's own.
constexpr double kBorrowedWeight = 0.5;
// A field whose own text argues more than this against a damage keeps its text,
// whatever its album says.
constexpr double kOwnEvidenceFloor = -6;

// One field's candidates; Song indexes the songs passed to FindTextFixes.
struct TFieldCandidates {
  size_t Song;
  TSongField Field;
  std::vector<TRepairCandidate> Candidates;
};

using TEvidence = std::map<TDamage, double>;

double Capped(double gain) { return std::clamp(gain, -kEvidenceCap, kEvidenceCap); }

void AddEvidence(TEvidence& evidence, const TFieldCandidates& field, double sign) {
  // Each candidate adds its capped gain, times `sign`, under its damage.
  for (const TRepairCandidate& candidate : field.Candidates) evidence[DamageOf(candidate)] += sign * Capped(candidate.Gain);
}

double EvidenceFor(const TEvidence& evidence, const TDamage& damage) {
  auto it = evidence.find(damage);
  // 0 for a damage that no field of the album named.
  return it == evidence.end() ? 0.0 : it->second;
}

// The best damage of a field with the evidence of its album (its own left out).
std::optional<TTextFix> Decide(const TFieldCandidates& field, const TEvidence& album, TEncoding reading) {
  std::optional<TTextFix> best;
  double bestTotal = 0;
  for (const TRepairCandidate& candidate : field.Candidates) {
    // The field's own text vetoes a damage it argues strongly against, whatever the album says.
    if (candidate.Gain < kOwnEvidenceFloor) continue;
    // Takes out this field's own capped share so it is not counted twice. Example: album total 30,
    // own gain 10 gives others 20, borrowed 0.5 × 20 = 10, total 20.
    const double others = EvidenceFor(album, DamageOf(candidate)) - Capped(candidate.Gain);
    const double total = candidate.Gain + std::clamp(kBorrowedWeight * others, -kBorrowedCap, kBorrowedCap);
    // Totals below the repair threshold are dropped, and on a tie the earlier candidate stays.
    if (total < text::kMinRepairGain || (best && total <= bestTotal)) continue;
    bestTotal = total;
    // Before is left empty here; FindTextFixes fills it in.
    best = TTextFix{field.Song, field.Field, "", candidate.Text, candidate.Describe(reading),
                    text::RepairConfidence(total)};
  }
  return best;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // Only '/' separates folders; every path without one gets "" and so shares one album.
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::string_view SongFieldKey(TSongField field) {
  static constexpr std::string_view kKeys[] = {"title",    "artist",    "album",   "genre",     "comment", "composer",
                                               "band",     "copyright", "encoder", "publisher", "lyrics"};
  // Indexed by the TSongField value, so each table here must follow the enum's order.
  return kKeys[static_cast<size_t>(field)];
}

std::string_view SongFieldCaption(TSongField field) {
  static constexpr std::string_view kCaptions[] = {"Название", "Артист",   "Альбом", "Жанр",     "Коментарий", "Композитор",
                                                   "Группа",   "Копирайт", "Кодер",  "Издатель", "Слова песни"};
  return kCaptions[static_cast<size_t>(field)];
}

TCompactText TSong::*MemberOf(TSongField field) {
  // Member pointers in enum order; FieldOf reads and writes a field through them.
  static TCompactText TSong::*const kMembers[] = {&TSong::Title,   &TSong::Artist,    &TSong::Album,   &TSong::Genre,
                                                 &TSong::Comment, &TSong::Composer,  &TSong::Band,    &TSong::Copyright,
                                                 &TSong::Encoder, &TSong::Publisher, &TSong::Lyrics};
  return kMembers[static_cast<size_t>(field)];
}

text::TEncoding ReadingEncoding() {
  return text::EncodingOfCodePage(text::CodePage()).value_or(TEncoding::Windows1251);
}

// `albums` must have an entry for every song. All evidence is pooled before any field is decided,
// so the first song of an album also sees the songs after it.
std::vector<TTextFix> FindTextFixes(const TSongs& songs, const std::vector<std::string>& albums, double minConfidence) {
  const TEncoding reading = ReadingEncoding();
  std::vector<TFieldCandidates> fields;
  std::map<std::string, TEvidence> evidence;
  for (size_t i = 0; i < songs.size(); ++i) {
    for (TSongField field : kRepairableFields) {
      auto candidates = text::RepairCandidates(FieldOf(songs[i], field), reading);
      if (candidates.empty()) continue;
      fields.push_back({i, field, std::move(candidates)});
      // The map entry is created on first use, so the second pass always finds its album.
      AddEvidence(evidence[albums[i]], fields.back(), 1);
    }
  }
  std::vector<TTextFix> fixes;
  for (const TFieldCandidates& field : fields) {
    auto fix = Decide(field, evidence[albums[field.Song]], reading);
    if (!fix || fix->Confidence < minConfidence) continue;
    // Before is the field's stored text as read.
    fix->Before = FieldOf(songs[field.Song], field.Field);
    fixes.push_back(std::move(*fix));
  }
  return fixes;
}

// --- The batch ---

struct TFixTextBatch::TSheet {
  std::string Path;
  // The parsed sheet, through which a track's fields are written back.
  TCueSongs Songs;
};

TFixTextBatch::TFixTextBatch() = default;
TFixTextBatch::~TFixTextBatch() = default;

bool TFixTextBatch::AddFile(const std::string& path) {
  // The path is recorded before any check, so a path that failed returns true on a later call
  // without a second failure.
  if (std::find(taken_.begin(), taken_.end(), path) != taken_.end()) return true;
  taken_.push_back(path);
  if (const int error = RegularFileError(path)) {
    failures_.Fail(path, SystemErrorMessage(error));
    return false;
  }
  if (IsCueFile(path)) {
    auto sheet = std::make_unique<TSheet>();
    sheet->Path = path;
    TSongs tracks;
    if (!sheet->Songs.Read(path, tracks)) {
      failures_.Fail(path, "не удалось прочитать лист CUE");
      return false;
    }
    for (size_t t = 0; t < tracks.size(); ++t) {
      songs_.push_back(std::move(tracks[t]));
      albums_.push_back(path);
      // The index is the sheet's future slot, which is why the sheet is appended only after this
      // loop.
      sheetOf_.push_back(static_cast<int>(sheets_.size()));
      trackOf_.push_back(static_cast<int>(t));
    }
    sheets_.push_back(std::move(sheet));
    return true;
  }
  TSong song;
  if (FormatOfFile(path) == TSongFormat::None || !ReadSong(path, song)) {
    failures_.Fail(path, "не аудиофайл поддерживаемого формата");
    return false;
  }
  song.FileName = path;
  songs_.push_back(std::move(song));
  // A song file's album is its folder.
  albums_.push_back(FolderOf(path));
  sheetOf_.push_back(-1);
  trackOf_.push_back(-1);
  return true;
}

void TFixTextBatch::AddFolder(const std::string& folder) {
  TStringFileList files{std::string(kSongFilesMask) + ";*.cue"};
  std::string error;
  // The folder's error is recorded, but whatever names the list holds are still added.
  if (!files.SetDirectory(folder, &error)) failures_.Fail(folder, error);
  for (const std::string& name : files.Names()) AddFile(JoinPath(folder, name));
}

std::string TFixTextBatch::SourceOf(size_t song) const {
  const int sheet = sheetOf_[song];
  // A sheet's songs report the sheet's path.
  return sheet < 0 ? songs_[song].FileName.str() : sheets_[static_cast<size_t>(sheet)]->Path;
}

std::vector<TTextFix> TFixTextBatch::Find(double minConfidence) const {
  return FindTextFixes(songs_, albums_, minConfidence);
}

void TFixTextBatch::Write(const std::vector<TTextFix>& fixes) {
  std::set<size_t> touched;
  for (const TTextFix& fix : fixes) touched.insert(fix.Song);
  TUndoBatch undo("исправление текста");
  for (size_t index : touched) {
    // A copy, so songs_ changes only when the write succeeds.
    TSong song = songs_[index];
    for (const TTextFix& fix : fixes)
      if (fix.Song == index) FieldOf(song, fix.Field) = fix.After;
    const int sheet = sheetOf_[index];
    const TWriteResult written =
        sheet < 0 ? WriteSong(song.FileName, song) : sheets_[static_cast<size_t>(sheet)]->Songs.Write(trackOf_[index], song);
    if (written)
      songs_[index] = std::move(song);
    else
      failures_.Fail(SourceOf(index), written.Reason());
  }
  // The undo failure goes in as its own entry with an empty reason.
  if (undo.Failed()) failures_.Fail(undo.FailureText(), "");
}

}  // namespace bd
