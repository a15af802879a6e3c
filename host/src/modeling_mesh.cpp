// What the modeling commands share: the corner check, polygon rings and normals, the sorted edge
// list, and the rewrite of an object's polygons with its UVW tags and phong break edges.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "modeling_internal.h"

namespace vorpa::host::detail {

bool CornersInRange(const PolygonObject& op) {
  const CPolygon* polys = op.GetPolygonR();
  const Int32 polyCount = op.GetPolygonCount();
  // Unsigned compare: a negative corner wraps to a large number and fails as well.
  const auto points = static_cast<std::uint32_t>(op.GetPointCount());
  std::uint32_t bad = 0;
  for (Int32 i = 0; i < polyCount; ++i) {
    const CPolygon& p = polys[i];
    bad |= static_cast<std::uint32_t>(static_cast<std::uint32_t>(p.a) >= points) |
           static_cast<std::uint32_t>(static_cast<std::uint32_t>(p.b) >= points) |
           static_cast<std::uint32_t>(static_cast<std::uint32_t>(p.c) >= points) |
           static_cast<std::uint32_t>(static_cast<std::uint32_t>(p.d) >= points);
  }
  return bad == 0;
}

Ring RingOf(const CPolygon& p) {
  const Int32 c[4] = {p.a, p.b, p.c, p.d};
  Ring r;
  for (int k = 0; k < 4; ++k) {
    if (c[k] == c[(k + 3) & 3]) continue;
    r.point[r.count] = c[k];
    r.uvSlot[r.count] = static_cast<UChar>(k);
    // The edge that leaves a run of equal corners is the one at the run's last slot.
    int last = k;
    while (c[(last + 1) & 3] == c[k]) last = (last + 1) & 3;
    r.edgeSlot[r.count] = static_cast<UChar>(last);
    ++r.count;
  }
  return r;
}

bool IsFace(const Ring& r) {
  if (r.count == 3) return true;  // neighbours differ, so all three do
  return r.count == 4 && r.point[0] != r.point[2] && r.point[1] != r.point[3];
}

CPolygon PolygonOf(const Ring& r) {
  if (r.count == 3) return CPolygon(r.point[0], r.point[1], r.point[2]);
  return CPolygon(r.point[0], r.point[1], r.point[2], r.point[3]);
}

Float AngleBetween(const Vector& a, const Vector& b) {
  return std::atan2(Cross(a, b).GetLength(), Dot(a, b));
}

Vector RingNormal(const Vector* points, const Ring& r) {
  Vector n;
  for (int j = 0; j < r.count; ++j) {
    const Vector& p = points[r.point[j]];
    const Vector& q = points[r.point[(j + 1) % r.count]];
    n.x += (p.y - q.y) * (p.z + q.z);
    n.y += (p.z - q.z) * (p.x + q.x);
    n.z += (p.x - q.x) * (p.y + q.y);
  }
  return n;
}

std::vector<EdgeUse> SortedEdges(const std::vector<Ring>& rings) {
  std::size_t total = 0;
  for (const Ring& r : rings)
    if (IsFace(r)) total += static_cast<std::size_t>(r.count);
  std::vector<EdgeUse> edges;
  edges.reserve(total);
  for (std::size_t i = 0; i < rings.size(); ++i) {
    const Ring& r = rings[i];
    if (!IsFace(r)) continue;
    for (int j = 0; j < r.count; ++j) {
      const auto from = static_cast<std::uint32_t>(r.point[j]);
      const auto to = static_cast<std::uint32_t>(r.point[(j + 1) % r.count]);
      edges.push_back(MakeEdgeUse(from, to, static_cast<Int32>(i), j));
    }
  }
  std::sort(edges.begin(), edges.end(), [](const EdgeUse& x, const EdgeUse& y) {
    return x.key != y.key ? x.key < y.key : x.poly < y.poly;
  });
  return edges;
}

void SortEdgeUses(std::vector<EdgeUse>& edges) {
  // The uses come in rising polygon order, so a stable sort by key alone orders them by key, then
  // polygon: a least-significant-digit radix sort over the bits the point numbers take.
  std::uint32_t high = 0;
  for (const EdgeUse& e : edges) high |= static_cast<std::uint32_t>(e.key >> 32 | e.key);
  int bits = 0;
  while (bits < 32 && (high >> bits) != 0) ++bits;
  const bool ordered =
      std::is_sorted(edges.begin(), edges.end(),
                     [](const EdgeUse& x, const EdgeUse& y) { return x.poly < y.poly; });
  if (!ordered || edges.size() < kRadixMinimum) {
    std::sort(edges.begin(), edges.end(), [](const EdgeUse& x, const EdgeUse& y) {
      return x.key != y.key ? x.key < y.key : x.poly < y.poly;
    });
    return;
  }
  const auto packed = [bits](const EdgeUse& e) {
    return (e.key >> 32) << bits | (e.key & 0xFFFFFFFFull);
  };
  std::vector<EdgeUse> other(edges.size());
  std::vector<std::size_t> count(std::size_t{1} << kRadixBits);
  for (int shift = 0; shift < 2 * bits; shift += kRadixBits) {
    std::fill(count.begin(), count.end(), 0);
    const std::uint64_t mask = (std::uint64_t{1} << kRadixBits) - 1;
    for (const EdgeUse& e : edges) ++count[(packed(e) >> shift) & mask];
    std::size_t at = 0;
    for (std::size_t& c : count) {
      const std::size_t here = c;
      c = at;
      at += here;
    }
    for (const EdgeUse& e : edges) other[count[(packed(e) >> shift) & mask]++] = e;
    edges.swap(other);
  }
}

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
        if (oldEdges[static_cast<std::size_t>(ref.poly)] >> ref.slot & 1) bits |= 1u << k;
      }
      out.edges[i] = static_cast<UChar>(bits);
    }
  }
  return out;
}

void CommitRewrite(PolygonObject& op, PolygonRewrite& rewrite) {
  const auto count = static_cast<Int32>(rewrite.polygons.size());
  for (std::size_t t = 0; t < rewrite.tags.size(); ++t)
    SwapUvwCorners(*rewrite.tags[t], rewrite.uv[t]);
  SwapPolygons(op, rewrite.polygons);
  op.ResizeObject(op.GetPointCount(), count);
  if (rewrite.hasEdges) op.SetBrokenPhongEdges(std::move(rewrite.edges));
}

}  // namespace vorpa::host::detail
