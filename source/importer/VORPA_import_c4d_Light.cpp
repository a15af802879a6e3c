#include "VORPA_import_c4d_Light.h"

Light::Light(Loader* l, Attrib* a, ImportSettings* s) : loader(l), attrib(a), settings(s) {}

Light::~Light() = default;

Int32 Light::ImportLights() {
  return 0;
}
