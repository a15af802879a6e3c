// The shared structure of an import: group nulls found or made with their marker, objects of a
// type, nulls at a position, the marker tags, hidden objects and layers.
#include <map>
#include <string>

#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_Tags.h"
#include "attrib_test_support.h"

namespace {

using attrib_test::CountTags;
using vorpa::host::Fault;

vtest::SceneDesc BoxScene() {
  vtest::SceneDesc s = attrib_test::TriangleScene({{"Red", 0, 0, 1, 0, 0}},
                                                  {attrib_test::PlacedElement("A", 0, 0)}, {});
  s.boxMin = {0, 0, 0};
  s.boxMax = {2, 4, 6};
  return s;
}

class AttribStructureTest : public attrib_test::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    Load(BoxScene());
    root = BaseObject::Alloc(Onull);
    root->SetName(String("house"));
    Doc()->InsertObject(root, nullptr);
  }

  BaseObject* Child(const char* name, Int32 type = Onull, BaseObject* parent = nullptr) {
    BaseObject* op = BaseObject::Alloc(type);
    op->SetName(String(name));
    Doc()->InsertObject(op, parent ? parent : root);
    return op;
  }

  BaseObject* root = nullptr;
};

// A group null is found again only in an update or while objects are built; otherwise a new one is
// made each time, first under its parent, with the marker as its first tag.
TEST_F(AttribStructureTest, GroupNullsAreFoundAgainOnlyInAnUpdateOrTheObjectsPass) {
  const struct {
    Int32 mode;
    Bool objectsPass;
    Bool found;
  } cases[] = {
      {kImportModeNewDocument, false, false},
      {kImportModeCurrentDocument, false, false},
      {kImportModeUpdate, false, true},
      {kImportModeCurrentDocument, true, true},
  };
  for (const auto& c : cases) {
    BaseObject* existing = Child("Walls");
    Child("Walls", Opolygon);  // a polygon object of the name is no group null
    Settings().mode = c.mode;
    Run().objectsPass = c.objectsPass;
    BaseObject* null = attrib->FindOrCreateNull(String("Walls"), root);
    ASSERT_NE(null, nullptr);
    EXPECT_EQ(null == existing, c.found) << c.mode << c.objectsPass;
    if (!c.found) {
      EXPECT_EQ(root->GetDown(), null);
      EXPECT_EQ(null->GetType(), Onull);
      EXPECT_EQ(null->GetName(), String("Walls"));
      ASSERT_NE(null->GetFirstTag(), nullptr);
      EXPECT_EQ(null->GetFirstTag()->GetType(), ID_VORPA_NEWNULLTAG);
    } else {
      EXPECT_EQ(null->GetFirstTag(), nullptr);
    }
    while (root->GetDown()) {
      BaseObject* child = root->GetDown();
      BaseObject::Free(child);
    }
  }
}

TEST_F(AttribStructureTest, OnlyDirectChildrenAreSearchedAndReuseSearchesInEveryMode) {
  Settings().mode = kImportModeNewDocument;
  BaseObject* group = Child("Group");
  Child("Deep", Onull, group);
  EXPECT_EQ(attrib->FindChildNull(String("Deep"), root), nullptr);
  EXPECT_EQ(attrib->FindChildNull(String("Deep"), group), group->GetDown());
  EXPECT_EQ(attrib->ReuseOrCreateNull(String("Group"), root), group);
  BaseObject* made = attrib->ReuseOrCreateNull(String("Cameras"), root);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made->GetTag(ID_VORPA_NEWNULLTAG), nullptr);
  // Without a parent the document's top level is meant.
  EXPECT_EQ(attrib->FindChildNull(String("house"), nullptr), root);
}

// In an update a group null of a name is the last sibling of the name that no earlier call took;
// once all are taken, new ones are made in front. The search for the first of a name (reuse, the
// objects pass, targets) sees the nulls made since, and a target found again moves to the front.
// An update takes the first null of a name in child order that it has not taken (the import's
// own comes before a same-named one of the user's behind it) and puts each next one of the name
// in front of the one taken before it, as a new one would go.
TEST_F(AttribStructureTest, AnUpdateTakesSameNamedNullsInChildOrderAndSearchesFindTheFirst) {
  Settings().mode = kImportModeUpdate;
  BaseObject* w3 = Child("W");
  BaseObject* x = Child("X");
  BaseObject* w2 = Child("W");
  Child("W", Opolygon);
  BaseObject* w1 = Child("W");
  BaseObject* y = Child("Y");  // the children: Y, W, W (polygon), W, X, W

  EXPECT_EQ(attrib->FindChildNull(String("W"), root), w1);
  EXPECT_EQ(attrib->FindOrCreateNull(String("W"), root), w1);
  EXPECT_EQ(attrib->FindOrCreateNull(String("W"), root), w2);
  EXPECT_EQ(w2->GetNext(), w1);
  EXPECT_EQ(attrib->FindChildNull(String("W"), root), w2);
  EXPECT_EQ(attrib->FindOrCreateNull(String("X"), root), x);
  // A target takes the first null of its name that none took before, and goes in front, where
  // the searches find it first.
  EXPECT_EQ(attrib->FindOrCreateNullAt(String("W"), root, Vector()), w3);
  EXPECT_EQ(root->GetDown(), w3);
  EXPECT_EQ(w3->GetNext(), y);
  EXPECT_EQ(attrib->FindChildNull(String("W"), root), w3);

  BaseObject* made = attrib->FindOrCreateNull(String("W"), root);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(root->GetDown(), made);
  EXPECT_EQ(CountTags(made, ID_VORPA_NEWNULLTAG), 1);
  EXPECT_EQ(attrib->FindChildNull(String("W"), root), made);
  Run().objectsPass = true;
  EXPECT_EQ(attrib->FindOrCreateNull(String("W"), root), made);
  EXPECT_EQ(attrib->ReuseOrCreateNull(String("Y"), root), y);
  Run().objectsPass = false;
  BaseObject* again = attrib->FindOrCreateNull(String("W"), root);
  EXPECT_NE(again, made);
  EXPECT_EQ(root->GetDown(), again);
  BaseObject* newX = attrib->FindOrCreateNull(String("X"), root);
  EXPECT_NE(newX, x);
  EXPECT_EQ(root->GetDown(), newX);
  // A null made by the reuse search is taken like one that was there: it is the first untaken.
  BaseObject* z = attrib->ReuseOrCreateNull(String("Z"), root);
  EXPECT_EQ(attrib->FindOrCreateNull(String("Z"), root), z);
}

// A null that is gone or carries another name is no longer found; the next of the name is.
TEST_F(AttribStructureTest, FreedAndRenamedNullsAreNotFound) {
  Settings().mode = kImportModeUpdate;
  BaseObject* a2 = Child("A");
  BaseObject* a1 = Child("A");
  EXPECT_EQ(attrib->FindChildNull(String("A"), root), a1);
  a1->SetName(String("B"));
  EXPECT_EQ(attrib->FindChildNull(String("A"), root), a2);
  BaseObject::Free(a2);
  EXPECT_EQ(attrib->FindChildNull(String("A"), root), nullptr);
  BaseObject* made = attrib->ReuseOrCreateNull(String("A"), root);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(attrib->FindChildNull(String("A"), root), made);
  BaseObject::Free(made);
  EXPECT_EQ(attrib->FindOrCreateNull(String("A"), root)->GetName(), String("A"));
}

// The nulls found by name follow what happens between lookups: nulls moved elsewhere or freed
// are not found under the old parent, and once the import forgets what it found (it does so after
// it renames, removes or moves objects itself) renamed and added nulls are found too.
TEST_F(AttribStructureTest, LookupsFollowWhatChangesBetweenThem) {
  Settings().mode = kImportModeUpdate;
  BaseObject* a = Child("A");
  EXPECT_EQ(attrib->FindChildNull(String("B"), root), nullptr);
  a->SetName(String("B"));
  BaseObject* c = Child("C");
  attrib->ForgetNamedObjects();
  EXPECT_EQ(attrib->FindChildNull(String("B"), root), a);
  EXPECT_EQ(attrib->FindChildNull(String("C"), root), c);

  EXPECT_EQ(attrib->FindChildNull(String("house"), nullptr), root);
  BaseObject* top = attrib->ReuseOrCreateNull(String("Top"), nullptr);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(Doc()->GetFirstObject(), top);
  EXPECT_EQ(attrib->FindChildNull(String("Top"), nullptr), top);
  a->Remove();
  Doc()->InsertObject(a, top, nullptr);
  EXPECT_EQ(attrib->FindChildNull(String("B"), root), nullptr);
  EXPECT_EQ(attrib->FindChildNull(String("B"), top), a);

  // Taken nulls are passed over; one freed among them has the children read again.
  BaseObject* t3 = Child("T");
  BaseObject* t2 = Child("T");
  BaseObject* t1 = Child("T");
  attrib->ForgetNamedObjects();
  EXPECT_EQ(attrib->FindOrCreateNull(String("T"), root), t1);
  BaseObject::Free(t2);
  EXPECT_EQ(attrib->FindOrCreateNull(String("T"), root), t3);
  BaseObject* made = attrib->FindOrCreateNull(String("T"), root);
  EXPECT_NE(made, t3);
  EXPECT_EQ(root->GetDown(), made);
  EXPECT_EQ(attrib->FindChildNull(String("T"), root), made);

  // A layer renamed by someone else is not found by its old name.
  BaseObject* op = Child("Wall", Opolygon);
  ASSERT_EQ(attrib->AssignLayer(op, String("Walls")), 0);
  BaseList2D* walls = op->GetLayerObject();
  walls->SetName(String("Old"));
  ASSERT_EQ(attrib->AssignLayer(op, String("Walls")), 0);
  EXPECT_NE(op->GetLayerObject(), walls);
  attrib->ForgetNamedObjects();
  ASSERT_EQ(attrib->AssignLayer(op, String("Old")), 0);
  EXPECT_EQ(op->GetLayerObject(), walls);
}

TEST_F(AttribStructureTest, ANullWhoseMarkerCannotBeMadeIsNoneAndStaysInTheDocument) {
  Settings().mode = kImportModeNewDocument;
  vorpa::host::InjectFault(Fault::AllocTag, Int64(ID_VORPA_NEWNULLTAG));
  EXPECT_EQ(attrib->FindOrCreateNull(String("Walls"), root), nullptr);
  ASSERT_NE(root->GetDown(), nullptr);
  EXPECT_EQ(root->GetDown()->GetName(), String("Walls"));
  vorpa::host::InjectFault(Fault::AllocObject, Int64(Onull));
  EXPECT_EQ(attrib->FindOrCreateNull(String("Slabs"), root), nullptr);
  EXPECT_EQ(root->GetDown()->GetName(), String("Walls"));
}

TEST_F(AttribStructureTest, ObjectsOfATypeAreFoundByTypeAndNameInAnUpdateOnly) {
  BaseObject* polygon = Child("Wall", Opolygon);
  Settings().mode = kImportModeUpdate;
  EXPECT_EQ(attrib->FindOrCreateObject(String("Wall"), root, Opolygon, true), polygon);
  BaseObject* light = attrib->FindOrCreateObject(String("Wall"), root, Olight, false);
  ASSERT_NE(light, nullptr);
  EXPECT_NE(light, polygon);
  EXPECT_EQ(light->GetFirstTag(), nullptr);
  Settings().mode = kImportModeCurrentDocument;
  BaseObject* made = attrib->FindOrCreateObject(String("Wall"), root, Opolygon, true);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made, polygon);
  EXPECT_EQ(made->GetType(), Opolygon);
  EXPECT_EQ(CountTags(made, ID_VORPA_NEWNULLTAG), 1);
}

// In an update an object of a type is the first child of the type and name, as the scan of the
// children gives it, whatever happens between the lookups: objects freed, renamed or moved away,
// objects made since, and objects renamed or moved in once the import forgets what it found.
TEST_F(AttribStructureTest, AnUpdateFindsTheFirstObjectOfTheTypeAndNameAsTheScanDoes) {
  // l, L: look up an instance of the name below root, below the other null (label: the object
  // expected, or a new one, made then, for a label not known yet); f, r, o:
  // free the object, rename it to "C", move it below the other null; n, m: rename it to "A", move
  // it in front of root's children; u: find or make a group null "A" below root; F: the import
  // forgets.
  struct Step {
    char action;
    const char* label;
    const char* name = "A";
  };
  const struct {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"the first of the type, again, and another name",
       {{'l', "i1"}, {'l', "i1"}, {'l', "j", "B"}, {'l', "c1", "C"}, {'l', "c1", "C"}}},
      {"freed", {{'l', "i1"}, {'f', "i1"}, {'l', "i2"}, {'f', "i2"}, {'l', "a1"}, {'l', "a1"}}},
      {"renamed away", {{'l', "i1"}, {'r', "i1"}, {'l', "i2"}, {'l', "i1", "C"}}},
      {"moved away", {{'l', "i1"}, {'o', "i1"}, {'l', "i2"}, {'o', "i2"}, {'l', "a1"}}},
      {"made since, in front of the first",
       {{'l', "i1"}, {'f', "i1"}, {'r', "i2"}, {'l', "a1"}, {'n', "i2"}, {'l', "a1"}}},
      {"renamed in and moved in front, then forgotten",
       {{'l', "i1"},
        {'n', "j"},
        {'m', "j"},
        {'F', ""},
        {'l', "j"},
        {'m', "i2"},
        {'F', ""},
        {'l', "i2"}}},
      {"nulls of the name found and made in front",
       {{'l', "i1"}, {'u', ""}, {'u', ""}, {'l', "i1"}, {'f', "i1"}, {'l', "i2"}}},
      {"below another parent, and moved there",
       {{'l', "i1"},
        {'L', "o1"},
        {'o', "i1"},
        {'F', ""},
        {'L', "i1"},
        {'f', "i1"},
        {'L', "o1"},
        {'l', "i2"}}},
  };
  Settings().mode = kImportModeUpdate;
  BaseObject* other = BaseObject::Alloc(Onull);
  Doc()->InsertObject(other, nullptr);
  for (const auto& c : cases) {
    for (BaseObject* parent : {root, other})
      for (BaseObject* op = parent->GetDown(); op; op = parent->GetDown()) {
        op->Remove();
        BaseObject::Free(op);
      }
    attrib->ForgetNamedObjects();
    // i1, a null of the name, i2, j ("B").
    std::map<std::string, BaseObject*> objects;
    objects["j"] = Child("B", Oinstance);
    objects["i2"] = Child("A", Oinstance);
    Child("A", Onull);
    objects["i1"] = Child("A", Oinstance);
    for (const Step& step : c.steps) {
      const auto known = objects.find(step.label);
      BaseObject* op = known != objects.end() ? known->second : nullptr;
      switch (step.action) {
        case 'l':
        case 'L': {
          BaseObject* parent = step.action == 'l' ? root : other;
          BaseObject* found =
              attrib->FindOrCreateObject(String(step.name), parent, Oinstance, false);
          ASSERT_NE(found, nullptr) << c.what;
          EXPECT_EQ(found->GetType(), Oinstance) << c.what;
          if (op) {
            EXPECT_EQ(found, op) << c.what << ": " << step.label;
          } else {
            // A new one, in front.
            for (const auto& [label, known] : objects) EXPECT_NE(found, known) << c.what;
            EXPECT_EQ(parent->GetDown(), found) << c.what;
            objects[step.label] = found;
          }
          break;
        }
        case 'f':
          op->Remove();
          BaseObject::Free(op);
          objects.erase(step.label);
          break;
        case 'r': op->SetName(String("C")); break;
        case 'n': op->SetName(String("A")); break;
        case 'o': Doc()->InsertObject(op, other, nullptr); break;
        case 'm': Doc()->InsertObject(op, root, nullptr); break;
        case 'u': ASSERT_NE(attrib->FindOrCreateNull(String("A"), root), nullptr); break;
        case 'F': attrib->ForgetNamedObjects(); break;
      }
    }
  }
}

TEST_F(AttribStructureTest, NullsAtAPositionHaveNoMarkerAndAreMovedByTheSceneCentre) {
  const Vector centre = Scene().sceneCentre;
  ASSERT_NE(centre, Vector());
  Settings().mode = kImportModeCurrentDocument;
  BaseObject* at = attrib->FindOrCreateNullAt(String("Lamp"), root, Vector(10, 20, 30));
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(at->GetFirstTag(), nullptr);
  EXPECT_EQ(at->GetRelPos(), Vector(10, 20, 30));

  Settings().mode = kImportModeUpdate;
  Settings().applyOffset = true;
  EXPECT_EQ(attrib->FindOrCreateNullAt(String("Lamp"), root, Vector(10, 20, 30)), at);
  EXPECT_EQ(at->GetRelPos(), Vector(10, 20, 30) - centre);
}

// An UpdateTag protects its branch in an update; on the importer's root (which carries the
// settings tag) or above it, it does not count.
TEST_F(AttribStructureTest, AnUpdateTagBelowTheRootProtectsItsBranchInAnUpdateOnly) {
  root->MakeTag(ID_VORPA_TAG);
  BaseObject* kept = Child("Kept");
  BaseObject* inside = Child("Inside", Opolygon, kept);
  BaseObject* other = Child("Other");
  const struct {
    const char* what;
    BaseObject* tagged;
    BaseObject* asked;
    Bool inUpdate;
  } cases[] = {
      {"the tagged object", kept, kept, true},
      {"an object below it", kept, inside, true},
      {"a sibling", kept, other, false},
      {"below the tagged root", root, inside, false},
  };
  for (const auto& c : cases) {
    BaseTag* tag = c.tagged->MakeTag(ID_VORPA_UPDATETAG);
    for (Int32 mode : {kImportModeCurrentDocument, kImportModeUpdate}) {
      Settings().mode = mode;
      EXPECT_EQ(attrib->HasUpdateTagInBranch(c.asked), mode == kImportModeUpdate && c.inUpdate)
          << c.what << " mode " << mode;
    }
    EXPECT_EQ(attrib->HasUpdateTag(c.tagged), true) << c.what;
    BaseTag::Free(tag);
  }
}

TEST_F(AttribStructureTest, MarkerTagsAreAddedOnceWithTheirValue) {
  BaseObject* op = Child("Group");
  EXPECT_EQ(attrib->AddSortTag(op, false), 0);
  EXPECT_EQ(attrib->AddSortTag(op, true), 0);
  ASSERT_EQ(CountTags(op, ID_VORPA_SORTTAG), 1);
  EXPECT_FALSE(op->GetTag(ID_VORPA_SORTTAG)->GetDataInstance()->GetBool(SORTTAG_KEEP_CHILDREN));
  EXPECT_EQ(attrib->AddUpdateTag(op), 0);
  EXPECT_EQ(attrib->AddUpdateTag(op), 0);
  EXPECT_EQ(CountTags(op, ID_VORPA_UPDATETAG), 1);
  EXPECT_EQ(op->GetFirstTag()->GetType(), ID_VORPA_UPDATETAG);
}

TEST_F(AttribStructureTest, HidingTurnsOffOnlyTheModesAskedFor) {
  const Int32 off = static_cast<Int32>(MODE::OFF), undef = static_cast<Int32>(MODE::UNDEF);
  const struct {
    Bool editorOff, renderOff;
    Int32 editor, render;
  } cases[] = {
      {false, false, undef, undef},
      {true, false, off, undef},
      {false, true, undef, off},
      {true, true, off, off},
  };
  for (const auto& c : cases) {
    BaseObject* op = Child("Hidden");
    attrib->HideObject(op, c.editorOff, c.renderOff);
    EXPECT_EQ(op->GetEditorMode(), c.editor);
    EXPECT_EQ(op->GetRenderMode(), c.render);
  }
}

TEST_F(AttribStructureTest, LayersAreMadeOnceByNameAtTheTopOfTheLayerList) {
  Settings().undo = true;
  BaseObject* a = Child("A");
  BaseObject* b = Child("B");
  BaseObject* c = Child("C");
  ASSERT_EQ(attrib->AssignLayer(a, String("Walls")), 0);
  ASSERT_EQ(attrib->AssignLayer(b, String("Slabs")), 0);
  ASSERT_EQ(attrib->AssignLayer(c, String("Walls")), 0);
  GeListHead* layers = Doc()->GetLayerObjectRoot();
  ASSERT_NE(layers->GetFirst(), nullptr);
  EXPECT_EQ(layers->GetFirst()->GetName(), String("Slabs"));
  ASSERT_NE(layers->GetFirst()->GetNext(), nullptr);
  EXPECT_EQ(layers->GetFirst()->GetNext()->GetNext(), nullptr);
  EXPECT_EQ(a->GetLayerObject(), c->GetLayerObject());
  EXPECT_EQ(a->GetLayerObject()->GetName(), String("Walls"));
  EXPECT_EQ(b->GetLayerObject(), layers->GetFirst());

  int newLayers = 0, rootMessages = 0;
  for (const auto& step : vorpa::host::Recorded().undo)
    newLayers += step.type == UNDOTYPE::NEWOBJ && step.atomType == Olayer;
  for (const auto& call : vorpa::host::Recorded().messages)
    rootMessages += call.atom == layers->GetHostId() && call.id == MSG_UPDATE;
  EXPECT_EQ(newLayers, 2);
  EXPECT_EQ(rootMessages, 2);

  vorpa::host::InjectFault(Fault::AllocNode, Int64(Olayer));
  EXPECT_EQ(attrib->AssignLayer(a, String("Roof")), 10034);
  Run().document = nullptr;
  EXPECT_EQ(attrib->AssignLayer(a, String("Walls")), 10033);
}

// A layer of the name is the first of the document's list; one the user made is used, and one that
// is gone is not found again.
TEST_F(AttribStructureTest, LayersAreTheFirstOfTheirNameInTheDocumentsList) {
  GeListHead* layers = Doc()->GetLayerObjectRoot();
  auto userLayer = [&](const char* name) {
    LayerObject* layer = LayerObject::Alloc();
    layer->SetName(String(name));
    layers->InsertLast(layer);
    return layer;
  };
  LayerObject* walls1 = userLayer("Walls");
  userLayer("Roof");
  LayerObject* walls2 = userLayer("Walls");
  BaseObject* a = Child("A");
  ASSERT_EQ(attrib->AssignLayer(a, String("Walls")), 0);
  EXPECT_EQ(a->GetLayerObject(), walls1);
  ASSERT_EQ(attrib->AssignLayer(a, String("Slabs")), 0);
  BaseList2D* slabs = a->GetLayerObject();
  EXPECT_EQ(layers->GetFirst(), slabs);
  ASSERT_EQ(attrib->AssignLayer(a, String("Slabs")), 0);
  EXPECT_EQ(a->GetLayerObject(), slabs);
  walls1->Remove();
  LayerObject::Free(walls1);
  ASSERT_EQ(attrib->AssignLayer(a, String("Walls")), 0);
  EXPECT_EQ(a->GetLayerObject(), walls2);
}

}  // namespace
