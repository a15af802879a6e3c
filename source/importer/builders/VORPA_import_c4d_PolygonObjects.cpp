#include "VORPA_import_c4d_PolygonObjects.h"

#include <algorithm>
#include <cmath>

#include "VORPA_import_c4d_Attrib.h"
#include "VORPA_import_c4d_BuildContext.h"
#include "VORPA_import_c4d_HostWrappers.h"
#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_Light.h"
#include "VORPA_import_c4d_Loader.h"
#include "VORPA_import_c4d_LookupTables.h"
#include "VORPA_import_c4d_MeshOptimizer.h"
#include "VORPA_import_c4d_Placement.h"
#include "VORPA_import_c4d_Settings.h"
#include "VORPA_import_c4d_Status.h"
#include "krato_Console.h"

namespace {

// Progress and the Esc check while polygons are gathered run once every this many work-list
// positions.
constexpr Int32 kGatherProgressInterval = 200;

// Corners of one gathered polygon at most: each has a local point of its own.
constexpr Int32 kMostCorners =
    static_cast<Int32>(sizeof(PolygonEntry::localPoints) / sizeof(PolygonEntry::localPoints[0]));

// Frees the gathered arrays when it goes out of scope.
class ArraysFreedOnExit {
 public:
  explicit ArraysFreedOnExit(PolygonData& data) : data_(data) {}
  ~ArraysFreedOnExit() { data_.Clear(); }
  ArraysFreedOnExit(const ArraysFreedOnExit&) = delete;
  ArraysFreedOnExit& operator=(const ArraysFreedOnExit&) = delete;

 private:
  PolygonData& data_;
};

}  // namespace

// ------------------------------------------------------------------------------------------------
// The gathered polygons.

Int32 PolygonData::Allocate(Int32 pointCap, Int32 polygonCap) {
  if (pointCap < 0) pointCap = 0;
  if (polygonCap < 0) polygonCap = 0;
  Clear();
  // Left uninitialised: an entry and a point reference are written whole before they are read, so
  // an object costs what it gathers, not what its capacities allow.
  pointRefs = NewMem(Int32, pointCap);
  polygons = NewMem(PolygonEntry, polygonCap);
  if (!pointRefs || !polygons) {
    Clear();
    GeOutOfMemoryReport("the points and polygons of a polygon object");
    return kStatusOutOfMemory;
  }
  pointCapacity = pointCap;
  polygonCapacity = polygonCap;
  return 0;
}

void PolygonData::Clear() {
  DeleteMem(pointRefs);
  DeleteMem(polygons);
  pointRefCount = polygonCount = 0;
  pointCapacity = polygonCapacity = 0;
}

void RotateUvw(Vector corners[4], Float angle, Int32 cornerCount) {
  const Float c = std::cos(angle), s = std::sin(angle);
  for (Int32 k = 0; k < 4; ++k) {
    const Float u = corners[k].x, v = corners[k].y;
    corners[k] = Vector(u * c - v * s, u * s + v * c, 0.0);
  }
  if (cornerCount == 3) corners[3] = Vector();
}

// ------------------------------------------------------------------------------------------------
// The builder.

PolygonBuilder::PolygonBuilder(const BuildContext& buildContext) : context(buildContext) {
  data = NewObjClear<PolygonData>();
  optimizer = NewObjClear<MeshOptimizer>(context);
}

PolygonBuilder::~PolygonBuilder() {
  DeleteObj(data);
  DeleteObj(optimizer);
}

Int32 PolygonBuilder::BuildPolygonObject(const String& name, const String& layerName,
                                         BaseObject* parent, Int32 pointCapacity,
                                         Int32 polygonCapacity, Int32 material, Int32 element,
                                         Bool master) {
  if (!data || !optimizer) return kStatusOutOfMemory;
  // The arrays go with the object, however its build ends (built, kept, failed or cancelled): the
  // next object allocates its own, and nothing is held through the passes after the last.
  const ArraysFreedOnExit freed(*data);
  if (const Int32 status = GatherObjectPolygons(pointCapacity, polygonCapacity, material))
    return status;

  PolygonObject* op = nullptr;
  if (data->pointRefCount != 0 && data->polygonCount != 0) {
    PrintObjectHeading(name, material);
    if (KeptByUpdate(parent, name, op)) return 0;
    const Bool created = op == nullptr;
    if (created) {
      op = PolygonObject::Alloc(data->pointRefCount, data->polygonCount);
      if (!op) return kStatusPolygonObjectFailed;
    }
    if (const Int32 status = FillObject(op, created, name, parent, element, master)) {
      // A new object that fails before it is inserted is freed, so that nothing is left behind.
      if (created) {
        BaseObject* made = op;
        BaseObject::Free(made);
      }
      return status;
    }
    const Int32 status = created ? InsertNewObject(op, parent, material) : RefreshPhong(op);
    if (status != 0) return status;
    if (const Int32 layered = AssignObjectLayer(op, layerName, master)) return layered;
  }

  return BuildElementLights(op, name, parent, element, master);
}

Int32 PolygonBuilder::GatherObjectPolygons(Int32 pointCapacity, Int32 polygonCapacity,
                                           Int32 material) {
  // Nothing beyond the work list is gathered, at most four corners each: the tables are sized by
  // it rather than by the whole group that the capacities stand for.
  const Int32 listed =
      std::max<Int32>(workPositions ? workPositionCount : context.lookup->workCount, 0);
  const Int32 polygonRoom = std::min(polygonCapacity, listed);
  const Int32 pointRoom =
      static_cast<Int32>(std::min<Int64>(pointCapacity, Int64{kMostCorners} * listed));
  if (const Int32 status = data->Allocate(pointRoom, polygonRoom)) return status;
  return GatherPolygons(material);
}

void PolygonBuilder::PrintObjectHeading(const String& name, Int32 material) const {
  ConsolePrint(VORPA_DASH_LINE);
  if (material >= 0 && material < context.loader->shadersRead)
    ConsolePrintString(String("Material name:  ") + context.loader->shaders[material].name);
  ConsolePrintString(String("Polygon Name:   ") + name);
}

Bool PolygonBuilder::KeptByUpdate(BaseObject* parent, const String& name, PolygonObject*& found) {
  found = nullptr;
  if (context.settings->mode != kImportModeUpdate) return false;
  // An update refills the emptied object of the earlier import; what a no-update tag keeps
  // stays as it is.
  found = FindEmptyPolygonObject(parent, NameInDocument(name));
  if (context.attrib) context.attrib->PlaceFound(found, true);
  if (found && found->GetTag(ID_VORPA_UPDATETAG)) return true;
  if (!parent || parent->GetTag(ID_VORPA_NEWNULLTAG)) return false;
  for (BaseObject* up = parent; up; up = up->GetUp()) {
    if (up->GetTag(ID_VORPA_TAG)) return false;
    if (up->GetTag(ID_VORPA_UPDATETAG)) return !up->GetTag(ID_VORPA_NEWNULLTAG);
  }
  return false;
}

Int32 PolygonBuilder::FillObject(PolygonObject* op, Bool created, const String& name,
                                 BaseObject* parent, Int32 element, Bool master) {
  if (created && !op->MakeTag(ID_VORPA_NEWNULLTAG)) return kStatusMarkerTagFailed;
  if (!created && context.attrib) context.attrib->RecordChangeInUpdate(op);
  if (const Int32 status = FillPolygonObject(op, name)) return status;
  if (!created) NoteFilled(op, parent);
  if (context.run->objectsPass) return LocalizeToElement(op, element, master);
  if (context.settings->applyOffset) return CentrePoints(op);
  return 0;
}

Int32 PolygonBuilder::InsertNewObject(PolygonObject* op, BaseObject* parent, Int32 material) {
  context.run->document->InsertObject(op, parent, nullptr);
  NoteFilled(op, parent);
  if (context.attrib) context.attrib->RecordNewInUpdate(op);
  EventAdd();
  if (context.settings->phong && !optimizer->AddPhong(op)) return kStatusPhongFailed;
  // The run imports materials only when the options use them, so it then has materials.
  if (context.run->makeMaterials && context.run->MaterialOnEachObject() && material >= 0)
    return context.attrib->ApplyMaterial(op, material);
  return 0;
}

Int32 PolygonBuilder::RefreshPhong(PolygonObject* op) {
  // A refilled object keeps its phong tag, but its marked edges belong to the new polygons.
  if (context.settings->phong && op->GetTag(Tphong) && !optimizer->RefreshPhongEdges(op))
    return kStatusPhongFailed;
  return 0;
}

Int32 PolygonBuilder::AssignObjectLayer(PolygonObject* op, const String& layerName, Bool master) {
  if (layerName.IsEmpty() || !context.settings->groupByLayer || master) return 0;
  return context.attrib->AssignLayer(op, layerName);
}

Int32 PolygonBuilder::BuildElementLights(PolygonObject* op, const String& name, BaseObject* parent,
                                         Int32 element, Bool master) {
  // Without materials the element's lights belong to its object, or to a placed null of the
  // object's name when the element has no polygons here.
  const ElementRecord* e = ElementAt(context.loader, element);
  if (context.settings->useMaterials || !e || !e->lightsFlag) return 0;
  BaseObject* holder = op;
  if (!holder) {
    holder = context.attrib->FindOrCreateNull(name, parent);
    if (!holder) return kStatusNullNotFound;
    if (context.attrib->HasUpdateTag(holder)) return 0;
    if (!master) PlaceAtElement(context.loader, context.settings, holder, element, false);
  }
  if (!context.lights) return 0;
  return context.lights->CreateElementLights(holder, element, master, name);
}

Int32 PolygonBuilder::GatherPolygons(Int32 material) {
  const Bool every = !context.settings->useMaterials || context.run->gatherAllPolygons;
  Int32& gathered = context.run->objectsPass ? objectsGathered : groupedGathered;
  const Int32 total = context.run->objectsPass
                          ? context.lookup->groupedPolygons
                          : context.loader->polygonsWritten - context.lookup->groupedPolygons;
  const Int32 positions = workPositions ? workPositionCount : context.lookup->workCount;
  for (Int32 j = 0; j < positions; ++j) {
    const Int32 i = workPositions ? workPositions[j] : j;
    if (i < 0 || i >= context.lookup->workCount) continue;
    const Int32 p = context.lookup->workList[i];
    if (p < 0 || p >= context.loader->polygonsWritten) continue;
    if (!every && context.loader->polygons[p].shaderIndex != material) continue;
    AddPolygon(p);
    if (i % kGatherProgressInterval == 0) {
      SetProgress(data->polygonCount + gathered, total);
      if (CheckUserBreak()) return kStatusCancelled;
    }
  }
  gathered += data->polygonCount;
  SetProgress(gathered, total);
  if (CheckUserBreak()) return kStatusCancelled;
  return 0;
}

void PolygonBuilder::AddPolygon(Int32 scenePolygon) {
  const PolygonRecord& record = context.loader->polygons[scenePolygon];
  if (record.cornerCount < 3) return;
  const Int32 corners = record.cornerCount == 3 ? 3 : 4;
  // The caller's capacities bound what one object can gather; nothing is written past them.
  if (data->polygonCount >= data->polygonCapacity ||
      corners > data->pointCapacity - data->pointRefCount)
    return;
  PolygonEntry& entry = data->polygons[data->polygonCount++];
  entry = PolygonEntry{};  // the arrays are not initialised
  entry.scenePolygon = scenePolygon;
  entry.cornerCount = corners;
  entry.material = record.shaderIndex;
  for (Int32 k = 0; k < corners; ++k) {
    entry.scenePoints[k] = record.points[k];
    entry.localPoints[k] = data->pointRefCount;
    data->pointRefs[data->pointRefCount++] = record.points[k];
  }
}

String PolygonBuilder::RefillKey(const String& name) {
  return name;
}

Bool PolygonBuilder::StillToRefill(PolygonObject* op) const {
  if (optimizer && optimizer->filled.count(op) != 0) return false;
  if (op->GetTag(ID_VORPA_UPDATETAG)) return takenProtected.count(op) == 0;
  return op->GetPointCount() == 0 && op->GetPolygonCount() == 0;
}

PolygonBuilder::RefillByKey* PolygonBuilder::RefillIndexOf(BaseObject* parent) {
  BaseDocument* doc = context.run ? context.run->document : nullptr;
  if (!doc || !context.attrib) return nullptr;
  if (refillDocument != doc || refillForgetCount != context.attrib->forgetCount) {
    refillIndex.clear();
    refillDocument = doc;
    refillForgetCount = context.attrib->forgetCount;
  }
  auto [entry, made] = refillIndex.try_emplace(parent->GetHostId());
  RefillByKey& byKey = entry->second;
  if (!made) return &byKey;
  for (BaseObject* child = parent->GetDown(); child; child = child->GetNext()) {
    PolygonObject* poly = ToPoly(child);
    if (!poly) continue;
    RefillObjects& same = byKey[RefillKey(poly->GetName())];
    // The objects in front of the first one still to be refilled are passed; the first filled of
    // them stands in front of every one still to be refilled.
    if (same.passed == same.objects.size() && !StillToRefill(poly)) {
      ++same.passed;
      if (same.firstFilled.GetLinkId() == 0 && optimizer && optimizer->filled.count(poly) != 0)
        same.firstFilled = GeData::MakeLink(poly);
    }
    same.objects.push_back(GeData::MakeLink(poly));
  }
  return &byKey;
}

PolygonObject* PolygonBuilder::LiveRefillObject(const GeData& link, BaseObject* parent,
                                                const String& key) const {
  BaseList2D* node = link.GetLink(refillDocument);
  if (!node || node->GetType() != Opolygon) return nullptr;
  auto* op = static_cast<PolygonObject*>(node);
  if (op->GetUp() != parent || !StringsEqual(RefillKey(op->GetName()), key)) return nullptr;
  return op;
}

void PolygonBuilder::MoveInFront(PolygonObject* found, BaseObject* filledFirst) {
  // Same-named objects are refilled in the order the first import made them: each goes in front
  // of the one filled before it, as a new one would, so that the update gives the same document.
  if (context.settings->undo && context.run->document) AddUndoChange(context.run->document, found);
  found->InsertBefore(filledFirst);
}

const String& PolygonBuilder::NameInDocument(const String& name) {
  if (!name.IsEmpty()) return name;
  if (!hostPolygonNameKnown) {
    hostPolygonNameKnown = true;
    if (PolygonObject* probe = PolygonObject::Alloc(0, 0)) {
      hostPolygonName = probe->GetName();
      BaseObject* made = probe;
      BaseObject::Free(made);
    }
  }
  return hostPolygonName;
}

PolygonObject* PolygonBuilder::FindEmptyPolygonObject(BaseObject* parent, const String& name) {
  if (!parent) return nullptr;
  const String key = RefillKey(name);
  // An entry that no longer answers (freed, renamed or moved by someone else) has the parent's
  // children read again, once; after that the scan answers.
  for (Int32 attempt = 0; attempt < 2; ++attempt) {
    RefillByKey* byKey = RefillIndexOf(parent);
    if (!byKey) break;
    const auto entry = byKey->find(key);
    if (entry == byKey->end()) return nullptr;
    RefillObjects& same = entry->second;
    // What is passed is never refilled again, so the entries passed over are not looked at again.
    PolygonObject* found = nullptr;
    Bool live = true;
    for (; same.passed < same.objects.size(); ++same.passed) {
      PolygonObject* op = LiveRefillObject(same.objects[same.passed], parent, key);
      if (!op) {
        live = false;
        break;
      }
      if (StillToRefill(op)) {
        found = op;
        break;
      }
    }
    PolygonObject* filledFirst = nullptr;
    if (live && found && same.firstFilled.GetLinkId() != 0) {
      filledFirst = LiveRefillObject(same.firstFilled, parent, key);
      live = filledFirst != nullptr;
    }
    if (live) {
      if (!found) return nullptr;
      if (found->GetTag(ID_VORPA_UPDATETAG)) {
        takenProtected.insert(found);
        return found;
      }
      if (filledFirst && same.movedFront.GetLinkId() != found->GetHostId()) {
        MoveInFront(found, filledFirst);
        same.movedFront = GeData::MakeLink(found);
      }
      return found;
    }
    refillIndex.erase(parent->GetHostId());
  }
  return ScanEmptyPolygonObject(parent, name);
}

PolygonObject* PolygonBuilder::ScanEmptyPolygonObject(BaseObject* parent, const String& name) {
  // The first object of the key in child order that is still to be refilled, and the first of the
  // key in front of it that this import filled already.
  const String key = RefillKey(name);
  PolygonObject* found = nullptr;
  BaseObject* filledFirst = nullptr;
  for (BaseObject* child = parent->GetDown(); child && !found; child = child->GetNext()) {
    PolygonObject* poly = ToPoly(child);
    if (!poly || !StringsEqual(RefillKey(poly->GetName()), key)) continue;
    if (StillToRefill(poly))
      found = poly;
    else if (!filledFirst && optimizer && optimizer->filled.count(poly) != 0)
      filledFirst = poly;
  }
  if (!found) return nullptr;
  if (found->GetTag(ID_VORPA_UPDATETAG)) {
    takenProtected.insert(found);
    return found;
  }
  if (filledFirst) MoveInFront(found, filledFirst);
  return found;
}

void PolygonBuilder::NoteFilled(PolygonObject* op, BaseObject* parent) {
  if (!parent || !context.attrib || refillDocument != context.run->document ||
      refillForgetCount != context.attrib->forgetCount)
    return;
  const auto index = refillIndex.find(parent->GetHostId());
  if (index == refillIndex.end()) return;
  RefillObjects& same = index->second[RefillKey(op->GetName())];
  same.firstFilled = GeData::MakeLink(op);
  same.movedFront = GeData();
}

Int32 PolygonBuilder::FillPolygonObject(PolygonObject* op, const String& name) {
  if (context.counters) {
    context.counters->points += data->pointRefCount;
    context.counters->polygons += data->polygonCount;
  }
  ConsolePrint("Polygon datas:  %d | %d", data->pointRefCount, data->polygonCount);

  if (optimizer) optimizer->filled.insert(op);
  if (!op->ResizeObject(data->pointRefCount, data->polygonCount)) return kStatusOutOfMemory;
  if (!name.IsEmpty()) op->SetName(name);
  Vector* points = op->GetPointW();
  CPolygon* polygons = op->GetPolygonW();
  if (!points || !polygons) return kStatusNoPointArray;
  for (Int32 k = 0; k < data->pointRefCount; ++k) {
    const Int32 scenePoint = data->pointRefs[k];
    points[k] = scenePoint >= 0 && scenePoint < context.loader->pointsRead
                    ? context.loader->points[scenePoint]
                    : Vector();
  }
  for (Int32 j = 0; j < data->polygonCount; ++j) {
    const PolygonEntry& entry = data->polygons[j];
    const Int32* local = entry.localPoints;
    polygons[j] =
        CPolygon(local[0], local[1], local[2], entry.cornerCount == 3 ? local[2] : local[3]);
  }

  if (const Int32 status = BuildUvwTag(op)) return status;
  if (const Int32 status = optimizer->RunModelingCommand217(op)) return status;
  // Every corner has a point of its own until the forced merge joins the equal ones.
  if (!optimizer->OptimizeObject(op, true)) return kStatusForcedOptimizeFailed;
  op->Message(MSG_UPDATE);
  EventAdd();
  return 0;
}

Int32 PolygonBuilder::BuildUvwTag(PolygonObject* op) {
  // A tag that an earlier import made is replaced in its place among the object's tags.
  BaseTag* const old = op->GetTag(Tuvw);
  BaseTag* const pred = old ? old->GetPred() : op->GetLastTag();
  if (old) op->KillTag(Tuvw);
  if (!context.run->makeUvwTags) return 0;
  UVWTag* tag = UVWTag::Alloc(data->polygonCount);
  if (!tag) return kStatusUvwTagFailed;
  UVWHandle handle = tag->GetDataAddressW();
  for (Int32 j = 0; j < data->polygonCount; ++j) {
    const PolygonEntry& entry = data->polygons[j];
    Vector corners[4];
    if (entry.scenePolygon >= 0 && entry.scenePolygon < context.loader->uvwWritten) {
      const UvwPolygonRecord& uvw = context.loader->uvws[entry.scenePolygon];
      for (Int32 k = 0; k < 3; ++k) corners[k] = uvw.corners[k];
      if (entry.cornerCount == 4) corners[3] = uvw.corners[3];
    }
    Float angle = 0.0;
    if (TextureAngle(entry.material, angle)) RotateUvw(corners, angle, entry.cornerCount);
    UVWTag::SetSlow(handle, j, UVWStruct(corners[0], corners[1], corners[2], corners[3]));
  }
  op->InsertTag(tag, pred);
  tag->Message(MSG_UPDATE);
  EventAdd();
  return 0;
}

Bool PolygonBuilder::TextureAngle(Int32 material, Float& angle) const {
  auto internalAngle = [&]() {
    if (material < 0 || material >= context.loader->shaderInternalsRead ||
        !context.loader->shaderInternals)
      return false;
    const ShaderInternalRecord& internal = context.loader->shaderInternals[material];
    if (!internal.hasTexture) return false;
    angle = internal.angle;
    return true;
  };
  switch (context.attrib->materialMode) {
    case kMaterialModeInternal: return internalAngle();
    case kMaterialModeEngine: {
      if (material < 0 || material >= context.loader->shaderC4dRead || !context.loader->engineInfo)
        return false;
      const EngineMaterialInfo& info = context.loader->engineInfo[material];
      if (!info.fromLibraryFile) return internalAngle();
      if (!info.sizesComplete) return false;
      angle = info.textureAngle;
      return true;
    }
    default: return false;
  }
}

Int32 PolygonBuilder::LocalizeToElement(PolygonObject* op, Int32 element, Bool master) {
  Vector* points = op->GetPointW();
  if (!points) return kStatusNoPointArray;
  if (const ElementRecord* e = ElementAt(context.loader, element)) {
    const ElementFrame frame(*e, master);
    for (Int32 k = 0; k < op->GetPointCount(); ++k) points[k] = frame.ToLocal(points[k]);
    if (!context.settings->useMaterials && context.run->objectsPass && !master)
      PlaceAtElement(context.loader, context.settings, op, element, false);
  }
  op->Message(MSG_UPDATE);
  return 0;
}

Int32 PolygonBuilder::CentrePoints(PolygonObject* op) {
  Vector* points = op->GetPointW();
  if (!points) return kStatusNoPointArray;
  for (Int32 k = 0; k < op->GetPointCount(); ++k) points[k] -= context.loader->sceneCentre;
  op->Message(MSG_UPDATE);
  return 0;
}
