#pragma once
// Where iPods are: the mounted volumes that hold an iPod database, read from the mount
// table, and the request that unmounts one so that it can be pulled out.

#include "base/Result.h"

#include <string>
#include <string_view>
#include <vector>

namespace bd {

inline constexpr std::string_view kMountTablePath = "/proc/self/mounts";

// The mount table's text (a file the kernel makes as it is read).
std::string ReadMountTable(const std::string& path = std::string(kMountTablePath));

struct TMountEntry {
  std::string Source;      // the device, "/dev/sdb1"
  std::string MountPoint;  // with the table's octal escapes ("\040" for a space) decoded
};
std::vector<TMountEntry> ParseMountTable(std::string_view table);

// The mount points among `table` that hold iPod_Control/iTunes/iTunesDB, in table order.
std::vector<std::string> FindIPodMountPoints(std::string_view table);

// Asks the system to unmount the iPod at `mountPoint`: "udisksctl unmount -b DEVICE"
// for a device of the mount table (udisks2 lets a user unmount what the desktop
// mounted), else "umount MOUNTPOINT". Fails with the tool's words, or, when neither
// tool is installed, a message naming their packages.
TWriteResult EjectDevice(const std::string& mountPoint, std::string_view table);

}  // namespace bd
