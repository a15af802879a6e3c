/*
 * Builds the object tree of an import below the import root from the Loader's records.
 * BuildHierarchy first shifts the root by the change of import offset and moves tagged objects
 * back. It then runs either the grouped pass, recursing through the enabled story, class, layer
 * and element levels, or the nested pass, which first splits by material under one null per
 * shader. Each leaf gathers polygon indices into the Memory work list, freed by a WorkListScope,
 * and hands them to the PolygonBuilder. BuildObjectsAndInstances then builds object and instance
 * groups under sorted group nulls, linking instances to a hidden master; the first nonzero status
 * stops any pass and is returned.
 */
#include "VORPA_import_c4d_Hierarchy.h"

#include "VORPA_import_c4d_Attrib.h"
#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_Light.h"
#include "VORPA_import_c4d_Loader.h"
#include "VORPA_import_c4d_Memory.h"
#include "VORPA_import_c4d_MeshOptimizer.h"
#include "VORPA_import_c4d_PolygonObjects.h"
#include "VORPA_import_c4d_Settings.h"
#include "VORPA_import_c4d_Status.h"
#include "krato_Console.h"

namespace {

// Frees the work list when a leaf or member is done, whichever way it ends.
class WorkListScope {
 public:
  // Bound to one Memory; the destructor frees its work list on every return path, including early
  // error returns inside a leaf.
  explicit WorkListScope(Memory* memory) : memory_(memory) {}
  ~WorkListScope() { memory_->FreeWorkList(); }
  WorkListScope(const WorkListScope&) = delete;
  WorkListScope& operator=(const WorkListScope&) = delete;

 private:
  Memory* memory_;
};

// A polygon count of a story or class for one material, or 0 outside the table.
Int32 MaterialCount(Int32** table, Int32 rows, Int32 columns, Int32 row, Int32 material) {
  // Every index and the row pointer are checked, so a missing or short count table reads as 0 and
  // the story or class is skipped.
  if (!table || row < 0 || row >= rows || material < 0 || material >= columns || !table[row])
    return 0;
  return table[row][material];
}

}  // namespace

Hierarchy::Hierarchy(const Loader* l, ImportSettings* s, Attrib* a, Memory* m, BuildCounters* c,
                     Light* li)
    : loader(l), memory(m), attrib(a), settings(s), counters(c), lights(li) {
  // The PolygonBuilder shares all the pointers and is owned here; if it cannot be allocated,
  // polygons stays null and both build passes return kStatusOutOfMemory.
  polygons = NewObjClear<PolygonBuilder>(l, m, a, s, c, li);
}

Hierarchy::~Hierarchy() {
  DeleteObj(polygons);
}

// ------------------------------------------------------------------------------------------------
// Names, levels and the work list.

String Hierarchy::JoinNames(const String& prefix, const String& name) const {
  // An empty prefix gives the bare name; with separator "::", prefix "Level 1" and name "Walls"
  // give "Level 1::Walls".
  if (prefix.IsEmpty()) return name;
  return prefix + settings->separator + name;
}

// Levels follow the fixed order story, class, layer, element, skipping disabled ones, and Element
// always gives None. With only story and element grouping on: None gives Story, Story gives
// Element, Element gives None.
Hierarchy::Level Hierarchy::NextLevel(Level level) const {
  if (level == Level::None && settings->groupByStory) return Level::Story;
  if ((level == Level::None || level == Level::Story) && settings->groupByClass)
    return Level::Class;
  if (level != Level::Element && level != Level::Layer && settings->groupByLayer)
    return Level::Layer;
  if (level != Level::Element && settings->groupByElement) return Level::Element;
  return Level::None;
}

// Elements of an instance group never match; a filter of -1 matches any index.
Bool Hierarchy::ElementMatches(Int32 e, Int32 story, Int32 cls, Int32 layer) const {
  const ElementRecord& element = loader->elements[e];
  return element.instanceGroup == -1 && (story == -1 || element.storyIndex == story) &&
         (cls == -1 || element.classIndex == cls) && (layer == -1 || element.layerIndex == layer);
}

void Hierarchy::AppendElement(Int32 e, Int32 material) {
  // Does nothing for an element beyond the per-element polygon lists; polygons past the work
  // list's capacity are not added.
  if (!memory->elementPolygons || e >= memory->elementListCount) return;
  const Int32* list = memory->elementPolygons[e];
  const Int32 count = loader->elements[e].polygonCount;
  for (Int32 k = 0; list && k < count && memory->workCount < memory->workCapacity; ++k) {
    const Int32 p = list[k];
    // With a material index only polygons whose shaderIndex equals it are kept; -1 keeps all.
    if (material != -1 && loader->polygons[p].shaderIndex != material) continue;
    memory->workList[memory->workCount++] = p;
  }
}

Int32 Hierarchy::FillWorkList(Int32 capacity, const Filters& filters, Int32 material) {
  // A nonzero ResetWorkList result is reported as kStatusOutOfMemory.
  if (memory->ResetWorkList(capacity)) return kStatusOutOfMemory;
  for (Int32 e = 0; e < loader->elementsRead; ++e)
    if (ElementMatches(e, filters.story, filters.cls, filters.layer)) AppendElement(e, material);
  return 0;
}

// Only Story, Class and Layer have group records; every other level counts 0.
Int32 Hierarchy::GroupCount(Level level) const {
  switch (level) {
    case Level::Story: return loader->storiesRead;
    case Level::Class: return loader->classesRead;
    case Level::Layer: return loader->layersRead;
    default: return 0;
  }
}

Hierarchy::Group Hierarchy::GroupAt(Level level, Int32 i) const {
  switch (level) {
    case Level::Story: {
      const StoryRecord& r = loader->stories[i];
      return {r.name, r.polygonCount, r.vertexRefCount};
    }
    case Level::Class: {
      const ClassRecord& r = loader->classes[i];
      return {r.name, r.polygonCount, r.vertexRefCount};
    }
    // Any level other than Story and Class reads the layer table; loops bounded by GroupCount
    // reach it only with Layer.
    default: {
      const LayerRecord& r = loader->layers[i];
      return {r.name, r.polygonCount, r.vertexRefCount};
    }
  }
}

Hierarchy::Filters Hierarchy::Filters::With(Level level, Int32 index) const {
  // Copies the filters and narrows only the field of the given level; Element and None change
  // nothing.
  Filters f = *this;
  if (level == Level::Story) f.story = index;
  if (level == Level::Class) f.cls = index;
  if (level == Level::Layer) f.layer = index;
  return f;
}

String Hierarchy::LayerName(Int32 layer) const {
  // -1 (no layer filter) or an index out of range gives an empty name.
  if (layer < 0 || layer >= loader->layersRead) return String();
  return loader->layers[layer].name;
}

void Hierarchy::MoveByOffsetChange(BaseObject* op) {
  // The set lets each object be moved at most once per Hierarchy, however many paths reach it.
  if (!settings->offsetChanged || !op || !movedByOffset.insert(op).second) return;
  // Undoes the root's shift so the object keeps its world position: previous offset (0,0,0) and
  // new offset (100,0,0) move the root by +100 in x and this object by -100.
  op->SetRelPos(op->GetRelPos() - (settings->offset - settings->previousOffset));
}

void Hierarchy::KeepProtectedInPlace(BaseObject* root) {
  if (!settings->offsetChanged || !root) return;
  const String objects = GeLoadString(IDS_GROUP_OBJECTS);
  const String masters = GeLoadString(IDS_GROUP_MASTERS);
  // Only direct children of the root start a search: the masters null is skipped, the objects null
  // is searched to depth 2, anything else without limit.
  for (BaseObject* child = root->GetDown(); child; child = child->GetNext()) {
    const Bool null = child->GetType() == Onull;
    // Masters are built in their element's frame, which the scene centre does not move.
    if (null && StringsEqual(child->GetName(), masters)) continue;
    // The members of an objects group are placed again at their elements: below them everything
    // is in the element's frame.
    KeepBranchInPlace(child, null && StringsEqual(child->GetName(), objects) ? 2 : -1);
  }
}

void Hierarchy::KeepBranchInPlace(BaseObject* op, Int32 depth) {
  // A tagged object is moved back once and its subtree is not visited, since its children move
  // with it.
  if (attrib->HasUpdateTag(op)) {
    MoveByOffsetChange(op);
    return;
  }
  // Recursion goes only through nulls; from the objects null at depth 2, element nulls get 1 and
  // member nulls 0, which are checked for the tag but not descended into.
  if (op->GetType() != Onull || depth == 0) return;
  for (BaseObject* child = op->GetDown(); child; child = child->GetNext())
    KeepBranchInPlace(child, depth < 0 ? -1 : depth - 1);
}

// ------------------------------------------------------------------------------------------------
// The grouped pass.

Int32 Hierarchy::BuildGroupObjects(const String& name, const String& layerName, BaseObject* parent,
                                   Int32 pointCapacity, Int32 polygonCapacity, Int32 element,
                                   Int32 material, Bool master) {
  // With materials off or all polygons gathered, the whole work list goes to one object with the
  // passed material; otherwise one object is built per shader that has polygons, named after it
  // and given its index.
  if (settings->noMaterials || settings->gatherAllPolygons)
    return polygons->BuildPolygonObject(name, layerName, parent, pointCapacity, polygonCapacity,
                                        material, element, master);
  // Shaders without polygons are skipped; the first nonzero builder status stops the loop.
  for (Int32 i = 0; i < loader->shadersRead; ++i) {
    const ShaderRecord& shader = loader->shaders[i];
    if (shader.polygonCount <= 0) continue;
    if (const Int32 status =
            polygons->BuildPolygonObject(JoinNames(name, shader.name), layerName, parent,
                                         pointCapacity, polygonCapacity, i, element, master))
      return status;
  }
  return 0;
}

Int32 Hierarchy::BuildHierarchy() {
  if (!polygons) return kStatusOutOfMemory;
  BaseObject* root = settings->importRoot;
  // The root takes the whole offset change; in update mode tagged objects below it are moved back
  // by the same amount.
  if (settings->offsetChanged && root) {
    root->SetRelPos(root->GetRelPos() + (settings->offset - settings->previousOffset));
    // What the user protected stays where it was in the world.
    if (settings->mode == kImportModeUpdate) KeepProtectedInPlace(root);
  }
  // Nested grouping splits by material first; otherwise the grouped pass starts at the first
  // enabled level with nulls off, so levels show only in composed names.
  if (settings->groupNested) return BuildNested(root);
  return BuildLevel(NextLevel(Level::None), root, false);
}

Int32 Hierarchy::BuildLevel(Level level, BaseObject* parent, Bool nulls) {
  switch (level) {
    case Level::Story: return BuildByStory(parent, nulls);
    case Level::Class: return BuildByClass(parent, nulls, String(), -1);
    case Level::Layer: return BuildByLayer(parent, nulls, String(), -1, -1);
    case Level::Element: return BuildByElement(parent, String(), -1, -1, -1);
    case Level::None: break;
  }
  // No grouping level is enabled: one flat set of objects goes under the import root.
  return BuildFlat();
}

Int32 Hierarchy::BuildFlat() {
  const Int32 total = loader->polygonsWritten;
  WorkListScope scope(memory);
  // With instances imported, polygons of instance-group elements are left out through
  // ElementMatches; otherwise every index 0 to polygonsWritten-1 is listed in order.
  if (settings->importInstances) {
    if (const Int32 status = FillWorkList(total, Filters(), -1)) return status;
  } else {
    if (memory->ResetWorkList(total)) return kStatusOutOfMemory;
    for (Int32 p = 0; p < total; ++p) memory->workList[memory->workCount++] = p;
  }
  // Capacities are the scene totals: all vertex references and all written polygons.
  return BuildGroupObjects(String(), String(), settings->importRoot, loader->vertexReferences,
                           total, -1, -1, false);
}

Int32 Hierarchy::BuildByStory(BaseObject* parent, Bool nulls) {
  return BuildGroups(Level::Story, parent, nulls, String(), Filters());
}

Int32 Hierarchy::BuildByClass(BaseObject* parent, Bool nulls, const String& prefix, Int32 story) {
  return BuildGroups(Level::Class, parent, nulls, prefix, Filters{story, -1, -1});
}

Int32 Hierarchy::BuildByLayer(BaseObject* parent, Bool nulls, const String& prefix, Int32 story,
                              Int32 cls) {
  return BuildGroups(Level::Layer, parent, nulls, prefix, Filters{story, cls, -1});
}

Int32 Hierarchy::BuildGroups(Level level, BaseObject* parent, Bool nulls, const String& prefix,
                             const Filters& filters) {
  if (level == Level::Element)
    return BuildByElement(parent, prefix, filters.story, filters.cls, filters.layer);
  // Layers never make nulls: their objects carry the layer in their names and go on the layer.
  const Bool layer = level == Level::Layer;
  // When this is None, the groups of this level are leaves that receive polygon objects.
  const Level next = NextLevel(level);
  for (Int32 i = 0; i < GroupCount(level); ++i) {
    const Group group = GroupAt(level, i);
    // Groups without polygons create neither nulls nor objects.
    if (group.polygonCount <= 0) continue;
    const String path = JoinNames(prefix, group.name);
    const Filters below = filters.With(level, i);
    Int32 status = 0;
    if (next != Level::None) {
      // A null per group only when nulls are on and this is not the layer level; otherwise deeper
      // levels go straight under parent.
      BaseObject* target = nulls && !layer ? attrib->FindOrCreateNull(group.name, parent) : parent;
      if (!target) return kStatusNullNotFound;
      status = BuildGroups(next, target, nulls, path, below);
    } else {
      WorkListScope scope(memory);
      // The list is sized to the group's polygon count and filled with matching non-instance
      // elements under the accumulated story, class and layer filters.
      if ((status = FillWorkList(group.polygonCount, below, -1))) return status;
      // A group whose polygons all lie in instance groups leaves the list empty and builds
      // nothing; only the layer level passes its group name as layer.
      if (memory->workCount > 0)
        status = BuildGroupObjects(path, layer ? group.name : String(), parent,
                                   group.vertexRefCount, group.polygonCount, -1, -1, false);
    }
    if (status) return status;
  }
  return 0;
}

Int32 Hierarchy::BuildByElement(BaseObject* parent, const String& prefix, Int32 story, Int32 cls,
                                Int32 layer) {
  for (Int32 e = 0; e < loader->elementsRead; ++e) {
    const ElementRecord& element = loader->elements[e];
    if (element.polygonCount <= 0) continue;
    WorkListScope scope(memory);
    // Each element gets its own work list, sized to its polygon count and freed at the end of the
    // iteration.
    if (memory->ResetWorkList(element.polygonCount)) return kStatusOutOfMemory;
    if (ElementMatches(e, story, cls, layer)) AppendElement(e, -1);
    if (memory->workCount == 0) continue;
    // Objects are named prefix plus instanceName and carry the filtered layer's name, empty
    // without a layer filter.
    if (const Int32 status =
            BuildGroupObjects(JoinNames(prefix, element.instanceName), LayerName(layer), parent,
                              element.vertexRefCount, element.polygonCount, -1, -1, false))
      return status;
  }
  return 0;
}

Int32 Hierarchy::BuildNested(BaseObject* root) {
  // When HasUpdateTagInBranch reports the root's branch, nothing is built and 0 is returned.
  if (attrib->HasUpdateTagInBranch(root)) return 0;
  const Level first = NextLevel(Level::None);
  // Without materials the grouped levels run with nulls on, and the work list is freed afterwards.
  if (!settings->useMaterials) {
    const Int32 status = BuildLevel(first, root, true);
    memory->FreeWorkList();
    return status;
  }
  for (Int32 i = 0; i < loader->shadersRead; ++i) {
    const ShaderRecord& shader = loader->shaders[i];
    if (shader.polygonCount <= 0) continue;
    // One null per shader with polygons, directly under the root; every deeper level is built
    // inside it.
    BaseObject* materialNull = attrib->FindOrCreateNull(shader.name, root);
    if (!materialNull) return kStatusNullNotFound;
    // The material goes onto the null only in material-on-null mode with material import on, and
    // only while the null carries ID_VORPA_NEWNULLTAG.
    if (settings->nestedMode == kNestedMaterialOnNull && settings->importMaterials &&
        materialNull->GetTag(ID_VORPA_NEWNULLTAG)) {
      if (const Int32 status = attrib->ApplyMaterial(materialNull, i)) return status;
    }
    Int32 status = 0;
    switch (first) {
      case Level::Story: status = BuildStoriesOfMaterial(materialNull, i); break;
      case Level::Class: status = BuildClassesOfMaterial(materialNull, String(), i, -1); break;
      case Level::Layer: status = BuildLayersOfMaterial(materialNull, String(), i, -1, -1); break;
      case Level::Element:
        status = BuildElementsOfMaterial(materialNull, String(), i, -1, -1, -1);
        break;
      case Level::None: {
        WorkListScope scope(memory);
        // No grouping level: the shader's polygon list is copied into a work list of exactly its
        // size, so the loop cannot overrun it.
        if (memory->ResetWorkList(shader.polygonCount)) return kStatusOutOfMemory;
        const Int32* list = memory->materialPolygons && i < memory->materialListCount
                                ? memory->materialPolygons[i]
                                : nullptr;
        for (Int32 k = 0; list && k < shader.polygonCount; ++k) {
          const Int32 p = list[k];
          // Polygons of instance-group elements are skipped when instances are imported, as
          // ElementMatches does in the grouped pass.
          if (settings->importInstances &&
              loader->elements[loader->polygons[p].elementIndex].instanceGroup != -1)
            continue;
          memory->workList[memory->workCount++] = p;
        }
        status = BuildGroupObjects(String(), String(), materialNull, shader.vertexRefCount,
                                   shader.polygonCount, -1, i, false);
        break;
      }
    }
    if (status) return status;
  }
  return 0;
}

Int32 Hierarchy::BuildStoriesOfMaterial(BaseObject* parent, Int32 material) {
  return BuildGroupsOfMaterial(Level::Story, parent, String(), material, Filters());
}

Int32 Hierarchy::BuildClassesOfMaterial(BaseObject* parent, const String& prefix, Int32 material,
                                        Int32 story) {
  return BuildGroupsOfMaterial(Level::Class, parent, prefix, material, Filters{story, -1, -1});
}

Int32 Hierarchy::BuildLayersOfMaterial(BaseObject* parent, const String& prefix, Int32 material,
                                       Int32 story, Int32 cls) {
  return BuildGroupsOfMaterial(Level::Layer, parent, prefix, material, Filters{story, cls, -1});
}

Int32 Hierarchy::BuildGroupsOfMaterial(Level level, BaseObject* parent, const String& prefix,
                                       Int32 material, const Filters& filters) {
  if (level == Level::Element)
    return BuildElementsOfMaterial(parent, prefix, material, filters.story, filters.cls,
                                   filters.layer);
  // A tagged object in the parent's branch leaves this level and everything below it unbuilt.
  if (attrib->HasUpdateTagInBranch(parent)) return 0;
  // Stories and classes always make nulls here, layers never.
  const Bool layer = level == Level::Layer;
  const Level next = NextLevel(level);
  const String& materialName = loader->shaders[material].name;
  for (Int32 i = 0; i < GroupCount(level); ++i) {
    const Group group = GroupAt(level, i);
    // Stories and classes are visited when they hold polygons of the material.
    const Int32 count =
        level == Level::Story   ? MaterialCount(memory->storyMaterialCounts, memory->storyRowCount,
                                                memory->shaderColumnCount, i, material)
        : level == Level::Class ? MaterialCount(memory->classMaterialCounts, memory->classRowCount,
                                                memory->shaderColumnCount, i, material)
                                : group.polygonCount;
    if (count <= 0) continue;
    const String path = JoinNames(prefix, group.name);
    const Filters below = filters.With(level, i);
    // Nulls are made lazily: at inner levels before recursing, at leaves only once the work list
    // is known to be non-empty, so no empty leaf null is left.
    auto holder = [&]() { return layer ? parent : attrib->FindOrCreateNull(group.name, parent); };
    Int32 status = 0;
    if (next != Level::None) {
      BaseObject* target = holder();
      if (!target) return kStatusNullNotFound;
      status = BuildGroupsOfMaterial(next, target, path, material, below);
    } else {
      WorkListScope scope(memory);
      // Capacity is the group's full polygon count; only polygons of this material are added.
      if ((status = FillWorkList(group.polygonCount, below, material))) return status;
      if (memory->workCount > 0) {
        BaseObject* target = holder();
        if (!target) return kStatusNullNotFound;
        // The material's name comes last: story "Level 1", class "Walls" and material "Brick" give
        // "Level 1::Walls::Brick" with separator "::".
        status =
            BuildGroupObjects(JoinNames(path, materialName), layer ? group.name : String(), target,
                              group.vertexRefCount, group.polygonCount, -1, material, false);
      }
    }
    if (status) return status;
  }
  return 0;
}

Int32 Hierarchy::BuildElementsOfMaterial(BaseObject* parent, const String& prefix, Int32 material,
                                         Int32 story, Int32 cls, Int32 layer) {
  if (attrib->HasUpdateTagInBranch(parent)) return 0;
  const String& materialName = loader->shaders[material].name;
  for (Int32 e = 0; e < loader->elementsRead; ++e) {
    const ElementRecord& element = loader->elements[e];
    if (element.polygonCount <= 0) continue;
    WorkListScope scope(memory);
    if (memory->ResetWorkList(element.polygonCount)) return kStatusOutOfMemory;
    if (ElementMatches(e, story, cls, layer)) AppendElement(e, material);
    if (memory->workCount == 0) continue;
    // The element null is made only when the element has polygons of this material within the
    // filters; it gets the filtered layer when there is one.
    BaseObject* elementNull = attrib->FindOrCreateNull(element.instanceName, parent);
    if (!elementNull) return kStatusNullNotFound;
    const String layerName = LayerName(layer);
    if (layer != -1) {
      if (const Int32 status = attrib->AssignLayer(elementNull, layerName)) return status;
    }
    // Objects are named prefix, instanceName, material name in that order and carry the material
    // index.
    if (const Int32 status = BuildGroupObjects(
            JoinNames(JoinNames(prefix, element.instanceName), materialName), layerName,
            elementNull, element.vertexRefCount, element.polygonCount, -1, material, false))
      return status;
  }
  return 0;
}

// ------------------------------------------------------------------------------------------------
// The objects pass.

Int32 Hierarchy::BuildObjectsAndInstances() {
  // Fails with out of memory when the PolygonBuilder could not be allocated.
  if (!polygons) return kStatusOutOfMemory;
  StatusSetText(GeLoadString(IDS_STATUS_OBJECTS));
  ConsolePrint(VORPA_RULE_LINE);
  ConsolePrint("Object number: %d | Instance number %d", memory->objectGroups,
               memory->instanceGroups);
  ConsolePrint(VORPA_RULE_LINE);

  BaseObject* root = settings->importRoot;
  // A sorted group null of a string resource under the root.
  auto groupNull = [&](Int32 nameId, BaseObject*& null) -> Int32 {
    const String name = GeLoadString(nameId);
    if (name.IsEmpty()) return kStatusEmptyResourceString;
    null = attrib->FindOrCreateNull(name, root);
    if (!null) return kStatusNullNotFound;
    return attrib->AddSortTag(null, false);
  };
  BaseObject* objectsNull = nullptr;
  BaseObject* instancesNull = nullptr;
  BaseObject* mastersNull = nullptr;
  Int32 status = 0;
  // The objects null exists only with object groups, the instances and masters nulls only with
  // instance groups; a group whose null is missing is skipped.
  if (memory->objectGroups > 0) status = groupNull(IDS_GROUP_OBJECTS, objectsNull);
  if (!status && memory->instanceGroups > 0) {
    status = groupNull(IDS_GROUP_INSTANCES, instancesNull);
    if (!status) status = groupNull(IDS_GROUP_MASTERS, mastersNull);
    if (!status) attrib->HideObject(mastersNull, true, true);
  }

  for (Int32 g = 0; !status && g < memory->groupCount; ++g) {
    const InstanceGroupRecord& group = memory->groupRecords[g];
    if (group.kind == kInstanceGroupObjects && objectsNull) {
      // Members are built from the last to the first; any nonzero status ends both loops.
      for (Int32 n = group.memberCount - 1; !status && n >= 0; --n)
        status = BuildObject(objectsNull, group, n, false);
    } else if (group.kind == kInstanceGroupInstances && instancesNull) {
      status = BuildInstances(mastersNull, instancesNull, group);
    }
  }
  // Reached on every path after the status text was set, so the status bar is cleared even after a
  // failure.
  StatusClear();
  return status;
}

Int32 Hierarchy::BuildObject(BaseObject* parent, const InstanceGroupRecord& group, Int32 n,
                             Bool master) {
  // Returns 0 without building when a tagged object is in the parent's branch, or when n, the
  // member slot or the element index is out of range.
  if (attrib->HasUpdateTagInBranch(parent)) return 0;
  if (n < 0 || n >= group.filled || !group.members) return 0;
  const Int32 e = group.members[n];
  if (e < 0 || e >= loader->elementsRead) return 0;
  const ElementRecord& element = loader->elements[e];
  // Masters use the bare group name, members add their number, such as "Chair::3" for member 3
  // with separator "::".
  const String name =
      master ? group.name : group.name + settings->separator + String::IntToString(n);
  ConsolePrint(VORPA_DASH_LINE);
  ConsolePrintString(String("Create Object: ") + name +
                     "  Isbase: " + String::IntToString(master ? 1 : 0) + "  Element index " +
                     String::IntToString(e));

  // Every member of a group shares the null of the group's name.
  BaseObject* elementNull = attrib->FindOrCreateNull(element.name, parent);
  if (!elementNull) return kStatusNullNotFound;
  // A tagged element null is kept: a member moves it back once by the offset change, a master
  // leaves it, and nothing below is rebuilt.
  if (attrib->HasUpdateTag(elementNull)) {
    if (!master) MoveByOffsetChange(elementNull);
    return 0;
  }
  // For an update-flagged group the master's build tags the element null.
  if (master && group.update) {
    if (const Int32 status = attrib->AddUpdateTag(elementNull)) return status;
  }

  WorkListScope scope(memory);
  if (memory->ResetWorkList(element.polygonCount)) return kStatusOutOfMemory;
  AppendElement(e, -1);
  // An element with no polygons returns 0 unless its lightsFlag is set.
  if (memory->workCount == 0 && !element.lightsFlag) return 0;

  const String layerName = settings->groupByLayer ? LayerName(element.layerIndex) : String();
  BaseObject* target = elementNull;
  // With materials on, each member gets its own null below the element null, placed at the element
  // and given the element's lights; masters and material-less imports put objects straight into
  // the element null.
  if (!settings->noMaterials && !master) {
    BaseObject* memberNull = attrib->FindOrCreateNull(name, elementNull);
    if (!memberNull) return kStatusNullNotFound;
    if (attrib->HasUpdateTag(memberNull)) {
      MoveByOffsetChange(memberNull);
      return 0;
    }
    PlaceAtElement(loader, settings, memberNull, e, false);
    if (lights) {
      if (const Int32 status = lights->CreateElementLights(memberNull, e, master, name))
        return status;
    }
    target = memberNull;
  }
  // The objects carry the element index and no material index, and a layer name only when grouping
  // by layer.
  return BuildGroupObjects(name, layerName, target, element.vertexRefCount, element.polygonCount, e,
                           -1, master);
}

Int32 Hierarchy::BuildInstances(BaseObject* mastersNull, BaseObject* instancesNull,
                                const InstanceGroupRecord& group) {
  // A tagged object in the instances null's branch skips the group, master included.
  if (attrib->HasUpdateTagInBranch(instancesNull)) return 0;
  if (const Int32 status = BuildObject(mastersNull, group, 0, true)) return status;
  // The master is looked up as a child null of the group's name; without it the status is
  // kStatusMasterMissing.
  BaseObject* master = attrib->FindChildNull(group.name, mastersNull);
  if (!master) return kStatusMasterMissing;
  BaseObject* groupNull = attrib->FindOrCreateNull(group.name, instancesNull);
  if (!groupNull) return kStatusNullNotFound;
  // A protected group keeps its instances where they were; the master is rebuilt in its element's
  // frame, which the scene centre does not move.
  if (attrib->HasUpdateTag(groupNull)) {
    MoveByOffsetChange(groupNull);
    return 0;
  }
  ConsolePrint(VORPA_DASH_LINE);
  // Members from the last to the first; slots at or past filled are skipped.
  for (Int32 n = group.memberCount - 1; n >= 0; --n) {
    if (n >= group.filled || !group.members) continue;
    const String name = group.name + settings->separator + String::IntToString(n);
    // Instances are named like members, group name, separator and number, under a null of the
    // group's name.
    BaseObject* instance = attrib->FindOrCreateObject(name, groupNull, Oinstance, false);
    if (!instance) return kStatusInstanceFailed;
    if (attrib->HasUpdateTag(instance)) {
      MoveByOffsetChange(instance);
      continue;
    }
    // Each instance links to the master null; MSG_UPDATE tells it that its data changed.
    instance->GetDataInstance()->SetLink(INSTANCEOBJECT_LINK, master);
    instance->Message(MSG_UPDATE);
    ConsolePrintString(String("Create Instace: ") + name);
    const Int32 e = group.members[n];
    // Placed at its element with the last argument true, unlike member nulls.
    PlaceAtElement(loader, settings, instance, e, true);
    // The instance goes onto its element's layer only when grouping by layer and that layer has a
    // name.
    if (settings->groupByLayer && e >= 0 && e < loader->elementsRead) {
      const String layerName = LayerName(loader->elements[e].layerIndex);
      if (!layerName.IsEmpty()) {
        if (const Int32 status = attrib->AssignLayer(instance, layerName)) return status;
      }
    }
  }
  return 0;
}

// Needs both the PolygonBuilder and its optimizer, else reports out of memory; the post-process
// itself is the optimizer's.
Int32 Hierarchy::OptimizeHierarchy(BaseObject* root, Int32 objectCount) {
  if (!polygons || !polygons->optimizer) return kStatusOutOfMemory;
  return polygons->optimizer->RunMeshPostProcess(root, objectCount);
}
