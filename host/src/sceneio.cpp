// The host's document file (JSON) and the printed object tree.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <ext/stdio_filebuf.h>

#include <nlohmann/json.hpp>

#include "json_read.h"

#include "c4d.h"
#include "host_runtime.h"
#include "host_scene.h"
#include "modeling_internal.h"
#include "runtime_internal.h"

namespace vorpa::host {
namespace {

using json = nlohmann::ordered_json;
using detail::AtomAccess;

// Reader::Document refuses a file whose "format" member is not exactly this text, and
// DocumentFileRefusal looks for the same member to tell a saved document from other files. The
// version number is written beside it, but the reader checks only the format.
constexpr const char* kFormat = "vorpa-host-document";
constexpr int kFormatVersion = 1;

// Thrown anywhere inside Reader and caught in DocumentFrom, which frees the document built so far
// and hands the text to *error.
struct LoadError {
  std::string text;
};

// Thrown by Writer when the document cannot be written: it nests too deep or its geometry is
// inconsistent. DocumentToJson turns it into an empty answer. SaveDocumentFile turns it into *why,
// so the old file stays whole.
struct SaveError {
  std::string text;
};

// Objects, node children and container entries at a level deeper than a document may hold
// (kMaxFileNesting; the top level is 1) are refused, by the writer as by the reader, before they
// are walked. depth counts the levels above the list.
bool TooDeep(int depth) {
  // The list's own level is depth + 1, so a list at depth kMaxFileNesting - 1 is still accepted
  // and one at depth kMaxFileNesting is refused. Callers throw only when the list has something in
  // it, so an empty list is accepted at any depth.
  return depth >= kMaxFileNesting;
}

std::string TooDeepText() {
  return "the document nests deeper than " + std::to_string(kMaxFileNesting) + " levels";
}

// A float of the file: a number, or one of the texts that stand for the numbers JSON cannot hold.
json FloatJson(Float v) {
  // Finite values are stored as plain JSON numbers. NaN and the infinities become the texts that
  // JsonFloat reads back, so a save followed by a load gives the same value.
  if (const char* text = detail::NonFiniteText(v)) return text;
  return v;
}

// Accepts any JSON number, integers included, or one of the non-finite texts. On any other value
// it answers false and leaves *v unchanged.
bool JsonFloat(const json& j, Float* v) {
  if (j.is_number()) {
    *v = j.get<Float>();
    return true;
  }
  return j.is_string() && detail::NonFiniteFromText(j.get<std::string>(), v);
}

// Always three entries, x, y, z, each passed through FloatJson.
json VectorJson(const Vector& v) {
  return json::array({FloatJson(v.x), FloatJson(v.y), FloatJson(v.z)});
}

// A value that is not a three-entry array gives a default Vector without an error. Only a
// component that is neither a number nor a non-finite text is refused.
Vector JsonVector(const json& j) {
  if (!j.is_array() || j.size() != 3) return Vector();
  Float c[3];
  for (int i = 0; i < 3; ++i)
    if (!JsonFloat(j[static_cast<size_t>(i)], &c[i]))
      throw LoadError{"a vector component is not a number"};
  return Vector(c[0], c[1], c[2]);
}

// A whole number of the file that must fit the range; anything else is refused.
Int64 JsonInteger(const json& v, Int64 low, Int64 high, const char* what) {
  // nlohmann stores non-negative integer literals as unsigned, so both kinds are checked against
  // the range. Floating-point values such as 3.0 are refused. Example: a phong break of 300 is
  // unsigned, is above the high bound of 255, and throws "a phong break is not a whole number in
  // range".
  if (v.is_number_unsigned()) {
    if (v.get<UInt64>() <= static_cast<UInt64>(high)) return static_cast<Int64>(v.get<UInt64>());
  } else if (v.is_number_integer()) {
    const Int64 n = v.get<Int64>();
    if (n >= low && n <= high) return n;
  }
  throw LoadError{std::string(what) + " is not a whole number in range"};
}

// The range passed is exactly Int32's, so the narrowing cast cannot change the value.
Int32 JsonInt32(const json& v, const char* what) {
  return static_cast<Int32>(
      JsonInteger(v, std::numeric_limits<Int32>::min(), std::numeric_limits<Int32>::max(), what));
}

// Refuses numbers and other non-text values instead of converting them, so a wrong file gives a
// LoadError rather than a json::exception.
std::string JsonString(const json& v, const char* what) {
  if (!v.is_string()) throw LoadError{std::string(what) + " is not a text"};
  return v.get<std::string>();
}

std::string Utf8(const String& s) {
  return s.GetUtf8();
}

// Why the geometry of a polygon object cannot stand in a document file, or null: every corner
// is one of the object's points and the phong break bits, when there are any, are one per polygon.
const char* PolygonFault(Int32 pointCount, const CPolygon* polygons, Int32 polygonCount,
                         std::size_t breakCount) {
  // All four corners are checked, d included. Example: with 4 points, a corner of 4 or -1 is
  // refused. Writer and Reader share this check, so a document the reader would refuse is never
  // written.
  for (Int32 i = 0; i < polygonCount; ++i) {
    const CPolygon& v = polygons[i];
    for (const Int32 corner : {v.a, v.b, v.c, v.d})
      if (corner < 0 || corner >= pointCount) return "a polygon corner is not one of its points";
  }
  // An empty list of breaks means the object has none. Otherwise the list needs exactly one entry
  // per polygon: 6 polygons take 0 or 6 entries.
  if (breakCount != 0 && breakCount != static_cast<std::size_t>(polygonCount))
    return "the phong breaks are not one per polygon";
  return nullptr;
}

// A UVW tag holds one set of corners per polygon of its object (none on other objects).
bool UvwFits(Int32 uvwCount, const BaseObject* op) {
  // ToPoly gives null for objects that are not polygon objects, so their UVW tags must be empty.
  // Example: a UVW tag on a polygon object with 6 polygons must hold exactly 6 sets of corners.
  const PolygonObject* poly = ToPoly(op);
  return uvwCount == (poly != nullptr ? poly->GetPolygonCount() : 0);
}

// The same text is used when a save is refused (AddCorners) and when a load is refused
// (ReadCorners).
constexpr const char* kUvwMismatch = "a UVW tag does not have one set of corners per polygon";

// The keys whose values are flat lists of numbers: points (x, y, z each), polygons (four corners
// each), phong breaks (one set of edge bits per polygon) and UVW corners (twelve numbers per
// polygon: u, v, w of its four corners).
constexpr const char* kPoints = "points";
constexpr const char* kPolygons = "polygons";
constexpr const char* kPhongBreaks = "phongBreaks";
constexpr const char* kUvw = "uvw";

// Print and JsonStream::OpenObject use this to keep the value of an object member with one of
// these keys on a single line. The match is by key alone, at any nesting level.
bool IsFlatList(const std::string& key) {
  return key == kPoints || key == kPolygons || key == kPhongBreaks || key == kUvw;
}

// The text of j as dump(indent) writes it, except that the flat lists of numbers stand on one
// line each (a mesh would else take a line per number).
void Print(const json& j, int indent, int level, bool flat, std::string& out) {
  // Scalars, empty arrays and objects, and flat lists are written compact with dump(). Only
  // non-empty structures are spread over lines.
  if (flat || !j.is_structured() || j.empty()) {
    out += j.dump();
    return;
  }
  // Members are indented one level deeper than the value itself. Example: indent 2 at level 1 puts
  // each member after 4 spaces, and the closing bracket after 2.
  const std::string inner(static_cast<std::size_t>(level + 1) * static_cast<std::size_t>(indent),
                          ' ');
  out += j.is_object() ? "{\n" : "[\n";
  bool first = true;
  for (const auto& item : j.items()) {
    if (!first) out += ",\n";
    first = false;
    out += inner;
    if (j.is_object()) out += json(item.key()).dump() + ": ";
    // Only members of an object can be flat lists. Array elements recurse with flat false.
    Print(item.value(), indent, level + 1, j.is_object() && IsFlatList(item.key()), out);
  }
  // The closing bracket stands at the value's own level, one indent less than its members.
  out += "\n" + std::string(inner.size() - static_cast<std::size_t>(indent), ' ');
  out += j.is_object() ? "}" : "]";
}

// Writes JSON text as it is made, the same text as Print (indent 0 or more) or dump() (indent
// below 0) of the whole value would be: arrays and objects are opened and closed, and the values
// inside them given whole. The text goes to flush whenever kFlushSize bytes are waiting, and at the
// end.
class JsonStream {
 public:
  // 64 KiB. The size is checked only after each whole value, so one flush can be larger by up to
  // one value.
  static constexpr std::size_t kFlushSize = 1 << 16;

  // With a negative indent the text has no newlines or spaces, as dump() writes it. With 0 or more
  // it follows Print.
  JsonStream(int indent, std::function<void(const std::string&)> flush)
      : m_indent(indent), m_flush(std::move(flush)) {}

  // The opening bracket is not written yet. NextItem writes it with the first item, and Close
  // writes "{}" or "[]" when there was none, as dump does for empty values.
  void Open(bool object) { m_open.push_back(Level{object, 0}); }
  // Writes ":" in compact mode and ": " otherwise, matching dump's separators.
  void Key(const std::string& key) {
    NextItem();
    m_text += json(key).dump() + (m_indent < 0 ? ":" : ": ");
  }
  void Item() { NextItem(); }
  // Print is given the number of open levels, so a nested value is indented as if the whole
  // document were printed at once.
  void Value(const json& j, bool flat = false) {
    if (m_indent < 0)
      m_text += j.dump();
    else
      Print(j, m_indent, static_cast<int>(m_open.size()), flat, m_text);
    if (m_text.size() >= kFlushSize) Flush();
  }
  // The members of an object written whole, with the object left open for more.
  void OpenObject(const json& j) {
    Open(true);
    for (const auto& item : j.items()) {
      Key(item.key());
      Value(item.value(), IsFlatList(item.key()));
    }
  }
  // Needs a matching Open. There are three endings: nothing inside gives an empty pair, compact
  // mode gives a bare bracket, and indented mode gives a newline with the parent level's indent
  // before the bracket.
  void Close() {
    const Level level = m_open.back();
    m_open.pop_back();
    if (level.items == 0)
      m_text += level.object ? "{}" : "[]";
    else if (m_indent < 0)
      m_text += level.object ? "}" : "]";
    else
      m_text += "\n" + Indent(m_open.size()) + (level.object ? "}" : "]");
  }
  // Hands over whatever is waiting, which may be nothing, and starts the buffer anew. The caller
  // must call it once after the last Close, or the tail is lost.
  void Flush() {
    m_flush(m_text);
    m_text.clear();
  }

 private:
  struct Level {
    bool object;
    std::size_t items;
  };
  std::string Indent(std::size_t level) const {
    return std::string(level * static_cast<std::size_t>(m_indent), ' ');
  }
  // The first item of a level writes the opening bracket and later items write a comma. When
  // indenting, every item then starts on a new line at the depth of the open levels.
  void NextItem() {
    Level& level = m_open.back();
    if (level.items++ == 0)
      m_text += level.object ? "{" : "[";
    else
      m_text += ",";
    if (m_indent >= 0) m_text += "\n" + Indent(m_open.size());
  }

  // m_open is the stack of arrays and objects opened but not yet closed, with how many items each
  // has so far. m_text is the text not yet flushed.
  const int m_indent;
  std::function<void(const std::string&)> m_flush;
  std::vector<Level> m_open;
  std::string m_text;
};

// ---- saving ----

class Writer {
 public:
  explicit Writer(BaseDocument* doc) : m_doc(doc) {}

  // Writes the document; the layers, materials and objects one at a time.
  void Document(JsonStream& out) {
    NumberAll();
    out.Open(true);
    out.Key("format");
    out.Value(kFormat);
    out.Key("version");
    out.Value(kFormatVersion);
    out.Key("name");
    out.Value(Utf8(m_doc->GetDocumentName().GetString()));
    out.Key("path");
    out.Value(Utf8(m_doc->GetDocumentPath().GetString()));
    BaseContainer* settings = m_doc->GetSettingsInstance(DOCUMENTSETTINGS_DOCUMENT);
    out.Key("settings");
    // A document without document settings is written with an empty list of entries, which the
    // reader merges as nothing.
    out.Value(settings != nullptr ? Container(*settings, 0) : json::array());
    for (const auto& [key, head] : {std::pair{"layers", m_doc->GetLayerObjectRoot()},
                                    std::pair{"materials", m_doc->GetMaterialRoot()}}) {
      out.Key(key);
      Nodes(head != nullptr ? head->GetFirst() : nullptr, out);
    }
    out.Key("objects");
    Objects(m_doc->GetFirstObject(), out);
    out.Close();
  }

 private:
  // Throws only when this level holds something: first is null for an empty list or container.
  static void CheckDepth(const void* first, int depth) {
    if (first != nullptr && TooDeep(depth)) throw SaveError{TooDeepText()};
  }

  // Ref numbers start at 1 and are given in the order layers, materials, objects. Each object is
  // followed by its tags and then its children. They are keyed by host id, so the same atom always
  // gets the same number within one save.
  void Number(BaseList2D* atom) { m_refs[atom->GetHostId()] = m_next++; }

  // Walks layers and materials together with their children. The depth count matches Nodes, so the
  // same trees pass or fail in both.
  void NumberTree(GeListNode* node, int depth) {
    CheckDepth(node, depth);
    for (; node != nullptr; node = node->GetNext()) {
      Number(static_cast<BaseList2D*>(node));
      NumberTree(node->GetDown(), depth + 1);
    }
  }

  // Tags are numbered as well, because links may point to them. Their depth is not counted
  // separately: they sit on their object's level.
  void NumberObjects(BaseObject* op, int depth) {
    CheckDepth(op, depth);
    for (; op != nullptr; op = op->GetNext()) {
      Number(op);
      for (BaseTag* tag = op->GetFirstTag(); tag != nullptr; tag = tag->GetNext()) Number(tag);
      NumberObjects(op->GetDown(), depth + 1);
    }
  }

  void NumberAll() {
    if (GeListHead* layers = m_doc->GetLayerObjectRoot()) NumberTree(layers->GetFirst(), 0);
    if (GeListHead* materials = m_doc->GetMaterialRoot()) NumberTree(materials->GetFirst(), 0);
    NumberObjects(m_doc->GetFirstObject(), 0);
  }

  // A link to an atom outside this document's numbering, for example in another document, is
  // written as null, the same as an empty link.
  json Ref(const BaseList2D* atom) const {
    if (atom == nullptr) return nullptr;
    auto it = m_refs.find(atom->GetHostId());
    return it == m_refs.end() ? json(nullptr) : json(it->second);
  }

  // The type text goes beside the value so that the reader knows how to rebuild the GeData. A
  // nested container counts one level deeper than the container holding it.
  json Value(const GeData& d, std::string& type, int depth) const {
    switch (d.GetType()) {
      case DA_NIL: type = "none"; return nullptr;
      case DA_LONG: type = "int32"; return d.GetInt32();
      case DA_LLONG: type = "int64"; return d.GetInt64();
      case DA_REAL: type = "float"; return FloatJson(d.GetFloat());
      case DA_VECTOR: type = "vector"; return VectorJson(d.GetVector());
      case DA_STRING: type = "string"; return Utf8(d.GetString());
      case DA_FILENAME: type = "filename"; return Utf8(d.GetFilename().GetString());
      case DA_CONTAINER: type = "container"; return Container(d.GetContainer(), depth + 1);
      case DA_ALIASLINK: {
        type = "link";
        BaseList2D* target = d.GetLink();
        return Ref(target);
      }
      // Without unit-scale data the entry is written as scale 1.0 in centimetres.
      case CUSTOMDATATYPE_UNITSCALE: {
        type = "unitscale";
        Float scale = 1.0;
        DOCUMENT_UNIT unit = DOCUMENT_UNIT::CM;
        if (auto* us =
                static_cast<const UnitScaleData*>(d.GetCustomDataType(CUSTOMDATATYPE_UNITSCALE)))
          us->GetUnitScale(scale, unit);
        return json{{"scale", FloatJson(scale)}, {"unit", static_cast<Int32>(unit)}};
      }
      default: return CustomJson(d, type, depth);
    }
  }

  // Custom data other than the unit scale: gradients with their knots, settings (as a container's
  // entries) and alpha gradient; other types are written as their type id only.
  json CustomJson(const GeData& d, std::string& type, int depth) const {
    const auto* gradient =
        static_cast<const Gradient*>(d.GetCustomDataType(CUSTOMDATATYPE_GRADIENT));
    if (gradient == nullptr) {
      type = "custom";
      return d.GetType();
    }
    type = "gradient";
    return GradientJson(*gradient, depth);
  }

  // Each knot keeps its colour, brightness, position, bias, index and interpolation. The
  // gradient's settings are gathered into a temporary container so that they can be written like
  // any other container. An alpha gradient is nested one level deeper.
  json GradientJson(const Gradient& g, int depth) const {
    json knots = json::array();
    for (Int32 i = 0; i < g.GetKnotCount(); ++i) {
      const GradientKnot k = g.GetKnot(i);
      knots.push_back(json{{"col", VectorJson(k.col)},
                           {"brightness", FloatJson(k.brightness)},
                           {"pos", FloatJson(k.pos)},
                           {"bias", FloatJson(k.bias)},
                           {"index", k.index},
                           {"interpolation", k.interpolation}});
    }
    BaseContainer settings;
    for (Int32 i = 0; i < g.GetDataCount(); ++i) {
      Int32 id = 0;
      GeData value;
      if (g.GetDataAt(i, id, value)) settings.InsertData(id, value);
    }
    json j{{"knots", knots}, {"data", Container(settings, depth + 1)}};
    if (const Gradient* alpha = g.GetAlphaGradient()) j["alpha"] = GradientJson(*alpha, depth + 1);
    return j;
  }

  // Entries are written in index order as {"id", "type", "value"}. An index without data is
  // skipped.
  json Container(const BaseContainer& bc, int depth) const {
    json entries = json::array();
    CheckDepth(bc.GetCount() > 0 ? &bc : nullptr, depth);
    for (Int32 i = 0; i < bc.GetCount(); ++i) {
      const GeData* d = bc.GetIndexData(i);
      if (d == nullptr) continue;
      std::string type;
      json value = Value(*d, type, depth);
      entries.push_back(json{{"id", bc.GetIndexId(i)}, {"type", type}, {"value", value}});
    }
    return entries;
  }

  // The data container starts a nesting count of its own at 0, whatever the depth of the atom in
  // its tree.
  json Atom(BaseList2D* atom) const {
    json j;
    j["ref"] = Ref(atom);
    j["type"] = atom->GetType();
    j["name"] = Utf8(atom->GetName());
    j["data"] = Container(*atom->GetDataInstance(), 0);
    return j;
  }

  // Nodes with the nodes below them (layers in layers, shaders of a material and their shaders).
  void Nodes(BaseList2D* node, JsonStream& out) const {
    out.Open(false);
    for (; node != nullptr; node = node->GetNext()) {
      json j = Atom(node);
      AddChannels(node, j);
      out.Item();
      out.OpenObject(j);
      if (node->GetDown() != nullptr) {
        out.Key("children");
        Nodes(node->GetDown(), out);
      }
      out.Close();
    }
    out.Close();
  }

  // The channels of a material that hold data: "channels": [{"id", "data"}], by channel id.
  void AddChannels(BaseList2D* node, json& j) const {
    if (AtomAccess::GetClass(node) != detail::kClassMaterial) return;
    auto* mat = static_cast<BaseMaterial*>(node);
    json channels = json::array();
    for (Int32 id = CHANNEL_COLOR; id <= CHANNEL_LAST; ++id) {
      const BaseChannel* channel = mat->GetChannel(id);
      if (channel == nullptr || channel->GetData().GetCount() == 0) continue;
      channels.push_back(json{{"id", id}, {"data", Container(channel->GetData(), 0)}});
    }
    if (!channels.empty()) j["channels"] = channels;
  }

  // Unlike Nodes, this always writes "children", as an empty list for an object without any.
  void Objects(BaseObject* op, JsonStream& out) const {
    out.Open(false);
    for (; op != nullptr; op = op->GetNext()) {
      json j = Atom(op);
      j["position"] = VectorJson(op->GetRelPos());
      j["rotation"] = VectorJson(op->GetRelRot());
      j["scale"] = VectorJson(op->GetRelScale());
      j["editorMode"] = op->GetEditorMode();
      j["renderMode"] = op->GetRenderMode();
      j["layer"] = Ref(op->GetLayerObject());
      AddGeometry(op, j);
      json tags = json::array();
      for (BaseTag* tag = op->GetFirstTag(); tag != nullptr; tag = tag->GetNext()) {
        json t = Atom(tag);
        AddCorners(tag, op, t);
        tags.push_back(t);
      }
      j["tags"] = std::move(tags);
      out.Item();
      out.OpenObject(j);
      // The object's own JSON is freed before its children are walked. Otherwise every ancestor's
      // geometry would stay in memory during the recursion.
      j = json();
      out.Key("children");
      Objects(op->GetDown(), out);
      out.Close();
    }
    out.Close();
  }

  static void GeometryError(const BaseObject* op, const char* fault) {
    throw SaveError{"the object \"" + Utf8(op->GetName()) + "\": " + fault};
  }

  // The points and polygons of a polygon object, and its phong breaks when there are any.
  static void AddGeometry(const BaseObject* op, json& j) {
    const PolygonObject* poly = ToPoly(op);
    if (poly == nullptr) return;
    const Int32 pointCount = poly->GetPointCount();
    const Int32 polygonCount = poly->GetPolygonCount();
    const Vector* p = poly->GetPointR();
    const CPolygon* v = poly->GetPolygonR();
    const std::vector<UChar>& breaks = poly->GetBrokenPhongEdges();
    if (const char* fault = PolygonFault(pointCount, v, polygonCount, breaks.size()))
      GeometryError(op, fault);
    json points = json::array();
    for (Int32 i = 0; i < pointCount; ++i)
      for (const Float c : {p[i].x, p[i].y, p[i].z}) points.push_back(FloatJson(c));
    json polygons = json::array();
    for (Int32 i = 0; i < polygonCount; ++i)
      for (const Int32 corner : {v[i].a, v[i].b, v[i].c, v[i].d}) polygons.push_back(corner);
    j[kPoints] = std::move(points);
    j[kPolygons] = std::move(polygons);
    if (!breaks.empty()) j[kPhongBreaks] = breaks;
  }

  // The corners of a UVW tag, which has one set per polygon of its object.
  static void AddCorners(BaseTag* tag, const BaseObject* op, json& j) {
    if (tag->GetType() != Tuvw) return;
    auto* uvw = static_cast<UVWTag*>(tag);
    const Int32 count = uvw->GetDataCount();
    if (!UvwFits(count, op)) GeometryError(op, kUvwMismatch);
    json corners = json::array();
    ConstUVWHandle handle = uvw->GetDataAddressR();
    for (Int32 i = 0; i < count; ++i) {
      UVWStruct s;
      UVWTag::GetSlow(handle, i, s);
      for (const Vector* c : {&s.a, &s.b, &s.c, &s.d})
        for (const Float f : {c->x, c->y, c->z}) corners.push_back(FloatJson(f));
    }
    j[kUvw] = std::move(corners);
  }

  // m_refs maps an atom's host id to its number in the file. m_next is the number the next atom
  // will get.
  BaseDocument* m_doc;
  std::map<UInt64, int> m_refs;
  int m_next = 1;
};

// ---- loading ----

class Reader {
 public:
  explicit Reader(BaseDocument* doc) : m_doc(doc) {}

  // The format is checked before anything is built. Name and path come from the file here, but
  // LoadDocument replaces them with the file's real location.
  void Document(const json& j) {
    if (!j.is_object() || !j.contains("format") || !j["format"].is_string() ||
        j["format"] != kFormat)
      throw LoadError{"not a vorpa-host document"};
    if (j.contains("name"))
      m_doc->SetDocumentName(Filename(String(JsonString(j["name"], "the name"))));
    if (j.contains("path"))
      m_doc->SetDocumentPath(Filename(String(JsonString(j["path"], "the path"))));
    // First every atom, then the data (links need every atom).
    if (j.contains("layers"))
      MakeNodes(j["layers"], m_doc->GetLayerObjectRoot(), nullptr, detail::kClassLayer, 0);
    if (j.contains("materials"))
      MakeNodes(j["materials"], m_doc->GetMaterialRoot(), nullptr, detail::kClassMaterial, 0);
    if (j.contains("objects")) MakeObjects(j["objects"], nullptr, 0);
    for (auto& [atom, node] : m_pending) FillAtom(atom, *node);
    // The settings are merged into the existing document settings, not put in their place. Entries
    // absent from the file keep their values.
    if (j.contains("settings")) {
      if (BaseContainer* settings = m_doc->GetSettingsInstance(DOCUMENTSETTINGS_DOCUMENT))
        settings->MergeContainer(Container(j["settings"], 0));
    }
  }

 private:
  // Every layer, material, shader, object and tag needs a type that fits Int32.
  static Int32 Type(const json& j) {
    if (!j.is_object() || !j.contains("type")) throw LoadError{"an atom without a type"};
    return JsonInt32(j["type"], "the type of an atom");
  }

  // A value that is not an array passes here, so that the caller can refuse it with its own
  // message.
  static void CheckDepth(const json& list, int depth) {
    if (!list.is_array()) return;
    if (!list.empty() && TooDeep(depth)) throw LoadError{TooDeepText()};
  }

  // m_refs maps the file's ref number to the new atom. If the same number appears twice, the later
  // atom wins. m_pending keeps a pointer into the parsed JSON, so the root must live until every
  // FillAtom has run.
  void Remember(BaseList2D* atom, const json& j) {
    if (j.contains("ref") && !j["ref"].is_null()) m_refs[JsonInt32(j["ref"], "a ref")] = atom;
    m_pending.emplace_back(atom, &j);
  }

  // Layers (and the layers in them) or materials (and their shaders, and the shaders in those),
  // under head at the top level, else under parent.
  void MakeNodes(const json& list, GeListHead* head, BaseList2D* parent, Int32 cls, int depth) {
    CheckDepth(list, depth);
    if (!list.is_array()) throw LoadError{"layers, materials and children must be lists"};
    if (head == nullptr && parent == nullptr) return;
    for (const json& j : list) {
      BaseList2D* node = AtomAccess::NewNode(Type(j), cls);
      if (node == nullptr) throw LoadError{"cannot allocate a node"};
      if (parent != nullptr)
        node->InsertUnderLast(parent);
      else
        head->InsertLast(node);
      Remember(node, j);
      if (j.contains("children"))
        MakeNodes(j["children"], nullptr, node,
                  cls == detail::kClassLayer ? cls : detail::kClassShader, depth + 1);
    }
  }

  // pred keeps the file's order among siblings: each object is inserted after the one before it.
  // The transform is set at once because it holds no links. The layer is set later, in FillAtom.
  void MakeObjects(const json& list, BaseObject* parent, int depth) {
    CheckDepth(list, depth);
    if (!list.is_array()) throw LoadError{"objects must be a list"};
    BaseObject* pred = nullptr;
    for (const json& j : list) {
      BaseObject* op = BaseObject::Alloc(Type(j));
      if (op == nullptr) throw LoadError{"cannot allocate an object"};
      m_doc->InsertObject(op, parent, pred);
      pred = op;
      Remember(op, j);
      if (j.contains("position")) op->SetRelPos(JsonVector(j["position"]));
      if (j.contains("rotation")) op->SetRelRot(JsonVector(j["rotation"]));
      if (j.contains("scale")) op->SetRelScale(JsonVector(j["scale"]));
      if (j.contains("editorMode")) op->SetEditorMode(JsonInt32(j["editorMode"], "editorMode"));
      if (j.contains("renderMode")) op->SetRenderMode(JsonInt32(j["renderMode"], "renderMode"));
      // Geometry is read before the tags, so that ReadCorners can compare a UVW tag with the
      // polygon count already in place.
      ReadGeometry(op, j);
      if (j.contains("tags")) {
        if (!j["tags"].is_array()) throw LoadError{"tags must be a list"};
        for (const json& t : j["tags"]) {
          const Int32 type = Type(t);
          BaseTag* tag = BaseTag::Alloc(type);
          if (tag == nullptr)
            throw LoadError{"cannot allocate a tag of type " + std::to_string(type)};
          op->InsertTag(tag, op->GetLastTag());
          Remember(tag, t);
          ReadCorners(tag, op, t);
        }
      }
      if (j.contains("children")) MakeObjects(j["children"], op, depth + 1);
    }
  }

  // A flat list of numbers, a whole number of groups of the size; at most kMaxGroups groups.
  static constexpr std::size_t kMaxGroups =
      static_cast<std::size_t>(std::numeric_limits<Int32>::max());

  // Example: 10 numbers in groups of 3 are refused with "points must be a list of 3 numbers each".
  // An empty list is accepted.
  static const json& FlatList(const json& list, std::size_t group, const char* what) {
    if (!list.is_array() || list.size() % group != 0 || list.size() / group > kMaxGroups)
      throw LoadError{std::string(what) + " must be a list of " + std::to_string(group) +
                      (group == 1 ? " number" : " numbers") + " each"};
    return list;
  }

  static std::vector<Float> Floats(const json& list, std::size_t group, const char* what) {
    std::vector<Float> values;
    values.reserve(FlatList(list, group, what).size());
    for (const json& v : list) {
      Float f = 0.0;
      if (!JsonFloat(v, &f))
        throw LoadError{std::string(what) + " holds a value that is not a number"};
      values.push_back(f);
    }
    return values;
  }

  // The points, polygons and phong breaks of a polygon object; other objects have none.
  static void ReadGeometry(BaseObject* op, const json& j) {
    PolygonObject* poly = ToPoly(op);
    if (poly == nullptr) {
      if (j.contains(kPoints) || j.contains(kPolygons) || j.contains(kPhongBreaks))
        throw LoadError{"only a polygon object has points, polygons and phong breaks"};
      return;
    }
    static const json kNone = json::array();
    const std::vector<Float> p = Floats(j.contains(kPoints) ? j[kPoints] : kNone, 3, "points");
    const json& corners = FlatList(j.contains(kPolygons) ? j[kPolygons] : kNone, 4, "polygons");
    const json& breakList =
        FlatList(j.contains(kPhongBreaks) ? j[kPhongBreaks] : kNone, 1, "phong breaks");
    std::vector<CPolygon> polygons(corners.size() / 4);
    for (std::size_t i = 0; i < polygons.size(); ++i) {
      Int32 c[4];
      for (std::size_t k = 0; k < 4; ++k) c[k] = JsonInt32(corners[i * 4 + k], "a polygon corner");
      polygons[i] = CPolygon(c[0], c[1], c[2], c[3]);
    }
    std::vector<UChar> breaks;
    breaks.reserve(breakList.size());
    for (const json& b : breakList)
      breaks.push_back(static_cast<UChar>(JsonInteger(b, 0, 255, "a phong break")));
    const auto pointCount = static_cast<Int32>(p.size() / 3);
    const auto polygonCount = static_cast<Int32>(polygons.size());
    if (const char* fault = PolygonFault(pointCount, polygons.data(), polygonCount, breaks.size()))
      throw LoadError{fault};
    if (!poly->ResizeObject(pointCount, polygonCount))
      throw LoadError{"cannot size a polygon object"};
    Vector* points = detail::PointsOf(*poly);
    for (Int32 i = 0; i < pointCount; ++i) {
      const std::size_t k = static_cast<std::size_t>(i) * 3;
      points[i] = Vector(p[k], p[k + 1], p[k + 2]);
    }
    std::copy(polygons.begin(), polygons.end(), poly->GetPolygonW());
    poly->SetBrokenPhongEdges(std::move(breaks));
  }

  // The corners of a UVW tag, one set per polygon of its object; other tags have none.
  static void ReadCorners(BaseTag* tag, const BaseObject* op, const json& j) {
    if (tag->GetType() != Tuvw) {
      if (j.contains(kUvw)) throw LoadError{"only a UVW tag has UVW corners"};
      return;
    }
    static const json kNone = json::array();
    const std::vector<Float> f = Floats(j.contains(kUvw) ? j[kUvw] : kNone, 12, "UVW corners");
    const auto count = static_cast<Int32>(f.size() / 12);
    if (!UvwFits(count, op)) throw LoadError{kUvwMismatch};
    auto* uvw = static_cast<UVWTag*>(tag);
    if (!uvw->Resize(count)) throw LoadError{"cannot size a UVW tag"};
    UVWHandle handle = uvw->GetDataAddressW();
    for (Int32 i = 0; i < count; ++i) {
      const Float* c = &f[static_cast<std::size_t>(i) * 12];
      UVWTag::SetSlow(handle, i,
                      UVWStruct(Vector(c[0], c[1], c[2]), Vector(c[3], c[4], c[5]),
                                Vector(c[6], c[7], c[8]), Vector(c[9], c[10], c[11])));
    }
  }

  // Runs only after every atom of the file exists, so links in the data resolve. A layer ref that
  // is unknown, or that names something other than a layer, leaves the object without a layer and
  // raises no error.
  void FillAtom(BaseList2D* atom, const json& j) {
    if (j.contains("name")) atom->SetName(String(JsonString(j["name"], "a name")));
    if (j.contains("data")) atom->SetData(Container(j["data"], 0), false);
    if (j.contains("channels")) FillChannels(atom, j["channels"]);
    if (atom->IsInstanceOf(Obase) && j.contains("layer") && !j["layer"].is_null()) {
      auto it = m_refs.find(JsonInt32(j["layer"], "a layer ref"));
      if (it != m_refs.end() && AtomAccess::GetClass(it->second) == detail::kClassLayer)
        static_cast<BaseObject*>(atom)->SetLayerObject(it->second);
    }
  }

  // The channels of a material; a channel the material does not have is refused.
  void FillChannels(BaseList2D* atom, const json& list) {
    if (!list.is_array()) throw LoadError{"channels must be a list"};
    if (AtomAccess::GetClass(atom) != detail::kClassMaterial)
      throw LoadError{"only a material has channels"};
    auto* mat = static_cast<BaseMaterial*>(atom);
    for (const json& c : list) {
      if (!c.is_object() || !c.contains("id")) throw LoadError{"a channel without an id"};
      BaseChannel* channel = mat->GetChannel(JsonInt32(c["id"], "a channel id"));
      if (channel == nullptr) throw LoadError{"a channel the material does not have"};
      if (c.contains("data")) channel->SetData(Container(c["data"], 0));
    }
  }

  // Mirrors Writer::Value's type texts. A link whose number is not among this file's refs becomes
  // an empty link, not an error.
  GeData Value(const std::string& type, const json& v, int depth) const {
    if (type == "none") return GeData();
    if (type == "int32") return GeData(JsonInt32(v, "an int32 value"));
    if (type == "int64")
      return GeData(JsonInteger(v, std::numeric_limits<Int64>::min(),
                                std::numeric_limits<Int64>::max(), "an int64 value"));
    if (type == "float") {
      Float f = 0.0;
      if (!JsonFloat(v, &f)) throw LoadError{"a float value is not a number"};
      return GeData(f);
    }
    if (type == "vector") return GeData(JsonVector(v));
    if (type == "string") return GeData(String(JsonString(v, "a string value")));
    if (type == "filename") return GeData(Filename(String(JsonString(v, "a file name value"))));
    if (type == "container") return GeData(Container(v, depth + 1));
    if (type == "link") {
      if (v.is_null()) return GeData::MakeLink(nullptr);
      auto it = m_refs.find(JsonInt32(v, "a link"));
      return GeData::MakeLink(it != m_refs.end() ? it->second : nullptr);
    }
    if (type == "unitscale") {
      if (!v.is_object()) throw LoadError{"a unit scale must be an object"};
      Float scale = 1.0;
      if (v.contains("scale") && !JsonFloat(v["scale"], &scale))
        throw LoadError{"a unit scale's scale is not a number"};
      // The unit must lie between the UNDEFINED and INCH values of DOCUMENT_UNIT. When it is
      // missing it is centimetres, and a missing scale is 1.0.
      const Int64 unit =
          v.contains("unit")
              ? JsonInteger(v["unit"], static_cast<Int64>(DOCUMENT_UNIT::UNDEFINED),
                            static_cast<Int64>(DOCUMENT_UNIT::INCH), "a document unit")
              : static_cast<Int64>(DOCUMENT_UNIT::CM);
      UnitScaleData us(scale, static_cast<DOCUMENT_UNIT>(unit));
      return GeData(CUSTOMDATATYPE_UNITSCALE, us);
    }
    if (type == "gradient") return GradientValue(v, depth);
    throw LoadError{"unknown value type " + type};
  }

  // A gradient written by GradientJson; a knot field that is missing keeps the knot's default.
  GeData GradientValue(const json& v, int depth) const {
    Gradient g;
    FillGradient(g, v, depth);
    return GeData(CUSTOMDATATYPE_GRADIENT, g);
  }

  // Knots are added in file order. Settings are read as a container and applied entry by entry
  // with SetData. "alpha" is accepted only on a gradient that is not itself an alpha gradient and
  // that has an alpha gradient to fill.
  void FillGradient(Gradient& g, const json& v, int depth) const {
    if (!v.is_object()) throw LoadError{"a gradient must be an object"};
    if (v.contains("knots")) {
      const json& knots = v["knots"];
      if (!knots.is_array()) throw LoadError{"a gradient's knots must be a list"};
      for (const json& k : knots) {
        if (!k.is_object()) throw LoadError{"a gradient knot must be an object"};
        GradientKnot knot;
        if (k.contains("col")) knot.col = JsonVector(k["col"]);
        for (auto [key, field] : {std::pair{"brightness", &knot.brightness},
                                  std::pair{"pos", &knot.pos}, std::pair{"bias", &knot.bias}})
          if (k.contains(key) && !JsonFloat(k[key], field))
            throw LoadError{"a gradient knot's value is not a number"};
        if (k.contains("index")) knot.index = JsonInt32(k["index"], "a knot's index");
        if (k.contains("interpolation"))
          knot.interpolation = JsonInt32(k["interpolation"], "a knot's interpolation");
        g.InsertKnot(knot);
      }
    }
    if (v.contains("data")) {
      const BaseContainer settings = Container(v["data"], depth + 1);
      for (Int32 i = 0; i < settings.GetCount(); ++i)
        g.SetData(settings.GetIndexId(i), *settings.GetIndexData(i));
    }
    if (v.contains("alpha")) {
      Gradient* alpha = g.IsAlphaGradient() ? nullptr : g.GetAlphaGradient();
      if (alpha == nullptr) throw LoadError{"an alpha gradient where none can be"};
      FillGradient(*alpha, v["alpha"], depth + 1);
    }
  }

  // An entry without "type" is read as "none". An entry without "value" passes a JSON null, which
  // only "none" and "link" accept. "custom" entries are skipped because the writer kept only their
  // type id.
  BaseContainer Container(const json& entries, int depth) const {
    CheckDepth(entries, depth);
    if (!entries.is_array()) throw LoadError{"a container must be a list of entries"};
    BaseContainer bc;
    for (const json& e : entries) {
      if (!e.is_object() || !e.contains("id")) throw LoadError{"a container entry without an id"};
      const Int32 id = JsonInt32(e["id"], "a container entry's id");
      const std::string type =
          e.contains("type") ? JsonString(e["type"], "a value type") : std::string("none");
      if (type == "custom") continue;
      static const json kNoValue;
      bc.InsertData(id, Value(type, e.contains("value") ? e["value"] : kNoValue, depth));
    }
    return bc;
  }

  // m_refs maps the file's ref numbers to atoms. m_pending holds every atom made, with its JSON,
  // in file order, for the second pass.
  BaseDocument* m_doc;
  std::map<int, BaseList2D*> m_refs;
  std::vector<std::pair<BaseList2D*, const json*>> m_pending;
};

// Built-in types have fixed names; Opolygon and Tpolygon both print as "Polygon". Other types use
// the name of a registered plug-in, and failing that the number itself.
std::string TypeName(Int32 type) {
  switch (type) {
    case Opolygon: return "Polygon";
    case Olight: return "Light";
    case Ocamera: return "Camera";
    case Oinstance: return "Instance";
    case Onull: return "Null";
    case Tphong: return "Phong";
    case Ttexture: return "Texture";
    case Tuvw: return "UVW";
    case Ttargetexpression: return "Target";
    case Tpoint: return "Point";
    case Tpolygon: return "Polygon";
    default: break;
  }
  if (BasePlugin* plugin = FindPlugin(type, PLUGINTYPE::ANY)) return Utf8(plugin->GetName());
  return std::to_string(type);
}

// Two spaces per level. Example line: "Cube (Polygon) [Phong, UVW] points=8 polygons=6". Names
// pass through TerminalText before they are printed.
void TreeLines(BaseObject* op, int depth, std::ostringstream& out) {
  for (; op != nullptr; op = op->GetNext()) {
    out << std::string(static_cast<size_t>(depth) * 2, ' ') << TerminalText(Utf8(op->GetName()))
        << " (" << TypeName(op->GetType()) << ")";
    if (BaseTag* tag = op->GetFirstTag()) {
      out << " [";
      for (bool first = true; tag != nullptr; tag = tag->GetNext(), first = false)
        out << (first ? "" : ", ") << TypeName(tag->GetType());
      out << "]";
    }
    if (const PolygonObject* poly = ToPoly(op))
      out << " points=" << poly->GetPointCount() << " polygons=" << poly->GetPolygonCount();
    // An instance shows the name of the object it links to, in quotes, or "none" when the link is
    // empty.
    if (op->GetType() == Oinstance) {
      const BaseList2D* master = op->GetDataInstance()->GetLink(INSTANCEOBJECT_LINK);
      out << " link="
          << (master != nullptr ? "\"" + TerminalText(Utf8(master->GetName())) + "\"" : "none");
    }
    out << "\n";
    TreeLines(op->GetDown(), depth + 1, out);
  }
}

}  // namespace

// A null document gives the text "null". A document that cannot be written gives an empty string,
// with the reason in *error. The whole text is gathered in memory.
std::string DocumentToJson(BaseDocument* doc, int indent, std::string* error) {
  if (doc == nullptr) return "null";
  std::string text;
  try {
    Writer writer(doc);
    JsonStream out(indent, [&](const std::string& piece) { text += piece; });
    writer.Document(out);
    out.Flush();
    return text;
  } catch (const SaveError& e) {
    if (error) *error = e.text;
  }
  return std::string();
}

// The text is indented by 2 and ends with a newline. It reaches the file piece by piece as
// JsonStream flushes. When a piece cannot be written, WriteFailed leaves the Writer at once and
// *why stays unset, because the failure is the writer's own.
bool SaveDocumentFile(BaseDocument* doc, const std::string& path, std::string* error) {
  // The writer's refusal of the file ends the write: the old file stays.
  struct WriteFailed {};
  return detail::ReplaceFileStreamed(
      path,
      [&](const detail::ByteWriter& write, std::string* why) {
        auto flush = [&](const std::string& piece) {
          if (!write(piece.data(), piece.size())) throw WriteFailed{};
        };
        try {
          if (doc == nullptr) {
            flush("null\n");
            return true;
          }
          Writer writer(doc);
          JsonStream out(2, flush);
          writer.Document(out);
          out.Flush();
          flush("\n");
          return true;
        } catch (const SaveError& e) {
          *why = e.text;
        } catch (const WriteFailed&) {}
        return false;
      },
      error);
}

namespace {

// The document of a JSON text, read from input (a text or a stream), or null and *error.
template <typename Input>
BaseDocument* DocumentFrom(Input&& input, std::string* error) {
  // The document is allocated before parsing, so the Reader can insert nodes into it as it goes.
  // On any LoadError or json::exception it is freed.
  BaseDocument* doc = BaseDocument::Alloc();
  if (doc == nullptr) {
    if (error) *error = "no document could be made";
    return nullptr;
  }
  try {
    json root;
    std::string why;
    // ParseJsonLimited takes either a text or a stream. Its refusal becomes a LoadError and
    // follows the same path as a bad document.
    if (!detail::ParseJsonLimited(std::forward<Input>(input), &root, &why)) throw LoadError{why};
    Reader reader(doc);
    reader.Document(root);
  } catch (const LoadError& e) {
    if (error) *error = e.text;
    BaseDocument::Free(doc);
  } catch (const json::exception& e) {
    if (error) *error = e.what();
    BaseDocument::Free(doc);
  }
  return doc;
}

}  // namespace

BaseDocument* DocumentFromJson(const std::string& text, std::string* error) {
  return DocumentFrom(text, error);
}

BaseDocument* LoadDocumentFile(const std::string& path, std::string* error) {
  int openError = 0;
  std::string kind;
  // OpenRegularFile does not block on a FIFO or device and refuses anything but a regular file.
  // kind tells the two kinds of failure apart when the message is made.
  const int fd = detail::OpenRegularFile(path, &openError, &kind);
  if (fd < 0) {
    if (error)
      *error = kind.empty() ? "cannot read " + path + ": " + detail::ErrnoText(openError)
                            : path + " is " + kind + ", not a document file";
    return nullptr;
  }
  // Parsed as it is read: the text is never held whole. The buffer closes the descriptor.
  __gnu_cxx::stdio_filebuf<char> buffer(fd, std::ios::in | std::ios::binary);
  std::istream in(&buffer);
  return DocumentFrom(in, error);
}

// An empty answer means the path may be used: either nothing is there (lstat gives ENOENT) or it
// holds a saved document. A dangling symbolic link passes lstat and then fails to open with
// ENOENT, which gives "a link to nothing".
std::string DocumentFileRefusal(const std::string& path) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0 && errno == ENOENT) return std::string();
  // Known before it is opened: opening a device may already do something.
  const std::string what = NonRegularFileKind(path);
  if (!what.empty()) return "it is " + what;
  int openError = 0;
  std::string kind;
  const int fd = detail::OpenRegularFile(path, &openError, &kind);
  if (fd < 0) {
    if (!kind.empty()) return "it is " + kind;
    if (openError == ENOENT) return "it is a link to nothing";
    return "it cannot be read: " + detail::ErrnoText(openError);
  }
  __gnu_cxx::stdio_filebuf<char> buffer(fd, std::ios::in | std::ios::binary);
  std::istream in(&buffer);
  std::string format;
  // Only the top-level "format" member is looked at, not the whole document, so a file that fails
  // to load later can still pass here.
  if (detail::FindTopLevelMember(in, "format", &format) && format == kFormat) return std::string();
  return "it is not a saved document";
}

// A null document gives an empty text. Top-level objects are indented one level, under the
// "Document:" line.
std::string ObjectTree(BaseDocument* doc) {
  std::ostringstream out;
  if (doc == nullptr) return out.str();
  out << "Document: " << TerminalText(Utf8(doc->GetDocumentName().GetString())) << "\n";
  TreeLines(doc->GetFirstObject(), 1, out);
  return out.str();
}

}  // namespace vorpa::host

BaseDocument* LoadDocument(const Filename& name, SCENEFILTER loadflags, BaseThread* thread) {
  (void)thread;
  // An armed FileOpen fault, keyed by the file part of the name, makes the load fail as an
  // unopenable file would.
  if (vorpa::host::detail::FaultFires(vorpa::host::Fault::FileOpen, name.GetFileString().GetUtf8()))
    return nullptr;
  BaseDocument* doc = vorpa::host::LoadDocumentFile(name.GetUtf8());
  if (doc == nullptr) return nullptr;
  // The whole file is still read and linked; the filters only empty the object or material list
  // afterwards.
  if (!(loadflags & SCENEFILTER::OBJECTS)) doc->GetObjectRoot()->FlushAll();
  if (!(loadflags & SCENEFILTER::MATERIALS)) doc->GetMaterialRoot()->FlushAll();
  // The name and path come from where the file was loaded, replacing those stored in the file.
  doc->SetDocumentName(name.GetFile());
  doc->SetDocumentPath(name.GetDirectory());
  return doc;
}
