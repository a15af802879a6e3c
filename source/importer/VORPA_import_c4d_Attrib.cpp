/*
 * Stores the given Loader and ImportSettings pointers; the defaulted destructor frees neither, and
 * PrepareMaterials returns 0.
 */
#include "VORPA_import_c4d_Attrib.h"

Attrib::Attrib(Loader* l, ImportSettings* s) : loader(l), settings(s) {}

Attrib::~Attrib() = default;

Int32 Attrib::PrepareMaterials() {
  return 0;
}
