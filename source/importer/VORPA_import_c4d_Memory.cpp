/*
 * Each table builder answers status 0 without building anything; the only state is the two
 * instance-name counters, which CollectInstanceNames and FreeMemoryTables reset to zero.
 */
#include "VORPA_import_c4d_Memory.h"

Memory::Memory(Loader* l, ImportSettings* s, Attrib* a) : loader(l), settings(s), attrib(a) {}

// Freeing the tables on destruction leaves both name counters at zero.
Memory::~Memory() {
  FreeMemoryTables();
}

Int32 Memory::BuildObjectPolygonLists() {
  return 0;
}

Int32 Memory::BuildMaterialPolygonLists() {
  return 0;
}

Int32 Memory::BuildStoryMaterialCounts() {
  return 0;
}

Int32 Memory::BuildClassMaterialCounts() {
  return 0;
}

Int32 Memory::CollectInstanceNames() {
  nameCount = 0;
  return 0;
}

Int32 Memory::BuildInstanceGroups() {
  return 0;
}

void Memory::FreeMemoryTables() {
  nameCount = 0;
  namesChosen = 0;
}
