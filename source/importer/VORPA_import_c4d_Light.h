// Lights of an import, with their parameter maps.
#ifndef VORPA_IMPORT_C4D_LIGHT_H
#define VORPA_IMPORT_C4D_LIGHT_H

#include "c4d.h"

class Loader;
struct ImportSettings;
class Attrib;

class Light {
 public:
  Light(Loader* loader, Attrib* attrib, ImportSettings* settings);
  ~Light();

  Int32 ImportLights();

  Loader* loader;
  Attrib* attrib;
  ImportSettings* settings;
};

#endif
