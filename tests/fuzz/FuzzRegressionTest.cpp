// Replays the inputs the fuzzers once failed on through the same target bodies. Each
// folder under regressions/ is named after its target; in the sanitizer build an input
// that faults again aborts the test.

#include "FuzzTargets.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace bd::fuzz {
namespace {

const std::filesystem::path kRegressions = BD_FUZZ_REGRESSIONS_DIR;

std::vector<std::string> RegressionFolders() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(kRegressions))
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const TFuzzTarget* FindTarget(std::string_view name) {
  const auto targets = FuzzTargets();
  const auto found = std::find_if(targets.begin(), targets.end(), [&](const TFuzzTarget& t) { return t.Name == name; });
  return found == targets.end() ? nullptr : &*found;
}

class FuzzRegressionTest : public testing::TestWithParam<std::string> {};

TEST_P(FuzzRegressionTest, SavedInputsLoadWithoutFault) {
  const TFuzzTarget* target = FindTarget(GetParam());
  ASSERT_NE(target, nullptr) << "regressions/" << GetParam() << " is named after no fuzz target";
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kRegressions / GetParam())) {
    SCOPED_TRACE(entry.path().filename().string());
    target->Run(test::ReadWholeFile(entry.path()));
    ++replayed;
  }
  EXPECT_GT(replayed, 0) << "an empty regression folder";
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressionTest, testing::ValuesIn(RegressionFolders()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace bd::fuzz
