// Polygon objects of an import: the counters shared by the hierarchy, polygon and optimiser steps.
#ifndef VORPA_IMPORT_C4D_POLYGONOBJECTS_H
#define VORPA_IMPORT_C4D_POLYGONOBJECTS_H

#include "c4d.h"

// Totals of everything filled in one import; created zeroed by the Controller and shared by
// reference with the builders.
struct BuildCounters {
  Int32 points = 0;
  Int32 polygons = 0;
};

#endif
