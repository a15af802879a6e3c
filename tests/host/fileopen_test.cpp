// File > Open and Merge through a scene loader, the views of a document, and the document file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "TempFolder.h"
#include "c4d.h"
#include "host_runtime.h"
#include "host_scene.h"

namespace {

using namespace vorpa::host;
using vtest::TempFolder;

// Id under which SetUp registers the fake scene loader; the open and identify tests expect the
// host to report this id when the loader claims a file.
constexpr Int32 kFakeLoaderId = 1990001;

// What the fake loader saw and does.
struct LoaderScript {
  // The status that Load hands back, whatever its job did; tests set USERBREAK or READ here to see
  // how the host treats a load that fails.
  FILEERROR answer = FILEERROR::NONE;
  bool useJob = false;  // runs a main-thread job and waits for it
  BaseDocument* loadedInto = nullptr;
  SCENEFILTER flags = SCENEFILTER::NONE;
  bool loadOnMainThread = true;
  // Stays false unless a job ran, so a test that expects true shows both that the job ran and that
  // it ran on the main thread.
  bool jobOnMainThread = false;
  // The bytes Identify was given; each call overwrites it, so after several identifications it
  // holds the last file's bytes.
  std::string probe;
  // Counts calls to Load; the failure and identify tests check it stays 0, which shows the host
  // stopped before loading.
  int loads = 0;
  BaseContainer linkToLoaded;  // key 1: a link to the document the load got
};
// One global shared by the test bodies and whichever FakeLoader instance the host allocates; SetUp
// resets it for each test.
LoaderScript g_script;

// Claims files by suffix alone and records into g_script what the host passed to it and on which
// thread.
class FakeLoader : public SceneLoaderData {
 public:
  Bool Identify(GeListNode*, const Filename& name, UChar* probe, Int32 size) override {
    // Copies exactly size bytes; a test writes "PROBE-BYTES" as the file's content and expects the
    // same text back here.
    g_script.probe.assign(reinterpret_cast<const char*>(probe), static_cast<size_t>(size));
    // The claim rests only on the name ending in "fake", not on the content, so the folder and
    // FIFO cases below would be claimed if the host let them reach this call.
    return name.CheckSuffix("fake");
  }
  FILEERROR Load(GeListNode*, const Filename&, BaseDocument* doc, SCENEFILTER flags, String*,
                 BaseThread*) override {
    ++g_script.loads;
    g_script.loadedInto = doc;
    // Stored as a link in a container rather than only as a raw pointer, so after the host frees
    // the document the user-break test can see the link read null.
    g_script.linkToLoaded.SetLink(1, doc);
    g_script.flags = flags;
    g_script.loadOnMainThread = GeIsMainThread();
    if (g_script.useJob) {
      // As the useJob comment says, Load waits for the job, so the inserted object is already in
      // doc when the scripted answer is returned.
      ExecuteOnMainThread(
          [doc] {
            g_script.jobOnMainThread = GeIsMainThread();
            // The null named "loaded" is what the first test finds as the document's first object
            // after a successful Open.
            BaseObject* op = BaseObject::Alloc(Onull);
            op->SetName("loaded");
            doc->InsertObject(op, nullptr);
          },
          true);
    }
    return g_script.answer;
  }
};
// Factory passed at registration; every FakeLoader it makes writes to the same g_script.
NodeData* AllocFakeLoader() {
  return new FakeLoader();
}

class FileOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Values scripted or recorded by an earlier test would otherwise leak into this one.
    g_script = LoaderScript();
    // Runs after the fixture's members exist, so the loader is registered into the Session that
    // m_session holds for this test.
    ASSERT_TRUE(RegisterSceneLoaderPlugin(kFakeLoaderId, "Fake", 0, AllocFakeLoader, String()));
  }
  // Each test starts from the session's single document, which is why the failure cases expect
  // CountDocuments to stay 1.
  Session m_session;
  TempFolder m_dir;
};

// Walks the host's document list from GetFirstDocument through GetNext; 1 is the session's
// starting count and 2 means one document was added.
int CountDocuments() {
  int n = 0;
  for (BaseDocument* d = GetFirstDocument(); d != nullptr; d = d->GetNext()) ++n;
  return n;
}

// A plain Open whose loader answers NONE: a new document is prepared, loaded on a worker,
// inserted, made active and named after the file.
TEST_F(FileOpenTest, OpenInsertsThePreparedDocumentWhenTheLoaderAnswersNone) {
  BaseDocument* before = GetActiveDocument();
  g_script.useJob = true;
  const OpenResult r = OpenSceneFile(m_dir.Write("scene.fake", "PROBE-BYTES"));
  EXPECT_EQ(r.error, FILEERROR::NONE);
  EXPECT_EQ(r.loaderId, kFakeLoaderId);
  EXPECT_EQ(g_script.probe, "PROBE-BYTES");
  ASSERT_NE(r.document, before);
  EXPECT_EQ(r.document, g_script.loadedInto);
  EXPECT_EQ(GetActiveDocument(), r.document);
  // The session's starting document plus the one Open inserted.
  EXPECT_EQ(CountDocuments(), 2);
  EXPECT_EQ(r.document->GetDocumentName().GetString(), String("scene.fake"));
  // With default options the load runs off the main thread, while the job it starts still runs on
  // the main thread.
  EXPECT_FALSE(g_script.loadOnMainThread);
  EXPECT_TRUE(g_script.jobOnMainThread);
  ASSERT_NE(r.document->GetFirstObject(), nullptr);
  EXPECT_EQ(r.document->GetFirstObject()->GetName(), String("loaded"));
  // Masking the flags with MERGESCENE gives NONE, so a plain Open does not ask for a merge.
  EXPECT_EQ(g_script.flags & SCENEFILTER::MERGESCENE, SCENEFILTER::NONE);
}

// On USERBREAK the prepared document is freed, the result falls back to the document active
// before, and nothing is noted.
TEST_F(FileOpenTest, OpenDropsThePreparedDocumentOnUserBreakAndLinksToItReadNull) {
  BaseDocument* before = GetActiveDocument();
  g_script.answer = FILEERROR::USERBREAK;
  const OpenResult r = OpenSceneFile(m_dir.Write("scene.fake", "x"));
  EXPECT_EQ(r.error, FILEERROR::USERBREAK);
  EXPECT_EQ(r.document, before);
  EXPECT_EQ(CountDocuments(), 1);
  // Shows Load did get a document, so the null link below means that document was freed, not that
  // none was made.
  ASSERT_NE(g_script.loadedInto, nullptr);
  // The dropped document is gone: a link to it reads null.
  EXPECT_EQ(g_script.linkToLoaded.GetLink(1), nullptr);
  // A user break is silent, unlike the READ failure below, which leaves exactly one note.
  EXPECT_TRUE(Recorded().notes.empty());
}

// With loadOnWorker false, Load runs on the main thread and the job it starts also runs on the
// main thread.
TEST_F(FileOpenTest, LoadOnTheMainThreadRunsItsJobInline) {
  g_script.useJob = true;
  OpenOptions options;
  options.loadOnWorker = false;
  const OpenResult r = OpenSceneFile(m_dir.Write("scene.fake", "x"), options);
  EXPECT_EQ(r.error, FILEERROR::NONE);
  EXPECT_TRUE(g_script.loadOnMainThread);
  EXPECT_TRUE(g_script.jobOnMainThread);
}

// Merge loads into the active document under all three answers, so no document is ever added or
// dropped and the result is always the active one.
TEST_F(FileOpenTest, MergeLoadsIntoTheActiveDocumentWithTheMergeFlag) {
  BaseDocument* active = GetActiveDocument();
  g_script.useJob = true;
  for (FILEERROR answer : {FILEERROR::NONE, FILEERROR::USERBREAK, FILEERROR::READ}) {
    g_script.answer = answer;
    OpenOptions options;
    options.merge = true;
    const OpenResult r = OpenSceneFile(m_dir.Write("scene.fake", "x"), options);
    EXPECT_EQ(r.error, answer);
    EXPECT_EQ(g_script.loadedInto, active);
    EXPECT_EQ(r.document, active);
    // Unlike a plain Open, the loader sees MERGESCENE set.
    EXPECT_NE(g_script.flags & SCENEFILTER::MERGESCENE, SCENEFILTER::NONE);
    EXPECT_EQ(CountDocuments(), 1);
  }
}

TEST_F(FileOpenTest, FailuresBeforeTheLoad) {
  // A file that is not there, one that no loader claims, and paths that are no regular file (a
  // FIFO without a writer is refused at once, not waited on): no load, no new document.
  const std::string fifo = m_dir.File("pipe.fake");
  // The path ends in .fake, so only a check on the kind of file, not the suffix, can keep it from
  // the loader.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A folder named with the loader's suffix, for the same reason as the FIFO.
  std::filesystem::create_directories(m_dir.File("folder.fake"));
  struct Case {
    std::string path;
    FILEERROR error;
    std::string note;
  } cases[] = {
      {m_dir.File("missing.fake"), FILEERROR::OPEN, "File > Open: cannot open "},
      {m_dir.Write("scene.other", "x"), FILEERROR::UNKNOWN_VALUE,
       "File > Open: no scene loader claims "},
      {fifo, FILEERROR::OPEN, "File > Open: " + fifo + " is a FIFO, not a scene file"},
      {m_dir.File("folder.fake"), FILEERROR::OPEN,
       "File > Open: " + m_dir.File("folder.fake") + " is a folder, not a scene file"},
      {"/dev/zero", FILEERROR::OPEN, "File > Open: /dev/zero is a device, not a scene file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Clears earlier notes so each case can demand exactly one note of its own.
    ClearRecording();
    const OpenResult r = OpenSceneFile(c.path);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(CountDocuments(), 1);
    ASSERT_EQ(Recorded().notes.size(), 1u);
    // rfind with position 0 is a prefix test: the note must begin with the expected text and may
    // carry more after it.
    EXPECT_EQ(Recorded().notes[0].rfind(c.note, 0), 0u) << Recorded().notes[0];
    // NonRegularFileKind is empty exactly for the cases whose note lacks " is a"; for example
    // "/dev/zero" expects " is a device", so its kind must be non-empty.
    EXPECT_EQ(NonRegularFileKind(c.path).empty(), c.note.find(" is a") == std::string::npos);
  }
  // None of the five paths reached Load.
  EXPECT_EQ(g_script.loads, 0);
}

// IdentifySceneFile returns the claiming loader's id or 0 and reports an error, without loading or
// adding a document.
TEST_F(FileOpenTest, IdentifyNamesTheClaimingLoaderWithoutLoading) {
  struct Case {
    std::string path;
    Int32 loader;
    FILEERROR error;
  } cases[] = {{m_dir.File("missing.fake"), 0, FILEERROR::OPEN},
               {m_dir.Write("scene.other", "x"), 0, FILEERROR::UNKNOWN_VALUE},
               {m_dir.Write("scene.fake", "PROBE"), kFakeLoaderId, FILEERROR::NONE}};
  for (const Case& c : cases) {
    // Preset to READ, a value no case expects, so each case shows the call wrote the error itself,
    // including NONE on success.
    FILEERROR error = FILEERROR::READ;
    EXPECT_EQ(IdentifySceneFile(c.path, &error), c.loader) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
  }
  EXPECT_EQ(g_script.probe, "PROBE");  // the last file's first bytes
  EXPECT_EQ(g_script.loads, 0);
  EXPECT_EQ(CountDocuments(), 1);
  // Unlike OpenSceneFile, identification records no notes even for the missing and unclaimed
  // files.
  EXPECT_TRUE(Recorded().notes.empty());
}

// Any loader error other than USERBREAK frees the prepared document and records exactly one note.
TEST_F(FileOpenTest, OtherLoaderErrorsDropThePreparedDocumentAndAreNoted) {
  g_script.answer = FILEERROR::READ;
  const OpenResult r = OpenSceneFile(m_dir.Write("scene.fake", "x"));
  EXPECT_EQ(r.error, FILEERROR::READ);
  EXPECT_EQ(CountDocuments(), 1);
  ASSERT_EQ(Recorded().notes.size(), 1u);
}

// ---- views ----

TEST(DocumentViews, ForceCreateBaseDrawMakesOneViewWithItsDefaults) {
  Session session;
  BaseDocument* doc = GetActiveDocument();
  // A document has no view until ForceCreateBaseDraw makes one.
  EXPECT_EQ(doc->GetActiveBaseDraw(), nullptr);
  doc->ForceCreateBaseDraw();
  BaseDraw* view = doc->GetActiveBaseDraw();
  ASSERT_NE(view, nullptr);
  // A second call adds nothing: the same view stays active and has no sibling.
  doc->ForceCreateBaseDraw();
  EXPECT_EQ(doc->GetActiveBaseDraw(), view);
  EXPECT_EQ(view->GetNext(), nullptr);

  GeData mode;
  // The camera mode defaults to 0, stored as an Int32 (DA_LONG).
  ASSERT_TRUE(view->GetParameter(DescID(BASEDRAW_DATA_CAMERA_MODE), mode));
  EXPECT_EQ(mode.GetType(), DA_LONG);
  EXPECT_EQ(mode.GetInt32(), 0);
  EXPECT_FALSE(view->IsViewChecked());
  view->SetViewChecked(true);
  EXPECT_TRUE(view->IsViewChecked());

  BaseObject* camera = BaseObject::Alloc(Ocamera);
  doc->InsertObject(camera, nullptr);
  view->SetSceneCamera(camera);
  EXPECT_EQ(view->GetSceneCamera(doc), camera);
  BaseObject::Free(camera);
  // The scene camera is looked up in the document, so freeing the camera makes it read null rather
  // than a dangling pointer.
  EXPECT_EQ(view->GetSceneCamera(doc), nullptr);

  EXPECT_TRUE(DrawViews(DRAWFLAGS::FORCEFULLREDRAW, view));
  ASSERT_FALSE(Recorded().notes.empty());
  // The note names the view by its host id and shows DRAWFLAGS::FORCEFULLREDRAW as flags=8.
  EXPECT_EQ(Recorded().notes.back(), "DrawViews flags=8 view=" + std::to_string(view->GetHostId()));
}

// ---- the document file ----

TEST(DocumentFile, RoundTripKeepsTreeTagsDataLinksAndLayers) {
  Session session;
  TempFolder dir;
  // Allocated apart from the session's document list, so the test frees it itself at the end.
  BaseDocument* doc = BaseDocument::Alloc();
  doc->SetDocumentName("house");
  doc->SetDocumentPath("/projects");

  BaseObject* root = BaseObject::Alloc(Onull);
  root->SetName("house");
  // 1.5, -2.0, 3.25, 0.5 and -0.25 are exact in binary floating point, so the exact equality
  // checks after loading test the round trip, not rounding.
  root->SetRelPos(Vector(1.5, -2.0, 3.25));
  root->SetRelRot(Vector(0.5, 0.0, -0.25));
  root->SetRelScale(Vector(2.0, 2.0, 2.0));
  doc->InsertObject(root, nullptr);
  BaseObject* lamp = BaseObject::Alloc(Olight);
  lamp->SetName("Lamp");
  doc->InsertObject(lamp, root);
  BaseObject* group = BaseObject::Alloc(Onull);
  group->SetName("Walls");
  // Inserted under root after lamp, giving the child order Lamp then Walls that the tree text
  // below expects.
  doc->InsertObject(group, root, lamp);

  BaseTag* tag = root->MakeTag(Ttexture);
  BaseContainer* data = tag->GetDataInstance();
  data->SetInt32(1, 7);
  data->SetBool(2, true);
  // 2^40 is 1099511627776, beyond Int32, so the file must keep the full 64-bit width.
  data->SetInt64(3, Int64(1) << 40);
  // 0.1 has no exact binary form, so the equality check after loading needs the float written with
  // enough digits to read back the same bits.
  data->SetFloat(4, 0.1);
  data->SetVector(5, Vector(1, 2, 3));
  // Non-ASCII UTF-8 bytes check that the text survives the file unchanged.
  data->SetString(6, "Wand \xC3\xA4");
  data->SetFilename(7, Filename("tex/brick.jpg"));
  BaseContainer sub;
  sub.SetInt32(1, 1);
  sub.InsertData(1, GeData(Int32(2)));  // a repeated id keeps its place
  data->SetContainer(8, sub);
  data->SetLink(9, lamp);
  BaseObject* outside = BaseObject::Alloc(Onull);  // not in the document: the link is not kept
  data->SetLink(10, outside);
  // An empty GeData still counts as an entry and must come back, as the count check at 414
  // requires.
  data->SetData(11, GeData());

  BaseList2D* layer = nullptr;
  // A layer is taken from a parsed document and moved over; if doc has no layer root this part is
  // skipped, layer stays null and the layer checks below are skipped too.
  if (GeListHead* layers = doc->GetLayerObjectRoot()) {
    std::string error;
    BaseDocument* withLayer = DocumentFromJson(
        R"({"format":"vorpa-host-document","version":1,"layers":[{"ref":1,"type":)" +
            std::to_string(Olayer) + R"(,"name":"Walls","data":[]}],"objects":[]})",
        &error);
    ASSERT_NE(withLayer, nullptr) << error;
    layer = withLayer->GetLayerObjectRoot()->GetFirst();
    ASSERT_NE(layer, nullptr);
    // The layer leaves withLayer's list before joining doc's, so freeing withLayer does not free
    // it.
    layer->Remove();
    layers->InsertLast(layer);
    BaseDocument::Free(withLayer);
    group->SetLayerObject(layer);
  }
  BaseContainer* settings = doc->GetSettingsInstance(DOCUMENTSETTINGS_DOCUMENT);
  ASSERT_NE(settings, nullptr);
  // 2.5 millimetres, read back from the copy's settings at the end.
  settings->SetData(DOCUMENT_DOCUNIT,
                    GeData(CUSTOMDATATYPE_UNITSCALE, UnitScaleData(2.5, DOCUMENT_UNIT::MM)));

  const std::string path = dir.File("doc.json");
  ASSERT_TRUE(SaveDocumentFile(doc, path));
  std::string error;
  BaseDocument* copy = LoadDocumentFile(path, &error);
  ASSERT_NE(copy, nullptr) << error;

  EXPECT_EQ(copy->GetDocumentName().GetString(), String("house"));
  EXPECT_EQ(copy->GetDocumentPath().GetString(), String("/projects"));
  // Both documents print the same tree, so names, types, tags and child order all survived.
  EXPECT_EQ(ObjectTree(copy), ObjectTree(doc));
  EXPECT_EQ(ObjectTree(copy),
            "Document: house\n  house (Null) [Texture]\n    Lamp (Light)\n    Walls (Null)\n");

  BaseObject* root2 = copy->GetFirstObject();
  ASSERT_NE(root2, nullptr);
  EXPECT_EQ(root2->GetRelPos(), root->GetRelPos());
  EXPECT_EQ(root2->GetRelRot(), root->GetRelRot());
  EXPECT_EQ(root2->GetRelScale(), root->GetRelScale());
  BaseObject* lamp2 = root2->GetDown();
  BaseTag* tag2 = root2->GetTag(Ttexture);
  ASSERT_NE(tag2, nullptr);
  const BaseContainer* data2 = tag2->GetDataInstance();
  // Equal counts mean ids 10 and 11 stay as entries even though 10 no longer points anywhere.
  EXPECT_EQ(data2->GetCount(), data->GetCount());
  for (Int32 id : {1, 2, 3, 4, 5, 6, 7, 8, 11})
    EXPECT_EQ(data2->GetData(id), data->GetData(id)) << id;
  EXPECT_EQ(data2->GetContainer(8).GetCount(), 2);
  // The link now points at the copy's lamp, not the original.
  EXPECT_EQ(data2->GetLink(9), lamp2);
  EXPECT_EQ(data2->GetLink(10), nullptr);
  // The link to an object outside the document survives only as a DA_ALIASLINK entry that reads
  // null.
  EXPECT_EQ(data2->GetDataPointer(10)->GetType(), DA_ALIASLINK);
  if (layer != nullptr) {
    ASSERT_NE(lamp2->GetNext(), nullptr);
    BaseList2D* layer2 = lamp2->GetNext()->GetLayerObject();
    ASSERT_NE(layer2, nullptr);
    EXPECT_EQ(layer2->GetName(), String("Walls"));
    EXPECT_EQ(layer2->GetDocument(), copy);
  }
  Float scale = 0;
  DOCUMENT_UNIT unit = DOCUMENT_UNIT::UNDEFINED;
  auto* us = static_cast<const UnitScaleData*>(
      copy->GetSettingsInstance(DOCUMENTSETTINGS_DOCUMENT)
          ->GetCustomDataType(DOCUMENT_DOCUNIT, CUSTOMDATATYPE_UNITSCALE));
  ASSERT_NE(us, nullptr);
  us->GetUnitScale(scale, unit);
  EXPECT_EQ(scale, 2.5);
  EXPECT_EQ(unit, DOCUMENT_UNIT::MM);

  // outside was never inserted, so no document frees it.
  BaseObject::Free(outside);
  BaseDocument::Free(copy);
  BaseDocument::Free(doc);
}

TEST(DocumentFile, LayersInLayersAndShadersInShadersAreKept) {
  Session session;
  const std::string text =
      R"({"format":"vorpa-host-document","version":1,"layers":[{"ref":1,"type":)" +
      std::to_string(Olayer) + R"(,"name":"Building","data":[],"children":[{"ref":2,"type":)" +
      std::to_string(Olayer) +
      R"(,"name":"Walls","data":[]}]}],"materials":[{"ref":3,"type":5703,"name":"Brick","data":[{"id":8006,"type":"link","value":4}],)"
      R"("children":[{"ref":4,"type":5833,"name":"Layer","data":[],"children":[{"ref":5,"type":5832,"name":"Bitmap","data":[]}]}]}],)"
      R"("objects":[{"ref":6,"type":5140,"name":"Wall","layer":2,"data":[],"tags":[],"children":[]}]})";
  std::string error;
  BaseDocument* doc = DocumentFromJson(text, &error);
  ASSERT_NE(doc, nullptr) << error;
  // Building is the first layer and Walls its child, two levels deep.
  BaseList2D* walls = doc->GetLayerObjectRoot()->GetFirst()->GetDown();
  ASSERT_NE(walls, nullptr);
  EXPECT_EQ(walls->GetName(), String("Walls"));
  // The object's "layer":2 resolves by ref to the nested Walls layer.
  EXPECT_EQ(doc->GetFirstObject()->GetLayerObject(), walls);
  BaseList2D* material = doc->GetMaterialRoot()->GetFirst();
  ASSERT_NE(material, nullptr);
  ASSERT_NE(material->GetDown(), nullptr);
  // The material's link value 4 resolves by ref to its own child node "Layer".
  EXPECT_EQ(material->GetDataInstance()->GetLink(8006), material->GetDown());
  ASSERT_NE(material->GetDown()->GetDown(), nullptr);
  EXPECT_EQ(material->GetDown()->GetDown()->GetName(), String("Bitmap"));

  // Written and read again, the document reads the same.
  const std::string saved = DocumentToJson(doc);
  BaseDocument* copy = DocumentFromJson(saved, &error);
  ASSERT_NE(copy, nullptr) << error;
  // Writing the copy again gives identical text, so a second round trip changes nothing.
  EXPECT_EQ(DocumentToJson(copy), saved);
  BaseDocument::Free(copy);
  BaseDocument::Free(doc);
}

TEST(DocumentFile, MalformedFilesAreRefusedWithoutLeaks) {
  Session session;
  // Counted before parsing so the final check shows every refused parse freed what it had built.
  const size_t atoms = LiveAtoms();
  const char* texts[] = {
      "not json",
      R"({"format":"something else"})",
      R"({"format":"vorpa-host-document","objects":[{"name":"no type"}]})",
      R"({"format":"vorpa-host-document","objects":[{"type":5140,"data":[{"id":1,"type":"alien","value":0}]}]})",
      R"({"format":"vorpa-host-document","objects":[{"type":5140,"data":[{"type":"int32","value":0}]}]})",
      R"({"format":"vorpa-host-document","objects":[{"type":5140,"data":[{"id":1,"type":"int32","value":"x"}]}]})",
      // Numbers out of their range or of the wrong kind, texts that are not texts.
      R"({"format":"vorpa-host-document","objects":[{"type":5140,"data":[{"id":1,"type":"int32","value":1e300}]}]})",
      R"({"format":"vorpa-host-document","objects":[{"type":5140,"data":[{"id":1,"type":"int32","value":4294967296}]}]})",
      R"({"format":"vorpa-host-document","objects":[{"type":5140,"data":[{"id":1,"type":"int64","value":18446744073709551615}]}]})",
      R"({"format":"vorpa-host-document","objects":[{"type":5140,"data":[{"id":1.5,"type":"int32","value":1}]}]})",
      R"({"format":"vorpa-host-document","objects":[{"type":5140,"data":[{"id":1,"type":7,"value":1}]}]})",
      R"({"format":"vorpa-host-document","objects":[{"type":5140,"data":[{"id":1,"type":"float","value":"1"}]}]})",
      R"({"format":"vorpa-host-document","objects":[{"type":5140,"data":[{"id":1,"type":"vector","value":[1,"2",3]}]}]})",
      R"({"format":"vorpa-host-document","objects":[{"type":5140,"data":[{"id":1,"type":"link","value":"a"}]}]})",
      R"({"format":"vorpa-host-document","settings":[{"id":1,"type":"unitscale","value":{"unit":99}}]})",
      R"({"format":"vorpa-host-document","settings":[{"id":1,"type":"unitscale","value":[]}]})",
      R"({"format":"vorpa-host-document","objects":[{"type":1e12}]})",
      R"({"format":"vorpa-host-document","objects":[{"type":5140,"name":42}]})",
      R"({"format":"vorpa-host-document","objects":[{"type":5140,"editorMode":1.5e40}]})",
      R"({"format":"vorpa-host-document","objects":[{"type":5140,"position":[1,null,3]}]})",
      R"({"format":"vorpa-host-document","objects":[{"type":5140,"tags":{"type":5616}}]})",
      R"({"format":"vorpa-host-document","objects":[{"type":5140,"ref":"one"}]})",
      R"({"format":"vorpa-host-document","objects":[{"type":5140,"layer":[1]}]})",
      R"({"format":"vorpa-host-document","objects":{"type":5140}})",
      R"({"format":"vorpa-host-document","layers":{"type":5140}})",
      R"({"format":"vorpa-host-document","materials":[{"type":5703,"children":[{"name":"no type"}]}]})",
      R"({"format":"vorpa-host-document","name":["x"]})",
      R"({"format":7})",
      "[]",
      "",
  };
  for (const char* text : texts) {
    std::string error;
    EXPECT_EQ(DocumentFromJson(text, &error), nullptr) << text;
    // Every refusal explains itself through the error text.
    EXPECT_FALSE(error.empty()) << text;
  }
  // Nesting deeper than a document can hold, of objects, of node children and of containers,
  // is refused without walking it.
  const int deep = 5000;
  std::string objects, nodes, containers;
  for (int i = 0; i < deep; ++i) {
    objects += R"({"type":5140,"children":[)";
    nodes += R"({"type":5703,"children":[)";
    containers += R"({"id":1,"type":"container","value":[)";
  }
  for (int i = 0; i < deep; ++i) {
    objects += "]}";
    nodes += "]}";
    containers += "]}";
  }
  for (const std::string& text :
       {R"({"format":"vorpa-host-document","objects":[)" + objects + "]}",
        R"({"format":"vorpa-host-document","materials":[)" + nodes + "]}",
        R"({"format":"vorpa-host-document","layers":[)" + nodes + "]}",
        R"({"format":"vorpa-host-document","settings":[)" + containers + "]}"}) {
    std::string error;
    EXPECT_EQ(DocumentFromJson(text, &error), nullptr) << text.substr(0, 80);
    // The refusal names the depth as the cause rather than some other parse error.
    EXPECT_NE(error.find("deeper"), std::string::npos) << error;
  }
  EXPECT_EQ(LiveAtoms(), atoms);
  std::string error;
  // A missing file gives null with an error message, as malformed text does.
  EXPECT_EQ(LoadDocumentFile("/nonexistent/doc.json", &error), nullptr);
  EXPECT_FALSE(error.empty());
}

}  // namespace
