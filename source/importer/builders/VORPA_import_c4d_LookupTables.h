// Lookup tables over the scene: polygon lists per element and per material, material counts per
// story and class, the work list, and the instance names and groups.
//
// Calling order within one import: CollectInstanceNames (instances option on), the instance dialog,
// BuildInstanceGroups (names were chosen); after the materials are prepared BuildObjectPolygonLists,
// then with nested grouping BuildMaterialPolygonLists and, by the grouping, BuildStoryMaterialCounts
// and BuildClassMaterialCounts. The hierarchy builder brackets every object with ResetWorkList and
// FreeWorkList and appends to the work list itself, never beyond the capacity it asked for.
// Statuses: 0, 10005 (out of memory; what was built stays and is freed by FreeTables), 10025
// (the groups do not match the chosen names or their counts).
#ifndef VORPA_IMPORT_C4D_LOOKUPTABLES_H
#define VORPA_IMPORT_C4D_LOOKUPTABLES_H

#include "c4d.h"

struct BuildContext;
class Loader;
struct ImportSettings;
struct LightRecord;
class Attrib;

// Kinds of an instance group.
constexpr Int32 kInstanceGroupObjects = 1;
constexpr Int32 kInstanceGroupInstances = 2;

// One distinct name among the placed elements, with the user's choice for it.
struct InstanceNameRecord {
  String name;       // the element name
  Int32 classIndex;  // class index of the first element with this name
  Int32 count;       // placed elements with this name
  Bool object;       // build every such element as an object of its own
  Bool instance;     // build one master and an instance per element
  Bool update;       // with instance: the master carries the UpdateTag
};

// One chosen name and the elements that carry it.
struct InstanceGroupRecord {
  String name;
  Int32 filled;       // members entered so far
  Int32 memberCount;  // the name record's count
  Int32* members;     // element indices, ascending
  Int32 kind;         // kInstanceGroupObjects or kInstanceGroupInstances
  Bool update;        // kind 2 and the name record's update choice
};

// The polygon counts of the (story or class, material) pairs that occur: the pairs of one row lie
// together, their materials ascending.
struct MaterialCountTable {
  Int32* starts = nullptr;  // per row and one more: where its pairs begin
  Int32* materials = nullptr;
  Int32* counts = nullptr;
  Int32 rows = 0;

  // The polygons of the material in the row; 0 for a pair that does not occur.
  Int32 Count(Int32 row, Int32 material) const;
  void Free();
};

// The light records of each element, ascending, so that the lights of an element are found without
// reading every light; a light of no element is in no list.
class ElementLightLists {
 public:
  ElementLightLists() = default;
  ~ElementLightLists() { Free(); }
  ElementLightLists(const ElementLightLists&) = delete;
  ElementLightLists& operator=(const ElementLightLists&) = delete;

  // Makes the lists of the loader's lights: 0, or 10005 (and no lists) when memory ran out.
  [[nodiscard]] Int32 Build(const Loader* loader);
  // Whether the lists are those of the loader's lights as they were read.
  Bool IsBuiltFrom(const Loader* loader) const;
  // The light indices of element e, ascending, with their count; none outside the table.
  const Int32* Of(Int32 e, Int32& count) const;
  void Free();

 private:
  Int32* starts = nullptr;  // per element and one more: where its lights begin in lights
  Int32* lights = nullptr;
  Int32 elements = 0;
  const LightRecord* builtFrom = nullptr;  // the loader's light table the lists were made from
  Int32 builtLights = -1;
  Int32 builtElements = -1;
};

class LookupTables {
 public:
  explicit LookupTables(const BuildContext& context);
  ~LookupTables();
  LookupTables(const LookupTables&) = delete;
  LookupTables& operator=(const LookupTables&) = delete;

  [[nodiscard]] Int32 BuildObjectPolygonLists();
  [[nodiscard]] Int32 BuildMaterialPolygonLists();
  [[nodiscard]] Int32 BuildStoryMaterialCounts();
  [[nodiscard]] Int32 BuildClassMaterialCounts();
  // A work list for capacity polygon indices (none for 0), count 0.
  [[nodiscard]] Int32 ResetWorkList(Int32 capacity);
  void FreeWorkList();
  // Frees the instance groups with their member lists.
  void FreeGroups();
  [[nodiscard]] Int32 CollectInstanceNames();
  [[nodiscard]] Int32 BuildInstanceGroups();
  // Frees every table; a second call does nothing.
  void FreeTables();

  // ---- fields ----
  const BuildContext& context;        // the run's context; not owned
  BaseObject* mastersNull = nullptr;  // the earlier import's masters null under the root
  BaseObject* objectsNull = nullptr;  // the earlier import's objects null under the root
  Bool mastersNullLookedUp = false;
  Bool objectsNullLookedUp = false;
  Int32** elementPolygons = nullptr;          // per element: its polygon indices, ascending
  Int32** materialPolygons = nullptr;         // per Shader record: its polygon indices, ascending
  MaterialCountTable storyMaterialCounts;     // polygons of each material on each story
  MaterialCountTable classMaterialCounts;     // polygons of each material in each class
  Int32* workList = nullptr;                  // polygon indices of the object being built
  InstanceNameRecord* nameRecords = nullptr;  // in order of first appearance
  InstanceGroupRecord* groupRecords = nullptr;
  Int32 workCount = 0;        // entries of the work list in use
  Int32 nameCount = 0;        // name records in use
  Int32 namesChosen = 0;      // name records with a choice; written by the instance dialog
  Int32 objectGroups = 0;     // group records of kind 1
  Int32 instanceGroups = 0;   // group records of kind 2
  Int32 groupedPolygons = 0;  // polygons of every element placed into a group

  // Sizes of the tables as they were made, so that each is freed as made.
  Int32 workCapacity = 0;
  Int32 elementListCount = 0;
  Int32 materialListCount = 0;
  Int32 nameCapacity = 0;
  Int32 groupCount = 0;

 private:
  enum class ListKey { Element, Material };
  enum class RowKey { Story, Class };
  [[nodiscard]] Int32 BuildPolygonLists(ListKey key, Int32**& lists, Int32& listCount);
  [[nodiscard]] Int32 BuildMaterialCounts(RowKey key, MaterialCountTable& table);
  void PresetNameRecord(InstanceNameRecord& record);
};

#endif
