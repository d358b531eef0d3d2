#pragma once
// Repair of tag text stored in the wrong 8-bit encoding, field by field: the proposals
// for a set of songs, where a short field borrows evidence from the other fields of its
// file and of its album, and the writing of the accepted ones.

#include "base/Result.h"
#include "base/TextRepair.h"
#include "model/CueSongs.h"
#include "model/Song.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

enum class TSongField { Title, Artist, Album, Genre, Comment, Composer, Band, Copyright, Encoder, Publisher, Lyrics };

inline constexpr TSongField kRepairableFields[] = {
    TSongField::Title,   TSongField::Artist,    TSongField::Album,   TSongField::Genre,
    TSongField::Comment, TSongField::Composer,  TSongField::Band,    TSongField::Copyright,
    TSongField::Encoder, TSongField::Publisher, TSongField::Lyrics};

// "title", "artist", ... as bdtag's JSON names them.
std::string_view SongFieldKey(TSongField field);
// "Название", "Артист", ... as the window labels them.
std::string_view SongFieldCaption(TSongField field);
TCompactText TSong::*MemberOf(TSongField field);
inline TCompactText& FieldOf(TSong& song, TSongField field) { return song.*MemberOf(field); }
inline const TCompactText& FieldOf(const TSong& song, TSongField field) { return song.*MemberOf(field); }

struct TTextFix {
  size_t Song = 0;  // index into the songs given
  TSongField Field = TSongField::Title;
  std::string Before;
  std::string After;
  std::string Encoding;  // what the stored text really was, described
  double Confidence = 0;
};

// The proposed repairs of the songs' fields, in song and field order. Songs with equal
// `albums[i]` are of one album. Only proposals of at least `minConfidence` are given,
// and never one below the repair's own threshold.
std::vector<TTextFix> FindTextFixes(const TSongs& songs, const std::vector<std::string>& albums,
                                    double minConfidence = 0.0);

// The encoding 8-bit tag text is read in with the current settings; Windows-1251 when
// the code page is "auto" or unknown to the repair.
text::TEncoding ReadingEncoding();

// Songs of files and CUE sheets to repair, each file or sheet with its album.
class TFixTextBatch {
 public:
  TFixTextBatch();
  ~TFixTextBatch();

  // A song file or a CUE sheet; false, with the reason in Failures(), when it gives no
  // song. Each path is taken once.
  bool AddFile(const std::string& path);
  // The song files and CUE sheets of a folder, in name order; subfolders are not entered.
  void AddFolder(const std::string& folder);

  const TSongs& Songs() const { return songs_; }
  // The file a song was read from: its own, or its CUE sheet.
  std::string SourceOf(size_t song) const;
  // The track of a CUE sheet's song, from 1; 0 for a song file.
  int TrackOf(size_t song) const { return trackOf_[song] + 1; }
  const TBatchResult& Failures() const { return failures_; }

  std::vector<TTextFix> Find(double minConfidence = 0.0) const;
  // Writes the fixes, each song once with all its fixes; failures go to Failures().
  // Songs written successfully take their new texts.
  void Write(const std::vector<TTextFix>& fixes);

 private:
  struct TSheet;
  std::vector<std::string> albums_;
  TSongs songs_;
  std::vector<int> sheetOf_;  // -1 for a song file, else the sheet and track below
  std::vector<int> trackOf_;
  std::vector<std::unique_ptr<TSheet>> sheets_;
  std::vector<std::string> taken_;
  TBatchResult failures_;
};

}  // namespace bd
