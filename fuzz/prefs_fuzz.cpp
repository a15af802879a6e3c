// libFuzzer harness of the host's preferences reader and of the merge of a save: every input is
// read as a preferences file; what reads must write, and what it writes must read again whole and
// write the same. An input of three files separated by NUL bytes is also merged as a save merges
// (base, this process's, the file's): without changes on one side, the merge is the other side.
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "c4d.h"
#include "fuzz_host.h"
#include "host_runtime.h"
#include "runtime_internal.h"

namespace {

using fuzz_host::Require;
using World = std::map<Int32, BaseContainer>;

// World containers as the importer keeps its presets, with a value of every kind the file holds.
World BuiltWorld() {
  BaseContainer presets;
  presets.SetInt32(1006, 2);
  presets.SetInt32(1007, 1002);
  presets.SetInt32(1008, 1010);
  for (const Int32 id : {1002, 1010}) {
    BaseContainer preset;
    preset.SetString(11401, String("preset"));
    preset.SetInt32(11402, id);
    preset.SetBool(11403, true);
    preset.SetFloat(12405, std::numeric_limits<Float>::quiet_NaN());
    preset.SetFilename(12205, Filename("tex"));
    preset.SetVector(12999, Vector(1, -2, 3.5));
    preset.SetInt64(13000, Int64(1) << 40);
    presets.SetContainer(id, preset);
  }
  BaseContainer nested(5);
  nested.SetContainer(1, BaseContainer(6));
  return World{{1027288, presets}, {1027287, nested}};
}

// The built world, and two others that each changed and added presets.
std::string ThreeWorlds() {
  using vorpa::host::detail::WorldText;
  const World base = BuiltWorld();
  World mine = base, theirs = base;
  mine[1027288].GetContainerInstance(1002)->SetString(11401, String("renamed"));
  mine[1027288].SetContainer(1011, BaseContainer());
  theirs[1027288].SetContainer(1011, BaseContainer(3));
  theirs[1027288].RemoveData(1010);
  theirs[7].SetInt32(1, 1);
  return WorldText(base, nullptr) + '\0' + WorldText(mine, nullptr) + '\0' +
         WorldText(theirs, nullptr);
}

bool Read(const std::string& text, World* world) {
  std::vector<std::string> problems;
  std::string error;
  const bool read = vorpa::host::detail::ParseWorld(text, world, &problems, &error);
  Require(read || !error.empty());
  return read;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_host::WriteSeedsIfAsked({
      vorpa::host::detail::WorldText(BuiltWorld(), nullptr),
      R"({"world": {}})",
      ThreeWorlds(),
      // Nesting deeper than the file holds: of bare lists, and of containers in containers.
      R"({"world": {"1": )" + fuzz_host::Nested("[", "", "]", fuzz_host::kDeepSeedLevels) + "}}",
      R"({"world": {"1": )" +
          fuzz_host::Nested(R"({"id":0,"entries":[{"id":1,"type":"container","value":)",
                            R"({"id":0,"entries":[]})", "}]}", 280) +
          "}}",
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using vorpa::host::detail::MergeWorld;
  using vorpa::host::detail::ParseWorld;
  using vorpa::host::detail::WorldText;
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> texts;
  for (size_t from = 0;;) {
    const size_t nul = input.find('\0', from);
    texts.push_back(input.substr(from, nul == std::string::npos ? nul : nul - from));
    if (nul == std::string::npos) break;
    from = nul + 1;
  }
  std::vector<World> worlds;
  for (const std::string& text : texts) {
    World world;
    if (!Read(text, &world)) continue;
    std::vector<std::string> unsaved;
    const std::string saved = WorldText(world, &unsaved);
    Require(unsaved.empty());
    World again;
    std::vector<std::string> problems;
    std::string error;
    Require(ParseWorld(saved, &again, &problems, &error) && problems.empty());
    Require(WorldText(again, nullptr) == saved);
    worlds.push_back(std::move(world));
  }
  if (texts.size() != 3 || worlds.size() != 3) return 0;
  const World& base = worlds[0];
  const World& mine = worlds[1];
  const World& theirs = worlds[2];
  Require(WorldText(MergeWorld(base, base, theirs), nullptr) == WorldText(theirs, nullptr));
  Require(WorldText(MergeWorld(base, mine, base), nullptr) == WorldText(mine, nullptr));
  std::vector<std::string> unsaved;
  WorldText(MergeWorld(base, mine, theirs), &unsaved);
  Require(unsaved.empty());
  return 0;
}
