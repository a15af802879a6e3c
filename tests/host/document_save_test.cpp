// Saving the host's document file: a failed save leaves the old file whole and says why, numbers
// that JSON cannot hold come back as they were, and what the writer writes the reader reads.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>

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
enum class Nesting { Objects, Layers, Containers };

// A document whose objects, layers or container entries reach down to the level.
BaseDocument* NestedDocument(Nesting kind, int levels) {
  BaseDocument* doc = BaseDocument::Alloc();
  if (kind == Nesting::Objects) {
    BaseObject* parent = nullptr;
    for (int i = 0; i < levels; ++i) {
      BaseObject* op = BaseObject::Alloc(Onull);
      doc->InsertObject(op, parent, nullptr);
      parent = op;
    }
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
               {"containers", Nesting::Containers}};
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

}  // namespace
