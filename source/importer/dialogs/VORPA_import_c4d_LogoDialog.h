// The dialog base of the module: BitmapArea, the user area that shows one image of the module's
// resource folder centred and unscaled, LogoDialogBase, the modal dialog whose header carries the
// logo and the product-name image, and SetLinkGadget, the link gadget of a dialog.
#pragma once

#include "c4d.h"

class BitmapArea : public GeUserArea {
 public:
  BitmapArea();
  ~BitmapArea() override;
  BitmapArea(const BitmapArea&) = delete;
  BitmapArea& operator=(const BitmapArea&) = delete;

  // Loads the image file from the folder "res" of the module's folder and keeps its size. False
  // (the kept size unchanged) when there is no bitmap or the image does not load.
  Bool SetImage(const String& fileName);

  // The size of the loaded image (32 x 32 until one is loaded).
  Bool GetMinSize(Int32& w, Int32& h) override;
  void Sized(Int32 w, Int32 h) override;
  // Fills the redrawn region and draws the whole bitmap centred in the area at its own size.
  void DrawMsg(Int32 x1, Int32 y1, Int32 x2, Int32 y2, const BaseContainer& msg) override;

 private:
  BaseBitmap* bitmap;  // owned; null when its allocation failed
  Int32 areaWidth;
  Int32 areaHeight;
  Int32 bitmapWidth;
  Int32 bitmapHeight;
};

// Base of the modal dialogs with the logo ("Vorpa_logo.tif") and the product name
// ("Vorpa_name.tif") in their header; the derived dialogs load the images and attach the areas.
class LogoDialogBase : public GeModalDialog {
 public:
  ~LogoDialogBase() override;

 protected:
  LogoDialogBase() = default;
  BitmapArea logoArea;
  BitmapArea nameArea;
};

// Finds the link gadget (custom GUI 1009180) at gadget id and hands it the address as its link and
// the label as its shown text; without such a gadget nothing happens.
void SetLinkGadget(GeDialog* dialog, Int32 id, const String& label, const String& address);
