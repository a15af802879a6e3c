// Container semantics the module relies on: stored order, duplicate ids, replace in place, entry
// pointers that survive insertions, typed defaults, Bool stored as Int32, weak links.
#include <gtest/gtest.h>

#include <vector>

#include "c4d.h"
#include "host_runtime.h"

namespace {

// Walks index positions from 0 until GetIndexId answers NOTOK, so the list holds every stored id
// in stored order, duplicates included; an empty container gives an empty list.
std::vector<Int32> Ids(const BaseContainer& bc) {
  std::vector<Int32> ids;
  for (Int32 i = 0; bc.GetIndexId(i) != NOTOK; ++i) ids.push_back(bc.GetIndexId(i));
  return ids;
}

TEST(Containers, KeepOrderDuplicatesAndReplaceTheFirstEntryInPlace) {
  BaseContainer bc;
  bc.SetInt32(30, 1);
  bc.InsertData(10, GeData(String("a")));
  bc.InsertData(20, GeData(2.5));
  bc.InsertData(10, GeData(String("b")));  // duplicate id, kept after the others
  EXPECT_EQ(Ids(bc), (std::vector<Int32>{30, 10, 20, 10}));

  bc.SetString(10, "c");  // replaces the first 10 where it stands
  EXPECT_EQ(Ids(bc), (std::vector<Int32>{30, 10, 20, 10}));
  EXPECT_EQ(bc.GetIndexData(1)->GetString(), String("c"));
  EXPECT_EQ(bc.GetIndexData(3)->GetString(), String("b"));

  bc.SetInt32(40, 4);  // a new id is appended
  EXPECT_EQ(Ids(bc), (std::vector<Int32>{30, 10, 20, 10, 40}));

  // RemoveData takes out only the first entry with id 10, the one that held "c"; the later
  // duplicate stays where it was, after 20.
  EXPECT_TRUE(bc.RemoveData(10));  // the first one
  EXPECT_EQ(Ids(bc), (std::vector<Int32>{30, 20, 10, 40}));
  // With the first 10 gone, a lookup by id finds the remaining duplicate, so GetString(10) now
  // answers "b".
  EXPECT_EQ(bc.GetString(10), String("b"));
  EXPECT_FALSE(bc.RemoveData(99));
  // Four entries are left, so index 4 is one past the end: the id answers NOTOK and the data
  // pointer is null.
  EXPECT_EQ(bc.GetIndexId(4), NOTOK);
  EXPECT_EQ(bc.GetIndexData(4), nullptr);
}

TEST(Containers, EntryPointersSurviveInsertionsAndForeignAnchorsAppend) {
  BaseContainer menu;
  menu.InsertData(4, GeData(String("title")));
  // The anchor is kept as a raw pointer across the 200 insertions below; the check at the next
  // step shows entries keep their address while the container grows.
  GeData* anchor = menu.InsertData(3, GeData(String("PLUGIN_CMD_1")));
  menu.InsertData(2, GeData(Int32(1)));
  for (Int32 i = 0; i < 200; ++i) menu.InsertData(3, GeData(String("filler")));  // many insertions

  EXPECT_EQ(anchor->GetString(), String("PLUGIN_CMD_1"));
  // The new entry goes right after the anchor, so the order is 4, 3 (anchor), 3 ("after anchor"),
  // 2, then the fillers: index 2 holds it and the anchor stays at index 1.
  menu.InsertDataAfter(3, GeData(String("after anchor")), anchor);
  EXPECT_EQ(menu.GetIndexId(2), 3);
  EXPECT_EQ(menu.GetIndexData(2)->GetString(), String("after anchor"));
  EXPECT_EQ(anchor, menu.GetIndexData(1));

  BaseContainer other;
  GeData* foreign = other.InsertData(1, GeData(Int32(0)));
  menu.InsertDataAfter(7, GeData(Int32(5)), foreign);  // not an entry of menu: appended
  EXPECT_EQ(menu.GetIndexId(menu.GetCount() - 1), 7);
  // A null anchor is treated like a foreign one: the entry is appended at the end.
  menu.InsertDataAfter(8, GeData(Int32(6)), nullptr);
  EXPECT_EQ(menu.GetIndexId(menu.GetCount() - 1), 8);
}

TEST(Containers, TypedGettersAnswerDefaultsAndBoolIsStoredAsInt32) {
  BaseContainer bc;
  bc.SetBool(1, true);
  // DA_LONG is the Int32 type, so a Bool reads back through GetInt32 as 1, and a GeData built from
  // a bool has the same type.
  EXPECT_EQ(bc.GetDataPointer(1)->GetType(), DA_LONG);
  EXPECT_EQ(bc.GetInt32(1), 1);
  EXPECT_EQ(GeData(true).GetType(), DA_LONG);

  EXPECT_EQ(bc.GetInt32(2, 17), 17);
  EXPECT_TRUE(bc.GetBool(2, true));
  EXPECT_EQ(bc.GetFloat(2, 0.5), 0.5);
  EXPECT_EQ(bc.GetString(2, "x"), String("x"));
  bc.SetString(3, "text");
  // Id 3 holds a String, so GetInt32 answers the given default instead of converting; GetFilename,
  // by contrast, reads that same text as a file name.
  EXPECT_EQ(bc.GetInt32(3, -1), -1);  // another kind: the default
  EXPECT_EQ(bc.GetFilename(3).GetString(), String("text"));

  BaseContainer sub(77);
  sub.SetFloat(5, 2.0);
  bc.SetContainer(4, sub);
  // GetContainer answers a copy, so the change at the next line leaves the stored value at 2.0;
  // GetContainerInstance points into the stored entry and changes it in place.
  BaseContainer copy = bc.GetContainer(4);
  copy.SetFloat(5, 3.0);
  EXPECT_EQ(bc.GetContainerInstance(4)->GetFloat(5), 2.0);  // a copy was changed
  bc.GetContainerInstance(4)->SetFloat(5, 4.0);
  EXPECT_EQ(bc.GetContainer(4).GetFloat(5), 4.0);
  EXPECT_EQ(bc.GetContainer(4).GetId(), 77);
  // Id 3 holds text, not a container, so no instance pointer is handed out.
  EXPECT_EQ(bc.GetContainerInstance(3), nullptr);

  // A DescID of one plain level addresses container id 9 directly, so GetParameter with DescID(9)
  // reads the same entry back.
  bc.SetParameter(DescID(DescLevel(9)), GeData(Vector(1, 2, 3)));
  GeData d;
  EXPECT_TRUE(bc.GetParameter(DescID(9), d));
  EXPECT_EQ(d.GetType(), DA_VECTOR);
  EXPECT_EQ(d.GetVector(), Vector(1, 2, 3));
}

TEST(Containers, CopiesAreDeep) {
  BaseContainer a;
  BaseContainer inner;
  inner.SetString(1, "one");
  a.SetContainer(1, inner);
  a.SetData(2, GeData(CUSTOMDATATYPE_UNITSCALE, UnitScaleData(2.0, DOCUMENT_UNIT::MM)));
  // b is a full copy: the writes through b's nested container and through its writable unit-scale
  // pointer must leave a's "one", 2.0 and MM unchanged.
  BaseContainer b = a;
  b.GetContainerInstance(1)->SetString(1, "changed");
  static_cast<UnitScaleData*>(b.GetCustomDataTypeWritable(2, CUSTOMDATATYPE_UNITSCALE))
      ->SetUnitScale(5.0, DOCUMENT_UNIT::KM);
  EXPECT_EQ(a.GetContainer(1).GetString(1), String("one"));
  Float scale = 0;
  DOCUMENT_UNIT unit = DOCUMENT_UNIT::UNDEFINED;
  static_cast<const UnitScaleData*>(a.GetCustomDataType(2, CUSTOMDATATYPE_UNITSCALE))
      ->GetUnitScale(scale, unit);
  EXPECT_EQ(scale, 2.0);
  EXPECT_EQ(unit, DOCUMENT_UNIT::MM);
  // Asking for a custom data type of another kind than the stored one answers null.
  EXPECT_EQ(a.GetCustomDataType(2, CUSTOMDATATYPE_GRADIENT), nullptr);
  EXPECT_NE(a, b);
}

// Copies of a container value share it until one is changed; a value whose container is being
// changed through a pointer it handed out is copied, never shared.
TEST(Containers, CopiesOfNestedContainersStayApartWhateverTheOrderOfChanges) {
  BaseContainer inner;
  inner.SetInt32(1, 1);
  GeData a(inner);
  GeData b = a;
  // The write through b's instance pointer separates b from a first, so a keeps 1 while b reads 2.
  b.GetContainerInstance()->SetInt32(1, 2);
  EXPECT_EQ(a.GetContainer().GetInt32(1), 1);
  EXPECT_EQ(b.GetContainer().GetInt32(1), 2);

  // lent points into a's container; a is then copied into c and into outer, and the write through
  // lent afterwards may change only a, so those copies must not share the lent container.
  BaseContainer* lent = a.GetContainerInstance();
  GeData c = a;
  BaseContainer outer;
  outer.SetData(5, a);
  lent->SetInt32(1, 3);
  EXPECT_EQ(a.GetContainer().GetInt32(1), 3);
  EXPECT_EQ(c.GetContainer().GetInt32(1), 1);
  EXPECT_EQ(outer.GetContainer(5).GetInt32(1), 1);

  // A whole container of containers, copied and changed on either side.
  BaseContainer presets;
  // Three entries start from the same inner container with value 1; the copy and the original are
  // then changed at different ids.
  for (Int32 id = 1; id <= 3; ++id) presets.SetContainer(id, inner);
  BaseContainer copy = presets;
  copy.GetContainerInstance(2)->SetInt32(1, 20);
  presets.GetContainerInstance(3)->SetInt32(1, 30);
  EXPECT_EQ(presets.GetContainer(2).GetInt32(1), 1);
  EXPECT_EQ(copy.GetContainer(3).GetInt32(1), 1);
  EXPECT_EQ(copy.GetContainer(2).GetInt32(1), 20);
  EXPECT_EQ(presets.GetContainer(3).GetInt32(1), 30);
}

TEST(Links, ReadNullOnceTheTargetIsFreed) {
  vorpa::host::Session session;
  BaseObject* op = BaseObject::Alloc(Onull);
  BaseDocument* doc = BaseDocument::Alloc();
  BaseContainer bc;
  // SetLink stores a weak link to each target, and copying bc carries the links into copy.
  bc.SetLink(1, op);
  bc.SetLink(2, doc);
  BaseContainer copy = bc;
  EXPECT_EQ(bc.GetLink(1), op);
  EXPECT_EQ(copy.GetLink(2), doc);

  // Once the targets are freed, both the original and the copy read null links, while the entry
  // itself stays, still typed DA_ALIASLINK.
  BaseObject::Free(op);
  BaseDocument::Free(doc);
  EXPECT_EQ(bc.GetLink(1), nullptr);
  EXPECT_EQ(copy.GetLink(2), nullptr);
  EXPECT_EQ(bc.GetDataPointer(1)->GetType(), DA_ALIASLINK);

  // A document freed by closing it through the host.
  BaseDocument* listed = BaseDocument::Alloc();
  // InsertBaseDocument gives the document to the host's list; KillDocument frees it from there,
  // and the link then reads null like one whose target was freed directly.
  InsertBaseDocument(listed);
  bc.SetLink(3, listed);
  KillDocument(listed);
  EXPECT_EQ(bc.GetLink(3), nullptr);

  // A child freed with its parent.
  BaseObject* parent = BaseObject::Alloc(Onull);
  BaseObject* child = BaseObject::Alloc(Opolygon);
  child->InsertUnder(parent);
  bc.SetLink(4, child);
  // Freeing the parent also frees the child inserted under it, so link 4 reads null though the
  // child was never freed by name.
  BaseObject::Free(parent);
  EXPECT_EQ(bc.GetLink(4), nullptr);
}

}  // namespace
