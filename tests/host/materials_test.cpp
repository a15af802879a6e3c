// Materials, shaders, texture tags and layers as the module relies on them: the document file keeps
// them with their links, a copy of a material has its own channels and shaders (linked to each
// other), and a document file loads with a filter.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "c4d.h"
#include "host_runtime.h"
#include "host_scene.h"
#include "host_test_util.h"
#include "TempFolder.h"

namespace {

namespace host = vorpa::host;

// A standard material with a colour, a texture on the colour channel and a bump shader pair.
BaseMaterial* TexturedMaterial(const char* name) {
  // The material owns both shaders: the bitmap is inserted under the fusion and the fusion under
  // the material, while link 1001 of the fusion and link 8006 of the material point at them.
  // ExpectTextured checks exactly this tree and these values, so a change here must be matched
  // there.
  BaseMaterial* mat = BaseMaterial::Alloc(Mmaterial);
  mat->SetName(String(name));
  BaseChannel* colour = mat->GetChannel(CHANNEL_COLOR);
  // GetData hands back a container by value, so the edits reach the channel only through the
  // SetData call after them.
  BaseContainer data = colour->GetData();
  data.SetVector(1000, Vector(0.5, 0.25, 1.0));
  data.SetString(1002, String("brick.tga"));
  data.SetFilename(1017, Filename("/textures"));
  colour->SetData(data);
  BaseShader* fusion = BaseShader::Alloc(Xfusion);
  BaseShader* bitmap = BaseShader::Alloc(Xbitmap);
  bitmap->GetDataInstance()->SetFilename(1000, Filename("/textures/brick.tga"));
  fusion->GetDataInstance()->SetLink(1001, bitmap);
  fusion->InsertShader(bitmap);
  mat->GetDataInstance()->SetLink(8006, fusion);
  mat->InsertShader(fusion);
  return mat;
}

// Checks every value TexturedMaterial sets, and that the bump channel holds an empty container, so
// one helper serves a round-tripped, a loaded and a copied material. Its ASSERT_NE returns from
// this helper only, so the calling test goes on after a null material.
void ExpectTextured(BaseMaterial* mat) {
  ASSERT_NE(mat, nullptr);
  const BaseContainer colour = mat->GetChannel(CHANNEL_COLOR)->GetData();
  EXPECT_EQ(colour.GetVector(1000), Vector(0.5, 0.25, 1.0));
  EXPECT_EQ(colour.GetString(1002), String("brick.tga"));
  EXPECT_EQ(colour.GetFilename(1017), Filename("/textures"));
  EXPECT_EQ(mat->GetChannel(CHANNEL_BUMP)->GetData().GetCount(), 0);
  // The fusion must be the first shader and the bitmap its child, with the links pointing at these
  // very nodes and not at equal ones elsewhere.
  BaseShader* fusion = mat->GetFirstShader();
  ASSERT_NE(fusion, nullptr);
  EXPECT_EQ(fusion->GetType(), Xfusion);
  EXPECT_EQ(mat->GetDataInstance()->GetLink(8006), fusion);
  BaseShader* bitmap = fusion->GetDown();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(fusion->GetDataInstance()->GetLink(1001), bitmap);
  EXPECT_EQ(bitmap->GetDataInstance()->GetFilename(1000), Filename("/textures/brick.tga"));
}

TEST(HostMaterials, ADocumentFileKeepsMaterialsTextureTagsAndLayers) {
  host::Session session;
  BaseDocument* doc = BaseDocument::Alloc();
  doc->InsertMaterial(TexturedMaterial("Brick"));
  BaseMaterial* plain = BaseMaterial::Alloc(Mmaterial);
  plain->SetName(String("Glass"));
  doc->InsertMaterial(plain);
  LayerObject* layer = LayerObject::Alloc();
  layer->SetName(String("Walls"));
  doc->GetLayerObjectRoot()->InsertFirst(layer);

  BaseObject* wall = BaseObject::Alloc(Opolygon);
  doc->InsertObject(wall, nullptr);
  wall->SetLayerObject(layer);
  wall->SetEditorMode(MODE::OFF);
  TextureTag* tag = TextureTag::Alloc();
  tag->SetMaterial(doc->SearchMaterial(String("Brick")));
  tag->SetParameter(DescID(1002), GeData(-2.0));
  tag->SetParameter(DescID(1004), GeData(Int32(6)));
  tag->SetScale(Vector(0.5, 0.5, 0.25));
  tag->SetRot(Vector(0.0, 0.0, -1.5));
  wall->InsertTag(tag, wall->GetLastTag());

  std::string error;
  // error receives the reason when DocumentFromJson returns null and is streamed into the
  // assertion message below.
  BaseDocument* back = host::DocumentFromJson(host::DocumentToJson(doc), &error);
  BaseDocument::Free(doc);
  ASSERT_NE(back, nullptr) << error;

  // Materials in their order, with their channels and shaders.
  ASSERT_NE(back->GetFirstMaterial(), nullptr);
  // Glass was inserted after Brick yet reads first: an insertion without a predecessor puts the
  // material at the head, and the round trip keeps that order.
  EXPECT_EQ(back->GetFirstMaterial()->GetName(), String("Glass"));
  ExpectTextured(back->SearchMaterial(String("Brick")));
  EXPECT_EQ(back->SearchMaterial(String("Glass"))->GetChannel(CHANNEL_COLOR)->GetData().GetCount(),
            0);

  BaseObject* wallBack = back->GetFirstObject();
  ASSERT_NE(wallBack, nullptr);
  ASSERT_NE(wallBack->GetLayerObject(), nullptr);
  EXPECT_EQ(wallBack->GetLayerObject()->GetName(), String("Walls"));
  // GetEditorMode answers an Int32, hence the cast of MODE::OFF for the comparison.
  EXPECT_EQ(wallBack->GetEditorMode(), static_cast<Int32>(MODE::OFF));
  auto* tagBack = static_cast<TextureTag*>(wallBack->GetTag(Ttexture));
  ASSERT_NE(tagBack, nullptr);
  // The tag's link must resolve to the material inside the new document, not merely to one of the
  // same name.
  EXPECT_EQ(tagBack->GetMaterial(), back->SearchMaterial(String("Brick")));
  // The values given through SetParameter with ids 1002 and 1004 are read back from the tag's
  // container, so parameters and container are one store here.
  EXPECT_EQ(tagBack->GetDataInstance()->GetFloat(1002), -2.0);
  EXPECT_EQ(tagBack->GetDataInstance()->GetInt32(1004), 6);
  EXPECT_EQ(tagBack->GetScale(), Vector(0.5, 0.5, 0.25));
  EXPECT_EQ(tagBack->GetRot(), Vector(0.0, 0.0, -1.5));
  BaseDocument::Free(back);
}

TEST(HostMaterials, AFreshTextureTagHasUnitScaleAndNoMaterial) {
  host::Session session;
  TextureTag* tag = TextureTag::Alloc();
  EXPECT_EQ(tag->GetScale(), Vector(1.0, 1.0, 1.0));
  EXPECT_EQ(tag->GetRot(), Vector());
  EXPECT_EQ(tag->GetMaterial(), nullptr);
  // A material that is freed no longer reads as the tag's.
  BaseMaterial* mat = BaseMaterial::Alloc(Mmaterial);
  tag->SetMaterial(mat);
  EXPECT_EQ(tag->GetMaterial(), mat);
  BaseMaterial::Free(mat);
  // Freeing the material empties the tag's link, so GetMaterial reads null instead of the freed
  // pointer.
  EXPECT_EQ(tag->GetMaterial(), nullptr);
  // BaseTag::Free is called on a BaseTag variable, so the TextureTag pointer is first copied into
  // one.
  BaseTag* plain = tag;
  BaseTag::Free(plain);
}

// The search by name goes through an index that follows every insertion, removal, rename and free,
// and answers the first material of the name in list order.
TEST(HostMaterials, SearchMaterialFindsTheFirstOfANameThroughEveryChange) {
  host::Session session;
  BaseDocument* doc = BaseDocument::Alloc();
  ASSERT_NE(doc, nullptr);
  // make inserts after pred, or at the head of the list when pred is null.
  auto make = [doc](const char* name, BaseMaterial* pred) {
    BaseMaterial* mat = BaseMaterial::Alloc(Mmaterial);
    mat->SetName(String(name));
    doc->InsertMaterial(mat, pred);
    return mat;
  };
  BaseMaterial* brick = make("Brick", nullptr);
  BaseMaterial* glass = make("Glass", brick);   // Brick, Glass
  BaseMaterial* second = make("Brick", glass);  // Brick, Glass, Brick
  BaseMaterial* outside = BaseMaterial::Alloc(Mmaterial);
  outside->SetName(String("Wood"));  // in no document
  struct Step {
    const char* what;
    std::function<void()> change;
    const char* name;
    BaseMaterial* found;
  };
  // Each step applies its change, then searches the name; the steps build on each other. Worked
  // list: after renaming brick it is Old brick, Glass, Brick (second found); renaming glass makes
  // Glass the first Brick; moving second before brick gives second, Old brick, glass; removing
  // second leaves glass; freeing glass leaves no Brick at all.
  const std::vector<Step> steps = {
      {"first of two", [] {}, "Brick", brick},
      {"names are case-sensitive", [] {}, "brick", nullptr},
      {"not inserted", [] {}, "Wood", nullptr},
      {"renamed away", [&] { brick->SetName(String("Old brick")); }, "Brick", second},
      {"renamed to", [&] { glass->SetName(String("Brick")); }, "Brick", glass},
      {"moved first", [&] { second->InsertBefore(brick); }, "Brick", second},
      {"removed", [&] { second->Remove(); }, "Brick", glass},
      {"inserted elsewhere", [&] { outside->InsertUnder(doc->GetMaterialRoot()); }, "Wood",
       outside},
      {"freed", [&] { BaseMaterial::Free(glass); }, "Brick", nullptr},
      {"the old name", [] {}, "Old brick", brick},
  };
  for (const Step& step : steps) {
    step.change();
    EXPECT_EQ(doc->SearchMaterial(String(step.name)), step.found) << step.what;
  }
  // second left the document in the removed step, so the test frees it itself; outside was
  // inserted into the document before the document is freed.
  BaseMaterial::Free(second);
  BaseDocument::Free(doc);
}

TEST(HostMaterials, ACopyOfAMaterialHasItsOwnChannelsAndShaders) {
  host::Session session;
  BaseMaterial* original = TexturedMaterial("Brick");
  auto* copy = static_cast<BaseMaterial*>(original->GetClone());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetName(), String("Brick"));
  // Different first shaders show the shader tree was copied, not shared with the original.
  EXPECT_NE(copy->GetFirstShader(), original->GetFirstShader());
  // Links inside the material lead to the copy's own shaders.
  EXPECT_EQ(copy->GetDataInstance()->GetLink(8006), copy->GetFirstShader());
  EXPECT_EQ(copy->GetFirstShader()->GetDataInstance()->GetLink(1001),
            copy->GetFirstShader()->GetDown());
  EXPECT_EQ(copy->GetFirstShader()->GetDown()->GetDataInstance()->GetFilename(1000),
            Filename("/textures/brick.tga"));
  // The edit goes through GetData and SetData on the copy; the original's string must stay
  // brick.tga.
  BaseChannel* channel = copy->GetChannel(CHANNEL_COLOR);
  BaseContainer data = channel->GetData();
  data.SetString(1002, String("changed"));
  channel->SetData(data);
  EXPECT_EQ(original->GetChannel(CHANNEL_COLOR)->GetData().GetString(1002), String("brick.tga"));
  BaseMaterial::Free(copy);
  BaseMaterial::Free(original);
}

TEST(HostMaterials, LoadDocumentKeepsWhatTheFilterNamesAndRefusesWhatItCannotRead) {
  host::Session session;
  vtest::TempFolder dir;
  BaseDocument* doc = BaseDocument::Alloc();
  doc->InsertMaterial(TexturedMaterial("7"));
  doc->InsertObject(BaseObject::Alloc(Onull), nullptr);
  const std::string path = dir.File("materials.c4d");
  ASSERT_TRUE(host::SaveDocumentFile(doc, path));
  BaseDocument::Free(doc);

  // Walks the global list from GetFirstDocument, once before and once after the load, to show
  // LoadDocument adds nothing to it.
  auto countDocuments = [] {
    int n = 0;
    for (BaseDocument* d = GetFirstDocument(); d; d = d->GetNext()) ++n;
    return n;
  };
  const int documents = countDocuments();
  // With the materials filter alone the saved null object is skipped, so the loaded document has
  // no objects.
  BaseDocument* loaded = LoadDocument(Filename(String(path)), SCENEFILTER::MATERIALS);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetFirstObject(), nullptr);
  ExpectTextured(loaded->SearchMaterial(String("7")));
  // The document name is the file name without its folder.
  EXPECT_EQ(loaded->GetDocumentName().GetString(), String("materials.c4d"));
  // The document is not in the document list.
  EXPECT_EQ(countDocuments(), documents);
  BaseDocument::Free(loaded);

  // Filters combine with |; adding OBJECTS brings the null object back.
  BaseDocument* both =
      LoadDocument(Filename(String(path)), SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS);
  ASSERT_NE(both, nullptr);
  EXPECT_NE(both->GetFirstObject(), nullptr);
  BaseDocument::Free(both);

  // A missing file, an injected open failure on this file's name, and a file carrying the document
  // format tag but a layer list the loader rejects each give null.
  EXPECT_EQ(LoadDocument(Filename(String(dir.File("missing.c4d"))), SCENEFILTER::MATERIALS),
            nullptr);
  // The open fault is tied to the file name; ClearFaults lifts it before the next load.
  host::InjectFault(host::Fault::FileOpen, "materials.c4d");
  EXPECT_EQ(LoadDocument(Filename(String(path)), SCENEFILTER::MATERIALS), nullptr);
  host::ClearFaults();
  const std::string notAMaterial = dir.Write(
      "bad.c4d",
      R"({"format": "vorpa-host-document", "layers": [{"type": 1900010, "channels": []}]})");
  EXPECT_EQ(LoadDocument(Filename(String(notAMaterial)), SCENEFILTER::MATERIALS), nullptr);
}

// Each fault is keyed by type id and fails only the allocation of that type: the fusion shader
// still allocates after the bitmap fault.
TEST(HostMaterials, MaterialsShadersAndLayersFailByTheirTypeWhenAFaultIsInjected) {
  host::Session session;
  host::InjectFault(host::Fault::AllocNode, Int64(Mmaterial));
  EXPECT_EQ(BaseMaterial::Alloc(Mmaterial), nullptr);
  host::InjectFault(host::Fault::AllocNode, Int64(Xbitmap));
  EXPECT_EQ(BaseShader::Alloc(Xbitmap), nullptr);
  host::InjectFault(host::Fault::AllocNode, Int64(Olayer));
  EXPECT_EQ(LayerObject::Alloc(), nullptr);
  host::InjectFault(host::Fault::AllocTag, Int64(Ttexture));
  EXPECT_EQ(TextureTag::Alloc(), nullptr);
  BaseShader* fusion = BaseShader::Alloc(Xfusion);
  ASSERT_NE(fusion, nullptr);
  BaseShader::Free(fusion);
  // A material of another type has no channels.
  BaseMaterial* other = BaseMaterial::Alloc(1234567);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->GetChannel(CHANNEL_COLOR), nullptr);
  BaseMaterial::Free(other);
}

}  // namespace
