#pragma once
// Addresses: percent-encoding of query values, the host of an address, and the
// removal of punctuation that lyrics sites leave out of their page names.

#include <string>
#include <string_view>

namespace bd {

// Every byte but A-Z, a-z, 0-9, "-", "." and "_" as "%" and two upper-case hex digits;
// callers pass UTF-8. A blank becomes "%20".
std::string URLEncode(std::string_view bytes);

// The text after the first "://" (or from the start) up to the next "/".
std::string URLHost(std::string_view address);

// The text without any of ! % ' ( ) * , - . / ? \ |
std::string URLClear(std::string_view text);

}  // namespace bd
