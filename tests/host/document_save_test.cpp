// Saving the host's document file: a failed save leaves the old file whole and says why, numbers
// that JSON cannot hold come back as they were, and what the writer writes the reader reads.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "c4d.h"
#include "host_runtime.h"
#include "host_scene.h"
#include "TempFolder.h"
#include "host_test_util.h"

namespace {

namespace fs = std::filesystem;
using host_test::FileBytes;
using host_test::FileNames;
using TempDir = vtest::TempFolder;
using namespace vorpa::host;

// A document with one object named after the text.
BaseDocument* Document(const std::string& name) {
  BaseDocument* doc = BaseDocument::Alloc();
  BaseObject* op = BaseObject::Alloc(Onull);
  op->SetName(String(name));
  doc->InsertObject(op, nullptr, nullptr);
  return doc;
}

TEST(DocumentSave, AFailedSaveLeavesTheOldFileWholeAndSaysWhy) {
  Session session;
  TempDir dir;
  BaseDocument* doc = Document("new");
  BaseDocument* old = Document("old");
  const std::string path = dir.File("doc.json");
  ASSERT_TRUE(SaveDocumentFile(old, path));
  const std::string before = FileBytes(path);
  fs::create_directories(dir.Path() / "folder.json");

  struct Case {
    const char* name;
    std::string path;
    std::function<void()> arrange;
    const char* reason;
  };
  const Case cases[] = {
      {"full disk", path, [] { InjectFault(Fault::FileWrite, "doc.json"); },
       "No space left on device"},
      {"a folder in the way", dir.File("folder.json"), [] {}, "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::set<std::string> names = FileNames(dir.Path());
    c.arrange();
    std::string error;
    EXPECT_FALSE(SaveDocumentFile(doc, c.path, &error));
    EXPECT_EQ(error, "cannot write " + c.path + ": " + c.reason);
    EXPECT_EQ(FileNames(dir.Path()), names);  // nothing left behind
    ClearFaults();
  }
  EXPECT_EQ(FileBytes(path), before);
  EXPECT_TRUE(fs::is_empty(dir.Path() / "folder.json"));

  // A folder the user cannot write to (the superuser can).
  if (geteuid() != 0) {
    const fs::path locked = dir.Path() / "locked";
    fs::create_directories(locked);
    ASSERT_TRUE(SaveDocumentFile(old, (locked / "doc.json").string()));
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    std::string error;
    EXPECT_FALSE(SaveDocumentFile(doc, (locked / "doc.json").string(), &error));
    EXPECT_EQ(error, "cannot write " + (locked / "doc.json").string() + ": Permission denied");
    EXPECT_EQ(FileBytes((locked / "doc.json").string()), before);
    fs::permissions(locked, fs::perms::owner_all);
  }
  BaseDocument::Free(doc);
  BaseDocument::Free(old);
}

// A process whose writes stop at the file-size limit (as `ulimit -f` sets it) is not ended by the
// signal: the save of a document and of the preferences fails and says why, the old files stay
// whole and no temporary file is left beside them.
TEST(DocumentSave, AWritePastTheFileSizeLimitFailsAndLeavesTheOldFileWhole) {
  TempDir dir;
  const std::string path = dir.File("doc.json");
  SessionOptions options;
  options.prefsFile = dir.File("prefs.json");
  {
    Session session(options);
    BaseDocument* old = Document("old");
    ASSERT_TRUE(SaveDocumentFile(old, path));
    BaseDocument::Free(old);
    BaseContainer small;
    small.SetInt32(1, 1);
    SetWorldPluginData(600, small);
  }
  const std::string docBefore = FileBytes(path);
  const std::string prefsBefore = FileBytes(options.prefsFile);
  const std::set<std::string> names = FileNames(dir.Path());
  ASSERT_EQ(names, (std::set<std::string>{"doc.json", "prefs.json"}));

  const pid_t pid = fork();
  if (pid == 0) {
    Reset(options);
    const rlimit limit{4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    BaseDocument* doc = Document(std::string(100000, 'n'));
    std::string error;
    const bool saved = SaveDocumentFile(doc, path, &error);
    BaseDocument::Free(doc);
    BaseContainer big;
    big.SetString(1, String(std::string(100000, 'p')));
    SetWorldPluginData(600, big);
    const bool prefsSaved = Shutdown();
    const auto& notes = Recorded().notes;
    const bool said = error == "cannot write " + path + ": File too large" &&
                      std::count(notes.begin(), notes.end(),
                                 "the preferences are not saved: cannot write " +
                                     options.prefsFile + ": File too large") == 1;
    _exit(saved ? 4 : prefsSaved ? 5 : said ? 0 : 6);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(FileBytes(path), docBefore);
  EXPECT_EQ(FileBytes(options.prefsFile), prefsBefore);
  EXPECT_EQ(FileNames(dir.Path()), names);
}

TEST(DocumentSave, ASaveReplacesTheFileKeepingItsModeAndALinkToIt) {
  Session session;
  TempDir dir;
  BaseDocument* doc = Document("new");
  const std::string path = dir.Write("real.json", "old");
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  const std::string link = dir.File("link.json");
  fs::create_symlink(path, link);

  ASSERT_TRUE(SaveDocumentFile(doc, link));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(FileBytes(path), DocumentToJson(doc) + "\n");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(FileNames(dir.Path()), (std::set<std::string>{"link.json", "real.json"}));
  BaseDocument::Free(doc);
}

// Every place a float is written: a container value, a vector value, an object's position and a
// unit scale.
TEST(DocumentSave, NumbersThatJsonCannotHoldComeBackAsTheyWere) {
  Session session;
  TempDir dir;
  const Float values[] = {std::numeric_limits<Float>::quiet_NaN(),
                          std::numeric_limits<Float>::infinity(),
                          -std::numeric_limits<Float>::infinity()};
  auto same = [](Float a, Float b) { return std::isnan(a) ? std::isnan(b) : a == b; };
  for (const Float v : values) {
    SCOPED_TRACE(v);
    BaseDocument* doc = Document("house");
    BaseObject* op = doc->GetFirstObject();
    op->SetRelPos(Vector(v, 1.0, v));
    BaseTag* tag = op->MakeTag(Ttexture);
    tag->GetDataInstance()->SetFloat(30705, v);
    tag->GetDataInstance()->SetVector(30706, Vector(2.0, v, 3.0));
    doc->GetSettingsInstance(DOCUMENTSETTINGS_DOCUMENT)
        ->SetData(DOCUMENT_DOCUNIT,
                  GeData(CUSTOMDATATYPE_UNITSCALE, UnitScaleData(v, DOCUMENT_UNIT::MM)));
    const std::string path = dir.File("doc.json");
    ASSERT_TRUE(SaveDocumentFile(doc, path));
    std::string error;
    BaseDocument* copy = LoadDocumentFile(path, &error);
    ASSERT_NE(copy, nullptr) << error;
    BaseObject* op2 = copy->GetFirstObject();
    EXPECT_TRUE(same(op2->GetRelPos().x, v) && same(op2->GetRelPos().z, v));
    EXPECT_EQ(op2->GetRelPos().y, 1.0);
    const BaseContainer* data = op2->GetTag(Ttexture)->GetDataInstance();
    EXPECT_TRUE(same(data->GetFloat(30705), v));
    EXPECT_TRUE(same(data->GetVector(30706).y, v));
    EXPECT_EQ(data->GetVector(30706).x, 2.0);
    auto* us = static_cast<const UnitScaleData*>(
        copy->GetSettingsInstance(DOCUMENTSETTINGS_DOCUMENT)
            ->GetCustomDataType(DOCUMENT_DOCUNIT, CUSTOMDATATYPE_UNITSCALE));
    ASSERT_NE(us, nullptr);
    Float scale = 0.0;
    DOCUMENT_UNIT unit = DOCUMENT_UNIT::CM;
    us->GetUnitScale(scale, unit);
    EXPECT_TRUE(same(scale, v));
    EXPECT_EQ(DocumentToJson(copy), DocumentToJson(doc));
    BaseDocument::Free(copy);
    BaseDocument::Free(doc);
  }
  // Only those three texts stand for numbers.
  for (const char* text : {"\"NaN\"", "\"infinity\"", "\"1\"", "\"\""}) {
    std::string error;
    EXPECT_EQ(
        DocumentFromJson(
            std::string(
                R"({"format":"vorpa-host-document","objects":[{"type":5140,"data":[{"id":1,"type":"float","value":)") +
                text + "}]}]}",
            &error),
        nullptr)
        << text;
    EXPECT_EQ(error, "a float value is not a number");
  }
}

// Nesting of each kind at the deepest level a document file holds, and one level deeper.
enum class Nesting { Objects, Layers, Containers, ContainersInTheDeepestObject };

// A document whose objects, layers or container entries reach down to the level; or both its
// objects and the data of a tag on the deepest of them, the deepest file the writer writes.
BaseDocument* NestedDocument(Nesting kind, int levels) {
  BaseDocument* doc = BaseDocument::Alloc();
  if (kind == Nesting::Objects || kind == Nesting::ContainersInTheDeepestObject) {
    BaseObject* parent = nullptr;
    for (int i = 0; i < levels; ++i) {
      BaseObject* op = BaseObject::Alloc(Onull);
      doc->InsertObject(op, parent, nullptr);
      parent = op;
    }
    if (kind == Nesting::ContainersInTheDeepestObject)
      parent->MakeTag(Ttexture)->SetData(host_test::NestedContainer(levels), false);
  } else if (kind == Nesting::Layers) {
    const std::string text = R"({"format":"vorpa-host-document","layers":[{"type":)" +
                             std::to_string(Olayer) + R"(,"name":"layer"}]})";
    BaseList2D* parent = nullptr;
    for (int i = 0; i < levels; ++i) {
      BaseDocument* withLayer = DocumentFromJson(text);
      BaseList2D* layer = withLayer->GetLayerObjectRoot()->GetFirst();
      layer->Remove();
      BaseDocument::Free(withLayer);
      if (parent == nullptr)
        doc->GetLayerObjectRoot()->InsertLast(layer);
      else
        layer->InsertUnderLast(parent);
      parent = layer;
    }
  } else {
    BaseObject* op = BaseObject::Alloc(Onull);
    op->SetData(host_test::NestedContainer(levels), false);
    doc->InsertObject(op, nullptr, nullptr);
  }
  return doc;
}

TEST(DocumentSave, TheWriterAndTheReaderHoldTheSameDepth) {
  Session session;
  TempDir dir;
  const std::string path = dir.File("doc.json");
  const struct {
    const char* name;
    Nesting kind;
  } kinds[] = {{"objects", Nesting::Objects},
               {"layers", Nesting::Layers},
               {"containers", Nesting::Containers},
               {"containers in the deepest object", Nesting::ContainersInTheDeepestObject}};
  for (const auto& k : kinds) {
    for (const int levels : {kMaxFileNesting - 1, kMaxFileNesting, kMaxFileNesting + 1}) {
      SCOPED_TRACE(std::string(k.name) + " " + std::to_string(levels));
      BaseDocument* doc = NestedDocument(k.kind, levels);
      std::string error;
      if (levels <= kMaxFileNesting) {
        ASSERT_TRUE(SaveDocumentFile(doc, path, &error)) << error;
        BaseDocument* copy = LoadDocumentFile(path, &error);
        ASSERT_NE(copy, nullptr) << error;
        EXPECT_EQ(DocumentToJson(copy), DocumentToJson(doc));
        BaseDocument::Free(copy);
      } else {
        const std::string before = FileBytes(path);
        EXPECT_FALSE(SaveDocumentFile(doc, path, &error));
        EXPECT_EQ(error, "cannot write " + path + ": the document nests deeper than " +
                             std::to_string(kMaxFileNesting) + " levels");
        EXPECT_EQ(FileBytes(path), before);
        EXPECT_EQ(DocumentToJson(doc, 2, &error), "");
      }
      BaseDocument::Free(doc);
    }
  }
  // Read by hand: an empty list of children at the deepest level is read, one more level is not.
  for (const int levels : {kMaxFileNesting, kMaxFileNesting + 1}) {
    std::string objects;
    for (int i = 0; i < levels; ++i) objects += R"({"type":5140,"children":[)";
    for (int i = 0; i < levels; ++i) objects += "]}";
    std::string error;
    BaseDocument* doc =
        DocumentFromJson(R"({"format":"vorpa-host-document","objects":[)" + objects + "]}", &error);
    EXPECT_EQ(doc != nullptr, levels <= kMaxFileNesting) << levels << " " << error;
    BaseDocument::Free(doc);
  }
}

// A document with an imported wall: a polygon object with phong and UVW tags and broken phong
// edges, and an instance of it.
BaseDocument* WallDocument() {
  BaseDocument* doc = BaseDocument::Alloc();
  PolygonObject* wall = PolygonObject::Alloc(5, 2);
  wall->SetName(String("Wall"));
  const Vector points[] = {Vector(0, 0, 0), Vector(400, 0, 0), Vector(400, 250, 0),
                           Vector(0, 250, 0), Vector(200, 300.125, -1e-9)};
  std::copy(std::begin(points), std::end(points), wall->GetPointW());
  wall->GetPolygonW()[0] = CPolygon(0, 1, 2, 3);
  wall->GetPolygonW()[1] = CPolygon(3, 2, 4);
  wall->SetBrokenPhongEdges({0b0101, 0b1000});
  wall->SetPhong(true, true, 0.5);
  UVWTag* uvw = UVWTag::Alloc(2);
  wall->InsertTag(uvw, wall->GetLastTag());
  UVWTag::SetSlow(uvw->GetDataAddressW(), 0,
                  UVWStruct(Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0), Vector(0, 1, 0)));
  UVWTag::SetSlow(uvw->GetDataAddressW(), 1,
                  UVWStruct(Vector(0, 1, 0), Vector(1, 1, 0), Vector(0.5, 1.25, 0.75),
                            Vector(0.5, 1.25, 0.75)));
  doc->InsertObject(wall, nullptr, nullptr);
  BaseObject* copy = BaseObject::Alloc(Oinstance);
  copy->SetName(String("Wall copy"));
  copy->GetDataInstance()->SetLink(INSTANCEOBJECT_LINK, wall);
  doc->InsertObject(copy, nullptr, wall);
  return doc;
}

TEST(DocumentSave, GeometryTagsAndInstanceLinksComeBackAsTheyWere) {
  Session session;
  TempDir dir;
  BaseDocument* doc = WallDocument();
  const std::string path = dir.File("doc.json");
  std::string error;
  ASSERT_TRUE(SaveDocumentFile(doc, path, &error)) << error;
  // The flat lists of numbers stand on one line each.
  EXPECT_NE(FileBytes(path).find(R"("polygons": [0,1,2,3,3,2,4,4],)"), std::string::npos);
  EXPECT_NE(FileBytes(path).find(R"("phongBreaks": [5,8])"), std::string::npos);
  BaseDocument* copy = LoadDocumentFile(path, &error);
  ASSERT_NE(copy, nullptr) << error;
  EXPECT_EQ(DocumentToJson(copy), DocumentToJson(doc));

  PolygonObject* wall = ToPoly(copy->GetFirstObject());
  ASSERT_NE(wall, nullptr);
  PolygonObject* original = ToPoly(doc->GetFirstObject());
  ASSERT_EQ(wall->GetPointCount(), 5);
  ASSERT_EQ(wall->GetPolygonCount(), 2);
  for (Int32 i = 0; i < 5; ++i) EXPECT_EQ(wall->GetPointR()[i], original->GetPointR()[i]) << i;
  EXPECT_EQ(wall->GetPolygonR()[0], CPolygon(0, 1, 2, 3));
  EXPECT_EQ(wall->GetPolygonR()[1], CPolygon(3, 2, 4));
  EXPECT_EQ(wall->GetBrokenPhongEdges(), (std::vector<UChar>{5, 8}));
  const BaseTag* phong = wall->GetTag(Tphong);
  ASSERT_NE(phong, nullptr);
  EXPECT_TRUE(phong->GetDataInstance()->GetBool(PHONGTAG_PHONG_ON));
  EXPECT_TRUE(phong->GetDataInstance()->GetBool(PHONGTAG_PHONG_ANGLELIMIT));
  EXPECT_EQ(phong->GetDataInstance()->GetFloat(PHONGTAG_PHONG_ANGLE), 0.5);
  auto* uvw = static_cast<UVWTag*>(wall->GetTag(Tuvw));
  ASSERT_NE(uvw, nullptr);
  ASSERT_EQ(uvw->GetDataCount(), 2);
  UVWStruct s;
  UVWTag::GetSlow(uvw->GetDataAddressR(), 1, s);
  EXPECT_EQ(s.a, Vector(0, 1, 0));
  EXPECT_EQ(s.c, Vector(0.5, 1.25, 0.75));
  EXPECT_EQ(s.d, Vector(0.5, 1.25, 0.75));
  BaseObject* instance = wall->GetNext();
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->GetDataInstance()->GetLink(INSTANCEOBJECT_LINK), wall);

  EXPECT_EQ(ObjectTree(copy),
            "Document: \n  Wall (Polygon) [Phong, UVW] points=5 polygons=2\n"
            "  Wall copy (Instance) link=\"Wall\"\n");
  instance->GetDataInstance()->SetLink(INSTANCEOBJECT_LINK, nullptr);
  EXPECT_NE(ObjectTree(copy).find("  Wall copy (Instance) link=none\n"), std::string::npos);
  BaseDocument::Free(copy);
  BaseDocument::Free(doc);
}

// Geometry that does not fit together is not saved, so that every saved document reads.
TEST(DocumentSave, GeometryThatDoesNotFitIsNotSaved) {
  Session session;
  TempDir dir;
  const std::string path = dir.File("doc.json");
  const struct {
    const char* name;
    std::function<void(PolygonObject*)> spoil;
    const char* reason;
  } cases[] = {
      {"corner past the points", [](PolygonObject* op) { op->GetPolygonW()[1].d = 5; },
       "a polygon corner is not one of its points"},
      {"negative corner", [](PolygonObject* op) { op->GetPolygonW()[0].a = -1; },
       "a polygon corner is not one of its points"},
      {"phong breaks",
       [](PolygonObject* op) {
         op->SetBrokenPhongEdges({1, 2, 3});
       },
       "the phong breaks are not one per polygon"},
      {"UVW count", [](PolygonObject* op) { static_cast<UVWTag*>(op->GetTag(Tuvw))->Resize(3); },
       "a UVW tag does not have one set of corners per polygon"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BaseDocument* doc = WallDocument();
    c.spoil(ToPoly(doc->GetFirstObject()));
    std::string error;
    EXPECT_FALSE(SaveDocumentFile(doc, path, &error));
    EXPECT_EQ(error, "cannot write " + path + ": the object \"Wall\": " + c.reason);
    EXPECT_FALSE(fs::exists(path));
    BaseDocument::Free(doc);
  }
}

// UVW corners for two polygons.
std::string TwoUvwSets() {
  std::string list = "[0";
  for (int i = 1; i < 24; ++i) list += ",0";
  return list + "]";
}

TEST(DocumentSave, AHostileDocumentWithGeometryIsRefused) {
  Session session;
  const std::string poly = std::to_string(Opolygon);
  const std::string null = std::to_string(Onull);
  const std::string uvw = std::to_string(Tuvw);
  // A triangle on three points, one UVW set: each case replaces one part.
  auto doc = [&](const std::string& type, const std::string& points, const std::string& polygons,
                 const std::string& extra, const std::string& corners) {
    std::string object = R"({"type":)" + type;
    if (!points.empty()) object += R"(,"points":)" + points;
    if (!polygons.empty()) object += R"(,"polygons":)" + polygons;
    object += extra;
    if (!corners.empty()) object += R"(,"tags":[{"type":)" + uvw + R"(,"uvw":)" + corners + "}]";
    return R"({"format":"vorpa-host-document","objects":[)" + object + "}]}";
  };
  const std::string points = "[0,0,0,1,0,0,1,1,0]";
  const std::string triangle = "[0,1,2,2]";
  const std::string corners = "[0,0,0,1,0,0,1,1,0,1,1,0]";
  std::string error;
  BaseDocument* fine = DocumentFromJson(doc(poly, points, triangle, "", corners), &error);
  ASSERT_NE(fine, nullptr) << error;
  EXPECT_EQ(ToPoly(fine->GetFirstObject())->GetPolygonCount(), 1);
  BaseDocument::Free(fine);

  const struct {
    const char* name;
    std::string json;
    const char* error;
  } cases[] = {
      {"corner past the points", doc(poly, points, "[0,1,3,3]", "", corners),
       "a polygon corner is not one of its points"},
      {"negative corner", doc(poly, points, "[0,-1,2,2]", "", corners),
       "a polygon corner is not one of its points"},
      {"corner too large", doc(poly, points, "[0,1,2,4294967298]", "", corners),
       "a polygon corner is not a whole number in range"},
      {"fractional corner", doc(poly, points, "[0,1,1.5,2]", "", corners),
       "a polygon corner is not a whole number in range"},
      {"polygons without points", doc(poly, "", triangle, "", corners),
       "a polygon corner is not one of its points"},
      {"points not in threes", doc(poly, "[0,0,0,1]", "[]", "", ""),
       "points must be a list of 3 numbers each"},
      {"points not a list", doc(poly, R"({"x":1})", triangle, "", corners),
       "points must be a list of 3 numbers each"},
      {"a point is text", doc(poly, R"([0,0,0,1,0,0,1,"one",0])", triangle, "", corners),
       "points holds a value that is not a number"},
      {"polygons not in fours", doc(poly, points, "[0,1,2]", "", corners),
       "polygons must be a list of 4 numbers each"},
      {"phong breaks not per polygon",
       doc(poly, points, triangle, R"(,"phongBreaks":[1,2])", corners),
       "the phong breaks are not one per polygon"},
      {"phong break out of range", doc(poly, points, triangle, R"(,"phongBreaks":[256])", corners),
       "a phong break is not a whole number in range"},
      {"UVW count", doc(poly, points, triangle, "", "[0,0,0,1,0,0,1,1,0,1,1]"),
       "UVW corners must be a list of 12 numbers each"},
      {"UVW for two polygons", doc(poly, points, triangle, "", TwoUvwSets()),
       "a UVW tag does not have one set of corners per polygon"},
      {"UVW tag without corners", doc(poly, points, triangle, "", "[]"),
       "a UVW tag does not have one set of corners per polygon"},
      {"UVW on a null", doc(null, "", "", "", corners),
       "a UVW tag does not have one set of corners per polygon"},
      {"points on a null", doc(null, points, "", "", ""),
       "only a polygon object has points, polygons and phong breaks"},
      {"corners on another tag",
       R"({"format":"vorpa-host-document","objects":[{"type":)" + null + R"(,"tags":[{"type":)" +
           std::to_string(Tphong) + R"(,"uvw":[]}]}]})",
       "only a UVW tag has UVW corners"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    error.clear();
    EXPECT_EQ(DocumentFromJson(c.json, &error), nullptr) << c.json;
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
