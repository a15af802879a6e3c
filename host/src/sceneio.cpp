// The host's document file (JSON) and the printed object tree.
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "c4d.h"
#include "host_runtime.h"
#include "host_scene.h"
#include "runtime_internal.h"

namespace vorpa::host {
namespace {

using json = nlohmann::ordered_json;
using detail::AtomAccess;

constexpr const char* kFormat = "vorpa-host-document";
constexpr int kFormatVersion = 1;

json VectorJson(const Vector& v) { return json::array({v.x, v.y, v.z}); }

Vector JsonVector(const json& j) {
  if (!j.is_array() || j.size() != 3) return Vector();
  return Vector(j[0].get<Float>(), j[1].get<Float>(), j[2].get<Float>());
}

std::string Utf8(const String& s) { return s.GetUtf8(); }

// ---- saving ----

class Writer {
 public:
  explicit Writer(BaseDocument* doc) : m_doc(doc) {}

  json Document() {
    NumberAll();
    json j;
    j["format"] = kFormat;
    j["version"] = kFormatVersion;
    j["name"] = Utf8(m_doc->GetDocumentName().GetString());
    j["path"] = Utf8(m_doc->GetDocumentPath().GetString());
    BaseContainer* settings = m_doc->GetSettingsInstance(DOCUMENTSETTINGS_DOCUMENT);
    j["settings"] = settings != nullptr ? Container(*settings) : json::array();
    j["layers"] = List(m_doc->GetLayerObjectRoot(), false);
    j["materials"] = List(m_doc->GetMaterialRoot(), false);
    j["objects"] = Objects(m_doc->GetFirstObject());
    return j;
  }

 private:
  void Number(BaseList2D* atom) { m_refs[atom->GetHostId()] = m_next++; }

  void NumberTree(GeListNode* node) {
    for (; node != nullptr; node = node->GetNext()) {
      Number(static_cast<BaseList2D*>(node));
      NumberTree(node->GetDown());
    }
  }

  void NumberObjects(BaseObject* op) {
    for (; op != nullptr; op = op->GetNext()) {
      Number(op);
      for (BaseTag* tag = op->GetFirstTag(); tag != nullptr; tag = tag->GetNext()) Number(tag);
      NumberObjects(op->GetDown());
    }
  }

  void NumberAll() {
    if (GeListHead* layers = m_doc->GetLayerObjectRoot()) NumberTree(layers->GetFirst());
    if (GeListHead* materials = m_doc->GetMaterialRoot()) NumberTree(materials->GetFirst());
    NumberObjects(m_doc->GetFirstObject());
  }

  json Ref(const BaseList2D* atom) const {
    if (atom == nullptr) return nullptr;
    auto it = m_refs.find(atom->GetHostId());
    return it == m_refs.end() ? json(nullptr) : json(it->second);
  }

  json Value(const GeData& d, std::string& type) const {
    switch (d.GetType()) {
      case DA_NIL: type = "none"; return nullptr;
      case DA_LONG: type = "int32"; return d.GetInt32();
      case DA_LLONG: type = "int64"; return d.GetInt64();
      case DA_REAL: type = "float"; return d.GetFloat();
      case DA_VECTOR: type = "vector"; return VectorJson(d.GetVector());
      case DA_STRING: type = "string"; return Utf8(d.GetString());
      case DA_FILENAME: type = "filename"; return Utf8(d.GetFilename().GetString());
      case DA_CONTAINER: type = "container"; return Container(d.GetContainer());
      case DA_ALIASLINK: {
        type = "link";
        BaseList2D* target = d.GetLink();
        return Ref(target);
      }
      case CUSTOMDATATYPE_UNITSCALE: {
        type = "unitscale";
        Float scale = 1.0;
        DOCUMENT_UNIT unit = DOCUMENT_UNIT::CM;
        if (auto* us = static_cast<const UnitScaleData*>(d.GetCustomDataType(CUSTOMDATATYPE_UNITSCALE)))
          us->GetUnitScale(scale, unit);
        return json{{"scale", scale}, {"unit", static_cast<Int32>(unit)}};
      }
      default: type = "custom"; return d.GetType();
    }
  }

  json Container(const BaseContainer& bc) const {
    json entries = json::array();
    for (Int32 i = 0; i < bc.GetCount(); ++i) {
      const GeData* d = bc.GetIndexData(i);
      if (d == nullptr) continue;
      std::string type;
      json value = Value(*d, type);
      entries.push_back(json{{"id", bc.GetIndexId(i)}, {"type", type}, {"value", value}});
    }
    return entries;
  }

  json Atom(BaseList2D* atom) const {
    json j;
    j["ref"] = Ref(atom);
    j["type"] = atom->GetType();
    j["name"] = Utf8(atom->GetName());
    j["data"] = Container(*atom->GetDataInstance());
    return j;
  }

  json List(GeListHead* head, bool) const {
    json list = json::array();
    if (head == nullptr) return list;
    for (BaseList2D* node = head->GetFirst(); node != nullptr; node = node->GetNext()) {
      json j = Atom(node);
      if (node->GetDown() != nullptr) {
        json children = json::array();
        for (BaseList2D* c = node->GetDown(); c != nullptr; c = c->GetNext()) children.push_back(Atom(c));
        j["children"] = children;
      }
      list.push_back(j);
    }
    return list;
  }

  json Objects(BaseObject* op) const {
    json list = json::array();
    for (; op != nullptr; op = op->GetNext()) {
      json j = Atom(op);
      j["position"] = VectorJson(op->GetRelPos());
      j["rotation"] = VectorJson(op->GetRelRot());
      j["scale"] = VectorJson(op->GetRelScale());
      j["editorMode"] = op->GetEditorMode();
      j["renderMode"] = op->GetRenderMode();
      j["layer"] = Ref(op->GetLayerObject());
      json tags = json::array();
      for (BaseTag* tag = op->GetFirstTag(); tag != nullptr; tag = tag->GetNext()) tags.push_back(Atom(tag));
      j["tags"] = tags;
      j["children"] = Objects(op->GetDown());
      list.push_back(j);
    }
    return list;
  }

  BaseDocument* m_doc;
  std::map<UInt64, int> m_refs;
  int m_next = 1;
};

// ---- loading ----

struct LoadError {
  std::string text;
};

class Reader {
 public:
  explicit Reader(BaseDocument* doc) : m_doc(doc) {}

  void Document(const json& j) {
    if (!j.is_object() || j.value("format", std::string()) != kFormat)
      throw LoadError{"not a vorpa-host document"};
    m_doc->SetDocumentName(Filename(String(j.value("name", std::string()))));
    m_doc->SetDocumentPath(Filename(String(j.value("path", std::string()))));
    // First every atom, then the data (links need every atom).
    if (j.contains("layers")) MakeList(j["layers"], m_doc->GetLayerObjectRoot(), detail::kClassLayer);
    if (j.contains("materials")) MakeList(j["materials"], m_doc->GetMaterialRoot(), detail::kClassMaterial);
    if (j.contains("objects")) MakeObjects(j["objects"], nullptr);
    for (auto& [atom, node] : m_pending) FillAtom(atom, *node);
    if (j.contains("settings")) {
      if (BaseContainer* settings = m_doc->GetSettingsInstance(DOCUMENTSETTINGS_DOCUMENT))
        settings->MergeContainer(Container(j["settings"]));
    }
  }

 private:
  static Int32 Type(const json& j) {
    if (!j.is_object() || !j.contains("type") || !j["type"].is_number_integer())
      throw LoadError{"an atom without a type"};
    return j["type"].get<Int32>();
  }

  void Remember(BaseList2D* atom, const json& j) {
    if (j.contains("ref") && j["ref"].is_number_integer()) m_refs[j["ref"].get<int>()] = atom;
    m_pending.emplace_back(atom, &j);
  }

  void MakeList(const json& list, GeListHead* head, Int32 cls) {
    if (head == nullptr || !list.is_array()) return;
    for (const json& j : list) {
      BaseList2D* node = AtomAccess::NewNode(Type(j), cls);
      if (node == nullptr) throw LoadError{"cannot allocate a node"};
      head->InsertLast(node);
      Remember(node, j);
      if (j.contains("children") && j["children"].is_array()) {
        for (const json& c : j["children"]) {
          BaseList2D* child = AtomAccess::NewNode(Type(c), detail::kClassShader);
          if (child == nullptr) throw LoadError{"cannot allocate a node"};
          child->InsertUnderLast(node);
          Remember(child, c);
        }
      }
    }
  }

  void MakeObjects(const json& list, BaseObject* parent) {
    if (!list.is_array()) throw LoadError{"objects must be a list"};
    BaseObject* pred = nullptr;
    for (const json& j : list) {
      BaseObject* op = BaseObject::Alloc(Type(j));
      if (op == nullptr) throw LoadError{"cannot allocate an object"};
      m_doc->InsertObject(op, parent, pred);
      pred = op;
      Remember(op, j);
      op->SetRelPos(JsonVector(j.value("position", json())));
      op->SetRelRot(JsonVector(j.value("rotation", json())));
      if (j.contains("scale")) op->SetRelScale(JsonVector(j["scale"]));
      op->SetEditorMode(j.value("editorMode", static_cast<Int32>(MODE::UNDEF)));
      op->SetRenderMode(j.value("renderMode", static_cast<Int32>(MODE::UNDEF)));
      if (j.contains("tags") && j["tags"].is_array()) {
        for (const json& t : j["tags"]) {
          BaseTag* tag = BaseTag::Alloc(Type(t));
          if (tag == nullptr) throw LoadError{"cannot allocate a tag of type " + std::to_string(Type(t))};
          op->InsertTag(tag, op->GetLastTag());
          Remember(tag, t);
        }
      }
      if (j.contains("children")) MakeObjects(j["children"], op);
    }
  }

  void FillAtom(BaseList2D* atom, const json& j) {
    if (j.contains("name") && j["name"].is_string()) atom->SetName(String(j["name"].get<std::string>()));
    if (j.contains("data")) atom->SetData(Container(j["data"]), false);
    if (atom->IsInstanceOf(Obase) && j.contains("layer") && j["layer"].is_number_integer()) {
      auto it = m_refs.find(j["layer"].get<int>());
      if (it != m_refs.end()) static_cast<BaseObject*>(atom)->SetLayerObject(it->second);
    }
  }

  GeData Value(const std::string& type, const json& v) const {
    if (type == "none") return GeData();
    if (type == "int32") return GeData(v.get<Int32>());
    if (type == "int64") return GeData(v.get<Int64>());
    if (type == "float") return GeData(v.get<Float>());
    if (type == "vector") return GeData(JsonVector(v));
    if (type == "string") return GeData(String(v.get<std::string>()));
    if (type == "filename") return GeData(Filename(String(v.get<std::string>())));
    if (type == "container") return GeData(Container(v));
    if (type == "link") {
      if (!v.is_number_integer()) return GeData::MakeLink(nullptr);
      auto it = m_refs.find(v.get<int>());
      return GeData::MakeLink(it != m_refs.end() ? it->second : nullptr);
    }
    if (type == "unitscale") {
      UnitScaleData us(v.value("scale", 1.0), static_cast<DOCUMENT_UNIT>(v.value("unit", 3)));
      return GeData(CUSTOMDATATYPE_UNITSCALE, us);
    }
    throw LoadError{"unknown value type " + type};
  }

  BaseContainer Container(const json& entries) const {
    if (!entries.is_array()) throw LoadError{"a container must be a list of entries"};
    BaseContainer bc;
    for (const json& e : entries) {
      if (!e.is_object() || !e.contains("id") || !e["id"].is_number_integer())
        throw LoadError{"a container entry without an id"};
      const std::string type = e.value("type", std::string("none"));
      if (type == "custom") continue;
      bc.InsertData(e["id"].get<Int32>(), Value(type, e.value("value", json())));
    }
    return bc;
  }

  BaseDocument* m_doc;
  std::map<int, BaseList2D*> m_refs;
  std::vector<std::pair<BaseList2D*, const json*>> m_pending;
};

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

void TreeLines(BaseObject* op, int depth, std::ostringstream& out) {
  for (; op != nullptr; op = op->GetNext()) {
    out << std::string(static_cast<size_t>(depth) * 2, ' ') << Utf8(op->GetName()) << " (" << TypeName(op->GetType())
        << ")";
    if (BaseTag* tag = op->GetFirstTag()) {
      out << " [";
      for (bool first = true; tag != nullptr; tag = tag->GetNext(), first = false)
        out << (first ? "" : ", ") << TypeName(tag->GetType());
      out << "]";
    }
    out << "\n";
    TreeLines(op->GetDown(), depth + 1, out);
  }
}

}  // namespace

std::string DocumentToJson(BaseDocument* doc, int indent) {
  if (doc == nullptr) return "null";
  Writer writer(doc);
  return writer.Document().dump(indent);
}

bool SaveDocumentFile(BaseDocument* doc, const std::string& path, std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  out << DocumentToJson(doc) << "\n";
  out.close();
  if (!out) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

BaseDocument* DocumentFromJson(const std::string& text, std::string* error) {
  BaseDocument* doc = BaseDocument::Alloc();
  if (doc == nullptr) {
    if (error) *error = "no document could be made";
    return nullptr;
  }
  try {
    Reader reader(doc);
    reader.Document(json::parse(text));
  } catch (const LoadError& e) {
    if (error) *error = e.text;
    BaseDocument::Free(doc);
  } catch (const json::exception& e) {
    if (error) *error = e.what();
    BaseDocument::Free(doc);
  }
  return doc;
}

BaseDocument* LoadDocumentFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read " + path;
    return nullptr;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return DocumentFromJson(text.str(), error);
}

std::string ObjectTree(BaseDocument* doc) {
  std::ostringstream out;
  if (doc == nullptr) return out.str();
  out << "Document: " << Utf8(doc->GetDocumentName().GetString()) << "\n";
  TreeLines(doc->GetFirstObject(), 1, out);
  return out.str();
}

}  // namespace vorpa::host
