/*
 * Every step of the polygon builder answers status 0, null or nothing, and leaves its arguments
 * untouched. PolygonData allocates nothing, PlaceAtElement places nothing and RotateUvw changes no
 * coordinates. The builder holds the shared loader, tables, attributes, settings, counters and
 * lights but reads none of them.
 */
#include "VORPA_import_c4d_PolygonObjects.h"

#include "VORPA_import_c4d_MeshOptimizer.h"

// Not yet built: the builder gathers nothing and makes no object.
Int32 PolygonData::Allocate(Int32, Int32) {
  return 0;
}
void PolygonData::Clear() {}

void PlaceAtElement(const Loader*, const ImportSettings*, BaseObject*, Int32, Bool) {}

// Only stores the pointers it is given. The defaulted destructor frees none of them, so their
// owner stays the caller.
PolygonBuilder::PolygonBuilder(Loader* l, Memory* m, Attrib* a, ImportSettings* s, BuildCounters* c,
                               Light* li)
    : loader(l), memory(m), attrib(a), settings(s), counters(c), lights(li) {}

PolygonBuilder::~PolygonBuilder() = default;

Int32 PolygonBuilder::BuildPolygonObject(const String&, const String&, BaseObject*, Int32, Int32,
                                         Int32, Int32, Bool) {
  return 0;
}
Int32 PolygonBuilder::GatherPolygons(Int32) {
  return 0;
}
void PolygonBuilder::AddPolygon(Int32) {}
// Answers null: no empty polygon object under the parent is ever found for reuse.
PolygonObject* PolygonBuilder::FindEmptyPolygonObject(BaseObject*, const String&) const {
  return nullptr;
}
Int32 PolygonBuilder::FillPolygonObject(PolygonObject*, const String&) {
  return 0;
}
Int32 PolygonBuilder::BuildUvwTag(PolygonObject*) {
  return 0;
}
Int32 PolygonBuilder::LocalizeToElement(PolygonObject*, Int32, Bool) {
  return 0;
}
Int32 PolygonBuilder::CentrePoints(PolygonObject*) {
  return 0;
}
void RotateUvw(Vector*, Float, Int32) {}
