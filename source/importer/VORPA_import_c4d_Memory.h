// Lookup tables over the scene: polygon lists per object and material, material counts per story and
// class, the work list, and the instance names and groups.
#ifndef VORPA_IMPORT_C4D_MEMORY_H
#define VORPA_IMPORT_C4D_MEMORY_H

#include "c4d.h"

class Loader;
struct ImportSettings;
class Attrib;

class Memory {
 public:
  Memory(Loader* loader, ImportSettings* settings, Attrib* attrib);
  ~Memory();

  Int32 BuildObjectPolygonLists();
  Int32 BuildMaterialPolygonLists();
  Int32 BuildStoryMaterialCounts();
  Int32 BuildClassMaterialCounts();
  Int32 CollectInstanceNames();
  Int32 BuildInstanceGroups();
  void FreeMemoryTables();

  Loader* loader;
  ImportSettings* settings;
  Attrib* attrib;
  Int32 nameCount = 0;    // distinct instance names collected
  Int32 namesChosen = 0;  // names the instance dialog turned into groups
};

#endif
