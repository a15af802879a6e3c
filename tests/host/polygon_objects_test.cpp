// Polygon objects, UVW tags and the phong tag of the host: allocation, resizing, copies and the
// names new objects get.
#include <gtest/gtest.h>

#include <vector>

#include "c4d.h"
#include "host_runtime.h"

namespace {

using namespace vorpa::host;

// Each case allocates with the given counts. A negative count in either position gives null, and a
// zero count gives no array, so the W and R accessors are null exactly when their count is zero.
// New points read as the zero vector and new polygons as a default CPolygon.
TEST(PolygonObjects, AllocationGivesTheCountsAndRefusesNegativeCountsAndFaults) {
  Session session;
  struct Case {
    Int32 points;
    Int32 polygons;
    bool made;
  };
  // {8, 6} and {3, 0} show that points and polygons are sized independently; {-1, 0} and {0, -1}
  // check that one negative count alone is enough to refuse.
  for (const Case& c : {Case{8, 6, true}, Case{0, 0, true}, Case{3, 0, true}, Case{-1, 0, false},
                        Case{0, -1, false}}) {
    SCOPED_TRACE(std::to_string(c.points) + " " + std::to_string(c.polygons));
    PolygonObject* op = PolygonObject::Alloc(c.points, c.polygons);
    EXPECT_EQ(op != nullptr, c.made);
    if (op == nullptr) continue;
    EXPECT_EQ(op->GetType(), Opolygon);
    EXPECT_EQ(op->GetPointCount(), c.points);
    EXPECT_EQ(op->GetPolygonCount(), c.polygons);
    EXPECT_EQ(op->GetPointW() != nullptr, c.points > 0);
    EXPECT_EQ(op->GetPointR() != nullptr, c.points > 0);
    EXPECT_EQ(op->GetPolygonW() != nullptr, c.polygons > 0);
    for (Int32 i = 0; i < c.points; ++i) EXPECT_EQ(op->GetPointR()[i], Vector());
    for (Int32 i = 0; i < c.polygons; ++i) EXPECT_EQ(op->GetPolygonR()[i], CPolygon());
    BaseObject* base = op;
    BaseObject::Free(base);
  }
  EXPECT_EQ(UVWTag::Alloc(-1), nullptr);

  // An injected fault makes the next matching allocation return null, and FaultsFired confirms it
  // fired once; ClearFaults stops it from reaching later allocations.
  InjectFault(Fault::AllocObject, "5100");
  EXPECT_EQ(PolygonObject::Alloc(4, 1), nullptr);
  EXPECT_EQ(FaultsFired(Fault::AllocObject), 1);
  InjectFault(Fault::AllocTag, "5671");
  EXPECT_EQ(UVWTag::Alloc(1), nullptr);
  EXPECT_EQ(FaultsFired(Fault::AllocTag), 1);
  ClearFaults();
}

// Shrinking to (2, 1) and then growing to (4, 3) shows that resizing drops data past the new count
// for good. After the round trip, point 2 and polygon 1 read as zero rather than as their old
// values.
TEST(PolygonObjects, ResizingKeepsWhatFitsAndZeroesWhatIsAddedInTheUvwTagsToo) {
  Session session;
  PolygonObject* op = PolygonObject::Alloc(3, 2);
  ASSERT_NE(op, nullptr);
  Vector* p = op->GetPointW();
  p[0] = Vector(1, 2, 3);
  p[1] = Vector(4, 5, 6);
  p[2] = Vector(7, 8, 9);
  op->GetPolygonW()[0] = CPolygon(0, 1, 2);
  op->GetPolygonW()[1] = CPolygon(2, 1, 0);
  // Broken phong edges hold one byte per polygon and are resized with the polygons. Here {1, 8}
  // becomes {1} after the shrink and {1, 0, 0} after the grow.
  op->SetBrokenPhongEdges({1, 8});
  UVWTag* uvw = UVWTag::Alloc(2);
  ASSERT_NE(uvw, nullptr);
  op->InsertTag(uvw);
  const UVWStruct first(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1), Vector(1, 1, 1));
  UVWTag::SetSlow(uvw->GetDataAddressW(), 0, first);

  ASSERT_TRUE(op->ResizeObject(2, 1));
  ASSERT_TRUE(op->ResizeObject(4, 3));
  // The UVW tag follows the polygons, as the broken phong edges do.
  ASSERT_EQ(uvw->GetDataCount(), 3);
  UVWStruct seen;
  UVWTag::GetSlow(uvw->GetDataAddressR(), 0, seen);
  // Slot 0 survives both resizes; slot 1 is added back by the grow and reads as zero.
  EXPECT_EQ(seen.d, first.d);
  UVWTag::GetSlow(uvw->GetDataAddressR(), 1, seen);
  EXPECT_EQ(seen.a, Vector());
  EXPECT_EQ(op->GetPointCount(), 4);
  EXPECT_EQ(op->GetPolygonCount(), 3);
  EXPECT_EQ(op->GetPointR()[0], Vector(1, 2, 3));
  EXPECT_EQ(op->GetPointR()[1], Vector(4, 5, 6));
  EXPECT_EQ(op->GetPointR()[2], Vector());  // cut off, then added again
  EXPECT_EQ(op->GetPointR()[3], Vector());
  EXPECT_EQ(op->GetPolygonR()[0], CPolygon(0, 1, 2));
  EXPECT_EQ(op->GetPolygonR()[1], CPolygon());
  EXPECT_EQ(op->GetBrokenPhongEdges(), (std::vector<UChar>{1, 0, 0}));

  // A negative count in either position is refused and leaves the object's counts as they were.
  EXPECT_FALSE(op->ResizeObject(-1, 0));
  EXPECT_FALSE(op->ResizeObject(0, -1));
  EXPECT_EQ(op->GetPointCount(), 4);

  // Resizing to zero leaves no arrays, so the W accessors return null again. The attached UVW tag
  // is cut to zero entries along with the polygons.
  ASSERT_TRUE(op->ResizeObject(0, 0));
  EXPECT_EQ(op->GetPointW(), nullptr);
  EXPECT_EQ(op->GetPolygonW(), nullptr);
  EXPECT_EQ(uvw->GetDataCount(), 0);
  BaseObject* base = op;
  BaseObject::Free(base);
}

// Writes at an index outside [0, count), or through a null handle, change nothing. A read at such
// an index fills the output with zero corners instead of leaving the caller's values.
TEST(PolygonObjects, UvwCornersOutsideTheTagAreIgnored) {
  Session session;
  UVWTag* tag = UVWTag::Alloc(2);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->GetDataCount(), 2);
  const UVWStruct s(Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0), Vector(0, 1, 0));
  UVWHandle w = tag->GetDataAddressW();
  UVWTag::SetSlow(w, 1, s);
  // Index 2 equals the count, one past the end; together with -1 and the null handle, these writes
  // must leave both slots as they were.
  UVWTag::SetSlow(w, 2, UVWStruct(Vector(9, 9, 9), Vector(), Vector(), Vector()));
  UVWTag::SetSlow(w, -1, UVWStruct(Vector(9, 9, 9), Vector(), Vector(), Vector()));
  UVWTag::SetSlow(nullptr, 0, s);

  // out starts as all fives, so the checks show that GetSlow overwrote every corner it reports.
  UVWStruct out(Vector(5, 5, 5), Vector(5, 5, 5), Vector(5, 5, 5), Vector(5, 5, 5));
  ConstUVWHandle r = tag->GetDataAddressR();
  UVWTag::GetSlow(r, 1, out);
  EXPECT_EQ(out.c, Vector(1, 1, 0));
  EXPECT_EQ(out.d, Vector(0, 1, 0));
  // Slot 0 was never written, so it still holds the zero corners it got at allocation.
  UVWTag::GetSlow(r, 0, out);
  EXPECT_EQ(out.a, Vector());
  EXPECT_EQ(out.b, Vector());
  // out is reset to s before each read, so a zero b proves the out-of-range read wrote zeros
  // instead of keeping s.b, which is (1, 0, 0).
  for (const Int32 i : {-1, 2}) {
    out = s;
    UVWTag::GetSlow(r, i, out);
    EXPECT_EQ(out.b, Vector()) << i;  // nothing there: zero corners
  }

  // Growing the tag keeps its existing slots, and the refused negative resize leaves the count at
  // 3.
  ASSERT_TRUE(tag->Resize(3));
  UVWTag::GetSlow(tag->GetDataAddressR(), 1, out);
  EXPECT_EQ(out.c, Vector(1, 1, 0));
  EXPECT_FALSE(tag->Resize(-1));
  EXPECT_EQ(tag->GetDataCount(), 3);
  BaseTag* base = tag;
  BaseTag::Free(base);
}

// The clone gets its own point array (a different pointer), the same name, polygons and phong
// bytes, and its own UVW tag holding the same corners.
TEST(PolygonObjects, ACloneCopiesPointsPolygonsCornersAndPhongEdges) {
  Session session;
  PolygonObject* op = PolygonObject::Alloc(4, 1);
  ASSERT_NE(op, nullptr);
  op->SetName(String("Wall"));
  for (Int32 i = 0; i < 4; ++i) op->GetPointW()[i] = Vector(i, 2.0 * i, -i);
  op->GetPolygonW()[0] = CPolygon(0, 1, 2, 3);
  op->SetBrokenPhongEdges({5});
  UVWTag* uvw = UVWTag::Alloc(1);
  ASSERT_NE(uvw, nullptr);
  op->InsertTag(uvw);
  const UVWStruct s(Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0), Vector(0, 1, 0));
  UVWTag::SetSlow(uvw->GetDataAddressW(), 0, s);

  // GetClone returns an untyped node pointer; ToPoly gives null unless the copy is a polygon
  // object, and the ASSERT stops the test in that case.
  auto* copy = static_cast<BaseObject*>(op->GetClone(COPYFLAGS::NONE, nullptr));
  PolygonObject* poly = ToPoly(copy);
  ASSERT_NE(poly, nullptr);
  EXPECT_EQ(poly->GetName(), String("Wall"));
  ASSERT_EQ(poly->GetPointCount(), 4);
  ASSERT_EQ(poly->GetPolygonCount(), 1);
  EXPECT_NE(poly->GetPointR(), op->GetPointR());
  for (Int32 i = 0; i < 4; ++i) EXPECT_EQ(poly->GetPointR()[i], op->GetPointR()[i]);
  EXPECT_EQ(poly->GetPolygonR()[0], CPolygon(0, 1, 2, 3));
  EXPECT_EQ(poly->GetBrokenPhongEdges(), (std::vector<UChar>{5}));
  auto* uvwCopy = static_cast<UVWTag*>(poly->GetTag(Tuvw));
  ASSERT_NE(uvwCopy, nullptr);
  ASSERT_NE(uvwCopy, uvw);
  UVWStruct out;
  UVWTag::GetSlow(uvwCopy->GetDataAddressR(), 0, out);
  EXPECT_EQ(out.c, s.c);

  // The copy is its own: changing it leaves the original as it was.
  poly->GetPointW()[0] = Vector(9, 9, 9);
  // Only the copy is changed. The original's point 0 was set as Vector(0, 0, -0) when i was 0,
  // which compares equal to Vector().
  UVWTag::SetSlow(uvwCopy->GetDataAddressW(), 0, UVWStruct());
  EXPECT_EQ(op->GetPointR()[0], Vector());
  UVWTag::GetSlow(uvw->GetDataAddressR(), 0, out);
  EXPECT_EQ(out.c, s.c);
  BaseObject::Free(copy);
  BaseObject* base = op;
  BaseObject::Free(base);
}

// A second SetPhong call reuses the same phong tag, since GetTag at index 1 is null, and
// overwrites all three settings with its own values.
TEST(PolygonObjects, SetPhongMakesOneTagAndUpdatesIt) {
  Session session;
  BaseObject* op = BaseObject::Alloc(Opolygon);
  ASSERT_NE(op, nullptr);
  ASSERT_TRUE(op->SetPhong(true, true, 0.5));
  ASSERT_TRUE(op->SetPhong(false, false, 1.25));
  BaseTag* tag = op->GetTag(Tphong);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(op->GetTag(Tphong, 1), nullptr);
  const BaseContainer* bc = tag->GetDataInstance();
  EXPECT_FALSE(bc->GetBool(PHONGTAG_PHONG_ON));
  EXPECT_FALSE(bc->GetBool(PHONGTAG_PHONG_ANGLELIMIT));
  EXPECT_EQ(bc->GetFloat(PHONGTAG_PHONG_ANGLE), 1.25);

  // With the phong tag allocation faulted, SetPhong reports failure and leaves the object without
  // any tag.
  InjectFault(Fault::AllocTag, std::to_string(Tphong));
  BaseObject* bare = BaseObject::Alloc(Onull);
  EXPECT_FALSE(bare->SetPhong(true, false, 0.0));
  EXPECT_EQ(bare->GetFirstTag(), nullptr);
  ClearFaults();
  BaseObject::Free(bare);
  BaseObject::Free(op);
}

// An object allocated by type starts with no points, no point array and no phong bytes, and
// becomes usable once ResizeObject gives it counts.
TEST(PolygonObjects, NewObjectsAreUsableAndNamedAfterTheirType) {
  Session session;
  BaseObject* op = BaseObject::Alloc(Opolygon);
  PolygonObject* poly = ToPoly(op);
  ASSERT_NE(poly, nullptr);
  EXPECT_EQ(poly->GetPointCount(), 0);
  EXPECT_EQ(poly->GetPolygonCount(), 0);
  EXPECT_EQ(poly->GetPointW(), nullptr);
  EXPECT_TRUE(poly->GetBrokenPhongEdges().empty());
  ASSERT_TRUE(poly->ResizeObject(3, 1));
  poly->GetPolygonW()[0] = CPolygon(0, 1, 2);
  EXPECT_TRUE(poly->GetPolygonR()[0].IsTriangle());
  BaseObject::Free(op);

  struct Case {
    Int32 type;
    const char* name;
  };
  // Each object is named after its type, and ToPoly succeeds only for the polygon type.
  for (const Case& c :
       {Case{Opolygon, "Polygon"}, Case{Oinstance, "Instance"}, Case{Ocamera, "Camera"}}) {
    BaseObject* made = BaseObject::Alloc(c.type);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetName(), String(c.name));
    EXPECT_EQ(ToPoly(made) != nullptr, c.type == Opolygon);
    BaseObject::Free(made);
  }
  // PolygonObject::Alloc gives the same default name as allocating Opolygon through
  // BaseObject::Alloc.
  PolygonObject* sized = PolygonObject::Alloc(1, 0);
  EXPECT_EQ(sized->GetName(), String("Polygon"));
  BaseObject* base = sized;
  BaseObject::Free(base);
}

// An instance and its master copied together: the copy links the copied master, not the original.
TEST(PolygonObjects, ACopiedHierarchyLinksItsOwnMaster) {
  Session session;
  BaseObject* group = BaseObject::Alloc(Onull);
  BaseObject* master = PolygonObject::Alloc(3, 1);
  BaseObject* instance = BaseObject::Alloc(Oinstance);
  BaseObject* outside = BaseObject::Alloc(Onull);
  // InsertUnder puts the master first and InsertUnderLast puts the instance after it, so in the
  // copy GetDown is the master and its GetNext is the instance.
  master->InsertUnder(group);
  instance->InsertUnderLast(group);
  instance->GetDataInstance()->SetLink(INSTANCEOBJECT_LINK, master);
  BaseTag* target = instance->MakeTag(Ttargetexpression);
  target->GetDataInstance()->SetLink(TARGETEXPRESSIONTAG_LINK, outside);

  auto* copy = static_cast<BaseObject*>(group->GetClone(COPYFLAGS::NONE, nullptr));
  ASSERT_NE(copy, nullptr);
  BaseObject* master2 = copy->GetDown();
  ASSERT_NE(master2, nullptr);
  BaseObject* instance2 = master2->GetNext();
  ASSERT_NE(instance2, nullptr);
  EXPECT_EQ(instance2->GetDataInstance()->GetLink(INSTANCEOBJECT_LINK, nullptr), master2);
  // A link to an object outside the copy stays with that object.
  EXPECT_EQ(instance2->GetTag(Ttargetexpression)
                ->GetDataInstance()
                ->GetLink(TARGETEXPRESSIONTAG_LINK, nullptr),
            outside);
  // Copying rewires only the copy; the original instance still links the original master.
  EXPECT_EQ(instance->GetDataInstance()->GetLink(INSTANCEOBJECT_LINK, nullptr), master);
  BaseObject::Free(copy);
  BaseObject::Free(group);
  // outside is in no hierarchy, so it needs its own Free after the copy and the group that link to
  // it are gone.
  BaseObject::Free(outside);
}

}  // namespace
