// bdtag lookup cover: cover pictures of an album from Amazon's product search (as the
// cover window lists them, with its automatic choice) or of a MusicBrainz release from
// the Cover Art Archive, and saving the chosen one.

#include "base/Result.h"
#include "base/SafeFile.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/LookupCommands.h"
#include "online/Amazon.h"
#include "online/CoverArtArchive.h"
#include "online/OnlineError.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>

namespace bd::cli {
namespace {

// This size name is used when --size is absent. It is compared with each archive size's Name.
constexpr std::string_view kDefaultSize = "500";

// An empty optional means the option was not given. ParseOptions decides which combinations may
// reach the searches.
struct TCoverOptions {
  std::optional<std::string> Artist, Album, Release, Size, SaveTo;
  std::optional<int> Choice;  // 1-based, of the found products
  bool Json = false;
};

// Only these names are accepted. Anything else is Unknown, which leaves ScanArguments to reject
// it.
TOptionKind CoverOptionKind(std::string_view name) {
  if (name == "--json") return TOptionKind::Flag;
  const bool valued = name == "--artist" || name == "--album" || name == "--release" || name == "--size" ||
                      name == "--save" || name == "--choose";
  return valued ? TOptionKind::WithValue : TOptionKind::Unknown;
}

// The result is an empty string when the options are usable; otherwise it is the message for
// UsageError.
std::string ParseOptions(const std::vector<std::string>& args, TCoverOptions& options) {
  const TOptionRules rules{CoverOptionKind, [&options](const std::string& name, const std::string& value) {
                             if (name == "--json") options.Json = true;
                             if (name == "--artist") options.Artist = value;
                             if (name == "--album") options.Album = value;
                             if (name == "--release") options.Release = value;
                             if (name == "--size") options.Size = value;
                             if (name == "--save") options.SaveTo = value;
                             if (name == "--choose") {
                               // A value outside 1..1000000 or not a number leaves Choice empty.
                               // The lambda then returns the error.
                               options.Choice = IntegerIn(value, 1, 1000000);
                               if (!options.Choice) return "--choose ждёт номер обложки в списке, от 1";
                             }
                             return "";
                           }};
  std::vector<std::string> paths;
  if (std::string error = ScanArguments(args, rules, paths); !error.empty()) return error;
  if (!paths.empty()) return "лишний параметр " + paths.front();
  const bool amazon = options.Artist || options.Album;
  // Exactly one source must be named. Artist with Release makes both sides true; giving neither
  // makes both false. Either case is rejected.
  if (amazon == options.Release.has_value()) return "укажите --artist и --album (Amazon) или --release MBID (Cover Art Archive)";
  // This stops a half-given Amazon search such as "--artist X" alone, so SearchAmazon can
  // dereference both.
  if (amazon && !(options.Artist && options.Album)) return "--artist и --album задаются вместе";
  // --size applies only to Cover Art Archive, and --choose only to Amazon. Each is rejected with
  // the other source.
  if (amazon && options.Size) return "--size выбирает размер обложки Cover Art Archive";
  if (!amazon && options.Choice) return "--choose выбирает обложку Amazon";
  return "";
}

// On a write failure, the path and the reason go to standard error. On success, the saved size is
// printed.
int Save(const TCoverImage& picture, const std::string& path) {
  if (const TWriteResult written = WriteWholeFile(path, picture.Bytes()); !written) {
    std::fprintf(stderr, "bdtag: %s (%s)\n", path.c_str(), written.Reason().c_str());
    return kExitFailed;
  }
  std::printf("Сохранено: %s (%dx%d)\n", path.c_str(), picture.Width(), picture.Height());
  return kExitOk;
}

// The cover window's line: "artist - title (width x height)".
void PrintAmazonItems(const TAmazonImage& amazon, bool json) {
  for (int i = 0; i < amazon.ImageCount(); ++i) {
    const TAmazonImageItem& item = amazon.ImageItem(i);
    if (json)
      PrintJsonLine({{"artist", item.Artist}, {"title", item.Title}, {"width", item.ImageWidth},
                     {"height", item.ImageHeight}, {"image", item.ImageURL}, {"small_image", item.ImageURLSmall},
                     {"ean", item.EAN}, {"asin", item.ASIN}});
    else
      std::printf("%d. %s - %s (%dx%d)\n", i + 1, item.Artist.c_str(), item.Title.c_str(), item.ImageWidth,
                  item.ImageHeight);
  }
}

// Without --save the list is printed and --choose is ignored. The chosen number is checked only
// when saving.
int SearchAmazon(const TCoverOptions& options) {
  TAmazonImage amazon;
  amazon.LookupImage(*options.Artist, *options.Album);
  if (amazon.ImageCount() == 0) {
    std::fputs("Не найдено\n", stderr);
    return kExitFailed;
  }
  if (!options.SaveTo) {
    PrintAmazonItems(amazon, options.Json);
    return kExitOk;
  }
  // --choose 5 with 3 results fails here rather than reaching GetImage with index 4.
  if (options.Choice && *options.Choice > amazon.ImageCount()) {
    std::fprintf(stderr, "bdtag: найдено обложек: %d, обложки %d нет\n", amazon.ImageCount(), *options.Choice);
    return kExitFailed;
  }
  // --choose is 1-based, so --choose 2 picks index 1. Without it, AutomaticCoverChoice picks from
  // all found items.
  const int chosen = options.Choice ? *options.Choice - 1 : AutomaticCoverChoice(amazon.ImageItems());
  return Save(amazon.GetImage(chosen, false), *options.SaveTo);
}

void PrintArchiveImages(const TCoverArtArchive& archive, bool json) {
  for (int i = 0; i < archive.ImageCount(); ++i) {
    const TCoverArtImage& image = archive.Image(i);
    // The JSON form maps each size name to its URL. The text form lists the names separated by
    // spaces.
    nlohmann::json sizes = nlohmann::json::object();
    std::string names;
    for (const TCoverArtSize& size : image.Sizes) {
      sizes[size.Name] = size.URL;
      names += " " + size.Name;
    }
    if (json) {
      PrintJsonLine({{"front", image.Front}, {"types", image.Types}, {"sizes", sizes}});
    } else {
      std::string kinds;
      for (const std::string& type : image.Types) kinds += (kinds.empty() ? "" : ", ") + type;
      // names begins with a space, so the +1 drops the space before the first name.
      std::printf("%d. %s%s\t%s\n", i + 1, kinds.c_str(), image.Front ? " (обложка)" : "", names.c_str() + 1);
    }
  }
}

// The size asked for, else the original picture.
const TCoverArtSize* SizeOf(const TCoverArtImage& image, std::string_view name) {
  // An exact name match wins. Otherwise the last listed size is used, and an image with no sizes
  // gives nullptr.
  for (const TCoverArtSize& size : image.Sizes)
    if (size.Name == name) return &size;
  return image.Sizes.empty() ? nullptr : &image.Sizes.back();
}

int SearchArchive(const TCoverOptions& options) {
  TCoverArtArchive archive;
  archive.LookupRelease(*options.Release);
  if (archive.ImageCount() == 0) {
    std::fputs("Не найдено\n", stderr);
    return kExitFailed;
  }
  if (!options.SaveTo) {
    PrintArchiveImages(archive, options.Json);
    return kExitOk;
  }
  const int front = archive.FrontIndex();
  // A negative FrontIndex means no image is marked front, so the first image is used instead.
  const TCoverArtSize* size = SizeOf(archive.Image(front < 0 ? 0 : front), options.Size.value_or(std::string(kDefaultSize)));
  if (!size) {
    std::fputs("Не найдено\n", stderr);
    return kExitFailed;
  }
  // The picture is fetched by the chosen size's URL and written whole to the --save path.
  return Save(archive.GetImage(size->URL), *options.SaveTo);
}

}  // namespace

int LookupCover(const std::vector<std::string>& args, TConsoleInterface&) {
  TCoverOptions options;
  if (std::string error = ParseOptions(args, options); !error.empty()) return UsageError(error);
  try {
    // Only online errors are caught here and turned into a failure status. Release is checked
    // first because ParseOptions allows exactly one source.
    return options.Release ? SearchArchive(options) : SearchAmazon(options);
  } catch (const EOnlineError& error) {
    return LookupFailed(error);
  }
}

}  // namespace bd::cli
