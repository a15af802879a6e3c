// Edit > Undo in the host: a step's records replayed in reverse give back the document as it was
// before the step, deleted atoms at their places with their ids, changed ones with their own data,
// new ones gone.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "c4d.h"
#include "host_runtime.h"
#include "host_scene.h"

namespace {

namespace host = vorpa::host;

// A document with a hierarchy, a polygon object with points and tags, a camera whose target tag
// links to a null, a layer and a material.
struct UndoDocument {
  // Allocated in the member initialiser so that the constructor body can insert atoms into it.
  BaseDocument* doc = BaseDocument::Alloc();
  // These pointers dangle once an edit frees their atom; the test finds a freed Group or layer
  // again by its id after undo.
  BaseObject* top = nullptr;
  PolygonObject* mesh = nullptr;
  BaseObject* group = nullptr;
  BaseObject* inner = nullptr;
  BaseObject* camera = nullptr;
  LayerObject* layer = nullptr;
  BaseMaterial* material = nullptr;

  // Top gets Mesh, Group and Camera as children in that order, with Inner below Group. The checks
  // after undo rely on Mesh being Top's first child and on Camera following Group.
  UndoDocument() {
    top = BaseObject::Alloc(Onull);
    top->SetName(String("Top"));
    doc->InsertObject(top, nullptr);
    // Four points and one polygon: a 100 by 100 square as one quad over points 0 to 3.
    mesh = PolygonObject::Alloc(4, 1);
    mesh->SetName(String("Mesh"));
    const Vector corners[] = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
    for (Int32 i = 0; i < 4; ++i) mesh->GetPointW()[i] = corners[i];
    mesh->GetPolygonW()[0] = CPolygon(0, 1, 2, 3);
    mesh->MakeTag(Tphong);
    // The polygon-object case sets this value to 8, and undo must bring the 7 back.
    mesh->GetDataInstance()->SetInt32(1000, 7);
    doc->InsertObject(mesh, top);
    group = BaseObject::Alloc(Onull);
    group->SetName(String("Group"));
    doc->InsertObject(group, top, mesh);
    inner = BaseObject::Alloc(Onull);
    inner->SetName(String("Inner"));
    inner->MakeTag(Tphong);
    doc->InsertObject(inner, group);
    camera = BaseObject::Alloc(Ocamera);
    doc->InsertObject(camera, top, group);
    // This link to Group shows, after undo, that a deleted Group came back as the same atom, found
    // under its old id.
    camera->MakeTag(Ttargetexpression)->GetDataInstance()->SetLink(1001, group);
    layer = LayerObject::Alloc();
    layer->SetName(String("Walls"));
    doc->GetLayerObjectRoot()->InsertLast(layer);
    group->SetLayerObject(layer);
    material = BaseMaterial::Alloc(Mmaterial);
    material->SetName(String("Oak"));
    doc->InsertMaterial(material);
  }
  ~UndoDocument() { BaseDocument::Free(doc); }
  // Copying is deleted because two copies would both free the same document.
  UndoDocument(const UndoDocument&) = delete;
  UndoDocument& operator=(const UndoDocument&) = delete;

  // Equal JSON text before the edit and after undo is the measure of a full restore.
  std::string Saved() { return host::DocumentToJson(doc); }
};

struct UndoCase {
  const char* name;
  std::function<void(UndoDocument&)> edit;  // records and makes its changes in the open step
};

// Each case gets a fresh document and exactly one undo step. The step must change the JSON and
// then, once undone, bring it back unchanged with no step left.
TEST(HostUndo, AStepUndoneGivesBackTheDocumentWithTheAtomsIds) {
  host::Session session;
  const std::vector<UndoCase> cases = {
      {"a deleted object comes back at its place with its children and tags",
       [](UndoDocument& d) {
         // Recorded before Free, while Group still holds Inner and its tag, so the record can put
         // the whole branch back.
         d.doc->AddUndo(UNDOTYPE::DELETEOBJ, d.group);
         BaseObject::Free(d.group);
       }},
      {"a changed polygon object gets its name, transform, data, tags and geometry back",
       [](UndoDocument& d) {
         d.doc->AddUndo(UNDOTYPE::CHANGE, d.mesh);
         d.mesh->SetName(String("Renamed"));
         d.mesh->SetRelPos(Vector(5, 6, 7));
         d.mesh->GetDataInstance()->SetInt32(1000, 8);
         // Points and polygons are emptied here, so undo must give back the four points and the
         // quad.
         d.mesh->ResizeObject(0, 0);
         d.mesh->KillTag(Tphong);
         d.mesh->MakeTag(Ttexture);
         d.mesh->SetLayerObject(d.layer);
       }},
      {"a new object goes with what was put below it",
       [](UndoDocument& d) {
         BaseObject* added = BaseObject::Alloc(Onull);
         d.doc->InsertObject(added, d.top, d.mesh);
         // Recorded before the light goes below the new null, so removing the null on undo takes
         // the light with it.
         d.doc->AddUndo(UNDOTYPE::NEWOBJ, added);
         d.doc->InsertObject(BaseObject::Alloc(Olight), added);
       }},
      {"tags, materials and layers: deleted, changed and new",
       [](UndoDocument& d) {
         BaseTag* phong = d.inner->GetTag(Tphong);
         d.doc->AddUndo(UNDOTYPE::DELETEOBJ, phong);
         BaseTag::Free(phong);
         d.doc->AddUndo(UNDOTYPE::CHANGE, d.material);
         d.material->SetName(String("Pine"));
         d.material->GetDataInstance()->SetFloat(2000, 0.5);
         // After undo, Group's layer must be the atom found under the layer's old id.
         d.doc->AddUndo(UNDOTYPE::DELETEOBJ, d.layer);
         LayerObject* walls = d.layer;
         LayerObject::Free(walls);
         BaseMaterial* fresh = BaseMaterial::Alloc(Mmaterial);
         d.doc->InsertMaterial(fresh);
         d.doc->AddUndo(UNDOTYPE::NEWOBJ, fresh);
       }},
      {"records of one step replay in reverse: a child removed before its parent, the parent "
       "changed before that",
       [](UndoDocument& d) {
         // Replayed in reverse, the new null goes first. Group then returns without Inner, because
         // Inner was freed before Group was recorded. Inner comes back below it, and last the
         // change record restores the name.
         d.doc->AddUndo(UNDOTYPE::CHANGE, d.group);
         d.group->SetName(String("Moved"));
         d.doc->AddUndo(UNDOTYPE::DELETEOBJ, d.inner);
         BaseObject::Free(d.inner);
         d.doc->AddUndo(UNDOTYPE::DELETEOBJ, d.group);
         BaseObject::Free(d.group);
         BaseObject* added = BaseObject::Alloc(Onull);
         d.doc->InsertObject(added, nullptr);
         d.doc->AddUndo(UNDOTYPE::NEWOBJ, added);
       }},
      {"a changed object moved elsewhere comes back under its parent after its predecessor",
       [](UndoDocument& d) {
         d.doc->AddUndo(UNDOTYPE::CHANGE, d.group);
         d.group->SetName(String("Moved"));
         d.doc->InsertObject(d.group, nullptr, d.top);
       }},
      {"siblings, each recorded right before it moved, come back in their order",
       [](UndoDocument& d) {
         // Trace: Mesh, Group, Camera becomes Camera, Mesh, Group, then Camera, Group, Mesh, then
         // Group, Camera, Mesh. Undone in reverse, Group goes after Camera, Mesh after Camera and
         // Camera after Group, giving Mesh, Group, Camera again.
         d.doc->AddUndo(UNDOTYPE::CHANGE, d.camera);
         d.doc->InsertObject(d.camera, d.top, nullptr);
         d.doc->AddUndo(UNDOTYPE::CHANGE, d.mesh);
         d.doc->InsertObject(d.mesh, d.top, d.group);
         d.doc->AddUndo(UNDOTYPE::CHANGE, d.group);
         d.doc->InsertObject(d.group, d.top, nullptr);
       }},
      {"a changed parent gives its children their order back, one that went elsewhere too",
       [](UndoDocument& d) {
         // Only Top is recorded, yet its record puts back both the camera moved within Top and the
         // mesh moved under Inner.
         d.doc->AddUndo(UNDOTYPE::CHANGE, d.top);
         d.doc->InsertObject(d.camera, d.top, nullptr);
         d.doc->InsertObject(d.mesh, d.inner, nullptr);
       }},
      {"a changed object moved under a new null stays when the null goes",
       [](UndoDocument& d) {
         BaseObject* added = BaseObject::Alloc(Onull);
         d.doc->InsertObject(added, d.top, nullptr);
         // In reverse, Group returns to Top after Mesh before the new null is removed, so Group
         // does not go with it.
         d.doc->AddUndo(UNDOTYPE::NEWOBJ, added);
         d.doc->AddUndo(UNDOTYPE::CHANGE, d.group);
         d.doc->InsertObject(d.group, added, nullptr);
       }},
      {"a renamed document gets its name back",
       [](UndoDocument& d) {
         // The document itself is the atom of this change record.
         d.doc->AddUndo(UNDOTYPE::CHANGE, d.doc);
         d.doc->SetDocumentName(Filename("house.c4d"));
       }},
  };
  for (const UndoCase& c : cases) {
    SCOPED_TRACE(c.name);
    UndoDocument d;
    const std::string before = d.Saved();
    const UInt64 groupId = d.group->GetHostId();
    const UInt64 layerId = d.layer->GetHostId();
    const UInt64 materialId = d.material->GetHostId();
    BaseObject* mesh = d.mesh;
    ASSERT_TRUE(d.doc->StartUndo());
    c.edit(d);
    ASSERT_TRUE(d.doc->EndUndo());
    ASSERT_NE(d.Saved(), before);
    ASSERT_EQ(host::UndoStepCount(d.doc), 1u);

    ASSERT_TRUE(host::UndoLastStep(d.doc));
    EXPECT_EQ(d.Saved(), before);
    EXPECT_EQ(host::UndoStepCount(d.doc), 0u);
    // The atoms are found by their ids again: the camera's target, the group's layer, the
    // material; a changed object is restored in place.
    auto* group = static_cast<BaseObject*>(host::FindAtom(groupId));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetName(), String("Group"));
    BaseObject* camera = group->GetNext();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetTag(Ttargetexpression)->GetDataInstance()->GetLink(1001), group);
    EXPECT_EQ(group->GetLayerObject(), host::FindAtom(layerId));
    EXPECT_EQ(host::FindAtom(materialId), d.doc->GetFirstMaterial());
    EXPECT_EQ(d.doc->GetFirstObject()->GetDown(), mesh);
  }
}

// Steps stack and are undone newest first; undo with no step left answers false.
TEST(HostUndo, UndoTakesTheLastStepAndNeedsOne) {
  host::Session session;
  UndoDocument d;
  EXPECT_FALSE(host::UndoLastStep(d.doc));
  // Outside a step nothing is kept.
  EXPECT_FALSE(d.doc->AddUndo(UNDOTYPE::CHANGE, d.top));
  EXPECT_FALSE(d.doc->EndUndo());

  const std::string first = d.Saved();
  d.doc->StartUndo();
  d.doc->AddUndo(UNDOTYPE::CHANGE, d.top);
  d.top->SetName(String("One"));
  d.doc->EndUndo();
  const std::string second = d.Saved();
  // A nested StartUndo belongs to the step that is open.
  d.doc->StartUndo();
  // The inner EndUndo closes only the nested level, so the camera's deletion after it joins the
  // same step and the count is 2, not 3.
  d.doc->StartUndo();
  d.doc->AddUndo(UNDOTYPE::CHANGE, d.top);
  d.top->SetName(String("Two"));
  d.doc->EndUndo();
  d.doc->AddUndo(UNDOTYPE::DELETEOBJ, d.camera);
  BaseObject::Free(d.camera);
  d.doc->EndUndo();
  EXPECT_EQ(host::UndoStepCount(d.doc), 2u);

  // The first undo brings back the camera and the name "One" together; the second brings back the
  // original name.
  ASSERT_TRUE(host::UndoLastStep(d.doc));
  EXPECT_EQ(d.Saved(), second);
  ASSERT_TRUE(host::UndoLastStep(d.doc));
  EXPECT_EQ(d.Saved(), first);
  EXPECT_FALSE(host::UndoLastStep(d.doc));
}

}  // namespace
