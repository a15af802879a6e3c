// Saving the host's document file: a failed save leaves the old file whole and says why, numbers
// that JSON cannot hold come back as they were, and what the writer writes the reader reads.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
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
#include "ChildProcess.h"
#include "KilledSave.h"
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
  // The caller owns the returned document and frees it with BaseDocument::Free.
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
  // The old document is saved first so that each failing save below has an existing file to keep;
  // before holds its exact bytes for the check at the end.
  ASSERT_TRUE(SaveDocumentFile(old, path));
  const std::string before = FileBytes(path);
  // An empty folder named folder.json makes the target of the second case a directory, which a
  // save cannot replace.
  fs::create_directories(dir.Path() / "folder.json");

  struct Case {
    const char* name;
    std::string path;
    std::function<void()> arrange;
    const char* reason;
  };
  // Each case pairs a setup with the system's reason text expected after "cannot write <path>: ":
  // the first injects a write fault on doc.json, the second needs no setup because the folder
  // already stands in the way.
  const Case cases[] = {
      {"full disk", path, [] { InjectFault(Fault::FileWrite, "doc.json"); },
       "No space left on device"},
      {"a folder in the way", dir.File("folder.json"), [] {}, "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The names are taken before the setup, so the check after the save shows that a failed save
    // leaves no extra file, temporary or otherwise, in the folder.
    const std::set<std::string> names = FileNames(dir.Path());
    c.arrange();
    std::string error;
    EXPECT_FALSE(SaveDocumentFile(doc, c.path, &error));
    EXPECT_EQ(error, "cannot write " + c.path + ": " + c.reason);
    EXPECT_EQ(FileNames(dir.Path()), names);  // nothing left behind
    // Clears injected faults so that none carries over into the next case.
    ClearFaults();
  }
  // After both failures doc.json still holds the old bytes and folder.json is still an empty
  // folder.
  EXPECT_EQ(FileBytes(path), before);
  EXPECT_TRUE(fs::is_empty(dir.Path() / "folder.json"));

  // A folder the user cannot write to (the superuser can).
  if (geteuid() != 0) {
    const fs::path locked = dir.Path() / "locked";
    fs::create_directories(locked);
    ASSERT_TRUE(SaveDocumentFile(old, (locked / "doc.json").string()));
    // The folder keeps read and search rights but loses write, so the save of the new document is
    // refused with the system's "Permission denied" while the old file stays readable.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    std::string error;
    EXPECT_FALSE(SaveDocumentFile(doc, (locked / "doc.json").string(), &error));
    EXPECT_EQ(error, "cannot write " + (locked / "doc.json").string() + ": Permission denied");
    EXPECT_EQ(FileBytes((locked / "doc.json").string()), before);
    // Owner rights are given back so that the folder and its file can be removed afterwards.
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
  // The session's preferences go to a file in the test folder, so the preferences written when a
  // session ends land beside doc.json.
  SessionOptions options;
  options.prefsFile = dir.File("prefs.json");
  {
    Session session(options);
    BaseDocument* old = Document("old");
    ASSERT_TRUE(SaveDocumentFile(old, path));
    BaseDocument::Free(old);
    BaseContainer small;
    small.SetInt32(1, 1);
    // A small container is stored as world plugin data; ending the session at the close of this
    // block writes it into the preferences file.
    SetWorldPluginData(600, small);
  }
  const std::string docBefore = FileBytes(path);
  const std::string prefsBefore = FileBytes(options.prefsFile);
  const std::set<std::string> names = FileNames(dir.Path());
  // Exactly these two files exist before the child runs; the last check compares the folder
  // against this set.
  ASSERT_EQ(names, (std::set<std::string>{"doc.json", "prefs.json"}));

  // The size limit is set only in a forked child, so this process's writes stay free; the child's
  // exit code reports the outcome: 3 when the limit cannot be set, 4 when the document was saved,
  // 5 when the preferences were saved, 6 when a message was missing or different, 0 when both
  // saves failed with the expected messages.
  const pid_t pid = fork();
  if (pid == 0) {
    // Reset(options) gives the child a fresh session that uses the same preferences file.
    Reset(options);
    // A 4096-byte limit, soft and hard; the 100000-character object name makes the document text
    // far larger than that, so its write runs past the limit.
    const rlimit limit{4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    BaseDocument* doc = Document(std::string(100000, 'n'));
    std::string error;
    const bool saved = SaveDocumentFile(doc, path, &error);
    BaseDocument::Free(doc);
    BaseContainer big;
    big.SetString(1, String(std::string(100000, 'p')));
    SetWorldPluginData(600, big);
    // The 100000-character string stored just before makes the preferences pass the limit too;
    // Shutdown answers whether they were saved.
    const bool prefsSaved = Shutdown();
    const auto& notes = Recorded().notes;
    // The preferences message must be recorded exactly once among the notes, not merely appear.
    const bool said = error == "cannot write " + path + ": File too large" &&
                      std::count(notes.begin(), notes.end(),
                                 "the preferences are not saved: cannot write " +
                                     options.prefsFile + ": File too large") == 1;
    _exit(saved ? 4 : prefsSaved ? 5 : said ? 0 : 6);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A child ended by a signal, such as SIGXFSZ from writing past the limit, fails here and prints
  // the signal number instead of an exit code.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(FileBytes(path), docBefore);
  EXPECT_EQ(FileBytes(options.prefsFile), prefsBefore);
  EXPECT_EQ(FileNames(dir.Path()), names);
}

// A save removes from its folder the temporaries of saves that were killed, only when they carry
// this system's mark, are at least the minimum age and their process is gone: a fresh one, one of a
// host in another container (a process id namespace of its own, with an id that names no process
// here) and names that only look like one stay.
TEST(DocumentSave, ASaveRemovesOnlyThisSystemsOldTemporariesOfKilledSaves) {
  // Aged leftovers are made a minute older than the minimum age, so they are past it without
  // depending on exact timing.
  const long old = kStaleTemporarySeconds + 60;
  // A process id that names no running process; the other-container case runs its killed save
  // under this id inside a new process id namespace.
  const pid_t gone = vtest::GoneProcessId();
  std::string skip;
  // The temporary that a save of doc.json in the folder leaves when it is killed; "" for none.
  const auto killed = [&](const fs::path& folder, bool otherContainer) {
    const std::string path = (folder / "doc.json").string();
    vtest::ChildEnd end;
    if (otherContainer) {
      const std::string why = vtest::RunInNewPidNamespace(
          gone, [&] { return vtest::KilledHostSave(path); }, &end);
      // A non-empty reason means the namespace could not be made; that case is passed over in the
      // checks below and the whole test is reported as skipped at the end.
      if (!why.empty()) skip = why;
    } else {
      end = vtest::RunInChild([&] { return vtest::KilledHostSave(path); });
    }
    const std::vector<std::string> left = vtest::HostTemporaries(folder);
    return end.signal == SIGXFSZ && left.size() == 1 ? left[0] : std::string();
  };
  // Names that differ from a real one (".doc.json.vorpa-tmp-MARK-PID-XXXXXX") in one place.
  const size_t markAt = std::string(".doc.json.vorpa-tmp-").size();
  // Each case says where its leftover comes from, how its name is changed, how many seconds its
  // times are set back, and whether the later save must remove it.
  const struct {
    const char* what;
    bool otherContainer;
    std::function<std::string(std::string)> rename;  // null: the name as it was left
    long age;
    bool removed;
  } cases[] = {
      {"killed an hour ago", false, nullptr, old, true},
      {"killed just now", false, nullptr, 0, false},
      {"killed in another container an hour ago", true, nullptr, old, false},
      {"another mark", false,
       [&](std::string n) { return n.replace(markAt, 16, "0123456789abcdef"); }, old, false},
      {"no mark", false, [&](std::string n) { return n.erase(markAt, 17); }, old, false},
      {"a suffix", false, [](std::string n) { return n + ".bak"; }, old, false},
      {"a short ending", false, [](std::string n) { return n.substr(0, n.size() - 1); }, old,
       false},
      {"not hidden", false, [](std::string n) { return n.substr(1); }, old, false},
  };
  // The leftovers are made first, each in a folder of its own, by processes without this one's
  // session.
  TempDir dir;
  // names[i] is the leftover in folder i, "" when the killed save did not end as expected;
  // names.size() gives each case a folder of its own, named by its index.
  std::vector<std::string> names;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = dir.Path() / std::to_string(names.size());
    fs::create_directory(folder);
    std::string name = killed(folder, c.otherContainer);
    // Only an existing leftover is renamed; a failed case keeps its empty name.
    if (!name.empty() && c.rename) {
      const std::string renamed = c.rename(name);
      fs::rename(folder / name, folder / renamed);
      name = renamed;
    }
    if (!name.empty()) {
      // SetTimesBack ages the file by c.age seconds; an age of 0 leaves "killed just now" fresh,
      // below the minimum age.
      EXPECT_TRUE(vtest::SetTimesBack((folder / name).string(), c.age));
    }
    names.push_back(name);
  }
  // Each folder now gets one save of its own doc.json, so each case is judged by the save made in
  // its own folder.
  Session session;
  BaseDocument* doc = Document("saved");
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    if (cases[i].otherContainer && !skip.empty()) continue;
    // An empty name means the leftover was not made as the case needs, and the checks stop here
    // rather than judging a missing file.
    ASSERT_FALSE(names[i].empty());
    const fs::path folder = dir.Path() / std::to_string(i);
    ASSERT_TRUE(SaveDocumentFile(doc, (folder / "doc.json").string()));
    // A removed leftover must be gone; a kept one must still exist under its possibly changed
    // name.
    EXPECT_EQ(fs::exists(folder / names[i]), !cases[i].removed);
  }
  BaseDocument::Free(doc);
  if (!skip.empty()) GTEST_SKIP() << skip;
}

// The target is a symbolic link to real.json with mode 0600: the save must write through the link,
// keep the link a link, keep the mode and leave no other file in the folder.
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
  // The saved file holds exactly DocumentToJson's text followed by one newline.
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
  // NaN and both infinities, values a JSON number cannot express.
  const Float values[] = {std::numeric_limits<Float>::quiet_NaN(),
                          std::numeric_limits<Float>::infinity(),
                          -std::numeric_limits<Float>::infinity()};
  // NaN never equals itself, so any NaN counts as the same as a NaN; other values must be equal.
  auto same = [](Float a, Float b) { return std::isnan(a) ? std::isnan(b) : a == b; };
  for (const Float v : values) {
    SCOPED_TRACE(v);
    BaseDocument* doc = Document("house");
    BaseObject* op = doc->GetFirstObject();
    // Only x and z take the value, while y stays 1.0, so the check after loading also shows the
    // other component is untouched.
    op->SetRelPos(Vector(v, 1.0, v));
    BaseTag* tag = op->MakeTag(Ttexture);
    tag->GetDataInstance()->SetFloat(30705, v);
    tag->GetDataInstance()->SetVector(30706, Vector(2.0, v, 3.0));
    // The value is stored as the scale of the document's unit, the fourth place a float is
    // written.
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
    // The reloaded document writes the same text as the original, so every part not checked one by
    // one also survived.
    EXPECT_EQ(DocumentToJson(copy), DocumentToJson(doc));
    BaseDocument::Free(copy);
    BaseDocument::Free(doc);
  }
  // Only those three texts stand for numbers.
  for (const char* text : {"\"NaN\"", "\"infinity\"", "\"1\"", "\"\""}) {
    std::string error;
    // Each listed text, quoted as the value of a float entry of a null object, must be refused:
    // reading answers null and the error names the float; even a quoted ordinary number and the
    // empty text are refused.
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
  // The caller owns the returned document; levels counts levels from the top, so 1 gives a single
  // object, layer or container with nothing under it.
  BaseDocument* doc = BaseDocument::Alloc();
  if (kind == Nesting::Objects || kind == Nesting::ContainersInTheDeepestObject) {
    BaseObject* parent = nullptr;
    for (int i = 0; i < levels; ++i) {
      BaseObject* op = BaseObject::Alloc(Onull);
      doc->InsertObject(op, parent, nullptr);
      parent = op;
    }
    // parent is the last object made, the deepest one; the container built by
    // host_test::NestedContainer(levels) becomes the data of a tag on it, adding container depth
    // below the deepest object.
    if (kind == Nesting::ContainersInTheDeepestObject)
      parent->MakeTag(Ttexture)->SetData(host_test::NestedContainer(levels), false);
  } else if (kind == Nesting::Layers) {
    // Each layer is taken from a one-layer document read from this text and then placed under the
    // layer made before it, the first one at the top of the layer list.
    const std::string text = R"({"format":"vorpa-host-document","layers":[{"type":)" +
                             std::to_string(Olayer) + R"(,"name":"layer"}]})";
    BaseList2D* parent = nullptr;
    for (int i = 0; i < levels; ++i) {
      BaseDocument* withLayer = DocumentFromJson(text);
      BaseList2D* layer = withLayer->GetLayerObjectRoot()->GetFirst();
      // The layer is removed from its document before that document is freed, so it survives the
      // Free.
      layer->Remove();
      BaseDocument::Free(withLayer);
      if (parent == nullptr)
        doc->GetLayerObjectRoot()->InsertLast(layer);
      else
        layer->InsertUnderLast(parent);
      parent = layer;
    }
  } else {
    // A single top-level object whose data is the nested container.
    BaseObject* op = BaseObject::Alloc(Onull);
    op->SetData(host_test::NestedContainer(levels), false);
    doc->InsertObject(op, nullptr, nullptr);
  }
  return doc;
}

// For each kind, levels just below, at and one past kMaxFileNesting: up to the limit the saved
// file reads back to the same text; past it the save fails with the nesting message, keeps the
// previous file, and DocumentToJson called with 2 and an error string answers "".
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
        // The file here is the one saved at exactly kMaxFileNesting in the step before, so the
        // refused save must leave those bytes.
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
    // Each level opens one object of type 5140, the type the writer gives null objects in
    // kEveryKindText, with a children list; the innermost list is empty, so levels counts the
    // objects.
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
  // Five points and two polygons; 300.125 and -1e-9 check that the float text reads back to the
  // exact same number.
  BaseDocument* doc = BaseDocument::Alloc();
  PolygonObject* wall = PolygonObject::Alloc(5, 2);
  wall->SetName(String("Wall"));
  const Vector points[] = {Vector(0, 0, 0), Vector(400, 0, 0), Vector(400, 250, 0),
                           Vector(0, 250, 0), Vector(200, 300.125, -1e-9)};
  std::copy(std::begin(points), std::end(points), wall->GetPointW());
  wall->GetPolygonW()[0] = CPolygon(0, 1, 2, 3);
  // A triangle repeats its third corner, so CPolygon(3, 2, 4) is written as 3,2,4,4 in the polygon
  // list.
  wall->GetPolygonW()[1] = CPolygon(3, 2, 4);
  // One phong-break byte per polygon: 0b0101 is 5 and 0b1000 is 8, the numbers "phongBreaks" holds
  // in the saved text.
  wall->SetBrokenPhongEdges({0b0101, 0b1000});
  // SetPhong adds the phong tag, which appears in the saved text as the first tag, with two int32
  // entries of 1 and a float entry of 0.5.
  wall->SetPhong(true, true, 0.5);
  UVWTag* uvw = UVWTag::Alloc(2);
  // Inserting after the last tag places the UVW tag behind the phong tag, the order of refs 7 and
  // 8 in the saved text.
  wall->InsertTag(uvw, wall->GetLastTag());
  UVWTag::SetSlow(uvw->GetDataAddressW(), 0,
                  UVWStruct(Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0), Vector(0, 1, 0)));
  // The second polygon is a triangle, yet its UVW set still holds four corners, with c and d
  // equal; each set is written as 12 numbers.
  UVWTag::SetSlow(uvw->GetDataAddressW(), 1,
                  UVWStruct(Vector(0, 1, 0), Vector(1, 1, 0), Vector(0.5, 1.25, 0.75),
                            Vector(0.5, 1.25, 0.75)));
  doc->InsertObject(wall, nullptr, nullptr);
  // The instance links to the wall and goes in after it, since the third argument of InsertObject
  // is the predecessor, so it is the second top-level object.
  BaseObject* copy = BaseObject::Alloc(Oinstance);
  copy->SetName(String("Wall copy"));
  copy->GetDataInstance()->SetLink(INSTANCEOBJECT_LINK, wall);
  doc->InsertObject(copy, nullptr, wall);
  return doc;
}

// The wall document with something of every other kind a document file holds: nested layers, a
// material with channel data and shaders, a group with a child, and values of every type.
BaseDocument* EveryKindDocument() {
  BaseDocument* doc = WallDocument();
  LayerObject* layer = LayerObject::Alloc();
  layer->SetName(String("Walls"));
  doc->GetLayerObjectRoot()->InsertLast(layer);
  LayerObject* inner = LayerObject::Alloc();
  inner->SetName(String("Inner \"quoted\" \u00e9"));
  inner->InsertUnderLast(layer);
  // The wall is put on the outer layer, written as "layer": 1, the ref of that layer; objects
  // without a layer write null.
  doc->GetFirstObject()->SetLayerObject(layer);
  BaseMaterial* mat = BaseMaterial::Alloc(Mmaterial);
  mat->SetName(String("Brick"));
  BaseContainer colour;
  colour.SetVector(1000, Vector(0.5, 0.25, 1));
  // The colour channel's data is written under the material's "channels" with id 0.
  mat->GetChannel(CHANNEL_COLOR)->SetData(colour);
  BaseShader* shader = BaseShader::Alloc(Xbitmap);
  shader->GetDataInstance()->SetFilename(1000, Filename(String("tex/brick.jpg")));
  mat->InsertShader(shader);
  // The second shader goes under the first, so it is written in the first shader's children list.
  shader->InsertShader(BaseShader::Alloc(Xbitmap));
  doc->InsertMaterial(mat, nullptr);
  BaseObject* group = BaseObject::Alloc(Onull);
  group->SetName(String("Group"));
  group->SetRelPos(Vector(1.5, -2, 3));
  group->SetEditorMode(MODE::OFF);
  // The group goes after the wall's instance, the first object's next, making it the third
  // top-level object.
  doc->InsertObject(group, nullptr, doc->GetFirstObject()->GetNext());
  BaseObject* child = BaseObject::Alloc(Onull);
  child->SetName(String("Child"));
  doc->InsertObject(child, group, nullptr);
  BaseTag* tag = child->MakeTag(Ttexture);
  BaseContainer* data = tag->GetDataInstance();
  data->SetInt32(1, 7);
  // 1 << 40 is 1099511627776, past the Int32 range, so the entry is written with type "int64".
  data->SetData(2, GeData(Int64(1) << 40));
  data->SetFloat(3, 0.1);
  data->SetString(4, String("text"));
  // A link to the material is written as its ref, 3; the null link at id 6 is written as null.
  data->SetLink(5, mat);
  data->SetLink(6, nullptr);
  BaseContainer nested;
  nested.SetInt32(10, 1);
  BaseContainer empty;
  // The empty container is written as an empty list, checking that nesting holds with nothing
  // inside.
  nested.SetContainer(11, empty);
  data->SetContainer(7, nested);
  Gradient gradient;
  // The knot fields are written in this order as col, brightness, pos, bias, index and
  // interpolation.
  gradient.InsertKnot(GradientKnot{Vector(1, 0, 0), 1.0, 0.25, 0.5, 1, 2});
  gradient.SetData(3, GeData(Int32(4)));
  data->SetData(8, GeData(CUSTOMDATATYPE_GRADIENT, gradient));
  return doc;
}

// The text the writer wrote for the document of every kind before it wrote as a stream.
const char* const kEveryKindText = R"json({
  "format": "vorpa-host-document",
  "version": 1,
  "name": "",
  "path": "",
  "settings": [
    {
      "id": 2117,
      "type": "unitscale",
      "value": {
        "scale": 1.0,
        "unit": 3
      }
    }
  ],
  "layers": [
    {
      "ref": 1,
      "type": 1900010,
      "name": "Walls",
      "data": [],
      "children": [
        {
          "ref": 2,
          "type": 1900010,
          "name": "Inner \"quoted\" é",
          "data": []
        }
      ]
    }
  ],
  "materials": [
    {
      "ref": 3,
      "type": 5703,
      "name": "Brick",
      "data": [],
      "channels": [
        {
          "id": 0,
          "data": [
            {
              "id": 1000,
              "type": "vector",
              "value": [
                0.5,
                0.25,
                1.0
              ]
            }
          ]
        }
      ],
      "children": [
        {
          "ref": 4,
          "type": 5833,
          "name": "",
          "data": [
            {
              "id": 1000,
              "type": "filename",
              "value": "tex/brick.jpg"
            }
          ],
          "children": [
            {
              "ref": 5,
              "type": 5833,
              "name": "",
              "data": []
            }
          ]
        }
      ]
    }
  ],
  "objects": [
    {
      "ref": 6,
      "type": 5100,
      "name": "Wall",
      "data": [],
      "position": [
        0.0,
        0.0,
        0.0
      ],
      "rotation": [
        0.0,
        0.0,
        0.0
      ],
      "scale": [
        1.0,
        1.0,
        1.0
      ],
      "editorMode": 2,
      "renderMode": 2,
      "layer": 1,
      "points": [0.0,0.0,0.0,400.0,0.0,0.0,400.0,250.0,0.0,0.0,250.0,0.0,200.0,300.125,-1e-09],
      "polygons": [0,1,2,3,3,2,4,4],
      "phongBreaks": [5,8],
      "tags": [
        {
          "ref": 7,
          "type": 1900020,
          "name": "",
          "data": [
            {
              "id": 1002,
              "type": "int32",
              "value": 1
            },
            {
              "id": 1000,
              "type": "int32",
              "value": 1
            },
            {
              "id": 1001,
              "type": "float",
              "value": 0.5
            }
          ]
        },
        {
          "ref": 8,
          "type": 5671,
          "name": "",
          "data": [],
          "uvw": [0.0,0.0,0.0,1.0,0.0,0.0,1.0,1.0,0.0,0.0,1.0,0.0,0.0,1.0,0.0,1.0,1.0,0.0,0.5,1.25,0.75,0.5,1.25,0.75]
        }
      ],
      "children": []
    },
    {
      "ref": 9,
      "type": 5126,
      "name": "Wall copy",
      "data": [
        {
          "id": 1001,
          "type": "link",
          "value": 6
        }
      ],
      "position": [
        0.0,
        0.0,
        0.0
      ],
      "rotation": [
        0.0,
        0.0,
        0.0
      ],
      "scale": [
        1.0,
        1.0,
        1.0
      ],
      "editorMode": 2,
      "renderMode": 2,
      "layer": null,
      "tags": [],
      "children": []
    },
    {
      "ref": 10,
      "type": 5140,
      "name": "Group",
      "data": [],
      "position": [
        1.5,
        -2.0,
        3.0
      ],
      "rotation": [
        0.0,
        0.0,
        0.0
      ],
      "scale": [
        1.0,
        1.0,
        1.0
      ],
      "editorMode": 1,
      "renderMode": 2,
      "layer": null,
      "tags": [],
      "children": [
        {
          "ref": 11,
          "type": 5140,
          "name": "Child",
          "data": [],
          "position": [
            0.0,
            0.0,
            0.0
          ],
          "rotation": [
            0.0,
            0.0,
            0.0
          ],
          "scale": [
            1.0,
            1.0,
            1.0
          ],
          "editorMode": 2,
          "renderMode": 2,
          "layer": null,
          "tags": [
            {
              "ref": 12,
              "type": 5616,
              "name": "",
              "data": [
                {
                  "id": 1,
                  "type": "int32",
                  "value": 7
                },
                {
                  "id": 2,
                  "type": "int64",
                  "value": 1099511627776
                },
                {
                  "id": 3,
                  "type": "float",
                  "value": 0.1
                },
                {
                  "id": 4,
                  "type": "string",
                  "value": "text"
                },
                {
                  "id": 5,
                  "type": "link",
                  "value": 3
                },
                {
                  "id": 6,
                  "type": "link",
                  "value": null
                },
                {
                  "id": 7,
                  "type": "container",
                  "value": [
                    {
                      "id": 10,
                      "type": "int32",
                      "value": 1
                    },
                    {
                      "id": 11,
                      "type": "container",
                      "value": []
                    }
                  ]
                },
                {
                  "id": 8,
                  "type": "gradient",
                  "value": {
                    "knots": [
                      {
                        "col": [
                          1.0,
                          0.0,
                          0.0
                        ],
                        "brightness": 1.0,
                        "pos": 0.25,
                        "bias": 0.5,
                        "index": 1,
                        "interpolation": 2
                      }
                    ],
                    "data": [
                      {
                        "id": 3,
                        "type": "int32",
                        "value": 4
                      }
                    ]
                  }
                }
              ]
            }
          ],
          "children": []
        }
      ]
    }
  ]
})json";
// The same document as kEveryKindText with no whitespace between tokens, the text DocumentToJson
// gives when its second argument is -1; refs count up in the order entries are written: layers,
// materials with their shaders, then objects with their tags.
const char* const kEveryKindCompact =
    R"json({"format":"vorpa-host-document","version":1,"name":"","path":"","settings":[{"id":2117,"type":"unitscale","value":{"scale":1.0,"unit":3}}],"layers":[{"ref":1,"type":1900010,"name":"Walls","data":[],"children":[{"ref":2,"type":1900010,"name":"Inner \"quoted\" é","data":[]}]}],"materials":[{"ref":3,"type":5703,"name":"Brick","data":[],"channels":[{"id":0,"data":[{"id":1000,"type":"vector","value":[0.5,0.25,1.0]}]}],"children":[{"ref":4,"type":5833,"name":"","data":[{"id":1000,"type":"filename","value":"tex/brick.jpg"}],"children":[{"ref":5,"type":5833,"name":"","data":[]}]}]}],"objects":[{"ref":6,"type":5100,"name":"Wall","data":[],"position":[0.0,0.0,0.0],"rotation":[0.0,0.0,0.0],"scale":[1.0,1.0,1.0],"editorMode":2,"renderMode":2,"layer":1,"points":[0.0,0.0,0.0,400.0,0.0,0.0,400.0,250.0,0.0,0.0,250.0,0.0,200.0,300.125,-1e-09],"polygons":[0,1,2,3,3,2,4,4],"phongBreaks":[5,8],"tags":[{"ref":7,"type":1900020,"name":"","data":[{"id":1002,"type":"int32","value":1},{"id":1000,"type":"int32","value":1},{"id":1001,"type":"float","value":0.5}]},{"ref":8,"type":5671,"name":"","data":[],"uvw":[0.0,0.0,0.0,1.0,0.0,0.0,1.0,1.0,0.0,0.0,1.0,0.0,0.0,1.0,0.0,1.0,1.0,0.0,0.5,1.25,0.75,0.5,1.25,0.75]}],"children":[]},{"ref":9,"type":5126,"name":"Wall copy","data":[{"id":1001,"type":"link","value":6}],"position":[0.0,0.0,0.0],"rotation":[0.0,0.0,0.0],"scale":[1.0,1.0,1.0],"editorMode":2,"renderMode":2,"layer":null,"tags":[],"children":[]},{"ref":10,"type":5140,"name":"Group","data":[],"position":[1.5,-2.0,3.0],"rotation":[0.0,0.0,0.0],"scale":[1.0,1.0,1.0],"editorMode":1,"renderMode":2,"layer":null,"tags":[],"children":[{"ref":11,"type":5140,"name":"Child","data":[],"position":[0.0,0.0,0.0],"rotation":[0.0,0.0,0.0],"scale":[1.0,1.0,1.0],"editorMode":2,"renderMode":2,"layer":null,"tags":[{"ref":12,"type":5616,"name":"","data":[{"id":1,"type":"int32","value":7},{"id":2,"type":"int64","value":1099511627776},{"id":3,"type":"float","value":0.1},{"id":4,"type":"string","value":"text"},{"id":5,"type":"link","value":3},{"id":6,"type":"link","value":null},{"id":7,"type":"container","value":[{"id":10,"type":"int32","value":1},{"id":11,"type":"container","value":[]}]},{"id":8,"type":"gradient","value":{"knots":[{"col":[1.0,0.0,0.0],"brightness":1.0,"pos":0.25,"bias":0.5,"index":1,"interpolation":2}],"data":[{"id":3,"type":"int32","value":4}]}}]}],"children":[]}]}]})json";

// The saved file must be kEveryKindText plus a newline, and loading it and saving again must give
// the same bytes, so the reader keeps everything the writer writes.
TEST(DocumentSave, TheSavedTextStaysAsItWas) {
  Session session;
  TempDir dir;
  BaseDocument* doc = EveryKindDocument();
  const std::string path = dir.File("doc.json");
  std::string error;
  ASSERT_TRUE(SaveDocumentFile(doc, path, &error)) << error;
  EXPECT_EQ(FileBytes(path), std::string(kEveryKindText) + "\n");
  EXPECT_EQ(DocumentToJson(doc), kEveryKindText);
  EXPECT_EQ(DocumentToJson(doc, -1), kEveryKindCompact);
  BaseDocument* copy = LoadDocumentFile(path, &error);
  ASSERT_NE(copy, nullptr) << error;
  const std::string again = dir.File("again.json");
  ASSERT_TRUE(SaveDocumentFile(copy, again, &error)) << error;
  // A byte-for-byte match of the second save shows the loaded copy writes no differently from the
  // original.
  EXPECT_EQ(FileBytes(again), FileBytes(path));
  BaseDocument::Free(copy);
  BaseDocument::Free(doc);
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

  // ToPoly gives the copy's first object as a polygon object; a null here would mean the reader
  // did not restore the polygon type.
  PolygonObject* wall = ToPoly(copy->GetFirstObject());
  ASSERT_NE(wall, nullptr);
  PolygonObject* original = ToPoly(doc->GetFirstObject());
  ASSERT_EQ(wall->GetPointCount(), 5);
  ASSERT_EQ(wall->GetPolygonCount(), 2);
  // Points are compared exactly, including 300.125 and -1e-9, so the written text must read back
  // to the same doubles.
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
  // Set 1 belongs to the triangle; its c and d must both come back as the stored (0.5, 1.25,
  // 0.75).
  UVWTag::GetSlow(uvw->GetDataAddressR(), 1, s);
  EXPECT_EQ(s.a, Vector(0, 1, 0));
  EXPECT_EQ(s.c, Vector(0.5, 1.25, 0.75));
  EXPECT_EQ(s.d, Vector(0.5, 1.25, 0.75));
  BaseObject* instance = wall->GetNext();
  ASSERT_NE(instance, nullptr);
  // The link of the loaded instance points at the loaded wall, resolved from the ref in the file,
  // not at the original wall.
  EXPECT_EQ(instance->GetDataInstance()->GetLink(INSTANCEOBJECT_LINK), wall);

  // ObjectTree lists each object's tags in brackets, its point and polygon counts, and the name of
  // an instance's link target.
  EXPECT_EQ(ObjectTree(copy),
            "Document: \n  Wall (Polygon) [Phong, UVW] points=5 polygons=2\n"
            "  Wall copy (Instance) link=\"Wall\"\n");
  // With the link cleared the instance line shows link=none.
  instance->GetDataInstance()->SetLink(INSTANCEOBJECT_LINK, nullptr);
  EXPECT_NE(ObjectTree(copy).find("  Wall copy (Instance) link=none\n"), std::string::npos);
  BaseDocument::Free(copy);
  BaseDocument::Free(doc);
}

// Geometry that does not fit together is not saved, so that every saved document reads.
TEST(DocumentSave, GeometryThatDoesNotFitIsNotSaved) {
  // Each case breaks one rule of the wall's geometry; the save is refused with the object's name
  // and the reason, and since the path is never saved in this test, the file must not exist
  // afterwards.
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
         // Three phong-break bytes for two polygons.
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
  // Twenty-four zeros: two sets of four corners with three numbers each, for a document that has a
  // single polygon.
  std::string list = "[0";
  for (int i = 1; i < 24; ++i) list += ",0";
  return list + "]";
}

TEST(DocumentSave, AHostileDocumentWithGeometryIsRefused) {
  Session session;
  // The type ids as decimal text, spliced into the JSON below.
  const std::string poly = std::to_string(Opolygon);
  const std::string null = std::to_string(Onull);
  const std::string uvw = std::to_string(Tuvw);
  // A triangle on three points, one UVW set: each case replaces one part.
  auto doc = [&](const std::string& type, const std::string& points, const std::string& polygons,
                 const std::string& extra, const std::string& corners) {
    // An empty part leaves its key out of the object; extra is raw text appended as is, and
    // corners, when given, become a UVW tag.
    std::string object = R"({"type":)" + type;
    if (!points.empty()) object += R"(,"points":)" + points;
    if (!polygons.empty()) object += R"(,"polygons":)" + polygons;
    object += extra;
    if (!corners.empty()) object += R"(,"tags":[{"type":)" + uvw + R"(,"uvw":)" + corners + "}]";
    return R"({"format":"vorpa-host-document","objects":[)" + object + "}]}";
  };
  // Three points as nine numbers, one triangle as four corners with the last repeated, and one UVW
  // set of twelve numbers.
  const std::string points = "[0,0,0,1,0,0,1,1,0]";
  const std::string triangle = "[0,1,2,2]";
  const std::string corners = "[0,0,0,1,0,0,1,1,0,1,1,0]";
  std::string error;
  // The unchanged document reads, so each refusal below comes from the one part its case replaces.
  BaseDocument* fine = DocumentFromJson(doc(poly, points, triangle, "", corners), &error);
  ASSERT_NE(fine, nullptr) << error;
  EXPECT_EQ(ToPoly(fine->GetFirstObject())->GetPolygonCount(), 1);
  BaseDocument::Free(fine);

  // 4294967298 lies past the 32-bit range and 1.5 is not whole, so both are refused as not whole
  // numbers in range rather than as missing points.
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
  // Each case must answer null with exactly its message; clearing error first keeps the message of
  // an earlier case from passing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    error.clear();
    EXPECT_EQ(DocumentFromJson(c.json, &error), nullptr) << c.json;
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
