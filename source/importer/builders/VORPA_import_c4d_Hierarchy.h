// Object hierarchy of an import: how the scene's polygons are grouped into polygon objects and
// where they hang under the import root (group nulls by story, class, element and material, layers
// in the names), the objects and instances of the instance groups, and the mesh post-processing
// over the imported root.
//
// A filter of -1 matches every story, class or layer; as a material or element it means none.
// Every builder answers the first non-zero status at once; what it made stays in the document.
// Statuses: 0, 10005 (work list, per-material lists or builder memory), 10019 (a null cannot be
// found or made), 10022 (an empty group-null name), 10041 (an instance group's master is missing),
// 10042 (an instance cannot be made), and the statuses of the polygon builder, Attrib and the light
// builder.
#ifndef VORPA_IMPORT_C4D_HIERARCHY_H
#define VORPA_IMPORT_C4D_HIERARCHY_H

#include <unordered_set>

#include "c4d.h"

struct BuildContext;
class Loader;
struct ImportSettings;
struct ImportRunState;
class Attrib;
class LookupTables;
class Light;
class PolygonBuilder;
struct BuildCounters;
struct InstanceGroupRecord;
struct ElementRecord;

class Hierarchy {
 public:
  explicit Hierarchy(const BuildContext& context);
  ~Hierarchy();
  Hierarchy(const Hierarchy&) = delete;
  Hierarchy& operator=(const Hierarchy&) = delete;

  // The grouped pass: every polygon outside the instance groups, grouped by the settings.
  [[nodiscard]] Int32 BuildHierarchy();
  // The objects pass: the members of the instance groups as objects of their own or instances.
  [[nodiscard]] Int32 BuildObjectsAndInstances();
  // The final untriangulate and optimise pass over root.
  [[nodiscard]] Int32 OptimizeHierarchy(BaseObject* root, Int32 objectCount);

  // prefix + separator + name, or name alone after an empty prefix.
  String JoinNames(const String& prefix, const String& name) const;

  [[nodiscard]] Int32 BuildGroupObjects(const String& name, const String& layerName,
                                        BaseObject* parent, Int32 pointCapacity,
                                        Int32 polygonCapacity, Int32 element, Int32 material,
                                        Bool master);
  [[nodiscard]] Int32 BuildFlat();
  [[nodiscard]] Int32 BuildNested(BaseObject* root);
  [[nodiscard]] Int32 BuildByStory(BaseObject* parent, Bool nulls);
  [[nodiscard]] Int32 BuildByClass(BaseObject* parent, Bool nulls, const String& prefix,
                                   Int32 story);
  [[nodiscard]] Int32 BuildByLayer(BaseObject* parent, Bool nulls, const String& prefix,
                                   Int32 story, Int32 cls);
  [[nodiscard]] Int32 BuildByElement(BaseObject* parent, const String& prefix, Int32 story,
                                     Int32 cls, Int32 layer);
  [[nodiscard]] Int32 BuildStoriesOfMaterial(BaseObject* parent, Int32 material);
  [[nodiscard]] Int32 BuildClassesOfMaterial(BaseObject* parent, const String& prefix,
                                             Int32 material, Int32 story);
  [[nodiscard]] Int32 BuildLayersOfMaterial(BaseObject* parent, const String& prefix,
                                            Int32 material, Int32 story, Int32 cls);
  [[nodiscard]] Int32 BuildElementsOfMaterial(BaseObject* parent, const String& prefix,
                                              Int32 material, Int32 story, Int32 cls, Int32 layer);
  // Member n of group g, as the group's master or as an object of its own.
  [[nodiscard]] Int32 BuildObject(BaseObject* parent, const InstanceGroupRecord& group, Int32 n,
                                  Bool master);
  [[nodiscard]] Int32 BuildInstances(BaseObject* mastersNull, BaseObject* instancesNull,
                                     const InstanceGroupRecord& group);
  // A protected node that the update keeps: when the scene centre moved, it takes back the root's
  // move once per update, so that it stays where it was in the world.
  void MoveByOffsetChange(BaseObject* op);
  // When the scene centre moved and the root took the move: MoveByOffsetChange for everything below
  // root that the update does not build again (protected nodes, imports' roots, the user's objects
  // below polygon objects, the targets of protected cameras and lights), so that it stays where
  // it was in the world.
  void KeepProtectedInPlace(BaseObject* root);

  // ---- fields ----
  const BuildContext& context;         // the run's context; not owned
  PolygonBuilder* polygons = nullptr;  // owned; none when it could not be allocated
  // The protected nodes MoveByOffsetChange moved in this import (compared only).
  std::unordered_set<const BaseObject*> movedByOffset;

 private:
  // The grouping levels below the whole scene, in their nesting order.
  enum class Level { Story, Class, Layer, Element, None };
  // The first level below level whose option is on (None for none).
  Level NextLevel(Level level) const;
  // True when element e passes the story, class and layer filters and belongs to no group.
  Bool ElementMatches(Int32 e, Int32 story, Int32 cls, Int32 layer) const;
  // The story, class and layer filters of a level; -1 matches all.
  struct Filters {
    Int32 story = -1;
    Int32 cls = -1;
    Int32 layer = -1;
    // The same filters with the one of level set to index.
    Filters With(Level level, Int32 index) const;
  };
  // A story, class or layer record: its name and counts.
  struct Group {
    String name;
    Int32 polygonCount;
    Int32 vertexRefCount;
  };
  // One polygon of the per-material lists, with its element.
  struct MaterialPolygon {
    Int32 polygon;
    Int32 element;
  };
  Int32 GroupCount(Level level) const;
  Group GroupAt(Level level, Int32 index) const;
  // Resets the work list for capacity polygons and fills it, element by element, with the
  // polygons of every matching element.
  [[nodiscard]] Int32 FillWorkList(Int32 capacity, const Filters& filters);
  // The polygons of material in the order the element lists give them (element by element, each
  // element's in its list's order), made for every material at the first call and kept until
  // FreeMaterialLists; count 0 and none for a material outside the table. 10005 when the lists
  // cannot be made.
  [[nodiscard]] Int32 MaterialList(Int32 material, const MaterialPolygon*& list, Int32& count);
  void FreeMaterialLists();
  // Resets the work list and fills it with the polygons of list[0, count), within capacity.
  [[nodiscard]] Int32 FillWorkList(Int32 capacity, const MaterialPolygon* list, Int32 count);
  // Resets the work list for capacity polygons, within what elements[0, count) hold, and fills it
  // with their polygons, element by element.
  [[nodiscard]] Int32 FillWorkList(Int32 capacity, const Int32* elements, Int32 count);
  // True when element e's story, class and layer are within their tables, for the levels from
  // level on that group by them.
  Bool GroupsInTables(Level level, Int32 e) const;
  // The levels from level on that group by stories, classes or layers, in their nesting order:
  // worked out once for a sort rather than in each comparison.
  struct GroupLevels {
    Level levels[3] = {Level::None, Level::None, Level::None};
    Int32 count = 0;
  };
  GroupLevels GroupLevelsFrom(Level level) const;
  // True when element a's groups come before element b's, compared level by level over levels
  // (stories, then classes, then layers, as far as the levels group by them).
  Bool GroupsBefore(const GroupLevels& levels, Int32 a, Int32 b) const;
  // BuildGroups over the elements with polygons that pass filters, ordered by GroupsBefore.
  [[nodiscard]] Int32 BuildGroupsOf(Level level, BaseObject* parent, Bool nulls,
                                    const String& prefix, const Filters& filters);
  // The story, class, layer and element levels over elements[0, count), which pass filters and
  // run group by group: a null per group where the level makes one and a deeper level follows,
  // else the group's objects.
  [[nodiscard]] Int32 BuildGroups(Level level, BaseObject* parent, Bool nulls, const String& prefix,
                                  const Filters& filters, const Int32* elements, Int32 count);
  // BuildMaterialGroups over the material's polygons of the elements that pass filters, ordered
  // by their elements' groups (GroupsBefore).
  [[nodiscard]] Int32 BuildGroupsOfMaterial(Level level, BaseObject* parent, const String& prefix,
                                            Int32 material, const Filters& filters);
  // The levels of a material's nesting over list[0, count), which runs group by group: a null per
  // story or class that holds the material within the enclosing group, where a deeper level
  // follows, else the objects of the material.
  [[nodiscard]] Int32 BuildMaterialGroups(Level level, BaseObject* parent, const String& prefix,
                                          Int32 material, const Filters& filters,
                                          const MaterialPolygon* list, Int32 count);
  // The material's groups of level that need no null of their own (the last level, and layers):
  // for each group of found[0, foundCount), which runs group by group, in group order, its object
  // of the material, or its elements' objects when elements come next.
  [[nodiscard]] Int32 BuildGroupsHoldingMaterial(Level level, BaseObject* parent,
                                                 const String& prefix, Int32 material,
                                                 const Filters& filters,
                                                 const MaterialPolygon* found, Int32 foundCount);
  // The element nulls and objects of material for the elements of list[0, count) that pass
  // filters; the list runs element by element.
  [[nodiscard]] Int32 BuildElementRuns(BaseObject* parent, const String& prefix, Int32 material,
                                       const Filters& filters, const MaterialPolygon* list,
                                       Int32 count);
  // The polygons of material in group i of level as far as the tables tell: stories and classes
  // by their material counts, layers by all their polygons.
  Int32 MaterialCountOf(Level level, Int32 i, Int32 material) const;
  // Element e's story, class or layer index.
  Int32 GroupIndexOf(Level level, Int32 e) const;
  static Int32 GroupIndexIn(Level level, const ElementRecord& element);
  // KeepProtectedInPlace below op: a protected op or an import's root moves back and its branch
  // stays as it is; what is below a polygon object moves back; below an unprotected null the
  // search goes on for depth more levels (-1: without a limit).
  void KeepBranchInPlace(BaseObject* op, Int32 depth);
  // The target null of a kept camera or light below the root is not built again: when no kept
  // branch holds it, it takes back the root's move as the camera or light does.
  void KeepTargetInPlace(BaseObject* op);
  // Appends element e's polygons within the work list's capacity.
  void AppendElement(Int32 e);
  String LayerName(Int32 layer) const;
  [[nodiscard]] Int32 BuildLevel(Level level, BaseObject* parent, Bool nulls);

  // The per-material lists of MaterialList: entries of material m are
  // materialEntries[materialStarts[m], materialStarts[m + 1]).
  MaterialPolygon* materialEntries = nullptr;  // owned
  Int32* materialStarts = nullptr;             // owned; materialListsCount + 1 offsets
  Int32 materialListsCount = 0;
};

#endif
