// What the modeling commands share: the corner check, polygon rings and normals, the edge groups,
// and the rewrite of an object's polygons with its UVW tags and phong break edges.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <utility>

#include "modeling_internal.h"

namespace vorpa::host::detail {

// Checks that every polygon corner names an existing point, and supplies the pieces the modeling
// commands share. EdgeGroups turns the faces into a flat array of edge uses grouped by lower point
// and ordered by higher point. FromRing and Unchanged describe each new polygon by naming, for
// each UVW corner and break edge, the old polygon and slot it comes from. PrepareRewrite reads all
// of that from the object before anything changes, and CommitRewrite then swaps it in.
// InPlaceRewrite does the same work inside the existing arrays through Put and Move calls,
// followed by one Finish.
bool CornersInRange(const PolygonObject& op) {
  const CPolygon* polys = op.GetPolygonR();
  const Int32 polyCount = op.GetPolygonCount();
  // Unsigned compare: a negative corner wraps to a large number and fails as well.
  const auto points = static_cast<std::uint32_t>(op.GetPointCount());
  std::uint32_t bad = 0;
  for (Int32 i = 0; i < polyCount; ++i) {
    const CPolygon& p = polys[i];
    // The flags are ORed rather than returning at the first bad corner, so every polygon is
    // scanned. With no polygons the result is true.
    bad |= static_cast<std::uint32_t>(static_cast<std::uint32_t>(p.a) >= points) |
           static_cast<std::uint32_t>(static_cast<std::uint32_t>(p.b) >= points) |
           static_cast<std::uint32_t>(static_cast<std::uint32_t>(p.c) >= points) |
           static_cast<std::uint32_t>(static_cast<std::uint32_t>(p.d) >= points);
  }
  return bad == 0;
}

CPolygon PolygonOf(const Ring& r) {
  if (r.count == 3) return CPolygon(r.point[0], r.point[1], r.point[2]);
  return CPolygon(r.point[0], r.point[1], r.point[2], r.point[3]);
}

Float AngleBetween(const Vector& a, const Vector& b) {
  // The angle lies in 0 .. pi. For perpendicular vectors the cross length is |a||b| and the dot
  // product is 0, which gives pi/2.
  return std::atan2(Cross(a, b).GetLength(), Dot(a, b));
}

Vector RingNormal(const Vector* points, const Ring& r) {
  // These are Newell's sums, and the result is not normalized. For the unit square
  // (0,0,0),(1,0,0),(1,1,0),(0,1,0) only the third edge adds to z: (1-0)*(1+1) = 2, which is twice
  // the area, with the direction following the corner order.
  Vector n;
  for (int j = 0; j < r.count; ++j) {
    const Vector& p = points[r.point[j]];
    const Vector& q = points[r.point[j + 1 == r.count ? 0 : j + 1]];
    n.x += (p.y - q.y) * (p.z + q.z);
    n.y += (p.z - q.z) * (p.x + q.x);
    n.z += (p.x - q.x) * (p.y + q.y);
  }
  return n;
}

namespace {
// Buckets of edge uses up to this size are ordered by insertion, larger ones by a merge sort.
constexpr std::size_t kInsertionSortMaximum = 16;
}  // namespace

EdgeGroups::EdgeGroups(const CPolygon* polys, std::size_t count, std::size_t pointCount) {
  // Each use packs the polygon index shifted left by three into a 32-bit code, so counts past the
  // limit are refused as an allocation failure.
  if (count > kMaxPolygons) throw std::bad_alloc();
  // Calls visit(polygon, entry, from, to) for every edge of every proper face in polygon order.
  const auto forEachEdge = [&](auto&& visit) {
    for (std::size_t i = 0; i < count; ++i) {
      const Ring r = RingOf(polys[i]);
      if (!IsFace(r)) continue;
      for (int j = 0; j < r.count; ++j)
        visit(i, j, static_cast<std::uint32_t>(r.point[j]),
              static_cast<std::uint32_t>(r.point[j + 1 == r.count ? 0 : j + 1]));
    }
  };
  // The uses per lower point number, then where each point's bucket starts.
  std::vector<std::uint32_t> bucket(pointCount + 1, 0);
  std::size_t total = 0;
  forEachEdge([&](std::size_t, int, std::uint32_t from, std::uint32_t to) {
    ++bucket[std::min(from, to)];
    ++total;
  });
  std::uint32_t at = 0;
  // This is an exclusive prefix sum. Counts 2,0,3,0 become starts 0,2,2,5, and the extra last
  // entry ends up as total.
  for (std::uint32_t& b : bucket) {
    const std::uint32_t here = b;
    b = at;
    at += here;
  }
  // Uses in polygon order into their buckets; afterwards bucket[p] is where p's bucket ends.
  m_uses.reset(new Use[total]);
  m_count = total;
  Use* uses = m_uses.get();
  forEachEdge([&](std::size_t i, int j, std::uint32_t from, std::uint32_t to) {
    // The bits are laid out as the polygon index above bit 3, bit 2 set when the edge runs from
    // the higher point to the lower, and bits 0-1 holding the ring corner the edge starts at.
    const std::uint32_t code = static_cast<std::uint32_t>(i) << 3 |
                               static_cast<std::uint32_t>(from > to) << 2 |
                               static_cast<std::uint32_t>(j);
    // The post-increment advances each start past its filled uses. Starts 0,2,2,5 become 2,2,5,5,
    // so bucket[p] ends up as the end of p's bucket and the start of p+1's.
    uses[bucket[std::min(from, to)]++] = Use{std::max(from, to), code};
  });
  // Each bucket by higher point number, keeping polygon order, and the first use of each edge
  // marked.
  const auto byHigh = [](const Use& x, const Use& y) { return x.high < y.high; };
  std::size_t begin = 0;
  for (std::size_t p = 0; p < pointCount; ++p) {
    const std::size_t end = bucket[p];
    // Both sorts are stable: the insertion sort shifts only on a strictly greater value. Uses of
    // the same edge therefore stay in polygon order.
    if (end - begin > kInsertionSortMaximum) {
      std::stable_sort(uses + begin, uses + end, byHigh);
    } else {
      for (std::size_t k = begin + 1; k < end; ++k) {
        const Use u = uses[k];
        std::size_t to = k;
        for (; to > begin && uses[to - 1].high > u.high; --to) uses[to] = uses[to - 1];
        uses[to] = u;
      }
    }
    // kFirst is ORed into high on the first use of each run of equal higher points. Marked entries
    // carry both the flag and the point number, and last holds the unmarked value.
    std::uint32_t last = kFirst;  // no point number
    for (std::size_t k = begin; k < end; ++k) {
      if (uses[k].high != last) {
        last = uses[k].high;
        uses[k].high |= kFirst;
      }
    }
    // This relies on bucket[p] being the bucket's end after the fill pass.
    begin = end;
  }
}

// order[j] names the ring corner that becomes new corner j, and edgeFrom[j] names the ring edge
// whose slot the new edge j takes. A triangle repeats its third corner and UVW as the fourth.
NewPolygon FromRing(Int32 poly, const Ring& r, const int* order, const int* edgeFrom) {
  NewPolygon out;
  Int32 corner[4] = {};
  for (int j = 0; j < r.count; ++j) {
    corner[j] = r.point[order[j]];
    out.uv[j] = SlotRef{poly, r.uvSlot[order[j]]};
    out.edge[RingEdgeBit(r.count, j)] = SlotRef{poly, r.edgeSlot[edgeFrom[j]]};
  }
  if (r.count == 3) {
    corner[3] = corner[2];
    out.uv[3] = out.uv[2];
  }
  out.polygon = CPolygon(corner[0], corner[1], corner[2], corner[3]);
  return out;
}

// Every corner's UVW and every edge come from the same slot of the same polygon.
NewPolygon Unchanged(Int32 poly, const CPolygon& p) {
  NewPolygon out;
  out.polygon = p;
  for (int k = 0; k < 4; ++k) {
    out.uv[k] = SlotRef{poly, static_cast<UChar>(k)};
    out.edge[k] = SlotRef{poly, static_cast<UChar>(k)};
  }
  return out;
}

std::vector<UVWTag*> UvwTagsOf(PolygonObject& op) {
  std::vector<UVWTag*> tags;
  // Tags are collected by index until GetTag returns null.
  for (Int32 nr = 0;; ++nr) {
    BaseTag* tag = op.GetTag(Tuvw, nr);
    if (!tag) break;
    tags.push_back(static_cast<UVWTag*>(tag));
  }
  return tags;
}

namespace {
const Vector& CornerOf(const UVWStruct& s, int slot) {
  switch (slot) {
    case 0: return s.a;
    case 1: return s.b;
    case 2: return s.c;
    default: return s.d;
  }
}
}  // namespace

PolygonRewrite PrepareRewrite(PolygonObject& op, const std::vector<NewPolygon>& polys) {
  PolygonRewrite out;
  out.polygons.reserve(polys.size());
  for (const NewPolygon& p : polys) out.polygons.push_back(p.polygon);
  out.tags = UvwTagsOf(op);
  out.uv.resize(out.tags.size());
  for (std::size_t t = 0; t < out.tags.size(); ++t) {
    ConstUVWHandle handle = out.tags[t]->GetDataAddressR();
    const Int32 oldCount = out.tags[t]->GetDataCount();
    std::vector<UVWStruct>& uv = out.uv[t];
    uv.reserve(polys.size());
    // A reference outside the tag's old data leaves that corner at a default-constructed Vector.
    // loaded keeps the last fetched entry, so corners from the same old polygon cost one GetSlow.
    for (std::size_t i = 0; i < polys.size(); ++i) {
      Vector corner[4];
      Int32 loaded = -1;
      UVWStruct s;
      for (int k = 0; k < 4; ++k) {
        const SlotRef& ref = polys[i].uv[k];
        if (ref.poly < 0 || ref.poly >= oldCount) continue;
        if (ref.poly != loaded) {
          UVWTag::GetSlow(handle, ref.poly, s);
          loaded = ref.poly;
        }
        corner[k] = CornerOf(s, ref.slot);
      }
      uv.emplace_back(corner[0], corner[1], corner[2], corner[3]);
    }
  }
  const std::vector<UChar>& oldEdges = op.GetBrokenPhongEdges();
  out.hasEdges = !oldEdges.empty();
  if (out.hasEdges) {
    out.edges.assign(polys.size(), 0);
    for (std::size_t i = 0; i < polys.size(); ++i) {
      unsigned bits = 0;
      for (int k = 0; k < 4; ++k) {
        const SlotRef& ref = polys[i].edge[k];
        if (ref.poly < 0 || static_cast<std::size_t>(ref.poly) >= oldEdges.size()) continue;
        // Bit k of the new mask copies bit slot of the source polygon's old mask.
        if (oldEdges[static_cast<std::size_t>(ref.poly)] >> ref.slot & 1) bits |= 1u << k;
      }
      out.edges[i] = static_cast<UChar>(bits);
    }
  }
  return out;
}

// Tags are swapped before the polygons and the object is resized last. The break edges are moved
// out, so each rewrite is committed once.
void CommitRewrite(PolygonObject& op, PolygonRewrite& rewrite) {
  const auto count = static_cast<Int32>(rewrite.polygons.size());
  for (std::size_t t = 0; t < rewrite.tags.size(); ++t)
    SwapUvwCorners(*rewrite.tags[t], rewrite.uv[t]);
  SwapPolygons(op, rewrite.polygons);
  op.ResizeObject(op.GetPointCount(), count);
  if (rewrite.hasEdges) op.SetBrokenPhongEdges(std::move(rewrite.edges));
}

InPlaceRewrite::InPlaceRewrite(PolygonObject& op)
    : m_op(op),
      m_polygons(op.GetPolygonW()),
      m_count(static_cast<std::size_t>(op.GetPolygonCount())),
      m_tags(UvwTagsOf(op)),
      m_edges(op.GetBrokenPhongEdges()) {
  // m_fits holds only when the break edges are absent or have one entry per polygon, and each tag
  // has one entry per polygon.
  m_fits = m_edges.empty() || m_edges.size() == m_count;
  for (UVWTag* tag : m_tags) {
    m_fits = m_fits && static_cast<std::size_t>(tag->GetDataCount()) == m_count;
    m_uv.push_back(UvwCornersOf(*tag));
  }
}

void InPlaceRewrite::Put(std::size_t at, const NewPolygon& p) {
  // Everything is read before anything is written: the sources may include polygon at.
  for (UVWStruct* uv : m_uv) {
    Vector corner[4];
    for (int k = 0; k < 4; ++k) {
      const SlotRef& ref = p.uv[k];
      // References past the current polygon count are skipped. Such a corner keeps its default
      // value, and such an edge bit stays clear.
      if (ref.poly < 0 || static_cast<std::size_t>(ref.poly) >= m_count) continue;
      corner[k] = CornerOf(uv[ref.poly], ref.slot);
    }
    uv[at] = UVWStruct(corner[0], corner[1], corner[2], corner[3]);
  }
  if (!m_edges.empty()) {
    unsigned bits = 0;
    for (int k = 0; k < 4; ++k) {
      const SlotRef& ref = p.edge[k];
      if (ref.poly < 0 || static_cast<std::size_t>(ref.poly) >= m_count) continue;
      if (m_edges[static_cast<std::size_t>(ref.poly)] >> ref.slot & 1) bits |= 1u << k;
    }
    m_edges[at] = static_cast<UChar>(bits);
  }
  m_polygons[at] = p.polygon;
}

// The polygon, its UVW corners in every tag and its edge mask are copied together, so entries can
// be compacted downward.
void InPlaceRewrite::Move(std::size_t at, std::size_t from) {
  for (UVWStruct* uv : m_uv) uv[at] = uv[from];
  if (!m_edges.empty()) m_edges[at] = m_edges[from];
  m_polygons[at] = m_polygons[from];
}

// This runs once, after all Put and Move calls. It cuts the tags, edges and polygons to the count
// of entries written.
void InPlaceRewrite::Finish(std::size_t count) {
  const auto polygons = static_cast<Int32>(count);
  for (UVWTag* tag : m_tags) tag->Resize(polygons);
  if (!m_edges.empty()) {
    // A rewrite keeps the four edge bits only.
    m_edges.resize(count);
    for (UChar& e : m_edges) e &= 0x0F;
    m_op.SetBrokenPhongEdges(std::move(m_edges));
  }
  m_op.ResizeObject(m_op.GetPointCount(), polygons);
}

}  // namespace vorpa::host::detail
