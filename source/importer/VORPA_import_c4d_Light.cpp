#include "VORPA_import_c4d_Light.h"

#include "VORPA_import_c4d_Settings.h"
#include "VORPA_import_XmlMap.h"
#include "VORPA_import_XmlValue.h"

Light::Light(Loader* l, Attrib* a, ImportSettings* s) : loader(l), attrib(a), settings(s) {
  // The settings carry their initial scale and texture folder here: the options dialog runs later.
  if (settings == nullptr) return;
  mapper = NewObjClear<XmlMapper>(settings->sceneScale);
  valueGetter = NewObjClear<XmlValueGetter>(mapper, settings->sceneScale, settings->textureFolder);
}

Light::~Light() {
  DeleteObj(valueGetter);
  DeleteObj(mapper);
}

Int32 Light::ImportLights() {
  return 0;
}

Int32 Light::CreateElementLights(BaseObject*, Int32, Bool, const String&) {
  return 0;
}
