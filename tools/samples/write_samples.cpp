// Writes the sample scene files of the repository (samples/), or the fuzzer's seed scenes.
//
//   vorpa-samples [DIR]          house.VORPA (version 2.50) and house-2.10.VORPA into DIR
//                                (default: the repository's samples folder)
//   vorpa-samples --seeds DIR    small scenes of every version, Float64 and Float32, long and short
//                                strings, and both houses, as seeds for the reader's fuzzer
#include <cstdio>
#include <cstring>
#include <string>

#include "SceneFixtures.h"
#include "SceneWriter.h"

namespace {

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
    return ok ? 0 : 1;
  }
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    std::fprintf(stderr, "usage: vorpa-samples [DIR] | vorpa-samples --seeds DIR\n");
    return 2;
  }
  const std::string dir = argc == 2 ? argv[1] : VORPA_SAMPLES_DIR;
  const bool ok = Write(vtest::HouseScene(), dir + "/house.VORPA") &&
                  Write(vtest::HouseScene210(), dir + "/house-2.10.VORPA");
  if (ok)
    std::printf("vorpa-samples: wrote house.VORPA and house-2.10.VORPA into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
