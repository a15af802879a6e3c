// Polygon objects, UVW tags and the phong tag: their typed data and accessors.
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "c4d_objects.h"
#include "modeling_internal.h"
#include "runtime_internal.h"

namespace vorpa::host::detail {
namespace {

// Points, polygons and the edges marked by the phong break command of a polygon object.
class PolygonData : public NodeExtension {
 public:
  // Clone copies the points, polygons and broken-edge marks along with the extension.
  NodeExtension* Clone() const override { return new PolygonData(*this); }
  std::vector<Vector> points;
  std::vector<CPolygon> polygons;
  std::vector<UChar> brokenPhongEdges;
};

// The corners of a UVW tag, one entry per polygon.
class UvwData : public NodeExtension {
 public:
  NodeExtension* Clone() const override { return new UvwData(*this); }
  std::vector<UVWStruct> corners;
};

// The factories are registered during static initialisation, so every polygon object and UVW tag
// made through the host gets its data extension attached.
const bool kObjectFactories = [] {
  AtomAccess::RegisterObjectFactory(Opolygon, [](Int32 type) -> BaseObject* {
    PolygonObject* op = AtomAccess::Construct<PolygonObject>(type);
    op->SetExtension(new PolygonData());
    return op;
  });
  AtomAccess::RegisterTagFactory(Tuvw, [](Int32 type) -> BaseTag* {
    UVWTag* tag = AtomAccess::Construct<UVWTag>(type);
    tag->SetExtension(new UvwData());
    return tag;
  });
  return true;
}();

// The result is null when the object is null or its extension is not a PolygonData. Every accessor
// below treats that case as an object with no data.
PolygonData* DataOf(const PolygonObject* op) {
  return op ? dynamic_cast<PolygonData*>(op->GetExtension()) : nullptr;
}
UvwData* DataOf(const UVWTag* tag) {
  return tag ? dynamic_cast<UvwData*>(tag->GetExtension()) : nullptr;
}

}  // namespace

// The two arrays trade contents, so the caller's vector receives the tag's old corners. A tag
// without data leaves both unchanged.
void SwapUvwCorners(UVWTag& tag, std::vector<UVWStruct>& corners) {
  if (auto* d = DataOf(&tag)) d->corners.swap(corners);
}
Vector* PointsOf(PolygonObject& op) {
  auto* d = DataOf(&op);
  // An empty array answers null rather than a pointer to no elements.
  return d && !d->points.empty() ? d->points.data() : nullptr;
}
UVWStruct* UvwCornersOf(UVWTag& tag) {
  auto* d = DataOf(&tag);
  return d && !d->corners.empty() ? d->corners.data() : nullptr;
}
void SwapPolygons(PolygonObject& op, std::vector<CPolygon>& polygons) {
  if (auto* d = DataOf(&op)) d->polygons.swap(polygons);
}

}  // namespace vorpa::host::detail

using vorpa::host::detail::DataOf;

// Negative counts are refused. If the object cannot be sized, it is freed again, so the caller
// receives either a fully sized object or null.
PolygonObject* PolygonObject::Alloc(Int32 pcnt, Int32 vcnt) {
  if (pcnt < 0 || vcnt < 0) return nullptr;
  BaseObject* op = BaseObject::Alloc(Opolygon);
  if (!op) return nullptr;
  auto* poly = static_cast<PolygonObject*>(op);
  if (!poly->ResizeObject(pcnt, vcnt)) {
    BaseObject::Free(op);
    return nullptr;
  }
  return poly;
}

Int32 PolygonObject::GetPointCount() const {
  auto* d = DataOf(this);
  return d ? static_cast<Int32>(d->points.size()) : 0;
}

Int32 PolygonObject::GetPolygonCount() const {
  auto* d = DataOf(this);
  return d ? static_cast<Int32>(d->polygons.size()) : 0;
}

const Vector* PolygonObject::GetPointR() const {
  auto* d = DataOf(this);
  return d && !d->points.empty() ? d->points.data() : nullptr;
}

Vector* PolygonObject::GetPointW() {
  // When FaultFires reports the PointArray case for this object's name, writers receive null as if
  // no points existed.
  if (vorpa::host::detail::FaultFires(vorpa::host::Fault::PointArray, GetName().GetUtf8()))
    return nullptr;
  return vorpa::host::detail::PointsOf(*this);
}

const CPolygon* PolygonObject::GetPolygonR() const {
  auto* d = DataOf(this);
  return d && !d->polygons.empty() ? d->polygons.data() : nullptr;
}

CPolygon* PolygonObject::GetPolygonW() {
  auto* d = DataOf(this);
  return d && !d->polygons.empty() ? d->polygons.data() : nullptr;
}

// Reserving every array first means any failure to get memory happens before anything is changed,
// and the resize calls below then fit within the reserved room. Note that pcnt sizes the points
// and vcnt sizes the polygons.
Bool PolygonObject::ResizeObject(Int32 pcnt, Int32 vcnt) {
  auto* d = DataOf(this);
  if (!d || pcnt < 0 || vcnt < 0) return false;
  // Memory that cannot be had answers false and leaves the object as it was.
  try {
    d->points.reserve(static_cast<std::size_t>(pcnt));
    d->polygons.reserve(static_cast<std::size_t>(vcnt));
    // The broken-edge marks follow the polygon count only once they are in use. An object that has
    // none keeps an empty array.
    if (!d->brokenPhongEdges.empty()) d->brokenPhongEdges.reserve(static_cast<std::size_t>(vcnt));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The object's UVW tags follow its polygon count, as the host's variable tags do.
  for (BaseTag* tag = GetFirstTag(); tag != nullptr; tag = tag->GetNext()) {
    if (tag->GetType() != Tuvw) continue;
    auto* uvw = static_cast<UVWTag*>(tag);
    // Each UVW tag on the object is resized only when its corner count differs from the new
    // polygon count. Any failed resize makes the whole call answer false before the object's own
    // arrays are resized.
    if (uvw->GetDataCount() != vcnt && !uvw->Resize(vcnt)) return false;
  }
  d->points.resize(static_cast<std::size_t>(pcnt));
  d->polygons.resize(static_cast<std::size_t>(vcnt));
  if (!d->brokenPhongEdges.empty()) d->brokenPhongEdges.resize(static_cast<std::size_t>(vcnt));
  // An array that shrank to less than three quarters of its room gives the rest back (the merge of an object's
  // per-corner points does that); without memory for the smaller copy it keeps its room.
  const auto fit = [](auto& array) {
    // For example, with room for 100 entries, a size of 70 leaves 30 spare, which is more than 25,
    // so the array is shrunk. A size of 80 leaves 20 spare and is kept as is. shrink_to_fit is
    // only a request and may keep the room.
    if (array.capacity() - array.size() <= array.capacity() / 4) return;
    try {
      array.shrink_to_fit();
    } catch (const std::bad_alloc&) {}
  };
  fit(d->points);
  fit(d->polygons);
  fit(d->brokenPhongEdges);
  return true;
}

const std::vector<UChar>& PolygonObject::GetBrokenPhongEdges() const {
  // A static empty array lets objects without data still return a reference that stays valid.
  static const std::vector<UChar> kNone;
  auto* d = DataOf(this);
  return d ? d->brokenPhongEdges : kNone;
}

void PolygonObject::SetBrokenPhongEdges(std::vector<UChar> edges) {
  if (auto* d = DataOf(this)) d->brokenPhongEdges = std::move(edges);
}

// Like PolygonObject::Alloc, a tag that cannot be sized is freed and null is answered.
UVWTag* UVWTag::Alloc(Int32 cnt) {
  if (cnt < 0) return nullptr;
  BaseTag* tag = BaseTag::Alloc(Tuvw);
  if (!tag) return nullptr;
  auto* uvw = static_cast<UVWTag*>(tag);
  if (!uvw->Resize(cnt)) {
    BaseTag::Free(tag);
    return nullptr;
  }
  return uvw;
}

Int32 UVWTag::GetDataCount() const {
  auto* d = DataOf(this);
  return d ? static_cast<Int32>(d->corners.size()) : 0;
}

// The handle is this tag's UvwData itself, which SetSlow and GetSlow cast back. It is null when
// the tag has no data.
UVWHandle UVWTag::GetDataAddressW() {
  return DataOf(this);
}

ConstUVWHandle UVWTag::GetDataAddressR() const {
  return DataOf(this);
}

void UVWTag::SetSlow(UVWHandle handle, Int32 i, const UVWStruct& s) {
  auto* d = static_cast<vorpa::host::detail::UvwData*>(handle);
  // A null handle or an index outside 0 to size minus one is ignored without writing.
  if (d && i >= 0 && static_cast<std::size_t>(i) < d->corners.size())
    d->corners[static_cast<std::size_t>(i)] = s;
}

void UVWTag::GetSlow(ConstUVWHandle handle, Int32 i, UVWStruct& s) {
  auto* d = static_cast<const vorpa::host::detail::UvwData*>(handle);
  // Reads outside the range, or through a null handle, yield a default-constructed UVWStruct
  // instead of leaving s unchanged.
  if (d && i >= 0 && static_cast<std::size_t>(i) < d->corners.size())
    s = d->corners[static_cast<std::size_t>(i)];
  else
    s = UVWStruct();
}

Bool UVWTag::Resize(Int32 cnt) {
  auto* d = DataOf(this);
  if (!d || cnt < 0) return false;
  try {
    // Reserving inside the try lets a failure to get memory answer false with the corners
    // untouched. Corners added by growth are default-constructed.
    d->corners.reserve(static_cast<std::size_t>(cnt));
  } catch (const std::bad_alloc&) {
    return false;
  }
  d->corners.resize(static_cast<std::size_t>(cnt));
  return true;
}

Bool BaseObject::SetPhong(Bool on, Bool anglelimit, Float angle) {
  // An existing phong tag is reused and one is made only when missing. All three settings are
  // overwritten on every call.
  BaseTag* tag = GetTag(Tphong);
  if (!tag) tag = MakeTag(Tphong);
  if (!tag) return false;
  BaseContainer* bc = tag->GetDataInstance();
  bc->SetBool(PHONGTAG_PHONG_ON, on);
  bc->SetBool(PHONGTAG_PHONG_ANGLELIMIT, anglelimit);
  bc->SetFloat(PHONGTAG_PHONG_ANGLE, angle);
  return true;
}
