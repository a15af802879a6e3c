// The stand-in material helper library (tests/support/melange) and its variants: a test puts one
// into a module's "melange" folder under the name the module loads, to reach engine materials.
#pragma once

#include <filesystem>
#include <string>

namespace vtest {

enum class StandIn {
  Working,        // version 262, writes one material per list and the grass variants
  Version261,     // answers version 261
  WithoutCreate,  // has no CreateMelangeMaterialFile
  Failing,        // CreateMelangeMaterialFile answers 0
};

// Ids of the stand-in's material data (see melange_standin.cpp).
enum : int {
  kStandInListName = 990001,
  kStandInRecordCount = 990002,
  kStandInHostParameters = 990003,
  kStandInCombinedScale = 990004,
  kStandInUnitScale = 990005,
  kStandInUnit = 990006,
  kStandInTextureFolder = 990007,
  kStandInListCount = 990008,
  kStandInFirstNumber = 990009,
};

// The file name the module loads for its helper version on this platform.
inline const char* kStandInLibraryName = "VORPA_melange_v22.so";

// Copies the variant into <moduleFolder>/melange; true on success. The OS loader keeps a library by
// its path for the rest of the process, so a test uses one variant per module folder.
inline bool InstallMelangeStandIn(const std::filesystem::path& moduleFolder,
                                  StandIn variant = StandIn::Working) {
  const char* built = "melange_standin.so";
  switch (variant) {
    case StandIn::Working: break;
    case StandIn::Version261: built = "melange_standin_v261.so"; break;
    case StandIn::WithoutCreate: built = "melange_standin_nocreate.so"; break;
    case StandIn::Failing: built = "melange_standin_fails.so"; break;
  }
  std::error_code ec;
  const std::filesystem::path folder = moduleFolder / "melange";
  std::filesystem::create_directories(folder, ec);
  // A new file rather than new bytes in one that may still be mapped by an earlier load.
  std::filesystem::remove(folder / kStandInLibraryName, ec);
  return std::filesystem::copy_file(std::filesystem::path(VORPA_MELANGE_STANDINS) / built,
                                    folder / kStandInLibraryName, ec);
}

}  // namespace vtest
