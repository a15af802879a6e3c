// Scene attributes: group nulls, layers, marker tags, materials and textures of an import.
#ifndef VORPA_IMPORT_C4D_ATTRIB_H
#define VORPA_IMPORT_C4D_ATTRIB_H

#include "c4d.h"

class Loader;
struct ImportSettings;

// What the materials step learns from one Shader C4D entry; one zeroed record per entry, in a table
// that the Loader allocates. Plain data.
struct EngineMaterialInfo {
  Int32 hostMainVersion;
  Int32 hostSubVersion;
  Float64 horizontalSize;
  Float64 verticalSize;
  Float64 depthSize;
  Float64 textureAngle;  // radians
  Bool keepProportions;
  Bool randomOrigin;
  Bool grass;
  Bool fromLibraryFile;
  Bool sizesComplete;
};

class Attrib {
 public:
  Attrib(Loader* loader, ImportSettings* settings);
  ~Attrib();

  // Texture folder, material mode and engine material files of this import; always 0 for now.
  Int32 PrepareMaterials();

  Loader* loader;
  ImportSettings* settings;
};

#endif
