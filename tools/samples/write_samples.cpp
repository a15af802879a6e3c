// Writes the sample scene files of the repository (samples/), or the fuzzer's seed scenes.
//
//   vorpa-samples [DIR]          house.VORPA (version 2.50) and house-2.10.VORPA into DIR
//                                (default: the repository's samples folder)
//   vorpa-samples --seeds DIR    small scenes of every version, Float64 and Float32, long and short
//                                strings, both houses and small hostile scenes, as seeds for the
//                                reader's fuzzer
//   vorpa-samples --hostile DIR KB  the hostile scenes of about KB kilobytes each, for measuring
//                                what such a file costs an import
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "HostileScenes.h"
#include "SceneFixtures.h"
#include "SceneWriter.h"

namespace {

// Size of a hostile seed: within what the fuzzers read of an input.
constexpr int64_t kHostileSeedBytes = 16 * 1024;
constexpr long long kHostileMostKilobytes = 64 * 1024;

bool Write(const vtest::SceneDesc& scene, const std::string& path) {
  if (vtest::WriteSceneFile(scene, path)) return true;
  std::fprintf(stderr, "vorpa-samples: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--seeds") == 0) {
    const std::string dir = argv[2];
    bool ok = true;
    for (int32_t version : vtest::kAcceptedVersions)
      for (bool doubles : {true, false})
        for (bool longStrings : {true, false}) {
          const std::string name = dir + "/small-" + std::to_string(version) +
                                   (doubles ? "-f64" : "-f32") +
                                   (longStrings ? "-long" : "-short") + ".VORPA";
          ok = Write(vtest::SmallScene(version, doubles, longStrings), name) && ok;
        }
    ok = Write(vtest::HouseScene(), dir + "/house.VORPA") && ok;
    ok = Write(vtest::HouseScene210(), dir + "/house-2.10.VORPA") && ok;
    for (const vtest::HostileScene& h : vtest::HostileScenes())
      ok = Write(vtest::MakeHostileScene(h.kind, kHostileSeedBytes),
                 dir + "/hostile-" + h.name + ".VORPA") &&
           ok;
    return ok ? 0 : 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "--hostile") == 0) {
    const std::string dir = argv[2];
    const long long kilobytes = std::atoll(argv[3]);
    if (kilobytes <= 0 || kilobytes > kHostileMostKilobytes) {
      std::fprintf(stderr, "vorpa-samples: KB must be from 1 to %lld\n", kHostileMostKilobytes);
      return 2;
    }
    bool ok = true;
    for (const vtest::HostileScene& h : vtest::HostileScenes())
      ok = Write(vtest::MakeHostileScene(h.kind, kilobytes * 1024),
                 dir + "/" + h.name + "-" + std::to_string(kilobytes) + "k.VORPA") &&
           ok;
    return ok ? 0 : 1;
  }
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    std::fprintf(stderr,
                 "usage: vorpa-samples [DIR] | vorpa-samples --seeds DIR | vorpa-samples "
                 "--hostile DIR KB\n");
    return 2;
  }
  const std::string dir = argc == 2 ? argv[1] : VORPA_SAMPLES_DIR;
  const bool ok = Write(vtest::HouseScene(), dir + "/house.VORPA") &&
                  Write(vtest::HouseScene210(), dir + "/house-2.10.VORPA");
  if (ok)
    std::printf("vorpa-samples: wrote house.VORPA and house-2.10.VORPA into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
