// Object hierarchy of an import: group nulls, polygon objects, objects and instances, and the mesh
// post-processing over the imported root.
#ifndef VORPA_IMPORT_C4D_HIERARCHY_H
#define VORPA_IMPORT_C4D_HIERARCHY_H

#include "c4d.h"

class Loader;
struct ImportSettings;
class Attrib;
class Memory;
class Light;
struct BuildCounters;

class Hierarchy {
 public:
  Hierarchy(Loader* loader, ImportSettings* settings, Attrib* attrib, Memory* memory,
            BuildCounters* counters, Light* lights);
  ~Hierarchy();

  Int32 BuildHierarchy();
  Int32 BuildObjectsAndInstances();
  Int32 OptimizeHierarchy(BaseObject* root, Int32 objectCount);

  Loader* loader;
  Memory* memory;
  Attrib* attrib;
  ImportSettings* settings;
  BuildCounters* counters;
  Light* lights;
};

#endif
