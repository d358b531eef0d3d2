#pragma once
// Where the online services are and who asks them: section "Online" of the settings.
// Every service's address is a setting with today's public host as its default; the
// account values (keys, tokens, addresses) have no default, and a missing one stops
// the look-up with a message naming the setting, before any request.

#include <chrono>
#include <string>
#include <string_view>

namespace bd {

inline constexpr std::string_view kOnlineSection = "Online";

enum class TService {
  MusicBrainz,
  FreeDB,  // the CDDB protocol over HTTP; gnudb today
  Discogs,
  AcoustID,
  CoverArtArchive,
  Amazon,
  Update,  // the update service; its address is an account value
};

struct TServiceInfo {
  std::string_view Name;            // for messages and the rate limiter
  std::string_view AddressKey;      // key of its base address in [Online]
  std::string_view DefaultAddress;  // empty: the user has to give it
  // The published request rate: at most one request per interval.
  std::chrono::milliseconds MinInterval;
};
const TServiceInfo& ServiceInfo(TService service);

// The service's base address, scheme and host (and port) without a trailing slash.
// Throws EOnlineError naming the setting when it is empty.
std::string ServiceAddress(TService service);

// Account values.
inline constexpr std::string_view kProjectAddressKey = "ProjectAddress";  // the contact in the User-Agent
inline constexpr std::string_view kCddbEmailKey = "CDDBEmail";            // the CDDB hello
inline constexpr std::string_view kDiscogsTokenKey = "DiscogsToken";
inline constexpr std::string_view kAcoustIDClientKey = "AcoustIDClientKey";
inline constexpr std::string_view kAmazonAccessKey = "AmazonAccessKey";
inline constexpr std::string_view kAmazonSecretKey = "AmazonSecretKey";
inline constexpr std::string_view kAmazonAssociateTag = "AmazonAssociateTag";

// The value of an account key of [Online]; throws EOnlineError naming the setting
// when it is empty.
std::string RequiredOnlineValue(std::string_view key);
// "Не задан параметр ..." for that key: where the user sets it.
std::string MissingSettingMessage(std::string_view key);

// "Brevant Durova/2.0.3 ( <project address> )"; throws when the address is missing.
std::string UserAgent();

// Fetch tuning, with defaults: connect time-out (s), the time an answer may stall
// before it is given up (s), the age of a cached answer (hours, 0 = no cache) and the
// size of the answer cache (MiB).
inline constexpr std::string_view kConnectTimeoutKey = "ConnectTimeout";
inline constexpr std::string_view kStallTimeoutKey = "StallTimeout";
inline constexpr std::string_view kCacheHoursKey = "CacheHours";
inline constexpr std::string_view kCacheSizeKey = "CacheSizeMB";

}  // namespace bd
