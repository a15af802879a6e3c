// Cameras of an import.
#ifndef VORPA_IMPORT_C4D_CAMERA_H
#define VORPA_IMPORT_C4D_CAMERA_H

#include "c4d.h"

class Loader;
struct ImportSettings;
class Attrib;

// Holds the import's Loader, Attrib and settings pointers; its defaulted destructor frees none of
// them.
class CameraBuilder {
 public:
  CameraBuilder(Loader* loader, Attrib* attrib, ImportSettings* settings);
  ~CameraBuilder();

  Int32 ImportCameras();

  Loader* loader;
  Attrib* attrib;
  ImportSettings* settings;
};

#endif
