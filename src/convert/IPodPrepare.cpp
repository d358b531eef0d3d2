/*
 * Turns one source file into files an iPod can take, chosen by its lowercase extension. MP3, MP4,
 * M4A, M4B and WAV are handed back as they are, and unknown kinds only get an error. Ogg and WMA
 * are decoded to a WAV in the work folder and encoded to MP3. FLAC and APE become ALAC, either
 * whole or, when a parsable CUE sheet lies beside them and the user agrees, one file per track.
 * Each codec result passes through Decoded or Deliver, which fill the one TIPodPreparation: Files
 * collects each finished file, Error the last failure, and Stopped a user stop.
 */
#include "convert/IPodPrepare.h"

#include "convert/ConvertJob.h"
#include "model/CoverImage.h"
#include "model/FileControl.h"
#include "model/MetaData.h"

#include <filesystem>
#include <system_error>

namespace bd {
namespace {

// Kept ascending so IPodMp3BitRate can return the first rate not below the source's.
constexpr int kMp3BitRates[] = {8, 16, 24, 32, 40, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256};
// Both the prefix shntool names its pieces with and the filter RemovePieces deletes by; "tmp.wav"
// in the work folder also starts with it, so a leftover decode is swept as well.
constexpr std::string_view kPieces = "tmp";

bool PassesUnchanged(const std::string& extension) {
  return extension == ".mp3" || extension == ".mp4" || extension == ".m4a" || extension == ".m4b" ||
         extension == ".wav";
}

bool Converted(const std::string& extension) {
  return extension == ".ogg" || extension == ".wma" || extension == ".flac" || extension == ".ape";
}

void RemoveQuietly(const std::string& path) {
  std::error_code error;
  std::filesystem::remove(path, error);
}

// The pieces of a split, gone after it whatever happened.
void RemovePieces(const std::string& workFolder) {
  // The error_code overload gives an end iterator when the folder is missing or unreadable, so the
  // loop then does nothing instead of throwing.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(workFolder, error))
    if (entry.path().filename().string().starts_with(kPieces)) RemoveQuietly(entry.path().string());
}

// "artist - title.ext" in the export folder, made unique.
std::string ExportName(const std::string& exportFolder, const TSong& song, std::string_view extension) {
  std::string name = song.Artist + " - " + song.Title;
  ReplaceInvalidChars(name, '_');
  return UniqueFileName(JoinPath(exportFolder, name + "." + std::string(extension)));
}

// Takes an encoder's result: a made file gets the song's tags (and the cover of
// `coverSource` when given) and joins the files for the iPod; a failed one is noted.
bool Deliver(const TCodecResult& encoded, const std::string& file, const TSong& song, const std::string& coverSource,
             TIPodPreparation& preparation) {
  // Checked before Ok() so that a user's stop is recorded as Stopped, not as a conversion error.
  if (encoded.Status == TCodecStatus::Stopped) {
    preparation.Stopped = true;
    return false;
  }
  if (!encoded.Ok()) {
    preparation.Error = encoded.Message.empty() ? "ошибка конвертирования" : encoded.Message;
    return false;
  }
  // A tag-writing failure is noted in Error, but the file is still delivered and true returned, so
  // Error can be set while Files holds the file.
  if (const TWriteResult tags = WriteSong(file, song); !tags) preparation.Error = tags.Reason();
  TCoverImage cover;
  if (!coverSource.empty() && LoadCover(coverSource, cover)) SetCover(file, cover);
  preparation.Files.push_back(file);
  return true;
}

// A decoder's failure or stop, noted; true when the WAV is there.
bool Decoded(const TCodecResult& decoded, TIPodPreparation& preparation) {
  // Stopped is assigned on every call, not only set; Error changes only for Failed.
  preparation.Stopped = decoded.Status == TCodecStatus::Stopped;
  if (decoded.Status == TCodecStatus::Failed) preparation.Error = decoded.Message;
  return decoded.Ok();
}

void EncodeWholeToAlac(const std::string& wav, const std::string& source, const TSong& song,
                       const std::string& exportFolder, const TCodecRun& run, TIPodPreparation& preparation) {
  // The whole file keeps the source's tags and passes the source as cover source, so it gets the
  // source's front cover.
  const std::string target = ExportName(exportFolder, song, "m4a");
  const TCodecResult encoded = EncodeAlac(wav, target, run);
  RemoveQuietly(wav);
  Deliver(encoded, target, song, source, preparation);
}

// Each track decoded by flac from its INDEX 01 to the next one's, then to ALAC.
void SplitFlac(const std::string& source, const std::vector<TConvertItem>& tracks, const std::string& wav,
               const std::string& exportFolder, const TCodecRun& run, TIPodPreparation& preparation) {
  for (const TConvertItem& track : tracks) {
    const TImageRange range = track.Range.value_or(TImageRange{});
    // Every track reuses the same WAV path, removed after each encode; the first failure ends the
    // loop, while earlier tracks stay in Files.
    if (!Decoded(DecodeFlac(source, wav, run, FlacRangeOptions(range.StartFrame, range.EndFrame)), preparation))
      return;
    const std::string target = ExportName(exportFolder, track.Song, "m4a");
    const TCodecResult encoded = EncodeAlac(wav, target, run);
    RemoveQuietly(wav);
    if (!Deliver(encoded, target, track.Song, {}, preparation)) return;
  }
}

// shntool cuts the decoded image into pieces, each then becomes ALAC.
void SplitWithShntool(const std::string& cueSheet, const std::vector<TConvertItem>& tracks, const std::string& wav,
                      const std::string& workFolder, const std::string& exportFolder, const TCodecRun& run,
                      TIPodPreparation& preparation) {
  const TCodecResult split = SplitWavByCue(cueSheet, wav, workFolder, std::string(kPieces), run);
  RemoveQuietly(wav);
  if (!Decoded(split, preparation)) return;
  for (size_t i = 0; i < tracks.size(); ++i) {
    // Pieces are expected as tmp01.wav, tmp02.wav, …: i = 0 gives "01", i = 9 gives "10", i = 99
    // gives "100". Piece i is taken for track i, so their orders must agree.
    const std::string number = (i + 1 < 10 ? "0" : "") + std::to_string(i + 1);
    const std::string piece = JoinPath(workFolder, std::string(kPieces) + number + ".wav");
    const std::string target = ExportName(exportFolder, tracks[i].Song, "m4a");
    const TCodecResult encoded = EncodeAlac(piece, target, run);
    RemoveQuietly(piece);
    if (!Deliver(encoded, target, tracks[i].Song, {}, preparation)) return;
  }
}

}  // namespace

// The source rate rounded up to a listed rate: 100 passes 8 … 96, and 112 is the first not below
// it, so 112 is returned; 0 or less gives 8, and 257 gives 320.
int IPodMp3BitRate(int sourceKbits) {
  for (const int rate : kMp3BitRates)
    if (sourceKbits <= rate) return rate;
  return 320;
}

int IPodPreparationSteps(const std::vector<std::string>& files) {
  int steps = 0;
  for (const std::string& file : files) {
    const std::string extension = LowerFileExt(file);
    // {"a.FLAC", "b.mp3", "c.txt"} gives 200 + 1 + 0 = 201.
    steps += Converted(extension) ? 200 : PassesUnchanged(extension) ? 1 : 0;
  }
  return steps;
}

TIPodPreparation PrepareForIPod(const std::string& source, const std::string& exportFolder,
                                const std::string& workFolder, const TAskSplit& askSplit, const TCodecRun& run) {
  TIPodPreparation preparation;
  const std::string extension = LowerFileExt(source);
  // No copy is made: the source path itself is the file to add.
  if (PassesUnchanged(extension)) {
    preparation.Files.push_back(source);
    return preparation;
  }
  if (!Converted(extension)) {
    preparation.Error = ExtractFileName(source) + " не добавлен";
    return preparation;
  }
  std::error_code error;
  // Created only for kinds that are converted; the error_code result is not looked at here.
  std::filesystem::create_directories(exportFolder, error);
  TSong song;
  song.FileName = source;
  // The tags read name the exported file and give the bit rate for MP3.
  ReadSong(source, song);
  const std::string wav = JoinPath(workFolder, "tmp.wav");

  if (extension == ".ogg" || extension == ".wma") {
    const TCodecResult decoded = extension == ".ogg" ? DecodeOgg(source, wav, run) : DecodeWithFfmpeg(source, wav, run);
    if (!Decoded(decoded, preparation)) return preparation;
    const std::string target = ExportName(exportFolder, song, "mp3");
    const TCodecResult encoded =
        EncodeMp3(wav, target, "-b " + std::to_string(IPodMp3BitRate(song.Performance.BitRateInt)), run);
    RemoveQuietly(wav);
    Deliver(encoded, target, song, source, preparation);
    return preparation;
  }

  // The sheet is the source path with its extension replaced: "/m/a.flac" gives "/m/a.cue".
  const std::string cueSheet = source.substr(0, source.size() - extension.size()) + ".cue";
  std::vector<TConvertItem> tracks;
  TSplitAnswer answer = TSplitAnswer::No;
  // The user is asked only when the sheet exists and yields tracks; otherwise the answer stays No
  // and the file is converted whole.
  if (FileExists(cueSheet) && CueSheetItems(cueSheet, tracks))
    answer = askSplit("Разрезать " + ExtractFileName(source) + " на треки?");
  // Cancel returns an empty preparation with no Error, before anything is written.
  if (answer == TSplitAnswer::Cancel) return preparation;
  // FLAC can decode each track's range straight from the source; APE must first decode the whole
  // image for shntool to cut.
  if (extension == ".flac" && answer == TSplitAnswer::Yes) {
    SplitFlac(source, tracks, wav, exportFolder, run, preparation);
  } else {
    const TCodecResult decoded = extension == ".flac" ? DecodeFlac(source, wav, run) : DecodeApe(source, wav, run);
    if (!Decoded(decoded, preparation)) return preparation;
    if (answer == TSplitAnswer::Yes)
      SplitWithShntool(cueSheet, tracks, wav, workFolder, exportFolder, run, preparation);
    else
      EncodeWholeToAlac(wav, source, song, exportFolder, run, preparation);
  }
  // Reached after every split or whole encode; the early returns on a decoding failure skip it.
  RemovePieces(workFolder);
  return preparation;
}

}  // namespace bd
