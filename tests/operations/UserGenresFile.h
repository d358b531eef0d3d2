#pragma once
// The tests of the genre list and its window work on a settings folder of their own,
// which holds their Genres.txt.

#include "TestSupport.h"
#include "base/BrevantDurovaConfig.h"
#include "base/Text.h"
#include "operations/Genres.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace bd::test {

class UserGenresFile : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadSettings({dir_.Path().string(), "", dir_ / "settings.ini"});
    LoadUserGenres();
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_.Path());
    LoadUserGenres();  // no file: the next test starts without user genres
  }

  std::string GenresPath() const { return dir_ / "Genres.txt"; }
  // Starts the process over with this Genres.txt.
  void Given(const std::string& bytes) {
    dir_.WriteFile("Genres.txt", bytes);
    LoadUserGenres();
  }

  TTempDir dir_;
};

inline bool InLocaleOrder(const std::vector<std::string>& list) {
  return std::is_sorted(list.begin(), list.end(),
                        [](const std::string& a, const std::string& b) { return text::CompareLocale(a, b) < 0; });
}

}  // namespace bd::test
