#pragma once
// The tests of the replacement tables and their editor work on a tables file of their own.

#include "TestSupport.h"
#include "base/BrevantDurovaConfig.h"
#include "base/IniFile.h"
#include "operations/ReplaceText.h"

#include <string>

#include <gtest/gtest.h>

namespace bd::test {

// A settings folder of its own, so that the tables file is the test's.
class ReplaceTablesFile : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadSettings({dir_.Path().string(), "", dir_ / "settings.ini"});
    ReplaceTables().LoadFromText("");
  }
  void TearDown() override { ReplaceTables().LoadFromText(""); }

  std::string TablesPath() const { return dir_ / "ReplaceText.ini"; }
  // What the tables file holds when it is read again.
  static TIniFile Reread(const std::string& path) {
    TIniFile file(TNameCase::Sensitive);
    file.LoadFromFile(path);
    return file;
  }

  TTempDir dir_;
};

}  // namespace bd::test
