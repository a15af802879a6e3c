/*
 * Implements the image area and the link helper declared in the header. BitmapArea loads one image
 * from the module's res folder and reports its size as its minimum size. It draws the image
 * centred over a background fill. SetLinkGadget hands a label and an address to a dialog's link
 * gadget.
 */
#include "VORPA_import_c4d_LogoDialog.h"

namespace {
constexpr Int32 kBitmapDrawMode = BMP_NORMALSCALED | BMP_ALLOWALPHA;  // 257
}

BitmapArea::BitmapArea()
    : bitmap(BaseBitmap::Alloc()), areaWidth(0), areaHeight(0), bitmapWidth(32), bitmapHeight(32) {}

BitmapArea::~BitmapArea() {
  BaseBitmap::Free(bitmap);
}

Bool BitmapArea::SetImage(const String& fileName) {
  if (!bitmap) return false;
  const Filename path = GeGetPluginPath() + Filename("res") + Filename(fileName);
  if (bitmap->Init(path, -1) != IMAGERESULT::OK) return false;
  bitmapWidth = bitmap->GetBw();
  bitmapHeight = bitmap->GetBh();
  return true;
}

Bool BitmapArea::GetMinSize(Int32& w, Int32& h) {
  w = bitmapWidth;
  h = bitmapHeight;
  return true;
}

void BitmapArea::Sized(Int32 w, Int32 h) {
  areaWidth = w;
  areaHeight = h;
}

void BitmapArea::DrawMsg(Int32 x1, Int32 y1, Int32 x2, Int32 y2, const BaseContainer& msg) {
  (void)msg;
  // Drawing goes off-screen before the null check, so a failed allocation draws nothing at all.
  OffScreenOn();
  if (!bitmap) return;
  DrawSetPen(COLOR_BG);
  DrawRectangle(x1, y1, x2, y2);
  // Signed 32-bit divisions truncate toward zero; a bitmap larger than the area gets negative
  // offsets and is clipped by the host.
  const Int32 x = (areaWidth - bitmapWidth) / 2;
  // For example, an area 41 high with a bitmap 32 high gives 9 / 2 = 4, so the extra pixel ends up
  // below the image.
  const Int32 y = (areaHeight - bitmapHeight) / 2;
  DrawBitmap(bitmap, x, y, bitmapWidth, bitmapHeight, 0, 0, bitmapWidth, bitmapHeight,
             kBitmapDrawMode);
}

LogoDialogBase::~LogoDialogBase() = default;

void SetLinkGadget(GeDialog* dialog, Int32 id, const String& label, const String& address) {
  if (!dialog) return;
  HyperLinkCustomGui* link =
      static_cast<HyperLinkCustomGui*>(dialog->FindCustomGui(id, CUSTOMGUI_LINKBOX));
  if (!link) return;
  // Both strings are passed by address; the gadget shows the label and links to the address.
  link->SetLinkString(&address, &label);
}
