// The scene reader's geometry: the Point, Uvw, Normal and Polygon sections, parsed through the read
// window, and the Uvw and Polygon tables that n-gon fans make longer than their sections.
#include "VORPA_import_c4d_Loader.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

#include "c4d.h"

namespace {

// Records between two section checks inside the Point, Uvw, Normal and Polygon sections.
constexpr Int32 kSectionCheckInterval = 1000;

// Highest number of Uvw or Polygon records written; keeps the vertex-reference sums inside Int32.
constexpr Int64 kMaxRecordsWritten = 0x7fffffff / 4;

// Fewest bytes of the Polygon section behind one record written: a fan triangle beyond the first
// takes one more point index.
constexpr Int64 kPolygonBytesPerRecordWritten = 4;

}  // namespace

Int32 Loader::PrepareGeometry() {
  // The reads below parse the sections in stretches held in the scratch buffer.
  if (const Int32 status = EnsureScratch(windowBytes_)) return status;
  const Int64 f = FloatSize();
  const Int64 points = sectionCounts[SECTION_POINT], normals = sectionCounts[SECTION_NORMAL];
  // Each Uvw record written takes a corner of its own in the file, a pair of Floats: a fan
  // triangle beyond the first takes one more corner, and a record of 3 or 4 corners is one record.
  const Int64 uvwStart = file->GetPosition() + points * 3 * f;
  const Int64 uvwBound = std::max<Int64>(length - TrailerSize() - uvwStart, 0) / (2 * f);
  const auto allocate = [](Vector*& table, Int64 count) {
    if (count > 0) table = NewMem(Vector, count);
    return count <= 0 || table != nullptr;
  };
  // Every record is written before it is read; what a read leaves unwritten is cleared once it
  // ends (ClearUnwrittenGeometry). The Point and Normal tables are within the budget since the
  // section counts were read.
  allocated_[SECTION_POINT] = points;
  allocated_[SECTION_NORMAL] = normals;
  if (!allocate(this->points, points)) return ToStatus(FILEERROR::OUTOFMEMORY);
  // The Uvw table counts no records until its section is read (FitUvwTable), so that nothing
  // clears the pages no record reached.
  uvwUnfitted_ = true;
  if (!MakeSplitTable(uvws, uvwBound, uvwCapacity, uvwCappedByBudget_))
    return ToStatus(FILEERROR::OUTOFMEMORY);
  if (!allocate(this->normals, normals)) return ToStatus(FILEERROR::OUTOFMEMORY);
  return 0;
}

template <class T>
Bool Loader::MakeSplitTable(T*& table, Int64 bound, Int32& capacity, Bool& cappedByBudget) const {
  bound = std::min(bound, kMaxRecordsWritten);
  const Int64 allowed = std::max<Int64>(budget_ - reserved_, 0) / static_cast<Int64>(sizeof(T));
  const Int64 records = std::min(bound, allowed);
  cappedByBudget = records < bound;
  capacity = static_cast<Int32>(records);
  if (records > 0) table = NewMem(T, records);
  return records <= 0 || table != nullptr;
}

template <Int32 kHeadSize, Int32 kCornerSize>
Int64 Loader::CountSplitRecords(Int64& at, Int32 count, Bool& complete) {
  // The head ends in the corner count, as the records are read below.
  constexpr Int64 headBytes = kHeadSize + 4;
  const Int64 bodyEnd = length - TrailerSize();
  Int64 records = 0;
  Int64 walked = at;
  Int32 i = 0;
  Bool stopped = false;
  while (i < count && !stopped) {
    if (!InWindow(walked, headBytes)) {
      Bool present = false;
      if (FillWindow(walked, headBytes, present) != 0 || !present) break;
    }
    // The records whose heads the window holds, walked by their offset in it: the next record's
    // place hangs on this one's corner count, and nothing else is in the way.
    const UChar* const window = scratch_;
    const Int64 start = windowStart_;
    const Int64 lastHead = windowLength_ - headBytes;
    const Int64 bodyEndOffset = bodyEnd - start;
    Int64 offset = walked - start;
    // The corner count of the record before, with its bytes and records once it passed the checks
    // below; the first record of a stretch takes the checks.
    Int32 last = -1;
    Int64 lastBytes = std::numeric_limits<Int64>::max(), lastRecords = 0;
    while (i < count && offset <= lastHead) {
      Int32 n = 0;
      std::memcpy(&n, window + offset + kHeadSize, sizeof(n));
      offset += headBytes;
      // Most records have the corner count of the one before: they take its bytes and records
      // without the checks below.
      if (n == last && lastBytes <= bodyEndOffset - offset) {
        offset += lastBytes;
        records += lastRecords;
        ++i;
        continue;
      }
      const Int64 bytes = static_cast<Int64>(n) * kCornerSize;
      if (n < 0 || bytes > std::max<Int64>(bodyEndOffset - offset, 0)) {
        stopped = true;
        break;
      }
      offset += bytes;
      // Short stretches are read with the next records; longer ones are passed by a seek, after
      // which the window starts anew.
      const Bool seek = bytes > kSkipBySeek;
      if (seek && !SeekWindow(start + offset)) {
        stopped = true;
        break;
      }
      last = n;
      lastBytes = bytes;
      lastRecords = SplitRecords(n);
      records += lastRecords;
      ++i;
      if (seek) break;
    }
    walked = start + offset;
  }
  at = walked;
  complete = i >= count;
  return records;
}

Int64 Loader::PolygonRecordsByUvw(Int64 uvwRecords, Int64 polygonStart) const {
  const Int64 bytes = std::max<Int64>(length - TrailerSize() - polygonStart, 0);
  return std::min(uvwRecords, bytes / kPolygonBytesPerRecordWritten);
}

void Loader::FitUvwTable() {
  // The table holds the records written; the untouched rest of it stays unused until the tables
  // are freed. They are within the budget: the table was made at no more records than it allows.
  uvwUnfitted_ = false;
  allocated_[SECTION_UVW] = uvwWritten;
  uvwCapacity = uvwWritten;
  reserved_ += uvwWritten * static_cast<Int64>(sizeof(UvwPolygonRecord));
}

void Loader::FitPolygonTable(Int64 recordsByUvw) {
  // The table keeps room for the records the Uvw section wrote, where the budget allows it: the
  // builders read both tables at the same indices.
  Int64 records = std::max<Int64>(recordsByUvw, polygonsWritten);
  if (records * static_cast<Int64>(sizeof(PolygonRecord)) > budget_ - reserved_)
    records = polygonsWritten;
  allocated_[SECTION_POLYGON] = records;
  polygonCapacity = static_cast<Int32>(records);
  reserved_ += records * static_cast<Int64>(sizeof(PolygonRecord));
}

Int32 Loader::RefuseUvwsOverBudget() {
  // The records the section writes, counted on from the record that found no room, and (where the
  // section could be passed) those of the Polygon section: what the tables would need.
  // The walk starts with the window at that record. The records are more than the table holds
  // (the record that found no room shows it), even where the walk cannot go on.
  const Int32 left = sectionCounts[SECTION_UVW] - overBudgetRecord_;
  Int64 at = overBudgetAt_;
  Bool complete = false;
  Int64 records = uvwWritten;
  if (SeekWindow(at)) {
    windowLimit_ = 0;
    records += doublePrecision ? CountSplitRecords<0, 16>(at, left, complete)
                               : CountSplitRecords<0, 8>(at, left, complete);
  }
  records = std::min(std::max<Int64>(records, uvwCapacity + 1LL), kMaxRecordsWritten);
  Int64 polygonRecords = 0;
  if (complete && WalkSkip(at, sectionCounts[SECTION_NORMAL] * 3 * FloatSize())) {
    if (const Int32 status = CountPolygonRecords(at, 0, polygonRecords)) return status;
  }
  DeleteMem(uvws);
  uvwUnfitted_ = false;
  uvwCapacity = 0;
  uvwWritten = 0;
  return ReserveTables(records * static_cast<Int64>(sizeof(UvwPolygonRecord)) +
                       polygonRecords * static_cast<Int64>(sizeof(PolygonRecord)));
}

Int32 Loader::RefusePolygonsOverBudget() {
  // The records the section writes, counted on from the record that found no room.
  Int64 records = 0;
  if (const Int32 status = CountPolygonRecords(overBudgetAt_, overBudgetRecord_, records))
    return status;
  records = std::min(std::max<Int64>(records + polygonsWritten, polygonCapacity + 1LL),
                     kMaxRecordsWritten);
  DeleteMem(polygons);
  polygonCapacity = 0;
  polygonsWritten = 0;
  uvwCornersDiffer = false;
  fanTriangles = 0;
  vertexReferences = 0;
  for (Int32 i = 0; i < shadersRead; ++i) shaders[i].polygonCount = shaders[i].vertexRefCount = 0;
  return ReserveTables(records * static_cast<Int64>(sizeof(PolygonRecord)));
}

Int32 Loader::CountPolygonRecords(Int64 from, Int32 first, Int64& records) {
  // The file's error and position stay as they were.
  const Int64 start = file->GetPosition();
  const FILEERROR error = file->GetError();
  records = 0;
  Int64 at = from;
  if (SeekWindow(at)) {
    windowLimit_ = 0;
    Bool complete = false;
    records = CountSplitRecords<8, 4>(at, sectionCounts[SECTION_POLYGON] - first, complete);
  }
  records = std::min(records, kMaxRecordsWritten);
  file->SetError(error);
  if (!file->Seek(start)) return FileStatus();
  return 0;
}

void Loader::ClearUnwrittenGeometry() {
  const auto clear = [](auto* table, Int64 written, Int64 size) {
    if (table && written < size)
      std::memset(static_cast<void*>(table + written), 0,
                  static_cast<size_t>(size - written) * sizeof(*table));
  };
  clear(points, pointsRead, allocated_[SECTION_POINT]);
  clear(uvws, uvwWritten, allocated_[SECTION_UVW]);
  clear(normals, normalsRead, allocated_[SECTION_NORMAL]);
  clear(polygons, polygonsWritten, allocated_[SECTION_POLYGON]);
}

// Three Floats of the file's precision per record, scaled or as read.
template <class F>
Int32 Loader::ReadVectors(Vector* table, Int32 count, Int32& read, Bool scaled) {
  constexpr Int64 recordSize = 3 * sizeof(F);
  const Float64 scale = scale_;
  Int64 at = file->GetPosition();
  OpenWindow(at + static_cast<Int64>(count) * recordSize);
  WindowView window = View();
  for (Int32 i = 0; i < count;) {
    if (i % kSectionCheckInterval == 0) {
      if (const Int32 status = CheckSectionBoundary(at)) return status;
    }
    if (const Int32 status = Fill(window, at, recordSize)) return status;
    // The records the window holds, up to the next section check.
    const Int64 held = (window.end - at) / recordSize;
    const Int32 run = static_cast<Int32>(
        std::min<Int64>({held, count - i, kSectionCheckInterval - i % kSectionCheckInterval}));
    const UChar* bytes = window.At(at);
    Vector* out = table + i;
    for (Int32 k = 0; k < run; ++k) {
      F v[3];
      std::memcpy(v, bytes + k * recordSize, sizeof(v));
      Vector value(v[0], v[1], v[2]);
      if (scaled) value *= scale;
      out[k] = value;
    }
    at += run * recordSize;
    i += run;
    read += run;
  }
  return CloseWindow(at);
}

Int32 Loader::ReadPoints() {
  const Int32 count = sectionCounts[SECTION_POINT];
  return doublePrecision ? ReadVectors<Float64>(points, count, pointsRead, true)
                         : ReadVectors<Float32>(points, count, pointsRead, true);
}

Int32 Loader::ReadNormals() {
  const Int32 count = sectionCounts[SECTION_NORMAL];
  return doublePrecision ? ReadVectors<Float64>(normals, count, normalsRead, false)
                         : ReadVectors<Float32>(normals, count, normalsRead, false);
}

Int32 Loader::ReadUvws() {
  const Int32 status = doublePrecision ? ReadUvwRecords<Float64>() : ReadUvwRecords<Float32>();
  if (status == kTableOverBudget) return RefuseUvwsOverBudget();
  FitUvwTable();
  return status;
}

namespace {

// Writes the corner count and the file record's corner count, the bytes before the corners, so
// that every byte of the record is set.
void SetUvwHead(UvwPolygonRecord& r, Int32 n, Int32 fileCorners) {
  static_assert(offsetof(UvwPolygonRecord, corners) == 2 * sizeof(Int32));
  const Int32 head[2] = {n, fileCorners};
  std::memcpy(static_cast<void*>(&r), head, sizeof(head));
}

}  // namespace

template <class F>
Int32 Loader::ReadUvwRecords() {
  constexpr Int64 pairSize = 2 * sizeof(F);
  const Float64 uScale = uvScale_, vScale = -uvScale_;
  const Int32 count = sectionCounts[SECTION_UVW];
  const Int64 bodyEnd = length - TrailerSize();
  const auto corner = [&](const UChar* bytes) {
    F uv[2];
    std::memcpy(uv, bytes, sizeof(uv));
    return Vector(uv[0] * uScale, uv[1] * vScale, 0.0);
  };
  Int64 at = file->GetPosition();
  OpenWindow(0);
  // The loop keeps the table, its limit and its count in locals, which the stores into the records
  // cannot change; the member takes the count when the loop returns.
  UvwPolygonRecord* const table = uvws;
  const Int32 capacity = uvwCapacity;
  Int32 written = uvwWritten;
  const auto done = [&](Int32 status) {
    uvwWritten = written;
    return status;
  };
  WindowView window = View();
  for (Int32 i = 0; i < count; ++i) {
    if (written % kSectionCheckInterval == 0) {
      if (const Int32 status = CheckSectionBoundary(at)) return done(status);
    }
    if (const Int32 status = Fill(window, at, 4)) return done(status);
    Int32 n = 0;
    std::memcpy(&n, window.At(at), sizeof(n));
    at += 4;
    const Int64 bytes = static_cast<Int64>(n) * pairSize;
    if (n < 0 || bytes > std::max<Int64>(bodyEnd - at, 0))
      return done(StopWith(FILEERROR::WRONG_VALUE));
    if (n == 0) continue;
    if (const Int32 status = Fill(window, at, bytes)) return done(status);
    const UChar* c = window.At(at);
    at += bytes;
    if (n < 3) continue;
    // The table holds what the bytes behind the Point section can write at most, or as many
    // records as the budget allows.
    if (SplitRecords(n) > capacity - written) {
      if (!uvwCappedByBudget_) return done(StopWith(FILEERROR::WRONG_VALUE));
      overBudgetRecord_ = i;
      overBudgetAt_ = at - 4 - pairSize * n;
      return done(kTableOverBudget);
    }
    if (n <= 4) {
      UvwPolygonRecord& r = table[written++];
      SetUvwHead(r, n, n);
      r.corners[0] = corner(c);
      r.corners[1] = corner(c + pairSize);
      r.corners[2] = corner(c + 2 * pairSize);
      r.corners[3] = n == 4 ? corner(c + 3 * pairSize) : Vector();
      continue;
    }
    const Vector first = corner(c);
    Vector previous = corner(c + pairSize);
    for (Int32 k = 2; k < n; ++k) {
      UvwPolygonRecord& r = table[written++];
      SetUvwHead(r, 3, n);
      r.corners[0] = first;
      r.corners[1] = previous;
      r.corners[2] = previous = corner(c + k * pairSize);
      r.corners[3] = Vector();
    }
  }
  return done(CloseWindow(at));
}

Int32 Loader::ReadPolygons() {
  const Int64 start = file->GetPosition();
  // The polygons of each element are tallied in a small table of their own, and go into the
  // element records once the section is read.
  const Int32 tallies = std::max<Int32>(elementsRead, 1);
  ElementTally* tally = NewMemClear(ElementTally, tallies);
  if (!tally) return ToStatus(FILEERROR::OUTOFMEMORY);
  // A fan triangle beyond the first takes one more point index: the section's bytes bound the
  // records it writes.
  const Int64 bound =
      std::max<Int64>(length - TrailerSize() - start, 0) / kPolygonBytesPerRecordWritten;
  Int32 status = 0;
  if (!MakeSplitTable(polygons, bound, polygonCapacity, polygonCappedByBudget_)) {
    status = ToStatus(FILEERROR::OUTOFMEMORY);
  } else {
    status = ReadPolygonRecords(tally);
    if (status == kTableOverBudget) {
      std::memset(static_cast<void*>(tally), 0, static_cast<size_t>(tallies) * sizeof(*tally));
      status = RefusePolygonsOverBudget();
    } else {
      FitPolygonTable(PolygonRecordsByUvw(uvwWritten, start));
    }
  }
  // The polygons of an element go into its record and count for its class, story and layer as
  // well.
  for (Int32 i = 0; i < elementsRead; ++i) {
    ElementRecord& e = elements[i];
    e.polygonCount += tally[i].polygons;
    e.vertexRefCount += tally[i].vertexRefs;
    if (e.polygonCount == 0) continue;
    ClassRecord& c = classes[e.classIndex];
    c.polygonCount += e.polygonCount;
    c.vertexRefCount += e.vertexRefCount;
    StoryRecord& st = stories[e.storyIndex];
    st.polygonCount += e.polygonCount;
    st.vertexRefCount += e.vertexRefCount;
    LayerRecord& l = layers[e.layerIndex];
    l.polygonCount += e.polygonCount;
    l.vertexRefCount += e.vertexRefCount;
  }
  DeleteMem(tally);
  return status;
}

Int32 Loader::ReadPolygonRecords(ElementTally* tally) {
  const Int32 count = sectionCounts[SECTION_POLYGON];
  const Int64 bodyEnd = length - TrailerSize();
  Int64 at = file->GetPosition();
  OpenWindow(0);
  // The loop keeps the tables, their limits and its tallies in locals, which the stores into the
  // records cannot change; the members take the tallies when the loop returns.
  PolygonRecord* const table = polygons;
  const UvwPolygonRecord* const uvwTable = uvws;
  const Int32 uvwLimit = uvwWritten;
  ShaderRecord* const shaderTable = shaders;
  const Int32 capacity = polygonCapacity, pointLimit = pointsRead;
  const Int32 shaderLimit = shadersRead, elementLimit = elementsRead;
  Int32 written = polygonsWritten, fans = 0, references = 0;
  const auto done = [&](Int32 status) {
    polygonsWritten = written;
    fanTriangles += fans;
    vertexReferences += references;
    return status;
  };
  WindowView window = View();
  for (Int32 i = 0; i < count; ++i) {
    if (written % kSectionCheckInterval == 0) {
      if (const Int32 status = CheckSectionBoundary(at)) return done(status);
    }
    constexpr Int64 headBytes = 3 * sizeof(Int32);
    if (const Int32 status = Fill(window, at, headBytes)) return done(status);
    Int32 head[3];  // shader index, element index, corner count
    std::memcpy(head, window.At(at), sizeof(head));
    at += headBytes;
    const Int32 shaderIndex = head[0], elementIndex = head[1], n = head[2];
    const Int64 bytes = static_cast<Int64>(n) * 4;
    if (n < 0 || bytes > std::max<Int64>(bodyEnd - at, 0))
      return done(StopWith(FILEERROR::WRONG_VALUE));
    if (n == 0) continue;
    if (const Int32 status = Fill(window, at, bytes)) return done(status);
    const UChar* cornerBytes = window.At(at);
    at += bytes;
    if (n < 3) continue;
    const auto corner = [cornerBytes](Int32 k) {
      Int32 index;
      std::memcpy(&index, cornerBytes + 4 * k, sizeof(index));
      return index;
    };
    if (shaderIndex < 0 || shaderIndex >= shaderLimit)
      return done(RefuseIndex("Polygon", i, "shader index", shaderIndex, shaderLimit));
    if (elementIndex < 0 || elementIndex >= elementLimit)
      return done(RefuseIndex("Polygon", i, "element index", elementIndex, elementLimit));
    for (Int32 k = 0; k < n; ++k)
      if (static_cast<UInt32>(corner(k)) >= static_cast<UInt32>(pointLimit))
        return done(RefuseIndex("Polygon", i, "point index", corner(k), pointLimit));
    const Int32 records = SplitRecords(n);
    // The table holds what the section's bytes can write at most, or as many records as the
    // budget allows.
    if (records > capacity - written) {
      if (!polygonCappedByBudget_) return done(StopWith(FILEERROR::WRONG_VALUE));
      overBudgetRecord_ = i;
      overBudgetAt_ = at - headBytes - 4 * static_cast<Int64>(n);
      return done(kTableOverBudget);
    }

    // The Uvw record in the same place has the corners of this one: the sections start together
    // and each record writes as many as its corners give.
    if (written < uvwLimit && uvwTable[written].fileCornerCount != n) uvwCornersDiffer = true;
    Int32 recordReferences = n;
    if (n <= 4) {
      PolygonRecord& r = table[written++];
      r.shaderIndex = shaderIndex;
      r.elementIndex = elementIndex;
      r.cornerCount = n;
      r.points[0] = corner(0);
      r.points[1] = corner(1);
      r.points[2] = corner(2);
      r.points[3] = n == 4 ? corner(3) : 0;
    } else {
      const Int32 first = corner(0);
      for (Int32 k = 2; k < n; ++k) {
        PolygonRecord& r = table[written++];
        r.shaderIndex = shaderIndex;
        r.elementIndex = elementIndex;
        r.cornerCount = 3;
        r.points[0] = first;
        r.points[1] = corner(k - 1);
        r.points[2] = corner(k);
        r.points[3] = 0;
      }
      fans += records;
      recordReferences = 3 * records;
    }
    references += recordReferences;
    ElementTally& e = tally[elementIndex];
    e.polygons += records;
    e.vertexRefs += recordReferences;
    ShaderRecord& sh = shaderTable[shaderIndex];
    sh.polygonCount += records;
    sh.vertexRefCount += recordReferences;
  }
  return done(CloseWindow(at));
}
