// Polygon objects of an import: one group of scene polygons becomes one polygon object with its
// points, polygons, UVW tag, marker and phong tags, material and layer.
#ifndef VORPA_IMPORT_C4D_POLYGONOBJECTS_H
#define VORPA_IMPORT_C4D_POLYGONOBJECTS_H

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "c4d.h"

#include "VORPA_import_c4d_HostWrappers.h"

struct BuildContext;
class Loader;
class LookupTables;
struct ElementRecord;
class Attrib;
struct ImportSettings;
struct ImportRunState;
class Light;
class MeshOptimizer;

// Totals of everything filled in one import; created zeroed by the Controller and shared by
// reference with the builders.
struct BuildCounters {
  Int32 points = 0;
  Int32 polygons = 0;
};

// One gathered polygon.
struct PolygonEntry {
  Int32 scenePolygon = 0;  // index in the scene's polygon (and UVW) table
  Int32 cornerCount = 0;   // 3 or 4
  Int32 scenePoints[4] = {0, 0, 0, 0};
  Int32 localPoints[4] = {0, 0, 0, 0};
  Int32 material = 0;  // the polygon's shader index
};

// The polygons gathered for one object, each corner with a point of its own.
struct PolygonData {
  Int32* pointRefs = nullptr;        // owned: local point -> scene point
  PolygonEntry* polygons = nullptr;  // owned
  Int32 pointRefCount = 0;
  Int32 polygonCount = 0;

  PolygonData() = default;
  PolygonData(const PolygonData&) = delete;
  PolygonData& operator=(const PolygonData&) = delete;
  ~PolygonData() { Clear(); }
  // Frees what the data holds and allocates the arrays for the capacities of one object; 0 or
  // 10005. The builder frees them again when the object's build ends, whichever way it ends.
  [[nodiscard]] Int32 Allocate(Int32 pointCapacity, Int32 polygonCapacity);
  void Clear();

  Int32 pointCapacity = 0;  // what the current object may gather: what the arrays hold
  Int32 polygonCapacity = 0;
};

class PolygonBuilder {
 public:
  explicit PolygonBuilder(const BuildContext& context);
  ~PolygonBuilder();
  PolygonBuilder(const PolygonBuilder&) = delete;
  PolygonBuilder& operator=(const PolygonBuilder&) = delete;

  // Builds (or, in an update, refills) the polygon object of the polygons in the work list;
  // material -1: all materials; element -1: none. Answers a status.
  [[nodiscard]] Int32 BuildPolygonObject(const String& name, const String& layerName,
                                         BaseObject* parent, Int32 pointCapacity,
                                         Int32 polygonCapacity, Int32 material, Int32 element,
                                         Bool master);

  [[nodiscard]] Int32 GatherPolygons(Int32 material);
  void AddPolygon(Int32 scenePolygon);
  // In an update, the polygon object of the name under parent that this call stands for: of the
  // emptied ones and the protected ones (no-update tag) that no earlier call took, the first in
  // child order. An emptied one that stands behind a same-named object this import filled already
  // moves in front of that one, where a new object would go. None when there is none.
  PolygonObject* FindEmptyPolygonObject(BaseObject* parent, const String& name);
  // The name by which an update finds again the polygon object of a name: the objects and the
  // names of one key are the same-named ones.
  static String RefillKey(const String& name);
  // The name an object built under the given name has in the document: one without a name keeps
  // the host's name of a new polygon object.
  const String& NameInDocument(const String& name);
  [[nodiscard]] Int32 FillPolygonObject(PolygonObject* op, const String& name);
  [[nodiscard]] Int32 BuildUvwTag(PolygonObject* op);
  // The angle by which the texture of a material turns its UVW corners, by the material mode;
  // false when they are not turned.
  Bool TextureAngle(Int32 material, Float& angle) const;
  [[nodiscard]] Int32 LocalizeToElement(PolygonObject* op, Int32 element, Bool master);
  [[nodiscard]] Int32 CentrePoints(PolygonObject* op);

  const BuildContext& context;         // the run's context; not owned
  MeshOptimizer* optimizer = nullptr;  // owned
  PolygonData* data = nullptr;         // owned
  Int32 groupedGathered = 0;           // polygons gathered so far in the grouped pass
  Int32 objectsGathered = 0;           // polygons gathered so far in the objects pass
  // When set, the work-list positions that GatherPolygons visits (ascending; those of the material
  // it gathers, set by the caller per material): the other positions hold none of it.
  const Int32* workPositions = nullptr;  // not owned
  Int32 workPositionCount = 0;
  // The protected polygon objects an update matched so far (compared only).
  std::unordered_set<const BaseObject*> takenProtected;
  // The host's name of a new polygon object, asked for once.
  String hostPolygonName;
  Bool hostPolygonNameKnown = false;

 private:
  // The steps of BuildPolygonObject, in their order; each answers a status unless it says otherwise.
  // Sizes the arrays by the work list and gathers the object's polygons into them.
  [[nodiscard]] Int32 GatherObjectPolygons(Int32 pointCapacity, Int32 polygonCapacity,
                                           Int32 material);
  // The console lines that name the object and its material.
  void PrintObjectHeading(const String& name, Int32 material) const;
  // In an update: the emptied object of the name to refill in found, placed where a new one would
  // go (none for a new one), and true when a no-update tag keeps it or the branch it would go
  // into, so that nothing is built.
  Bool KeptByUpdate(BaseObject* parent, const String& name, PolygonObject*& found);
  // Marks a new object, or records the change of a refilled one; fills the points and polygons
  // and puts them in the object's frame.
  [[nodiscard]] Int32 FillObject(PolygonObject* op, Bool created, const String& name,
                                 BaseObject* parent, Int32 element, Bool master);
  // Inserts a new object under parent with its phong tag and, where it goes on each object, its
  // material.
  [[nodiscard]] Int32 InsertNewObject(PolygonObject* op, BaseObject* parent, Int32 material);
  // The phong edges of a refilled object, for its new polygons.
  [[nodiscard]] Int32 RefreshPhong(PolygonObject* op);
  // The layer of the object's name when grouping by layer (never on a master).
  [[nodiscard]] Int32 AssignObjectLayer(PolygonObject* op, const String& layerName, Bool master);
  // Without materials, the element's lights under its object, or under a placed null of the
  // object's name when it has no polygons here.
  [[nodiscard]] Int32 BuildElementLights(PolygonObject* op, const String& name, BaseObject* parent,
                                         Int32 element, Bool master);

  // The polygon children of one parent that share a refill key, as links in the child order of
  // when they were indexed. The entries before passed are never refilled again (filled, taken, or
  // holding geometry of their own). firstFilled is the first of them in child order that this
  // import filled, when it stands in front of every one still to be refilled; movedFront an
  // object to be refilled that a lookup moved in front of it and that was not filled since.
  struct RefillObjects {
    std::vector<GeData> objects;
    size_t passed = 0;
    GeData firstFilled;
    GeData movedFront;
  };
  using RefillByKey = std::unordered_map<String, RefillObjects, StringKeyHash, StringKeyEqual>;
  // The polygon children of parent by key, made from its children on first use and dropped
  // whenever the import forgets the objects it found by name; none without a document.
  RefillByKey* RefillIndexOf(BaseObject* parent);
  // The object of a link while it is still a polygon child of parent of the key, else none.
  PolygonObject* LiveRefillObject(const GeData& link, BaseObject* parent, const String& key) const;
  // True when an update refills op now: not filled yet, and emptied or protected and not taken.
  Bool StillToRefill(PolygonObject* op) const;
  // FindEmptyPolygonObject by the scan of parent's children, when the index cannot answer.
  PolygonObject* ScanEmptyPolygonObject(BaseObject* parent, const String& name);
  // Notes an object of parent that this import just filled: one found again, or a new one that
  // went in front of its siblings.
  void NoteFilled(PolygonObject* op, BaseObject* parent);
  // Moves the object found to be refilled in front of filledFirst, as a new object would go.
  void MoveInFront(PolygonObject* found, BaseObject* filledFirst);

  std::unordered_map<UInt64, RefillByKey> refillIndex;  // by the parent's host id
  BaseDocument* refillDocument = nullptr;
  UInt64 refillForgetCount = 0;  // the Attrib's count of forgets when the index was made
};

// Turns the four UVW corners by angle (radians) in the u-v plane; w becomes 0, and the fourth
// corner of a triangle (0, 0, 0).
void RotateUvw(Vector corners[4], Float angle, Int32 cornerCount);

#endif
