/*
 * Builds the scene's polygon objects under the import root in two passes. BuildHierarchy splits
 * the polygons by story, class, layer and element as the settings ask, either plainly or, when
 * nested, below one null per material. BuildObjectsAndInstances builds the instance groups'
 * members, their masters and the instance objects that link to them. Each level fills the lookup's
 * shared work list with polygon indexes, and BuildGroupObjects hands that list to the
 * PolygonBuilder, split by material when materials are used. A scope frees the work list after
 * each object, and the per-material lists live for one nested pass; on an offset change the root
 * moves, and an update moves what the user protected back.
 */
#include "VORPA_import_c4d_Hierarchy.h"

#include <algorithm>
#include <limits>

#include "VORPA_import_c4d_Attrib.h"
#include "VORPA_import_c4d_BuildContext.h"
#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_Light.h"
#include "VORPA_import_c4d_Loader.h"
#include "VORPA_import_c4d_LookupTables.h"
#include "VORPA_import_c4d_MeshOptimizer.h"
#include "VORPA_import_c4d_Placement.h"
#include "VORPA_import_c4d_PolygonObjects.h"
#include "VORPA_import_c4d_Settings.h"
#include "VORPA_import_c4d_Status.h"
#include "VORPA_import_c4d_Tags.h"
#include "krato_Console.h"

namespace {

// Frees the work list when a leaf or member is done, whichever way it ends.
class WorkListScope {
 public:
  explicit WorkListScope(LookupTables* lookup) : lookup_(lookup) {}
  // lookup_ is dereferenced here without a check, so a scope takes a non-null LookupTables. The
  // free also runs when ResetWorkList failed or the build returned early.
  ~WorkListScope() { lookup_->FreeWorkList(); }
  WorkListScope(const WorkListScope&) = delete;
  WorkListScope& operator=(const WorkListScope&) = delete;

 private:
  LookupTables* lookup_;
};

// Runs a step when the scope ends, whichever way.
template <class Step>
class ScopeExit {
 public:
  explicit ScopeExit(Step step) : step_(step) {}
  // The lambdas used here capture their locals by reference, so each pointer they free is read
  // with the value it has when the scope ends; each local is declared before its ScopeExit.
  ~ScopeExit() { step_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  Step step_;
};

}  // namespace

Hierarchy::Hierarchy(const BuildContext& buildContext) : context(buildContext) {
  // NewObjClear gives null when allocation fails. BuildHierarchy, BuildObjectsAndInstances and
  // OptimizeHierarchy check for that and answer kStatusOutOfMemory.
  polygons = NewObjClear<PolygonBuilder>(context);
}

Hierarchy::~Hierarchy() {
  // Frees any per-material lists still held before the polygon builder goes.
  FreeMaterialLists();
  DeleteObj(polygons);
}

// ------------------------------------------------------------------------------------------------
// Names, levels and the work list.

String Hierarchy::JoinNames(const String& prefix, const String& name) const {
  // An empty prefix gives the name alone, so a top-level name has no leading separator. With
  // separator "_", prefix "Story 1" and name "Walls" give "Story 1_Walls".
  if (prefix.IsEmpty()) return name;
  return prefix + context.run->separator + name;
}

// Levels follow the fixed order Story, Class, Layer, Element, skipping each level whose option is
// off, and None ends the chain. Example: with story grouping off and class grouping, layer
// grouping and the element level on, None gives Class, Class gives Layer, Layer gives Element and
// Element gives None.
Hierarchy::Level Hierarchy::NextLevel(Level level) const {
  if (level == Level::None && context.settings->groupByStory) return Level::Story;
  if ((level == Level::None || level == Level::Story) && context.settings->groupByClass)
    return Level::Class;
  if (level != Level::Element && level != Level::Layer && context.settings->groupByLayer)
    return Level::Layer;
  if (level != Level::Element && context.run->elementLevel) return Level::Element;
  return Level::None;
}

Bool Hierarchy::ElementMatches(Int32 e, Int32 story, Int32 cls, Int32 layer) const {
  // Members of an instance group (instanceGroup other than -1) never match, so every grouped build
  // leaves them out. A filter of -1 matches any story, class or layer.
  const ElementRecord& element = context.loader->elements[e];
  return element.instanceGroup == -1 && (story == -1 || element.storyIndex == story) &&
         (cls == -1 || element.classIndex == cls) && (layer == -1 || element.layerIndex == layer);
}

void Hierarchy::AppendElement(Int32 e) {
  // Copies element e's polygon indexes from the lookup's element lists to the end of the work
  // list, in list order, and stops when the work list is full. Without the lists, or for an
  // element past their count, nothing is added.
  if (!context.lookup->elementPolygons || e >= context.lookup->elementListCount) return;
  const Int32* list = context.lookup->elementPolygons[e];
  const Int32 count = context.loader->elements[e].polygonCount;
  for (Int32 k = 0; list && k < count && context.lookup->workCount < context.lookup->workCapacity;
       ++k)
    context.lookup->workList[context.lookup->workCount++] = list[k];
}

Int32 Hierarchy::FillWorkList(Int32 capacity, const Filters& filters) {
  // ResetWorkList answers nonzero when the room cannot be had. The matching elements are then
  // appended in element order.
  if (context.lookup->ResetWorkList(capacity)) return kStatusOutOfMemory;
  for (Int32 e = 0; e < context.loader->elementsRead; ++e)
    if (ElementMatches(e, filters.story, filters.cls, filters.layer)) AppendElement(e);
  return 0;
}

Int32 Hierarchy::FillWorkList(Int32 capacity, const Int32* elements, Int32 count) {
  // What the elements hold bounds the work list: its room is never larger than that.
  Int64 held = 0;
  // Int64 keeps the sum from overflowing over many large elements, and a negative polygon count
  // adds nothing. Example: capacity 1000 and elements of 30 and 20 polygons give room for 50.
  for (Int32 k = 0; k < count; ++k)
    held += std::max<Int32>(context.loader->elements[elements[k]].polygonCount, 0);
  if (context.lookup->ResetWorkList(static_cast<Int32>(std::min<Int64>(capacity, held))))
    return kStatusOutOfMemory;
  for (Int32 k = 0; k < count; ++k) AppendElement(elements[k]);
  return 0;
}

Int32 Hierarchy::FillWorkList(Int32 capacity, const MaterialPolygon* list, Int32 count) {
  // What the list holds bounds the work list: its room is never larger than that.
  if (context.lookup->ResetWorkList(std::min(capacity, count))) return kStatusOutOfMemory;
  // Only the polygon index of each entry is taken; its element is dropped. The loop stops at the
  // room ResetWorkList gave.
  for (Int32 k = 0; k < count && context.lookup->workCount < context.lookup->workCapacity; ++k)
    context.lookup->workList[context.lookup->workCount++] = list[k].polygon;
  return 0;
}

// Answers the polygons of one material as a slice of a single array grouped by material (a
// counting sort). The array is made on the first call and reused until FreeMaterialLists. Within a
// material the entries run in element order and, inside an element, in its list order. Polygon
// indexes outside the written polygons and shader indexes outside the shader table are left out. A
// material outside the table answers an empty list with status 0.
Int32 Hierarchy::MaterialList(Int32 material, const MaterialPolygon*& list, Int32& count) {
  list = nullptr;
  count = 0;
  if (!materialStarts) {
    // One walk over the element lists counts each material's polygons, a second one puts them in
    // place; the starts first hold the counts, then the ends, and are shifted back at the end.
    const Int32 shaders = std::max<Int32>(context.loader->shadersRead, 0);
    const Int32 elements =
        context.lookup->elementPolygons
            ? std::min(context.loader->elementsRead, context.lookup->elementListCount)
            : 0;
    auto eachPolygon = [&](auto take) {
      for (Int32 e = 0; e < elements; ++e) {
        const Int32* polygons = context.lookup->elementPolygons[e];
        const Int32 size = context.loader->elements[e].polygonCount;
        for (Int32 k = 0; polygons && k < size; ++k) {
          const Int32 p = polygons[k];
          if (p < 0 || p >= context.loader->polygonsWritten) continue;
          const Int32 m = context.loader->polygons[p].shaderIndex;
          if (m >= 0 && m < shaders) take(m, p, e);
        }
      }
    };
    // Room for shaders + 1 entries, cleared to zero. The first walk counts material m in starts[m
    // + 1], so that after the running sum starts[m] is where material m begins and starts[shaders]
    // is the total.
    Int32* starts = NewMemClear(Int32, static_cast<Int>(shaders) + 1);
    if (!starts) return kStatusOutOfMemory;
    Int total = 0;
    eachPolygon([&](Int32 m, Int32, Int32) {
      ++starts[m + 1];
      ++total;
    });
    // A total beyond the Int32 range counts as out of memory, as the starts hold Int32 offsets.
    MaterialPolygon* entries =
        total <= std::numeric_limits<Int32>::max() ? NewMem(MaterialPolygon, total) : nullptr;
    if (!entries) {
      DeleteMem(starts);
      return kStatusOutOfMemory;
    }
    // Example with three shaders and polygons of materials 2, 0 and 2: the counts [0, 1, 0, 2]
    // become the starts [0, 1, 1, 3].
    for (Int32 m = 0; m < shaders; ++m) starts[m + 1] += starts[m];
    // Each placement advances starts[m], so afterwards starts[m] holds the end of material m; in
    // the example that gives [1, 1, 3, 3].
    eachPolygon([&](Int32 m, Int32 p, Int32 e) { entries[starts[m]++] = {p, e}; });
    // Shifting one place up turns the ends back into starts, [0, 1, 1, 3], so material m runs from
    // starts[m] to starts[m + 1]; in the example material 1 is empty.
    for (Int32 m = shaders; m > 0; --m) starts[m] = starts[m - 1];
    starts[0] = 0;
    materialStarts = starts;
    materialEntries = entries;
    materialListsCount = shaders;
  }
  if (material < 0 || material >= materialListsCount) return 0;
  list = materialEntries + materialStarts[material];
  count = materialStarts[material + 1] - materialStarts[material];
  return 0;
}

// Runs when a nested pass with materials ends and in the destructor. With the count at 0, no
// material index reaches the freed entries.
void Hierarchy::FreeMaterialLists() {
  DeleteMem(materialEntries);
  DeleteMem(materialStarts);
  materialListsCount = 0;
}

// Story, Class and Layer answer the number of records read. Element and None have no table and
// answer 0.
Int32 Hierarchy::GroupCount(Level level) const {
  switch (level) {
    case Level::Story: return context.loader->storiesRead;
    case Level::Class: return context.loader->classesRead;
    case Level::Layer: return context.loader->layersRead;
    default: return 0;
  }
}

// Gives the name and totals of group i of a level. Every level other than Story and Class reads
// the layer table, so callers keep the level to those three and i inside its table.
Hierarchy::Group Hierarchy::GroupAt(Level level, Int32 i) const {
  switch (level) {
    case Level::Story: {
      const StoryRecord& r = context.loader->stories[i];
      return {r.name, r.polygonCount, r.vertexRefCount};
    }
    case Level::Class: {
      const ClassRecord& r = context.loader->classes[i];
      return {r.name, r.polygonCount, r.vertexRefCount};
    }
    default: {
      const LayerRecord& r = context.loader->layers[i];
      return {r.name, r.polygonCount, r.vertexRefCount};
    }
  }
}

// Copies the filters and sets the filter of the level to index; Element and None change nothing.
Hierarchy::Filters Hierarchy::Filters::With(Level level, Int32 index) const {
  Filters f = *this;
  if (level == Level::Story) f.story = index;
  if (level == Level::Class) f.cls = index;
  if (level == Level::Layer) f.layer = index;
  return f;
}

String Hierarchy::LayerName(Int32 layer) const {
  // The empty string stands for no layer, both for -1 and for an index outside the table.
  if (layer < 0 || layer >= context.loader->layersRead) return String();
  return context.loader->layers[layer].name;
}

void Hierarchy::MoveByOffsetChange(BaseObject* op) {
  // The set lets each object move at most once for the life of this Hierarchy, so an object
  // reached twice, as a branch and as a target, is not moved twice. Its earlier data goes into the
  // update's undo step before it changes. Example: when the offset goes from (40,0,0) to
  // (100,0,0), the root moves +60 in x and op moves -60, undoing the root's shift.
  if (!context.run->offsetChanged || !op || !movedByOffset.insert(op).second) return;
  context.attrib->RecordChangeInUpdate(op);
  op->SetRelPos(op->GetRelPos() - (context.run->offset - context.run->previousOffset));
}

// Walks only the root's direct children. The masters group is skipped, and the objects group is
// searched two levels deep: its element nulls and their member nulls. Any other child is searched
// through its nulls without a limit.
void Hierarchy::KeepProtectedInPlace(BaseObject* root) {
  if (!context.run->offsetChanged || !root) return;
  const String objects = GeLoadString(IDS_GROUP_OBJECTS);
  const String masters = GeLoadString(IDS_GROUP_MASTERS);
  for (BaseObject* child = root->GetDown(); child; child = child->GetNext()) {
    const Bool null = child->GetType() == Onull;
    // Masters are built in their element's frame, which the scene centre does not move.
    if (null && StringsEqual(child->GetName(), masters)) continue;
    // The members of an objects group are placed again at their elements: below them everything
    // is in the element's frame.
    KeepBranchInPlace(child, null && StringsEqual(child->GetName(), objects) ? 2 : -1);
  }
}

// depth counts the levels still to search, with -1 for no limit. A branch that IsKeptByUpdate
// names is moved back as a whole at its top object, along with the null its target tag aims at.
void Hierarchy::KeepBranchInPlace(BaseObject* op, Int32 depth) {
  if (IsKeptByUpdate(op)) {
    MoveByOffsetChange(op);
    KeepTargetInPlace(op);
    return;
  }
  if (depth == 0) return;
  // A polygon object is refilled where it is; what the update left below it is not built again.
  if (op->GetType() == Opolygon) {
    // Only the direct children of a polygon object are moved back, each once, whatever lies below
    // them.
    for (BaseObject* child = op->GetDown(); child; child = child->GetNext())
      MoveByOffsetChange(child);
    return;
  }
  // A child that is neither a null nor a polygon object ends the search of its branch.
  if (op->GetType() != Onull) return;
  for (BaseObject* child = op->GetDown(); child; child = child->GetNext())
    KeepBranchInPlace(child, depth < 0 ? -1 : depth - 1);
}

void Hierarchy::KeepTargetInPlace(BaseObject* op) {
  // The target counts only when the tag links a null of this document.
  const BaseTag* tag = op->GetTag(Ttargetexpression);
  BaseList2D* linked =
      tag ? tag->GetDataInstance()->GetLink(TARGETEXPRESSIONTAG_LINK, context.run->document)
          : nullptr;
  if (!linked || !linked->IsInstanceOf(Onull)) return;
  BaseObject* target = static_cast<BaseObject*>(linked);
  // A target in a branch that the update keeps goes along with that branch.
  BaseObject* up = target;
  // Walks up from the target itself. When the walk meets a kept object before the import root,
  // that object's own move carries the target. When it runs past the top without meeting the root
  // (up is null), the target lies outside the import's branch and stays.
  for (; up && up != context.run->importRoot; up = up->GetUp())
    if (IsKeptByUpdate(up)) return;
  if (up) MoveByOffsetChange(target);
}

// ------------------------------------------------------------------------------------------------
// The grouped pass.

Int32 Hierarchy::BuildGroupObjects(const String& name, const String& layerName, BaseObject* parent,
                                   Int32 pointCapacity, Int32 polygonCapacity, Int32 element,
                                   Int32 material, Bool master) {
  // Without materials, or when all polygons go to one object, the whole work list becomes one
  // object with the caller's material index.
  if (!context.settings->useMaterials || context.run->gatherAllPolygons)
    return polygons->BuildPolygonObject(name, layerName, parent, pointCapacity, polygonCapacity,
                                        material, element, master);
  // The work list's positions by material, each material's in list order: the object of a
  // material visits only its own positions, and only the materials the list holds are visited.
  struct MaterialPosition {
    Int32 material;
    Int32 position;
  };
  const Int32 shaders = std::max<Int32>(context.loader->shadersRead, 0);
  const Int32 listed = std::max<Int32>(context.lookup->workCount, 0);
  // Both arrays are as long as the work list. release clears the builder's view of the positions
  // and frees both arrays on every exit, so the builder keeps no pointer into freed memory.
  MaterialPosition* byMaterial = NewMem(MaterialPosition, listed);
  Int32* positions = NewMem(Int32, listed);
  const auto release = [&]() {
    polygons->workPositions = nullptr;
    polygons->workPositionCount = 0;
    DeleteMem(byMaterial);
    DeleteMem(positions);
  };
  ScopeExit<decltype(release)> releaseScope(release);
  if (!byMaterial || !positions) return kStatusOutOfMemory;
  Int32 count = 0;
  // Pairs each work list position with its polygon's shader. Polygons outside the written table,
  // or with a shader outside the shader table, are left out.
  for (Int32 i = 0; i < listed; ++i) {
    const Int32 p = context.lookup->workList[i];
    const Int32 m = p >= 0 && p < context.loader->polygonsWritten
                        ? context.loader->polygons[p].shaderIndex
                        : -1;
    if (m >= 0 && m < shaders) byMaterial[count++] = {m, i};
  }
  // Sorting by material, then by position, keeps each material's polygons in work list order.
  // Example: polygons with shaders 2, 0 and 2 give the pairs (0,1), (2,0) and (2,2) and the
  // positions [1, 0, 2], so material 0 takes [1] and material 2 takes [0, 2].
  std::sort(byMaterial, byMaterial + count,
            [](const MaterialPosition& a, const MaterialPosition& b) {
              return a.material != b.material ? a.material < b.material : a.position < b.position;
            });
  for (Int32 i = 0; i < count; ++i) positions[i] = byMaterial[i].position;

  // next runs to the end of material m's run, and the builder reads only that slice of positions.
  // Each object takes its own index m and is named prefix joined with the shader name, or the
  // shader name alone when the prefix is empty.
  for (Int32 first = 0, next = 0; first < count; first = next) {
    const Int32 m = byMaterial[first].material;
    for (next = first; next < count && byMaterial[next].material == m; ++next) {}
    const ShaderRecord& shader = context.loader->shaders[m];
    // A shader whose record holds no polygons makes no object, even when the work list has
    // polygons of it.
    if (shader.polygonCount <= 0) continue;
    polygons->workPositions = positions + first;
    polygons->workPositionCount = next - first;
    if (const Int32 status =
            polygons->BuildPolygonObject(JoinNames(name, shader.name), layerName, parent,
                                         pointCapacity, polygonCapacity, m, element, master))
      return status;
  }
  return 0;
}

Int32 Hierarchy::BuildHierarchy() {
  if (!polygons) return kStatusOutOfMemory;
  BaseObject* root = context.run->importRoot;
  // Only a changed offset moves the root, by the new offset minus the previous one; without a root
  // nothing moves.
  if (context.run->offsetChanged && root) {
    root->SetRelPos(root->GetRelPos() + (context.run->offset - context.run->previousOffset));
    // What the user protected stays where it was in the world.
    if (context.settings->mode == kImportModeUpdate) KeepProtectedInPlace(root);
  }
  // The nested build puts the materials at the top. Otherwise the chain starts at the first level
  // the settings enable and makes no nulls, and BuildFlat runs when no level is enabled.
  if (context.settings->groupNested) return BuildNested(root);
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
  // Level::None, and any level outside the switch, builds one flat set of objects.
  return BuildFlat();
}

Int32 Hierarchy::BuildFlat() {
  const Int32 total = context.loader->polygonsWritten;
  WorkListScope scope(context.lookup);
  // When instances are built, members of instance groups stay out, because ElementMatches rejects
  // them. Otherwise every written polygon goes in by index.
  if (context.run->buildInstances) {
    if (const Int32 status = FillWorkList(total, Filters())) return status;
  } else {
    if (context.lookup->ResetWorkList(total)) return kStatusOutOfMemory;
    for (Int32 p = 0; p < total; ++p) context.lookup->workList[context.lookup->workCount++] = p;
  }
  // The objects go under the import root itself, and no element or material index is given.
  return BuildGroupObjects(String(), String(), context.run->importRoot,
                           context.loader->vertexReferences, total, -1, -1, false);
}

Int32 Hierarchy::BuildByStory(BaseObject* parent, Bool nulls) {
  return BuildGroupsOf(Level::Story, parent, nulls, String(), Filters());
}

Int32 Hierarchy::BuildByClass(BaseObject* parent, Bool nulls, const String& prefix, Int32 story) {
  return BuildGroupsOf(Level::Class, parent, nulls, prefix, Filters{story, -1, -1});
}

Int32 Hierarchy::BuildByLayer(BaseObject* parent, Bool nulls, const String& prefix, Int32 story,
                              Int32 cls) {
  return BuildGroupsOf(Level::Layer, parent, nulls, prefix, Filters{story, cls, -1});
}

Int32 Hierarchy::BuildByElement(BaseObject* parent, const String& prefix, Int32 story, Int32 cls,
                                Int32 layer) {
  return BuildGroupsOf(Level::Element, parent, false, prefix, Filters{story, cls, layer});
}

Int32 Hierarchy::BuildGroupsOf(Level level, BaseObject* parent, Bool nulls, const String& prefix,
                               const Filters& filters) {
  // The elements with polygons that pass the filters, put in their groups once: ordered by their
  // story, class and layer as far as the levels group by them, each group's in element order.
  const Int32 total = std::max<Int32>(context.loader->elementsRead, 0);
  Int32* elements = total > 0 ? NewMem(Int32, total) : nullptr;
  if (total > 0 && !elements) return kStatusOutOfMemory;
  const auto freeElements = [&elements]() { DeleteMem(elements); };
  ScopeExit<decltype(freeElements)> elementsScope(freeElements);
  // An element is kept only when it has polygons, passes the filters, and has a group index inside
  // its table at this level and at each later grouping level. This lets the later levels index
  // their tables without a check.
  Int32 count = 0;
  for (Int32 e = 0; e < total; ++e)
    if (context.loader->elements[e].polygonCount > 0 &&
        ElementMatches(e, filters.story, filters.cls, filters.layer) && GroupsInTables(level, e))
      elements[count++] = e;
  // Example with class then layer grouping: elements e0 (class 1, layer 0), e1 (class 0, layer 2)
  // and e2 (class 1, layer 0) sort to e1, e0, e2. The stable sort keeps e0 before e2.
  const GroupLevels order = GroupLevelsFrom(level);
  std::stable_sort(elements, elements + count,
                   [&](Int32 a, Int32 b) { return GroupsBefore(order, a, b); });
  return BuildGroups(level, parent, nulls, prefix, filters, elements, count);
}

Int32 Hierarchy::BuildGroups(Level level, BaseObject* parent, Bool nulls, const String& prefix,
                             const Filters& filters, const Int32* elements, Int32 count) {
  // At the element level each element makes one object, named prefix joined with its instance
  // name, on the layer the filters name. An element whose lists add nothing is skipped.
  if (level == Level::Element) {
    for (Int32 k = 0; k < count; ++k) {
      const ElementRecord& element = context.loader->elements[elements[k]];
      WorkListScope scope(context.lookup);
      if (context.lookup->ResetWorkList(element.polygonCount)) return kStatusOutOfMemory;
      AppendElement(elements[k]);
      if (context.lookup->workCount == 0) continue;
      if (const Int32 status = BuildGroupObjects(
              JoinNames(prefix, element.instanceName), LayerName(filters.layer), parent,
              element.vertexRefCount, element.polygonCount, -1, -1, false))
        return status;
    }
    return 0;
  }
  // Layers never make nulls: their objects carry the layer in their names and go on the layer.
  const Bool layer = level == Level::Layer;
  const Level next = NextLevel(level);
  // A level that makes nulls makes one for every group that holds polygons in the scene, whether or
  // not the enclosing group has elements in it; otherwise only the groups of the elements are
  // visited. The elements run group by group, in group order.
  const Bool everyGroup = nulls && !layer && next != Level::None;
  const Int32 groups = GroupCount(level);
  // With everyGroup, i runs over all groups and picks up the elements whose index equals it; this
  // works because the elements come sorted by this level's index. Otherwise i jumps to the group
  // of the next unvisited element, and the ++i is overwritten.
  for (Int32 k = 0, i = 0;; ++i) {
    if (!everyGroup) {
      if (k >= count) break;
      i = GroupIndexOf(level, elements[k]);
    } else if (i >= groups) {
      break;
    }
    // The elements of group i run from first to k. With everyGroup, a group that has none leaves
    // the run empty.
    const Int32 first = k;
    while (k < count && GroupIndexOf(level, elements[k]) == i) ++k;
    const Group group = GroupAt(level, i);
    // A group without polygons in the scene is passed over, and its elements with it.
    if (group.polygonCount <= 0) continue;
    const String path = JoinNames(prefix, group.name);
    const Filters below = filters.With(level, i);
    Int32 status = 0;
    if (next != Level::None) {
      // Only a level that makes nulls and is not Layer gets a null. A layer level hands its
      // elements to the next level under the same parent, with the layer name going into the path.
      BaseObject* target =
          nulls && !layer ? context.attrib->FindOrCreateNull(group.name, parent) : parent;
      if (!target) return kStatusNullNotFound;
      // The next level sees only this group's elements, and the filters carry the group index
      // down.
      status = BuildGroups(next, target, nulls, path, below, elements + first, k - first);
    } else {
      WorkListScope scope(context.lookup);
      // The last level builds one object from all of the group's elements, named by the whole
      // path; a layer gives its name so the objects go on that layer. An empty group, as
      // everyGroup makes, builds no object.
      if ((status = FillWorkList(group.polygonCount, elements + first, k - first))) return status;
      if (context.lookup->workCount > 0)
        status = BuildGroupObjects(path, layer ? group.name : String(), parent,
                                   group.vertexRefCount, group.polygonCount, -1, -1, false);
    }
    if (status) return status;
  }
  return 0;
}

Int32 Hierarchy::BuildNested(BaseObject* root) {
  // When HasUpdateTagInBranch answers true for the root, the nested pass builds nothing.
  if (context.attrib->HasUpdateTagInBranch(root)) return 0;
  const Level first = NextLevel(Level::None);
  if (!context.settings->useMaterials) {
    // Without materials the enabled levels run from the root with nulls. The work list is freed
    // here for any path that left it made.
    const Int32 status = BuildLevel(first, root, true);
    context.lookup->FreeWorkList();
    return status;
  }
  // The per-material lists are made at the first material that needs them and live for this pass.
  const auto freeLists = [this]() { FreeMaterialLists(); };
  ScopeExit<decltype(freeLists)> listsScope(freeLists);
  // Each shader with polygons gets one null, in shader order, and that null holds the enabled
  // levels restricted to its material.
  for (Int32 i = 0; i < context.loader->shadersRead; ++i) {
    const ShaderRecord& shader = context.loader->shaders[i];
    if (shader.polygonCount <= 0) continue;
    BaseObject* materialNull = context.attrib->FindOrCreateNull(shader.name, root);
    if (!materialNull) return kStatusNullNotFound;
    // The material goes on the null only when the run places materials on nested nulls and makes
    // materials, and the null carries the marker tag ID_VORPA_NEWNULLTAG.
    if (context.run->materialPlacement == kNestedMaterialOnNull && context.run->makeMaterials &&
        materialNull->GetTag(ID_VORPA_NEWNULLTAG)) {
      if (const Int32 status = context.attrib->ApplyMaterial(materialNull, i)) return status;
    }
    Int32 status = 0;
    switch (first) {
      case Level::Story: status = BuildStoriesOfMaterial(materialNull, i); break;
      case Level::Class: status = BuildClassesOfMaterial(materialNull, String(), i, -1); break;
      case Level::Layer: status = BuildLayersOfMaterial(materialNull, String(), i, -1, -1); break;
      case Level::Element:
        status = BuildElementsOfMaterial(materialNull, String(), i, -1, -1, -1);
        break;
      // With no level enabled, the material's polygons come straight from the lookup's material
      // list, leaving out instance group members when instances are built. The work list's room is
      // the shader's polygon count, and the loop stops there too.
      case Level::None: {
        WorkListScope scope(context.lookup);
        if (context.lookup->ResetWorkList(shader.polygonCount)) return kStatusOutOfMemory;
        const Int32* list =
            context.lookup->materialPolygons && i < context.lookup->materialListCount
                ? context.lookup->materialPolygons[i]
                : nullptr;
        for (Int32 k = 0; list && k < shader.polygonCount; ++k) {
          const Int32 p = list[k];
          if (context.run->buildInstances &&
              context.loader->elements[context.loader->polygons[p].elementIndex].instanceGroup !=
                  -1)
            continue;
          context.lookup->workList[context.lookup->workCount++] = p;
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
  if (context.attrib->HasUpdateTagInBranch(parent)) return 0;
  const MaterialPolygon* list = nullptr;
  Int32 count = 0;
  if (const Int32 status = MaterialList(material, list, count)) return status;
  // A material with no polygons in the lists builds nothing at this level or below.
  if (count == 0) return 0;
  // The material's polygons of the matching elements, put in their groups once: ordered by their
  // story, class and layer as far as the levels group by them, each group's in the list's order.
  MaterialPolygon* found = NewMem(MaterialPolygon, count);
  if (!found) return kStatusOutOfMemory;
  const auto freeFound = [&found]() { DeleteMem(found); };
  ScopeExit<decltype(freeFound)> foundScope(freeFound);
  Int32 foundCount = 0;
  // Keeps the entries of matching elements whose groups lie in their tables. The list is in
  // element order, so after the stable sort each element's entries stay together, which
  // BuildElementRuns needs.
  for (Int32 k = 0; k < count; ++k) {
    const Int32 e = list[k].element;
    if (ElementMatches(e, filters.story, filters.cls, filters.layer) && GroupsInTables(level, e))
      found[foundCount++] = list[k];
  }
  const GroupLevels order = GroupLevelsFrom(level);
  std::stable_sort(found, found + foundCount,
                   [&](const MaterialPolygon& a, const MaterialPolygon& b) {
                     return GroupsBefore(order, a.element, b.element);
                   });
  return BuildMaterialGroups(level, parent, prefix, material, filters, found, foundCount);
}

Int32 Hierarchy::BuildMaterialGroups(Level level, BaseObject* parent, const String& prefix,
                                     Int32 material, const Filters& filters,
                                     const MaterialPolygon* list, Int32 count) {
  if (context.attrib->HasUpdateTagInBranch(parent)) return 0;
  if (level == Level::Element)
    return BuildElementRuns(parent, prefix, material, filters, list, count);
  const Level next = NextLevel(level);
  // Layers make no nulls, so only the layers that hold the material are visited.
  if (next == Level::None || level == Level::Layer)
    return BuildGroupsHoldingMaterial(level, parent, prefix, material, filters, list, count);
  // Stories and classes make a null for every story or class that holds the material within the
  // enclosing group; the list runs group by group, in group order.
  for (Int32 k = 0; k < count;) {
    // The list comes sorted by this level's index, so each group's entries form one run. A group
    // with no polygons of the material, by MaterialCountOf, is passed over along with its entries.
    const Int32 i = GroupIndexOf(level, list[k].element);
    const Int32 first = k;
    while (k < count && GroupIndexOf(level, list[k].element) == i) ++k;
    if (MaterialCountOf(level, i, material) <= 0) continue;
    const Group group = GroupAt(level, i);
    // Each story or class holding the material gets a null under parent, and the next level works
    // inside that null on the group's entries only.
    BaseObject* target = context.attrib->FindOrCreateNull(group.name, parent);
    if (!target) return kStatusNullNotFound;
    if (const Int32 status =
            BuildMaterialGroups(next, target, JoinNames(prefix, group.name), material,
                                filters.With(level, i), list + first, k - first))
      return status;
  }
  return 0;
}

// Stories and classes answer the group's polygons of the material from the lookup's count tables.
// A layer answers its whole polygon count, whatever the material.
Int32 Hierarchy::MaterialCountOf(Level level, Int32 i, Int32 material) const {
  switch (level) {
    case Level::Story: return context.lookup->storyMaterialCounts.Count(i, material);
    case Level::Class: return context.lookup->classMaterialCounts.Count(i, material);
    default: return context.loader->layers[i].polygonCount;
  }
}

Int32 Hierarchy::GroupIndexOf(Level level, Int32 e) const {
  return GroupIndexIn(level, context.loader->elements[e]);
}

// Element and None fall to the layer index.
Int32 Hierarchy::GroupIndexIn(Level level, const ElementRecord& element) {
  switch (level) {
    case Level::Story: return element.storyIndex;
    case Level::Class: return element.classIndex;
    default: return element.layerIndex;
  }
}

// Checks this level and each grouping level after it, in NextLevel order, stopping at Element or
// None. Example: level Class with layer grouping on checks the class index against classesRead and
// the layer index against layersRead.
Bool Hierarchy::GroupsInTables(Level level, Int32 e) const {
  for (; level == Level::Story || level == Level::Class || level == Level::Layer;
       level = NextLevel(level)) {
    const Int32 i = GroupIndexOf(level, e);
    if (i < 0 || i >= GroupCount(level)) return false;
  }
  return true;
}

// Collects at most the three grouping levels from level on, in NextLevel order; these are the keys
// GroupsBefore compares.
Hierarchy::GroupLevels Hierarchy::GroupLevelsFrom(Level level) const {
  GroupLevels order;
  for (;
       (level == Level::Story || level == Level::Class || level == Level::Layer) && order.count < 3;
       level = NextLevel(level))
    order.levels[order.count++] = level;
  return order;
}

// Compares group indexes level by level, the way words are compared. Equal indexes at every level
// answer false, so a stable sort keeps the earlier order for them.
Bool Hierarchy::GroupsBefore(const GroupLevels& order, Int32 a, Int32 b) const {
  const ElementRecord& first = context.loader->elements[a];
  const ElementRecord& second = context.loader->elements[b];
  for (Int32 k = 0; k < order.count; ++k) {
    const Int32 i = GroupIndexIn(order.levels[k], first);
    const Int32 j = GroupIndexIn(order.levels[k], second);
    if (i != j) return i < j;
  }
  return false;
}

// Serves the last grouping level or a layer level. A layer followed by elements goes on to runs
// per element under parent; otherwise each group makes one object from its entries, named from the
// prefix, the group and the material joined.
Int32 Hierarchy::BuildGroupsHoldingMaterial(Level level, BaseObject* parent, const String& prefix,
                                            Int32 material, const Filters& filters,
                                            const MaterialPolygon* found, Int32 foundCount) {
  // Layers never make nulls: their objects carry the layer in their names and go on the layer.
  const Bool layer = level == Level::Layer;
  const Bool last = NextLevel(level) == Level::None;
  const String& materialName = context.loader->shaders[material].name;
  for (Int32 k = 0; k < foundCount;) {
    const Int32 i = GroupIndexOf(level, found[k].element);
    const Int32 first = k;
    while (k < foundCount && GroupIndexOf(level, found[k].element) == i) ++k;
    if (MaterialCountOf(level, i, material) <= 0) continue;
    const Group group = GroupAt(level, i);
    if (!last) {
      // A layer whose elements come next: what it holds of the material, element by element.
      if (const Int32 status = BuildElementRuns(parent, JoinNames(prefix, group.name), material,
                                                filters.With(level, i), found + first, k - first))
        return status;
      continue;
    }
    WorkListScope scope(context.lookup);
    if (const Int32 status = FillWorkList(group.polygonCount, found + first, k - first))
      return status;
    if (context.lookup->workCount == 0) continue;
    // At the last level, a story or class gets a null of its name with the object inside. A layer
    // puts the object under parent and on the layer of its name.
    BaseObject* target = layer ? parent : context.attrib->FindOrCreateNull(group.name, parent);
    if (!target) return kStatusNullNotFound;
    if (const Int32 status = BuildGroupObjects(
            JoinNames(JoinNames(prefix, group.name), materialName), layer ? group.name : String(),
            target, group.vertexRefCount, group.polygonCount, -1, material, false))
      return status;
  }
  return 0;
}

// When the element level comes first, the material's whole list goes to BuildElementRuns, which
// filters it element by element.
Int32 Hierarchy::BuildElementsOfMaterial(BaseObject* parent, const String& prefix, Int32 material,
                                         Int32 story, Int32 cls, Int32 layer) {
  if (context.attrib->HasUpdateTagInBranch(parent)) return 0;
  const MaterialPolygon* list = nullptr;
  Int32 count = 0;
  if (const Int32 status = MaterialList(material, list, count)) return status;
  return BuildElementRuns(parent, prefix, material, Filters{story, cls, layer}, list, count);
}

// Each run of one element makes a null of the element's instance name under parent, put on the
// filter's layer when one is set. Inside that null goes one object, named from the prefix,
// instance name and material joined. The list must keep each element's entries together.
Int32 Hierarchy::BuildElementRuns(BaseObject* parent, const String& prefix, Int32 material,
                                  const Filters& filters, const MaterialPolygon* list,
                                  Int32 count) {
  const String& materialName = context.loader->shaders[material].name;
  const String layerName = LayerName(filters.layer);
  // The list runs element by element: each run is what one element holds of the material.
  for (Int32 k = 0; k < count;) {
    const Int32 e = list[k].element;
    const Int32 first = k;
    while (k < count && list[k].element == e) ++k;
    const ElementRecord& element = context.loader->elements[e];
    // Elements without polygons, and elements that fail the filters (instance group members among
    // them), are passed over.
    if (element.polygonCount <= 0 || !ElementMatches(e, filters.story, filters.cls, filters.layer))
      continue;
    WorkListScope scope(context.lookup);
    if (const Int32 status = FillWorkList(element.polygonCount, list + first, k - first))
      return status;
    if (context.lookup->workCount == 0) continue;
    BaseObject* elementNull = context.attrib->FindOrCreateNull(element.instanceName, parent);
    if (!elementNull) return kStatusNullNotFound;
    if (filters.layer != -1) {
      if (const Int32 status = context.attrib->AssignLayer(elementNull, layerName)) return status;
    }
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
  if (!polygons) return kStatusOutOfMemory;
  StatusSetText(GeLoadString(IDS_STATUS_OBJECTS));
  ConsolePrint(VORPA_RULE_LINE);
  ConsolePrint("Object number: %d | Instance number %d", context.lookup->objectGroups,
               context.lookup->instanceGroups);
  ConsolePrint(VORPA_RULE_LINE);

  BaseObject* root = context.run->importRoot;
  // A sorted group null of a string resource under the root.
  auto groupNull = [&](Int32 nameId, BaseObject*& null) -> Int32 {
    const String name = GeLoadString(nameId);
    if (name.IsEmpty()) return kStatusEmptyResourceString;
    null = context.attrib->FindOrCreateNull(name, root);
    if (!null) return kStatusNullNotFound;
    return context.attrib->AddSortTag(null, false);
  };
  BaseObject* objectsNull = nullptr;
  BaseObject* instancesNull = nullptr;
  BaseObject* mastersNull = nullptr;
  Int32 status = 0;
  // The objects group is made only when there are object groups. The instances and masters groups
  // are made only with instance groups, and the masters null is hidden in the editor and in
  // renders.
  if (context.lookup->objectGroups > 0) status = groupNull(IDS_GROUP_OBJECTS, objectsNull);
  if (!status && context.lookup->instanceGroups > 0) {
    status = groupNull(IDS_GROUP_INSTANCES, instancesNull);
    if (!status) status = groupNull(IDS_GROUP_MASTERS, mastersNull);
    if (!status) context.attrib->HideObject(mastersNull, true, true);
  }

  // Groups run in record order, stopping at the first status. Members of an object group run last
  // to first, so that, with each new null going in front of its siblings, they end in member
  // order.
  for (Int32 g = 0; !status && g < context.lookup->groupCount; ++g) {
    const InstanceGroupRecord& group = context.lookup->groupRecords[g];
    if (group.kind == kInstanceGroupObjects && objectsNull) {
      for (Int32 n = group.memberCount - 1; !status && n >= 0; --n)
        status = BuildObject(objectsNull, group, n, false);
    } else if (group.kind == kInstanceGroupInstances && instancesNull) {
      status = BuildInstances(mastersNull, instancesNull, group);
    }
  }
  StatusClear();
  return status;
}

Int32 Hierarchy::BuildObject(BaseObject* parent, const InstanceGroupRecord& group, Int32 n,
                             Bool master) {
  // A member index outside the filled part, or an element index outside the table, is passed over
  // with status 0.
  if (n < 0 || n >= group.filled || !group.members) return 0;
  const Int32 e = group.members[n];
  if (e < 0 || e >= context.loader->elementsRead) return 0;
  const ElementRecord& element = context.loader->elements[e];
  // What a no-update tag protects stays as it is; a group that has no master there yet gets one
  // beside what the tag keeps, so that its instances have something to show.
  if (context.attrib->HasUpdateTagInBranch(parent) &&
      (!master || context.attrib->FindChildNull(element.name, parent)))
    return 0;
  // A master is named after the group. A member gets the group name, the separator and its index,
  // as "Door_2" with separator "_".
  const String name =
      master ? group.name : group.name + context.run->separator + String::IntToString(n);
  ConsolePrint(VORPA_DASH_LINE);
  ConsolePrintString(String("Create Object: ") + name +
                     "  Isbase: " + String::IntToString(master ? 1 : 0) + "  Element index " +
                     String::IntToString(e));

  // Every member of a group shares the null of the group's name.
  BaseObject* elementNull = context.attrib->FindOrCreateNull(element.name, parent);
  if (!elementNull) return kStatusNullNotFound;
  // A protected element null stays as it is. For a member it is moved back by the offset change,
  // while a master leaves it in place.
  if (context.attrib->HasUpdateTag(elementNull)) {
    if (!master) MoveByOffsetChange(elementNull);
    return 0;
  }
  // The master's element null gets the tag AddUpdateTag gives when the group's update flag is set.
  if (master && group.update) {
    if (const Int32 status = context.attrib->AddUpdateTag(elementNull)) return status;
  }

  WorkListScope scope(context.lookup);
  if (context.lookup->ResetWorkList(element.polygonCount)) return kStatusOutOfMemory;
  AppendElement(e);
  // An element with no polygons and no lights builds nothing. One with lights only goes on, so
  // that its lights can be made.
  if (context.lookup->workCount == 0 && !element.lightsFlag) return 0;

  const String layerName =
      context.settings->groupByLayer ? LayerName(element.layerIndex) : String();
  BaseObject* target = elementNull;
  // With materials, each member gets its own null inside the element null, placed at its element
  // and holding its lights, and its objects go in there. A master, or any member when materials
  // are off, builds straight into the element null.
  if (context.settings->useMaterials && !master) {
    BaseObject* memberNull = context.attrib->FindOrCreateNull(name, elementNull);
    if (!memberNull) return kStatusNullNotFound;
    if (context.attrib->HasUpdateTag(memberNull)) {
      MoveByOffsetChange(memberNull);
      return 0;
    }
    PlaceAtElement(context.loader, context.settings, memberNull, e, false);
    if (context.lights) {
      if (const Int32 status = context.lights->CreateElementLights(memberNull, e, master, name))
        return status;
    }
    target = memberNull;
  }
  return BuildGroupObjects(name, layerName, target, element.vertexRefCount, element.polygonCount, e,
                           -1, master);
}

Int32 Hierarchy::BuildInstances(BaseObject* mastersNull, BaseObject* instancesNull,
                                const InstanceGroupRecord& group) {
  // The master is rebuilt whatever protects the instances: the update emptied it.
  if (const Int32 status = BuildObject(mastersNull, group, 0, true)) return status;
  if (context.attrib->HasUpdateTagInBranch(instancesNull)) return 0;
  // The master is looked up as a null named after the group under the masters null. Without one
  // the instances have nothing to link, and the pass stops with kStatusMasterMissing.
  BaseObject* master = context.attrib->FindChildNull(group.name, mastersNull);
  if (!master) return kStatusMasterMissing;
  BaseObject* groupNull = context.attrib->FindOrCreateNull(group.name, instancesNull);
  if (!groupNull) return kStatusNullNotFound;
  // A protected group keeps its instances where they were; the master is rebuilt in its element's
  // frame, which the scene centre does not move.
  if (context.attrib->HasUpdateTag(groupNull)) {
    MoveByOffsetChange(groupNull);
    return 0;
  }
  ConsolePrint(VORPA_DASH_LINE);
  // Instances run last to first like members, skipping indexes past the filled part. Each is an
  // instance object named with the group name, separator and index, made without the marker tag.
  for (Int32 n = group.memberCount - 1; n >= 0; --n) {
    if (n >= group.filled || !group.members) continue;
    const String name = group.name + context.run->separator + String::IntToString(n);
    BaseObject* instance = context.attrib->FindOrCreateObject(name, groupNull, Oinstance, false);
    if (!instance) return kStatusInstanceFailed;
    if (context.attrib->HasUpdateTag(instance)) {
      MoveByOffsetChange(instance);
      continue;
    }
    // The instance links to the master and gets MSG_UPDATE. It is then placed at its element and
    // put on its element's layer when grouping by layer names one.
    instance->GetDataInstance()->SetLink(INSTANCEOBJECT_LINK, master);
    instance->Message(MSG_UPDATE);
    ConsolePrintString(String("Create Instace: ") + name);
    const Int32 e = group.members[n];
    PlaceAtElement(context.loader, context.settings, instance, e, true);
    if (context.settings->groupByLayer && e >= 0 && e < context.loader->elementsRead) {
      const String layerName = LayerName(context.loader->elements[e].layerIndex);
      if (!layerName.IsEmpty()) {
        if (const Int32 status = context.attrib->AssignLayer(instance, layerName)) return status;
      }
    }
  }
  return 0;
}

// Runs the polygon builder's mesh optimizer on the branch under root. Without the builder or its
// optimizer the answer is kStatusOutOfMemory.
Int32 Hierarchy::OptimizeHierarchy(BaseObject* root, Int32 objectCount) {
  if (!polygons || !polygons->optimizer) return kStatusOutOfMemory;
  return polygons->optimizer->RunMeshPostProcess(root, objectCount);
}
