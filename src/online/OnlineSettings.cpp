/*
 * Tells where each online service lives and how the program names itself, from the [Online]
 * section of the settings with built-in defaults. ServiceInfo indexes a fixed table by the
 * TService value. ServiceAddress reads the address setting, with the table's default as the
 * fallback, and strips trailing slashes. A missing value becomes an EOnlineError whose message
 * names the key and the settings file.
 */
#include "online/OnlineSettings.h"

#include "base/BrevantDurovaConfig.h"
#include "online/OnlineError.h"

#include <array>

namespace bd {
namespace {

using std::chrono::milliseconds;

// Index by TService. MusicBrainz allows one request a second; Discogs 60 a minute for
// a client with a token; AcoustID three a second.
constexpr std::array<TServiceInfo, 7> kServices{{
    {"MusicBrainz", "MusicBrainz", "https://musicbrainz.org", milliseconds(1000)},
    {"FreeDB", "FreeDB", "http://gnudb.gnudb.org", milliseconds(0)},
    {"Discogs", "Discogs", "https://api.discogs.com", milliseconds(1000)},
    {"AcoustID", "AcoustID", "https://api.acoustid.org", milliseconds(334)},
    {"Cover Art Archive", "CoverArtArchive", "https://coverartarchive.org", milliseconds(0)},
    {"Amazon", "Amazon", "https://webservices.amazon.com", milliseconds(1000)},
    {"Update", "UpdateService", "", milliseconds(0)},
}};

std::string WithoutTrailingSlashes(std::string address) {
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

}  // namespace

// at() throws std::out_of_range for a value outside the seven entries; the table's order must
// follow the enum's.
const TServiceInfo& ServiceInfo(TService service) { return kServices.at(static_cast<size_t>(service)); }

std::string ServiceAddress(TService service) {
  const TServiceInfo& info = ServiceInfo(service);
  std::string address = WithoutTrailingSlashes(Settings().ReadString(kOnlineSection, info.AddressKey, info.DefaultAddress));
  // Update has an empty default, so it throws until the user sets an address; a setting of only
  // slashes also throws.
  if (address.empty()) throw EOnlineError(MissingSettingMessage(info.AddressKey));
  return address;
}

std::string MissingSettingMessage(std::string_view key) {
  return "Не задан параметр " + std::string(key) + " в разделе [" + std::string(kOnlineSection) +
         "] файла настроек (" + SettingsFolder() + "/" + SettingsFileName(kProgramFileName) + ")";
}

std::string RequiredOnlineValue(std::string_view key) {
  std::string value = Settings().ReadString(kOnlineSection, key, "");
  if (value.empty()) throw EOnlineError(MissingSettingMessage(key));
  return value;
}

std::string UserAgent() {
  // The services ask for a contact beside the name; without one they still answer.
  const std::string contact = Settings().ReadString(kOnlineSection, kProjectAddressKey, "");
  // BD_VERSION_TEXT is pasted into the literal by the preprocessor, so the version is fixed at
  // build time.
  const std::string name = "Brevant Durova/" BD_VERSION_TEXT;
  // With a contact this gives "Brevant Durova/<version> ( <contact> )"; without one, only the name
  // and version.
  return contact.empty() ? name : name + " ( " + contact + " )";
}

}  // namespace bd
