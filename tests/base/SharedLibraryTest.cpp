/*
 * Tests that TSharedLibrary loads a library by file name, resolves symbols into typed function
 * pointers and keeps a user-facing message naming the package to install or update. The first
 * failed lookup turns Ok false, and Error keeps that first message even after later lookups
 * succeed or fail. A library that cannot be loaded is not OK from construction, and its lookups
 * yield null.
 */
#include "base/SharedLibrary.h"

#include <cstring>

#include <gtest/gtest.h>

namespace bd {
namespace {

TEST(SharedLibraryTest, FindsTheFunctionsOfAnInstalledLibrary) {
  TSharedLibrary zlib("libz.so.1", "zlib1g");
  // Function casts the symbol to the requested pointer type; calling it and finding a version
  // starting with "1." shows the pointer really reaches the library.
  const auto version = zlib.Function<const char* (*)()>("zlibVersion");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(std::strncmp(version(), "1.", 2), 0);
  EXPECT_TRUE(zlib.Ok());
  EXPECT_EQ(zlib.Error(), "");
}

TEST(SharedLibraryTest, AMissingFunctionNamesItAndThePackage) {
  TSharedLibrary zlib("libz.so.1", "zlib1g");
  EXPECT_EQ(zlib.Function<void (*)()>("zlibNoSuchFunction"), nullptr);
  EXPECT_FALSE(zlib.Ok());
  EXPECT_EQ(zlib.Error(), "В библиотеке libz.so.1 нет функции zlibNoSuchFunction: обновите пакет zlib1g");
  // The first failure stays the one told.
  EXPECT_NE(zlib.Function<const char* (*)()>("zlibVersion"), nullptr);
  EXPECT_EQ(zlib.Function<void (*)()>("zlibAnotherMissing"), nullptr);
  EXPECT_EQ(zlib.Error(), "В библиотеке libz.so.1 нет функции zlibNoSuchFunction: обновите пакет zlib1g");
}

TEST(SharedLibraryTest, AMissingLibraryNamesThePackageToInstall) {
  TSharedLibrary missing("libbrevant-durova-absent.so.7", "brevant-durova-absent7");
  EXPECT_FALSE(missing.Ok());
  // With no library loaded, lookups fail without replacing the load error checked below.
  EXPECT_EQ(missing.Function<void (*)()>("anything"), nullptr);
  EXPECT_EQ(missing.Error(),
            "Не найдена библиотека libbrevant-durova-absent.so.7: установите пакет brevant-durova-absent7");
}

}  // namespace
}  // namespace bd
