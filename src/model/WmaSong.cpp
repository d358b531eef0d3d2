// WMA songs: the text fields and stream properties of the ASF header, and the front
// cover among the file's pictures.

#include "formats/ASFAttributeEditor.h"
#include "formats/WMAFile2.h"
#include "model/SongFormats.h"

#include <cerrno>

namespace bd {
namespace {

constexpr uint8_t kFrontCover = 3;
constexpr std::string_view kCoverMime = "image/jpeg";

struct TTextField {
  const std::string& (TWMAFile2::*Get)() const;
  void (TWMAFile2::*Set)(std::string_view);
  TCompactText TSong::*Field;
};

constexpr TTextField kTextFields[] = {
    {&TWMAFile2::Title, &TWMAFile2::SetTitle, &TSong::Title},
    {&TWMAFile2::Artist, &TWMAFile2::SetArtist, &TSong::Artist},
    {&TWMAFile2::Album, &TWMAFile2::SetAlbum, &TSong::Album},
    {&TWMAFile2::Year, &TWMAFile2::SetYear, &TSong::Year},
    {&TWMAFile2::Track, &TWMAFile2::SetTrack, &TSong::Track},
    {&TWMAFile2::Genre, &TWMAFile2::SetGenre, &TSong::Genre},
    {&TWMAFile2::Comment, &TWMAFile2::SetComment, &TSong::Comment},
    {&TWMAFile2::Composer, &TWMAFile2::SetComposer, &TSong::Composer},
    {&TWMAFile2::CopyRight, &TWMAFile2::SetCopyRight, &TSong::Copyright},
    {&TWMAFile2::Url, &TWMAFile2::SetUrl, &TSong::URL},
    {&TWMAFile2::Encoder, &TWMAFile2::SetEncoder, &TSong::Encoder},
    {&TWMAFile2::Lyrics, &TWMAFile2::SetLyrics, &TSong::Lyrics},
};

// A header the engine cannot read is not one it can change: a file whose header is
// damaged, or no ASF file at all.
TWriteResult ReadForWriting(TWMAFile2& wma, const std::string& fileName) {
  return CallEngine([&] { return wma.ReadFromFile(fileName); }, ENOTSUP);
}

// What the editor refused, in the program's words rather than the engine's.
std::string RefusalReason(const TWMAResult& refused) {
  if (refused.Kind() == TWMAResult::TKind::Open) return "заголовок WMA не читается";
  switch (refused.EditorCode()) {
    case asfresult::InvalidArgument: return "значение поля не помещается в заголовок WMA";
    case asfresult::NoFileOpened:
    case asfresult::OpenFailed: return "заголовок WMA не читается";
  }
  return "заголовок WMA не удалось изменить";
}

// A change the system refused (a busy file, a full disk) says why in the system's words,
// as in every format; what the system cannot tell (a value or a header the editor
// refuses) is said in the program's own.
template <typename Change>
TWriteResult Saved(Change&& change) {
  errno = 0;
  const TWMAResult saved = change();
  const int error = errno;
  if (saved) return TWriteResult::Success();
  if (error != 0) return TWriteResult::FromError(error);
  return TWriteResult::Failure(RefusalReason(saved));
}

}  // namespace

// A file the engine cannot read leaves the song's fields empty, as in other formats.
void ReadWMASong(const std::string& fileName, TSong& song) {
  TWMAFile2 wma;
  wma.ReadFromFile(fileName);
  for (const TTextField& text : kTextFields) song.*text.Field = (wma.*text.Get)();
  TSongPerformance& performance = song.Performance;
  performance.Duration = static_cast<double>(wma.Duration() / 1000);
  performance.BitRateInt = static_cast<int32_t>(wma.BitRate() / 1000);
  performance.BitRate = std::to_string(performance.BitRateInt);
  performance.SampleRate = std::to_string(wma.SampleRate());
  performance.Channel = std::to_string(wma.Channels());
}

TWriteResult WriteWMASong(const std::string& fileName, const TSong& song) {
  TWMAFile2 wma;
  if (TWriteResult read = ReadForWriting(wma, fileName); !read) return read;
  for (const TTextField& text : kTextFields) (wma.*text.Set)(song.*text.Field);
  return Saved([&] { return wma.SaveTag(); });
}

bool ReadWMACover(const std::string& fileName, std::string& picture) {
  TWMAFile2 wma;
  std::string description;
  return wma.ReadFromFile(fileName) && wma.GetPicture(kFrontCover, kCoverMime, picture, description);
}

// A failed picture change is a failed save, whatever the text save after it says.
TWriteResult WriteWMACover(const std::string& fileName, const std::string* jpeg) {
  TWMAFile2 wma;
  if (TWriteResult read = ReadForWriting(wma, fileName); !read) return read;
  const std::string_view picture = jpeg ? std::string_view(*jpeg) : std::string_view();
  if (TWriteResult set = Saved([&] { return wma.SetPicture(kFrontCover, kCoverMime, picture, ""); }); !set)
    return set;
  return Saved([&] { return wma.SaveTag(); });
}

}  // namespace bd
