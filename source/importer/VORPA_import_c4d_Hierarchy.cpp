#include "VORPA_import_c4d_Hierarchy.h"

Hierarchy::Hierarchy(Loader* l, ImportSettings* s, Attrib* a, Memory* m, BuildCounters* c,
                     Light* li)
    : loader(l), memory(m), attrib(a), settings(s), counters(c), lights(li) {}

Hierarchy::~Hierarchy() = default;

Int32 Hierarchy::BuildHierarchy() {
  return 0;
}

Int32 Hierarchy::BuildObjectsAndInstances() {
  return 0;
}

Int32 Hierarchy::OptimizeHierarchy(BaseObject*, Int32) {
  return 0;
}
