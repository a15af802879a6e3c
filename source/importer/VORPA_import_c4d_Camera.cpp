/*
 * Stores the three given pointers and frees none of them; ImportCameras returns status 0.
 */
#include "VORPA_import_c4d_Camera.h"

CameraBuilder::CameraBuilder(Loader* l, Attrib* a, ImportSettings* s)
    : loader(l), attrib(a), settings(s) {}

CameraBuilder::~CameraBuilder() = default;

Int32 CameraBuilder::ImportCameras() {
  return 0;
}
