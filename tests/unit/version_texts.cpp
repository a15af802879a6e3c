// The importer's version is written once as text; the number it is compared by comes from it.
#include <gtest/gtest.h>

#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_Updater.h"

namespace {

TEST(VersionTexts, TheNumberAgreesWithTheUpdateChecksReadingOfTheSameText) {
  for (const char* text : {"2.62", "2.6", "2.05", "10.5", "3", "0.01"})
    EXPECT_EQ(VersionTimes100(text), VersionNumber(String(text))) << text;
  EXPECT_EQ(kVersionNumber, VersionNumber(String(VORPA_VERSION_TEXT)));
}

}  // namespace
