// What the builders of one import share: the scene as read, the user's options, the run's state
// (with the target document and root), the lookup tables, the attributes (materials, layers and
// the objects found by name), the counters of what was filled and the light builder. The
// Controller owns the context and every part of it for the run and hands the context by reference
// to each builder it makes; a builder owns no part of it. A part that is not there is null.
#ifndef VORPA_IMPORT_C4D_BUILDCONTEXT_H
#define VORPA_IMPORT_C4D_BUILDCONTEXT_H

class Loader;
struct ImportSettings;
struct ImportRunState;
class LookupTables;
class Attrib;
struct BuildCounters;
class Light;

struct BuildContext {
  const Loader* loader = nullptr;
  const ImportSettings* settings = nullptr;
  ImportRunState* run = nullptr;
  LookupTables* lookup = nullptr;
  Attrib* attrib = nullptr;
  BuildCounters* counters = nullptr;
  Light* lights = nullptr;
};

#endif
