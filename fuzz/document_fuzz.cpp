// libFuzzer harness of the host's document reader: every input is read as a document file. A
// document that reads must write, and what it writes must read again and write the same.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "c4d.h"
#include "fuzz_host.h"
#include "host_runtime.h"
#include "host_scene.h"

namespace {

using fuzz_host::Require;

// A document with a value of every kind the file holds, nested objects, tags and settings, a
// polygon object with its UVW corners, phong tag and phong breaks, and an instance of it.
std::string BuiltDocument() {
  BaseDocument* doc = BaseDocument::Alloc();
  BaseObject* root = BaseObject::Alloc(Onull);
  root->SetName(String("house"));
  // The round trip below compares written texts, not values, so a NaN coordinate, which never
  // equals itself, must still write the same text on each pass.
  root->SetRelPos(Vector(1.0, 2.0, std::numeric_limits<Float>::quiet_NaN()));
  doc->InsertObject(root, nullptr, nullptr);
  BaseObject* lamp = BaseObject::Alloc(Olight);
  doc->InsertObject(lamp, root, nullptr);
  BaseTag* tag = root->MakeTag(Ttexture);
  BaseContainer* data = tag->GetDataInstance();
  data->SetInt32(1, 7);
  data->SetInt64(2, Int64(1) << 40);
  data->SetFloat(3, std::numeric_limits<Float>::infinity());
  data->SetVector(4, Vector(1, 2, 3));
  data->SetString(5, String("Wand"));
  data->SetFilename(6, Filename("tex/brick.jpg"));
  BaseContainer sub;
  sub.SetInt32(1, 1);
  sub.SetContainer(2, BaseContainer());
  data->SetContainer(7, sub);
  // A link to an object of the same document, so the writer has to store a reference that the
  // reader can resolve back to the lamp.
  data->SetLink(8, lamp);
  data->SetData(9, GeData());
  // Four points and two polygons; point 0 is left as allocated, and the second polygon is given
  // only three corners.
  PolygonObject* wall = PolygonObject::Alloc(4, 2);
  wall->SetName(String("Wall"));
  Vector* points = wall->GetPointW();
  points[1] = Vector(1, 0, 0);
  points[2] = Vector(1, 1, std::numeric_limits<Float>::quiet_NaN());
  points[3] = Vector(0, 1, 0);
  wall->GetPolygonW()[0] = CPolygon(0, 1, 2, 3);
  wall->GetPolygonW()[1] = CPolygon(0, 2, 3);
  wall->SetBrokenPhongEdges({1, 8});
  wall->SetPhong(true, true, 0.5);
  UVWTag* uvw = UVWTag::Alloc(2);
  wall->InsertTag(uvw);
  // Only polygon 1 gets UVW corners here; polygon 0 keeps the values the tag was allocated with.
  UVWTag::SetSlow(uvw->GetDataAddressW(), 1,
                  UVWStruct(Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0), Vector(1, 1, 0)));
  // The third argument is the predecessor, so the wall goes under root after the lamp, and the
  // instance below goes after the wall.
  doc->InsertObject(wall, root, lamp);
  BaseObject* instance = BaseObject::Alloc(Oinstance);
  instance->GetDataInstance()->SetLink(INSTANCEOBJECT_LINK, wall);
  doc->InsertObject(instance, root, wall);
  doc->GetSettingsInstance(DOCUMENTSETTINGS_DOCUMENT)
      ->SetData(DOCUMENT_DOCUNIT,
                GeData(CUSTOMDATATYPE_UNITSCALE, UnitScaleData(2.5, DOCUMENT_UNIT::MM)));
  const std::string text = vorpa::host::DocumentToJson(doc, -1);
  BaseDocument::Free(doc);
  return text;
}

// The built document, a handwritten one with layers, materials, children, a link by "ref" and
// infinities and NaN written as strings, and two deeply nested texts.
std::vector<std::string> Seeds() {
  // The layer type is spliced in as a decimal number, so the handwritten seed uses the host's own
  // value.
  const std::string layer = std::to_string(Olayer);
  return {
      BuiltDocument(),
      R"({"format":"vorpa-host-document","version":1,"layers":[{"ref":1,"type":)" + layer +
          R"(,"name":"Building","data":[],"children":[{"ref":2,"type":)" + layer +
          R"(,"name":"Walls","data":[]}]}],"materials":[{"ref":3,"type":5703,"name":"Brick",)"
          R"("data":[{"id":8006,"type":"link","value":4}],"children":[{"ref":4,"type":5833,)"
          R"("name":"Layer","data":[],"children":[{"ref":5,"type":5832,"name":"Bitmap",)"
          R"("data":[]}]}]}],"objects":[{"ref":6,"type":5140,"name":"Wall","layer":2,)"
          R"("position":[1,"-inf",3],"data":[{"id":1,"type":"float","value":"nan"}],)"
          R"("tags":[{"ref":7,"type":5616,"data":[]}],"children":[]}]})",
      // Nesting far deeper than a document holds: of bare lists, and of objects in objects.
      R"({"format":"vorpa-host-document","version":1,"objects":)" +
          fuzz_host::Nested("[", "", "]", fuzz_host::kDeepSeedLevels) + "}",
      R"({"format":"vorpa-host-document","version":1,"objects":[)" +
          fuzz_host::Nested(R"({"type":5140,"children":[)", "", "]}", 560) + "]}",
  };
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Static, so the session outlives every input; it is made before Seeds() allocates the built
  // document, and WriteSeedsIfAsked may end the program right after.
  static vorpa::host::Session session;
  fuzz_host::WriteSeedsIfAsked(Seeds());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Every byte is taken, NULs included, so the reader sees exactly the fuzzed input.
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  BaseDocument* doc = vorpa::host::DocumentFromJson(text, &error);
  if (doc == nullptr) {
    // A refused input must come with a reason; a null document with an empty error traps.
    Require(!error.empty());
  } else {
    const std::string saved = vorpa::host::DocumentToJson(doc, -1, &error);
    Require(!saved.empty());
    // The written text must read again and, written a second time, be byte for byte the same, so
    // one round trip reaches a fixed point.
    BaseDocument* copy = vorpa::host::DocumentFromJson(saved, &error);
    Require(copy != nullptr);
    Require(vorpa::host::DocumentToJson(copy, -1) == saved);
    BaseDocument::Free(copy);
    BaseDocument::Free(doc);
  }
  // Cleared after each input, so what the host recorded does not pile up over the run.
  vorpa::host::ClearRecording();
  return 0;
}
