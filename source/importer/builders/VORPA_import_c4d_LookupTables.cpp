/*
 * Builds and frees index tables over the loader's records so that later steps find polygons,
 * materials, lights and names without rescanning them: polygon lists per element or per Shader
 * record, per-story or per-class material counts, a reusable work list, and the instance name and
 * group records. The lists and counts are made by a counting pass that fills a starts array of one
 * entry more than the rows, then a filling pass over the polygons in ascending order.
 * CollectInstanceNames must run before BuildInstanceGroups, and namesChosen must by then equal the
 * number of name records marked object or instance. Each table's size field is set as soon as its
 * array exists, so FreeTables, also run by the destructor, releases a table left partly built by
 * an out-of-memory return.
 */
#include "VORPA_import_c4d_LookupTables.h"

#include <algorithm>

#include "VORPA_import_c4d_Attrib.h"
#include "VORPA_import_c4d_BuildContext.h"
#include "VORPA_import_c4d_Loader.h"
#include "VORPA_import_c4d_Settings.h"
#include "VORPA_import_c4d_Status.h"
#include "VORPA_import_c4d_Tables.h"
#include "krato_Map.h"

namespace {

// Frees rows of a table of arrays and the table itself.
void FreeRows(Int32**& rows, Int32& rowCount) {
  // Rows are only walked when the table exists; the count is reset so that a later call finds no
  // rows to free.
  if (rows)
    for (Int32 i = 0; i < rowCount; ++i) DeleteMem(rows[i]);
  DeleteMem(rows);
  rowCount = 0;
}

}  // namespace

LookupTables::LookupTables(const BuildContext& buildContext) : context(buildContext) {}

LookupTables::~LookupTables() {
  FreeTables();
}

// ------------------------------------------------------------------------------------------------
// The lights of each element.

Int32 ElementLightLists::Build(const Loader* loader) {
  // Any earlier lists are dropped first, so a rebuild replaces them.
  Free();
  // A loader without a light table counts as having no lights.
  const Int32 count = loader->lights ? loader->lightsRead : 0;
  // With no elements or no lights nothing is allocated, but the identity below is still recorded,
  // so IsBuiltFrom holds and Of reports no lights for every element.
  if (loader->elementsRead > 0 && count > 0) {
    // The sum is taken as Int so that the extra sentinel entry cannot overflow Int32.
    starts = NewMemClear(Int32, static_cast<Int>(loader->elementsRead) + 1);
    if (!starts) return kStatusOutOfMemory;
    elements = loader->elementsRead;
    // Each element's count, then where its lights begin; filling moves each start to the next
    // element's, so the starts are shifted back by one element afterwards.
    for (Int32 k = 0; k < count; ++k) {
      const Int32 e = loader->lights[k].elementIndex;
      // A light whose element index lies outside the table is left out of every list.
      if (e >= 0 && e < elements) ++starts[e + 1];
    }
    for (Int32 e = 0; e < elements; ++e) starts[e + 1] += starts[e];
    // The lights array exists only when at least one light belongs to an element in range.
    if (starts[elements] > 0) {
      lights = NewMem(Int32, starts[elements]);
      if (!lights) {
        Free();
        return kStatusOutOfMemory;
      }
    }
    for (Int32 k = 0; k < count; ++k) {
      const Int32 e = loader->lights[k].elementIndex;
      // Lights are visited in ascending k, so each element's list comes out ascending.
      if (e >= 0 && e < elements) lights[starts[e]++] = k;
    }
    // Example with 3 elements and lights of elements 1, 0, 1: counting gives starts 0,1,3,3;
    // filling moves them to 1,3,3,3; this shift restores 0,1,3,3, so element 1 owns slots 1 and 2.
    for (Int32 e = elements; e > 0; --e) starts[e] = starts[e - 1];
    starts[0] = 0;
  }
  // The light table pointer and both counts are kept, so a reloaded or resized table is seen as
  // different.
  builtFrom = loader->lights;
  builtLights = loader->lightsRead;
  builtElements = loader->elementsRead;
  return 0;
}

Bool ElementLightLists::IsBuiltFrom(const Loader* loader) const {
  return builtFrom == loader->lights && builtLights == loader->lightsRead &&
         builtElements == loader->elementsRead;
}

const Int32* ElementLightLists::Of(Int32 e, Int32& count) const {
  count = 0;
  if (!starts || e < 0 || e >= elements) return nullptr;
  // The count is the distance to the next element's start, which the sentinel entry supplies for
  // the last element.
  count = starts[e + 1] - starts[e];
  return count > 0 ? lights + starts[e] : nullptr;
}

void ElementLightLists::Free() {
  DeleteMem(starts);
  DeleteMem(lights);
  elements = 0;
  builtFrom = nullptr;
  // The -1 counts keep IsBuiltFrom false after Free, even for a loader with no light table and
  // zero counts.
  builtLights = builtElements = -1;
}

// ------------------------------------------------------------------------------------------------
// Polygon lists and material counts.

Int32 LookupTables::BuildPolygonLists(ListKey key, Int32**& lists, Int32& listCount) {
  if (lists) FreeRows(lists, listCount);
  const Bool byElement = key == ListKey::Element;
  // The lists are keyed either by element records or by Shader records.
  const Int32 count = byElement ? context.loader->elementsRead : context.loader->shadersRead;
  if (count <= 0) return 0;
  lists = NewMemClear(Int32*, count);
  if (!lists) return kStatusOutOfMemory;
  // The count is set before any row is allocated, so a failure below still lets FreeRows release
  // what was made.
  listCount = count;
  for (Int32 k = 0; k < count; ++k) {
    const Int32 size = byElement ? context.loader->elements[k].polygonCount
                                 : context.loader->shaders[k].polygonCount;
    // A record declaring no polygons keeps a null row, and its polygons are skipped below.
    if (size <= 0) continue;
    lists[k] = NewMemClear(Int32, size);
    if (!lists[k]) return kStatusOutOfMemory;
  }

  // fill holds, per list, the next free slot.
  Int32* fill = NewMemClear(Int32, count);
  if (!fill) return kStatusOutOfMemory;
  // Polygons are visited in ascending index, so each list comes out ascending.
  for (Int32 i = 0; i < context.loader->polygonsWritten; ++i) {
    const PolygonRecord& p = context.loader->polygons[i];
    const Int32 k = byElement ? p.elementIndex : p.shaderIndex;
    if (k < 0 || k >= count || !lists[k]) continue;
    const Int32 size = byElement ? context.loader->elements[k].polygonCount
                                 : context.loader->shaders[k].polygonCount;
    // Polygons beyond a record's declared count are dropped; if fewer arrive, the remaining slots
    // stay cleared to 0.
    if (fill[k] < size) lists[k][fill[k]++] = i;
  }
  DeleteMem(fill);
  return 0;
}

Int32 LookupTables::BuildObjectPolygonLists() {
  return BuildPolygonLists(ListKey::Element, elementPolygons, elementListCount);
}

Int32 LookupTables::BuildMaterialPolygonLists() {
  return BuildPolygonLists(ListKey::Material, materialPolygons, materialListCount);
}

Int32 MaterialCountTable::Count(Int32 row, Int32 material) const {
  // A row outside the table, or a table never built, gives 0.
  if (!starts || row < 0 || row >= rows) return 0;
  const Int32* first = materials + starts[row];
  const Int32* last = materials + starts[row + 1];
  // Each row's materials are ascending and distinct, so a binary search finds the pair.
  const Int32* at = std::lower_bound(first, last, material);
  // counts runs parallel to materials, so the found position measured from the start of materials
  // indexes the count.
  return at != last && *at == material ? counts[at - materials] : 0;
}

void MaterialCountTable::Free() {
  DeleteMem(starts);
  DeleteMem(materials);
  DeleteMem(counts);
  rows = 0;
}

Int32 LookupTables::BuildMaterialCounts(RowKey key, MaterialCountTable& table) {
  table.Free();
  const Bool byStory = key == RowKey::Story;
  // Rows are stories or classes; columns are the Shader records that a polygon's shaderIndex
  // refers to.
  const Int32 rows = byStory ? context.loader->storiesRead : context.loader->classesRead;
  const Int32 columns = context.loader->shadersRead;
  if (rows <= 0) return 0;
  // The row of a polygon whose element, row and material lie inside their tables, else -1.
  const auto rowOf = [&](const PolygonRecord& p) {
    if (p.elementIndex < 0 || p.elementIndex >= context.loader->elementsRead) return -1;
    const ElementRecord& e = context.loader->elements[p.elementIndex];
    const Int32 row = byStory ? e.storyIndex : e.classIndex;
    // Rejecting a shaderIndex out of range also keeps the later seen[m] accesses inside seen.
    if (row < 0 || row >= rows || p.shaderIndex < 0 || p.shaderIndex >= columns) return -1;
    return row;
  };
  table.starts = NewMemClear(Int32, static_cast<Int>(rows) + 1);
  if (!table.starts) return kStatusOutOfMemory;
  // rows is set as soon as starts exists, so table.Free releases a partly built table.
  table.rows = rows;
  // The polygons' materials row by row: each row's count, where each row begins, then the
  // materials, each row's start moving on to the next row's as its materials are entered.
  for (Int32 i = 0; i < context.loader->polygonsWritten; ++i)
    if (const Int32 row = rowOf(context.loader->polygons[i]); row >= 0) ++table.starts[row + 1];
  for (Int32 r = 0; r < rows; ++r) table.starts[r + 1] += table.starts[r];
  const Int32 total = table.starts[rows];
  // At least one entry is requested, so no allocation has zero size when no polygon lands in a
  // row.
  table.materials = NewMem(Int32, total > 0 ? total : 1);
  table.counts = NewMem(Int32, total > 0 ? total : 1);
  // seen counts, per material, the polygons of the row being compacted; it is cleared again after
  // each row.
  Int32* seen = NewMemClear(Int32, columns > 0 ? columns : 1);
  const auto freeSeen = [&seen]() { DeleteMem(seen); };
  if (!table.materials || !table.counts || !seen) {
    freeSeen();
    table.Free();
    return kStatusOutOfMemory;
  }
  // After this pass starts[r] points at the end of row r, the original start of row r+1.
  for (Int32 i = 0; i < context.loader->polygonsWritten; ++i)
    if (const Int32 row = rowOf(context.loader->polygons[i]); row >= 0)
      table.materials[table.starts[row]++] = context.loader->polygons[i].shaderIndex;
  // Each row's materials counted and kept once each, ascending, in front of what the row held.
  Int32 kept = 0, begin = 0;
  // Rows are compacted in place: kept never passes k, so no unread entry is overwritten. Example:
  // row 0 holding 5,2,5 keeps 5,2, sorts to 2,5 with counts 1 and 2, and the next row is read from
  // position 3.
  for (Int32 r = 0; r < rows; ++r) {
    const Int32 end = table.starts[r];
    const Int32 first = kept;
    for (Int32 k = begin; k < end; ++k) {
      const Int32 m = table.materials[k];
      if (seen[m]++ == 0) table.materials[kept++] = m;
    }
    std::sort(table.materials + first, table.materials + kept);
    for (Int32 k = first; k < kept; ++k) {
      table.counts[k] = seen[table.materials[k]];
      // Only the materials touched by this row are reset, so each row's cost follows its own size.
      seen[table.materials[k]] = 0;
    }
    // The row's new start is written only after its old end was read into end.
    table.starts[r] = first;
    begin = end;
  }
  // The sentinel closes the last row at the compacted length.
  table.starts[rows] = kept;
  freeSeen();
  return 0;
}

Int32 LookupTables::BuildStoryMaterialCounts() {
  return BuildMaterialCounts(RowKey::Story, storyMaterialCounts);
}

Int32 LookupTables::BuildClassMaterialCounts() {
  return BuildMaterialCounts(RowKey::Class, classMaterialCounts);
}

// ------------------------------------------------------------------------------------------------
// The work list.

Int32 LookupTables::ResetWorkList(Int32 capacity) {
  // Any earlier list is freed first; a capacity of 0 or less leaves no list and a capacity of 0.
  FreeWorkList();
  if (capacity <= 0) return 0;
  workList = NewMemClear(Int32, capacity);
  if (!workList) return kStatusOutOfMemory;
  workCapacity = capacity;
  return 0;
}

void LookupTables::FreeWorkList() {
  DeleteMem(workList);
  workCount = 0;
  workCapacity = 0;
}

// ------------------------------------------------------------------------------------------------
// Instance names and groups.

void LookupTables::PresetNameRecord(InstanceNameRecord& record) {
  BaseObject* root = context.run->importRoot;
  // The masters null is looked up once per LookupTables; a failed lookup is remembered too and is
  // not repeated.
  if (!mastersNullLookedUp) {
    mastersNull = context.attrib->FindChildNull(GeLoadString(IDS_GROUP_MASTERS), root);
    mastersNullLookedUp = true;
  }
  if (mastersNull) {
    BaseObject* master = context.attrib->FindChildNull(record.name, mastersNull);
    if (master) {
      // A name with a master is preset as an instance, and the objects null is not consulted for
      // it.
      record.instance = true;
      record.update = context.attrib->HasUpdateTag(master);
      return;
    }
  }
  if (!objectsNullLookedUp) {
    objectsNull = context.attrib->FindChildNull(GeLoadString(IDS_GROUP_OBJECTS), root);
    objectsNullLookedUp = true;
  }
  // Otherwise the name is preset as an object if the objects null holds a child of that name.
  if (objectsNull && context.attrib->FindChildNull(record.name, objectsNull)) record.object = true;
}

Int32 LookupTables::CollectInstanceNames() {
  FreeRecordTable(nameRecords, nameCapacity);
  nameCapacity = 0;
  nameCount = 0;
  const Int32 elements = context.loader->elementsRead;
  if (elements <= 0) return 0;
  // There can be no more distinct names than elements, so the table never needs to grow.
  nameRecords = NewRecordTable<InstanceNameRecord>(elements);
  if (!nameRecords) return kStatusOutOfMemory;
  nameCapacity = elements;

  // The record of each name, found by hashing; a record is the one of its first appearance.
  krato_Map<String, Int32> index;
  // Choices are preset from the scene's existing groups only in update mode with an attribute
  // helper.
  const Bool update = context.settings->mode == kImportModeUpdate && context.attrib != nullptr;
  for (Int32 e = 0; e < elements; ++e) {
    const ElementRecord& element = context.loader->elements[e];
    // Elements without a transform are not counted into any name.
    if (!element.hasTransform) continue;
    Bool created = false;
    auto* node = index.FindOrInsert(element.name, created);
    if (!node) return kStatusOutOfMemory;
    if (!created) {
      // A repeated name adds to the count of the record made at its first appearance.
      ++nameRecords[node->value].count;
      continue;
    }
    node->value = nameCount;
    InstanceNameRecord& record = nameRecords[nameCount++];
    record.name = element.name;
    record.classIndex = element.classIndex;
    record.count = 1;
    record.object = record.instance = record.update = false;
    if (update) PresetNameRecord(record);
  }
  return 0;
}

Int32 LookupTables::BuildInstanceGroups() {
  FreeGroups();
  objectGroups = instanceGroups = groupedPolygons = 0;

  // The dialog's count must match the choices before any group is made.
  Int32 chosen = 0;
  // The dialog's figure is checked against a fresh count of the records marked object or instance.
  for (Int32 n = 0; n < nameCount; ++n)
    if (nameRecords[n].object || nameRecords[n].instance) ++chosen;
  if (chosen != namesChosen) return kStatusGroupCountMismatch;
  if (namesChosen == 0) return 0;

  groupRecords = NewRecordTable<InstanceGroupRecord>(namesChosen);
  if (!groupRecords) return kStatusOutOfMemory;
  krato_Map<String, Int32> index;
  ElementLightLists elementLights;
  for (Int32 n = 0; n < nameCount; ++n) {
    const InstanceNameRecord& record = nameRecords[n];
    if (!record.object && !record.instance) continue;
    // groupCount rises before the members allocation is checked, so a failed allocation is still
    // released by FreeGroups.
    InstanceGroupRecord& group = groupRecords[groupCount];
    group.name = record.name;
    group.filled = 0;
    group.memberCount = record.count;
    group.update = false;
    group.members = NewMemClear(Int32, record.count);
    ++groupCount;
    if (!group.members) return kStatusOutOfMemory;
    // A record marked both instance and object becomes an instance group.
    if (record.instance) {
      group.kind = kInstanceGroupInstances;
      group.update = record.update;
      ++instanceGroups;
    } else {
      group.kind = kInstanceGroupObjects;
      ++objectGroups;
    }
    Bool created = false;
    auto* node = index.FindOrInsert(group.name, created);
    if (!node) return kStatusOutOfMemory;
    // A name maps to the first group made with it.
    if (created) node->value = groupCount - 1;
  }

  // Only placed elements were counted into the names; an unplaced one (its name is empty) never
  // joins a group, not even the group of a placed element whose name is empty.
  for (Int32 l = 0; l < context.loader->elementsRead; ++l) {
    ElementRecord& element = context.loader->elements[l];
    if (!element.hasTransform) continue;
    auto* node = index.Find(element.name);
    if (!node) continue;
    const Int32 g = node->value;
    InstanceGroupRecord& group = groupRecords[g];
    // Every placed element whose name has a group adds its polygons, whether or not the group
    // later turns out full.
    groupedPolygons += element.polygonCount;
    element.instanceGroup = g;
    // More elements carrying the name than the record counted is a mismatch.
    if (group.filled >= group.memberCount) return kStatusGroupCountMismatch;
    // Elements are visited in ascending index, so each group's members are ascending.
    group.members[group.filled++] = l;
    if (!element.lightsFlag) continue;
    // The light lists are built only when the first element with lights is met, and again if the
    // loader's light table changed.
    if (!elementLights.IsBuiltFrom(context.loader))
      if (const Int32 status = elementLights.Build(context.loader)) return status;
    Int32 lightCount = 0;
    const Int32* own = elementLights.Of(l, lightCount);
    // Each light of the element is tagged with the element's group.
    for (Int32 k = 0; k < lightCount; ++k) context.loader->lights[own[k]].instanceGroup = g;
  }

  // Every group must be exactly full, else the counts and the elements disagree.
  for (Int32 g = 0; g < groupCount; ++g)
    if (groupRecords[g].filled != groupRecords[g].memberCount) return kStatusGroupCountMismatch;
  return 0;
}

// ------------------------------------------------------------------------------------------------

void LookupTables::FreeGroups() {
  // Each group's member list is freed before the table that holds it.
  if (groupRecords)
    for (Int32 g = 0; g < groupCount; ++g) DeleteMem(groupRecords[g].members);
  FreeRecordTable(groupRecords, groupCount);
  groupCount = 0;
}

void LookupTables::FreeTables() {
  FreeRows(materialPolygons, materialListCount);
  storyMaterialCounts.Free();
  classMaterialCounts.Free();
  FreeRows(elementPolygons, elementListCount);
  FreeGroups();
  FreeRecordTable(nameRecords, nameCapacity);
  nameCapacity = 0;
  FreeWorkList();
  // namesChosen is cleared too, so the dialog must set it again before the next
  // BuildInstanceGroups.
  nameCount = namesChosen = 0;
  objectGroups = instanceGroups = groupedPolygons = 0;
}
