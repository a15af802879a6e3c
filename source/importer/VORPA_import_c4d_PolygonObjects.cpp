// Polygon objects of an import. The polygon builder joins this file; the counters need no code.
#include "VORPA_import_c4d_PolygonObjects.h"
