// The importer's version is written once as text; the update check reads the number from it.
#include <gtest/gtest.h>

#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_VersionCheck.h"

namespace {

TEST(VersionTexts, TheModulesVersionTextReadsAsItsNumber) {
  EXPECT_EQ(VersionNumber(String(VORPA_VERSION_TEXT)), 262);
}

}  // namespace
