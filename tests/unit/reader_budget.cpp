// The memory budget of a read: the tables a scene's counts ask for are added up before they are
// allocated, and a read over the budget stops with out of memory (-7) and one console line.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ScopedEnv.h"
#include "SceneFixtures.h"
#include "SceneReading.h"
#include "host_runtime.h"

namespace {

using vtest::SceneDesc;
using vtest::SceneReading;
using vtest::ScopedEnv;
using vtest::WParam;

constexpr const char* kBudgetLine = "Error: the tables of this scene would need ";

class ReaderBudget : public ::testing::Test {
 protected:
  vorpa::host::Session session;
};

// Console lines of the budget since the last ClearRecording.
std::vector<std::string> BudgetLines() {
  std::vector<std::string> lines;
  for (const std::string& text : vorpa::host::ConsoleTexts())
    if (text.rfind(kBudgetLine, 0) == 0) lines.push_back(text);
  return lines;
}

// The small scene with n more of one kind of record, each a few bytes in the file and many in
// memory.
struct Case {
  const char* name;
  std::function<void(SceneDesc&, int)> add;
  int over;  // records that need more than 1 MB of tables
};

const Case kCases[] = {
    {"Shader C4D lists of Shader records",
     [](SceneDesc& s, int n) {
       s.shaders.resize(s.shaders.size() + n);
       s.shaderC4d.resize(s.shaders.size());
     },
     1000},
    // Lists beyond the Shader records are dropped: they take only their engine material record.
    {"Shader C4D lists beyond the Shader records",
     [](SceneDesc& s, int n) { s.shaderC4d.resize(s.shaderC4d.size() + n); }, 30000},
    {"parameter records of one list",
     [](SceneDesc& s, int n) {
       for (int i = 0; i < n; ++i) s.shaderC4d[1].params.push_back(WParam::None("a"));
     },
     2000},
    {"items of one parameter table",
     [](SceneDesc& s, int n) {
       s.shaderC4d[1].params.push_back(
           WParam::NumberTable("C4D_TABLE", n, 1, std::vector<double>(n, 0.5)));
     },
     5000},
    {"textures",
     [](SceneDesc& s, int n) {
       for (int i = 0; i < n; ++i) s.textures.push_back({"t.tga", "t.tga", {}, {}});
     },
     10000},
    {"triangles of one n-gon fan",
     [](SceneDesc& s, int n) {
       std::vector<int32_t> corners;
       for (int i = 0; i < n + 2; ++i) corners.push_back(i % 3);
       s.polygons.push_back({0, 0, corners, {}});
     },
     60000},
    {"Uvw records",
     [](SceneDesc& s, int n) {
       for (int i = 0; i < n; ++i) s.uvws.push_back({{{0, 0}, {1, 0}, {1, 1}}, {}});
     },
     11000},
    {"polygons",
     [](SceneDesc& s, int n) {
       for (int i = 0; i < n; ++i) s.polygons.push_back({0, 0, {0, 1, 2}, {}});
     },
     40000},
};

TEST_F(ReaderBudget, TablesOverALoweredBudgetGiveOutOfMemoryAndTheirSize) {
  ScopedEnv limit("VORPA_MEMORY_LIMIT_MB", "1");
  // A read window of a few bytes puts the record that goes over the budget across its edges.
  for (const Int64 window : {kReadWindowBytes, Int64{64}})
    for (const Case& c : kCases) {
      for (const bool over : {true, false}) {
        SCOPED_TRACE("window " + std::to_string(window));
        SceneDesc scene = vtest::SmallScene(vtest::kVersion250);
        c.add(scene, over ? c.over : 10);
        SceneReading reading(vtest::WriteScene(scene), "scene.VORPA", nullptr, window);
        ASSERT_EQ(reading.Open(), 0) << c.name;
        vorpa::host::ClearRecording();
        const Int32 status = reading.Read();
        const std::vector<std::string> lines = BudgetLines();
        if (over) {
          EXPECT_EQ(status, -7) << c.name;
          ASSERT_EQ(lines.size(), 1u) << c.name;
          EXPECT_NE(lines[0].find(" MB, the budget is 1 MB"), std::string::npos) << lines[0];
          // The table that would go over the budget is not there.
          EXPECT_EQ(reading.loader().polygons, nullptr) << c.name;
        } else {
          EXPECT_EQ(status, 0) << c.name;
          EXPECT_TRUE(lines.empty()) << c.name;
        }
      }
    }
}

// The Polygon table is sized by the Uvw section's records; where those would go over the budget
// but the Polygon section's own records do not, the read goes on.
TEST_F(ReaderBudget, AUvwSectionBeyondThePolygonsIsNotRefusedForThePolygonTable) {
  ScopedEnv limit("VORPA_MEMORY_LIMIT_MB", "1");
  SceneDesc scene = vtest::SmallScene(vtest::kVersion250);
  // About 0.94 MB of Uvw table; as many Polygon records would add 0.25 MB. The Polygon records of
  // two corners write nothing, but their bytes could hold that many.
  for (int i = 0; i < 9000; ++i) scene.uvws.push_back({{{0, 0}, {1, 0}, {1, 1}}, {}});
  for (int i = 0; i < 3000; ++i) scene.polygons.push_back({0, 0, {0, 1}, {}});
  SceneReading reading(vtest::WriteScene(scene));
  ASSERT_EQ(reading.Open(), 0);
  vorpa::host::ClearRecording();
  EXPECT_EQ(reading.Read(), 0);
  EXPECT_TRUE(BudgetLines().empty());
  EXPECT_EQ(reading.loader().polygonCapacity, reading.loader().polygonsWritten);
}

TEST_F(ReaderBudget, CountsOverTheBudgetStopTheReadBeforeAnyTable) {
  ScopedEnv limit("VORPA_MEMORY_LIMIT_MB", "1");
  SceneDesc scene = vtest::SmallScene(vtest::kVersion250);
  scene.shaders.resize(4000);  // 80 KB of file, more than 8 MB of tables
  scene.shaderC4d.resize(4000);
  SceneReading reading(vtest::WriteScene(scene));
  ASSERT_EQ(reading.Open(), 0);
  vorpa::host::ClearRecording();
  EXPECT_EQ(reading.Read(), -7);
  EXPECT_EQ(reading.loader().shaders, nullptr);
  EXPECT_EQ(reading.loader().shaderC4d, nullptr);
  EXPECT_EQ(reading.loader().engineInfo, nullptr);
  EXPECT_EQ(reading.loader().shadersRead, 0);
  ASSERT_EQ(BudgetLines().size(), 1u);
}

TEST_F(ReaderBudget, TheVariableOnlyLowersTheBudget) {
  Int64 standard = 0;
  {
    ScopedEnv none("VORPA_MEMORY_LIMIT_MB", nullptr);
    standard = ReaderMemoryBudget();
  }
  ASSERT_GT(standard, 0);
  const Int64 mb = kBytesPerMegabyte;
  struct Limit {
    const char* value;
    Int64 budget;
  };
  const std::string larger = std::to_string(standard / mb + 1);
  const Limit limits[] = {
      {"1", mb},       {"64", 64 * mb},    {larger.c_str(), standard},
      {"0", standard}, {"-5", standard},   {"12 MB", standard},
      {"", standard},  {"lots", standard}, {"99999999999999999999", standard},
  };
  for (const Limit& l : limits) {
    ScopedEnv limit("VORPA_MEMORY_LIMIT_MB", l.value);
    EXPECT_EQ(ReaderMemoryBudget(), l.budget) << '"' << l.value << '"';
  }
}

TEST_F(ReaderBudget, SmallSceneReadsUnderTheDefaultBudget) {
  ScopedEnv none("VORPA_MEMORY_LIMIT_MB", nullptr);
  SceneReading reading(vtest::WriteScene(vtest::SmallScene(vtest::kVersion250)));
  vorpa::host::ClearRecording();
  ASSERT_EQ(reading.Run(), 0);
  EXPECT_TRUE(BudgetLines().empty());
  EXPECT_EQ(reading.loader().shaderC4dRead, 2);
}

}  // namespace
