// BitmapArea: images from the module's resource folder drawn centred at their own size.
#include <gtest/gtest.h>

#include "dialog_test_support.h"

#include "VORPA_import_c4d_LogoDialog.h"

namespace {

using vorpa::host::DrawCall;
using vorpa::host::DrawKind;

// A started module, into whose resource folder each test writes the images it loads by name.
class BitmapAreaTest : public ::testing::Test {
 protected:
  dialog_test::StartedModule module;
  // Writes a grey TIFF of w by h pixels to the given name in the resource folder, replacing the
  // file left by an earlier case.
  void Image(const char* name, uint32_t w, uint32_t h) {
    dialog_test::WriteGreyTiff(module.Module().Res() / name, w, h);
  }
  // The last Bitmap call recorded for the area, or null when none was drawn; the pointer refers
  // into the host's record.
  static const DrawCall* LastBitmap(const GeUserArea& area) {
    const DrawCall* found = nullptr;
    for (const DrawCall& c : vorpa::host::DrawCallsOf(area))
      if (c.kind == DrawKind::Bitmap) found = &c;
    return found;
  }
};

// Each offset is (area - image) / 2 in integer division: (50-100)/2 = -25, (50-40)/2 = 5,
// (32-31)/2 = 0 and (32-33)/2 = 0, since C++ truncates -1/2 toward zero.
TEST_F(BitmapAreaTest, TheImageIsDrawnWholeAndCentredWithOffsetsTruncatedTowardZero) {
  struct Case {
    uint32_t imageW, imageH;
    Int32 areaW, areaH;
    Int32 x, y;
  };
  const Case cases[] = {
      {100, 40, 50, 50, -25, 5},  // larger than the area: negative offset, clipped by the host
      {31, 31, 32, 32, 0, 0},     // an odd difference rounds toward zero
      {10, 20, 40, 40, 15, 10},
      {33, 33, 32, 32, 0, 0},  // -1 / 2 is 0
  };
  for (const Case& c : cases) {
    Image("test.tif", c.imageW, c.imageH);
    BitmapArea area;
    ASSERT_TRUE(area.SetImage(String("test.tif")));
    Int32 w = 0, h = 0;
    // The minimum size reported is the image's own size, whatever the size of the area.
    EXPECT_TRUE(area.GetMinSize(w, h));
    EXPECT_EQ(w, static_cast<Int32>(c.imageW));
    EXPECT_EQ(h, static_cast<Int32>(c.imageH));
    vorpa::host::LayoutUserArea(area, c.areaW, c.areaH);
    const auto& draws = vorpa::host::DrawCallsOf(area);
    // One draw is four calls in this order: off-screen on, the background pen, a rectangle over
    // the whole area from (0,0) to (w-1,h-1), then the bitmap at the centred offset with its full
    // source rectangle.
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[0].kind, DrawKind::OffScreenOn);
    EXPECT_EQ(draws[1].kind, DrawKind::SetPen);
    EXPECT_EQ(draws[1].args, (std::vector<Int32>{COLOR_BG}));
    EXPECT_EQ(draws[2].kind, DrawKind::Rectangle);
    EXPECT_EQ(draws[2].args, (std::vector<Int32>{0, 0, c.areaW - 1, c.areaH - 1}));
    const Int32 iw = static_cast<Int32>(c.imageW), ih = static_cast<Int32>(c.imageH);
    EXPECT_EQ(draws[3].args, (std::vector<Int32>{c.x, c.y, iw, ih, 0, 0, iw, ih, 257}));
    EXPECT_EQ(draws[3].bitmapW, iw);
  }
}

// Before any image loads the area reports 32 by 32 and still draws a bitmap of that size, centred
// in a 40 by 40 area at (40-32)/2 = 4.
TEST_F(BitmapAreaTest, WithoutAnImageTheAreaKeeps32By32) {
  Image("wide.tif", 100, 40);
  BitmapArea area;
  Int32 w = 0, h = 0;
  area.GetMinSize(w, h);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 32);
  EXPECT_FALSE(area.SetImage(String("missing.tif")));
  vorpa::host::LayoutUserArea(area, 40, 40);
  ASSERT_NE(LastBitmap(area), nullptr);
  EXPECT_EQ(LastBitmap(area)->args, (std::vector<Int32>{4, 4, 32, 32, 0, 0, 32, 32, 257}));

  // A second image that does not load keeps the size of the first.
  ASSERT_TRUE(area.SetImage(String("wide.tif")));
  EXPECT_FALSE(area.SetImage(String("missing.tif")));
  area.GetMinSize(w, h);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 40);

  // Without a bitmap the area only switches the off-screen drawing on.
  vorpa::host::InjectFault(vorpa::host::Fault::AllocBitmap);
  BitmapArea bare;
  EXPECT_FALSE(bare.SetImage(String("wide.tif")));
  vorpa::host::LayoutUserArea(bare, 10, 10);
  ASSERT_EQ(vorpa::host::DrawCallsOf(bare).size(), 1u);
  EXPECT_EQ(vorpa::host::DrawCallsOf(bare)[0].kind, DrawKind::OffScreenOn);
}

}  // namespace
