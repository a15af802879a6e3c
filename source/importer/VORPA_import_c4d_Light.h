// Lights of an import, with their parameter maps.
#ifndef VORPA_IMPORT_C4D_LIGHT_H
#define VORPA_IMPORT_C4D_LIGHT_H

#include "c4d.h"

class Loader;
struct ImportSettings;
class Attrib;
class XmlMapper;
class XmlValueGetter;

class Light {
 public:
  // Builds the parameter maps and the value conversion from the settings as they stand now.
  Light(Loader* loader, Attrib* attrib, ImportSettings* settings);
  ~Light();
  Light(const Light&) = delete;
  Light& operator=(const Light&) = delete;

  Int32 ImportLights();
  // Builds the lights of element e under parent (the element's object or null); a status.
  Int32 CreateElementLights(BaseObject* parent, Int32 element, Bool master, const String& name);

  Loader* loader;
  Attrib* attrib;
  ImportSettings* settings;
  XmlMapper* mapper = nullptr;            // owned; null when it could not be made
  XmlValueGetter* valueGetter = nullptr;  // owned; null when it could not be made
};

#endif
