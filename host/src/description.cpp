// Descriptions of plug-in tags and nodes, and the attribute manager's view of a node.
#include "c4d_description.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "json_read.h"

#include "c4d_plugin.h"
#include "host_runtime.h"
#include "runtime_internal.h"

namespace {

// An unknown type name, or a missing "type" read as "", gives DTYPE_NONE, which AddEntries
// refuses.
Int32 TypeFromName(const std::string& t) {
  if (t == "group") return DTYPE_GROUP;
  if (t == "bool") return DTYPE_BOOL;
  if (t == "long") return DTYPE_LONG;
  if (t == "real") return DTYPE_REAL;
  if (t == "vector") return DTYPE_VECTOR;
  if (t == "string") return DTYPE_STRING;
  if (t == "filename") return DTYPE_FILENAME;
  if (t == "static") return DTYPE_STATICTEXT;
  return DTYPE_NONE;
}

// Any other unit name falls to the last value rather than being refused.
Int32 UnitFromName(const std::string& u) {
  if (u == "meter") return 1718445428;   // 'fmet'
  if (u == "degree") return 1717856114;  // 'fdgr'
  return 1718773089;                     // 'frea'
}

// A text field of a parameter: "" when missing, false when it is not a text.
bool TextField(const nlohmann::json& p, const char* key, std::string* out) {
  out->clear();
  if (!p.contains(key)) return true;
  if (!p[key].is_string()) return false;
  *out = p[key].get<std::string>();
  return true;
}

// A description is outside input: a field of the wrong kind or parameters nested deeper than the
// host's files may hold make it malformed.
bool AddEntries(std::vector<Description::Entry>& out, const nlohmann::json& list, Int32 group,
                int depth, std::string* error) {
  // The top call passes depth 0; the depth is checked only for a non-empty list, so an empty
  // "parameters" list at the limit is accepted.
  if (!list.is_array()) return false;
  if (!list.empty() && depth >= vorpa::host::kMaxFileNesting) {
    *error = "the parameters nest deeper than " + std::to_string(vorpa::host::kMaxFileNesting) +
             " levels";
    return false;
  }
  for (const auto& p : list) {
    if (!p.is_object() || !p.contains("id") || !p["id"].is_number_integer()) {
      *error = "a parameter without an id";
      return false;
    }
    Description::Entry e;
    e.id = p["id"].get<Int32>();
    std::string type, label;
    if (!TextField(p, "type", &type) || !TextField(p, "label", &label)) {
      *error = "parameter " + std::to_string(e.id) + ": \"type\" and \"label\" must be texts";
      return false;
    }
    e.dtype = TypeFromName(type);
    if (e.dtype == DTYPE_NONE) {
      *error = "parameter " + std::to_string(e.id) + " has no known type";
      return false;
    }
    e.group = group;
    e.bc = GetCustomDataTypeDefault(e.dtype);
    e.bc.SetString(DESC_NAME, String(label));
    e.bc.SetInt32(DESC_PARENTGROUP, group);
    // Unlike a bad type or label, min, max and step that are not numbers, and a unit that is not a
    // text, are skipped quietly.
    if (p.contains("min") && p["min"].is_number()) e.bc.SetFloat(DESC_MIN, p["min"].get<double>());
    if (p.contains("max") && p["max"].is_number()) e.bc.SetFloat(DESC_MAX, p["max"].get<double>());
    if (p.contains("step") && p["step"].is_number())
      e.bc.SetFloat(DESC_STEP, p["step"].get<double>());
    if (p.contains("unit") && p["unit"].is_string())
      e.bc.SetInt32(DESC_UNIT, UnitFromName(p["unit"].get<std::string>()));
    // Cycle items that are not an [integer, text] pair are left out; the rest fill a container of
    // choices keyed by their number, e.g. [[0, "Off"], [1, "On"]].
    if (p.contains("cycle") && p["cycle"].is_array()) {
      BaseContainer cycle;
      for (const auto& c : p["cycle"])
        if (c.is_array() && c.size() == 2 && c[0].is_number_integer() && c[1].is_string())
          cycle.SetString(c[0].get<Int32>(), String(c[1].get<std::string>()));
      e.bc.SetContainer(DESC_CYCLE, cycle);
    }
    // The parent is pushed before its nested parameters, so they follow it in the list, each with
    // the parent's id as its group and one level deeper.
    out.push_back(std::move(e));
    if (p.contains("parameters") &&
        !AddEntries(out, p["parameters"], out.back().id, depth + 1, error))
      return false;
  }
  return true;
}

}  // namespace

// The type becomes the container's id, and the name and short name start empty.
BaseContainer GetCustomDataTypeDefault(Int32 type) {
  BaseContainer bc(type);
  bc.SetString(DESC_NAME, String());
  bc.SetString(DESC_SHORT_NAME, String());
  return bc;
}

Description::Description() = default;
Description::~Description() = default;

const Description::Entry* Description::FindEntry(Int32 id, bool groups) const {
  for (const Entry& e : m_entries)
    if (e.id == id && (groups ? e.dtype == DTYPE_GROUP : e.dtype != DTYPE_GROUP)) return &e;
  return nullptr;
}

// Finds the plug-in's description name and module, then reads <module
// folder>/res/description/<name>.json. A missing plug-in record, module or file fails, the file
// case with a note; the entries are replaced only when the whole file reads.
Bool Description::LoadDescription(Int32 id) {
  if (vorpa::host::detail::FaultFires(vorpa::host::Fault::MissingDescription, std::to_string(id)))
    return false;
  std::string name, module;
  for (const vorpa::host::PluginRecord& p : vorpa::host::Plugins())
    if (p.id == id) {
      name = p.description;
      module = p.module;
      break;
    }
  if (name.empty()) return false;
  std::string folder;
  for (const vorpa::host::ModuleInfo& m : vorpa::host::Modules())
    if (m.name == module) {
      folder = m.folder;
      break;
    }
  if (folder.empty()) return false;
  const std::string path =
      (Filename(String(folder)) + "res" + "description" + String(name + ".json")).GetUtf8();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    vorpa::host::RecordNote("description " + name + " not found: " + path);
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  nlohmann::json j;
  std::string error;
  // Only the too-deep error is kept for the note; any other parse error is cleared, so the note
  // then just says the description is malformed.
  if (!vorpa::host::detail::ParseJsonLimited(text.str(), &j, &error) &&
      error != vorpa::host::detail::JsonTooDeepText())
    error.clear();
  std::vector<Entry> entries;
  if (!j.is_object() || !j.contains("parameters") ||
      !AddEntries(entries, j["parameters"], 0, 0, &error)) {
    vorpa::host::RecordNote("description " + name + " is malformed" +
                            (error.empty() ? "" : ": " + error));
    return false;
  }
  m_entries = std::move(entries);
  return true;
}

Bool Description::SetParameter(const DescID& id, const BaseContainer& param,
                               const DescID& groupid) {
  // A nonzero group must already exist as a group entry. The type comes from the DescID level,
  // else from the container's id, and 0 becomes DTYPE_NONE.
  if (id.GetDepth() < 1) return false;
  const Int32 pid = id[0].id;
  if (vorpa::host::detail::FaultFires(vorpa::host::Fault::DescriptionParameter,
                                      std::to_string(pid)))
    return false;
  const Int32 group = groupid.GetDepth() > 0 ? groupid[0].id : 0;
  if (group != 0 && !FindEntry(group, true)) return false;
  Int32 dtype = id[0].dtype != 0 ? id[0].dtype : param.GetId();
  if (dtype == 0) dtype = DTYPE_NONE;
  Entry e;
  e.id = pid;
  e.dtype = dtype;
  e.group = group;
  e.bc = param;
  e.bc.SetInt32(DESC_PARENTGROUP, group);
  // A non-group entry with the same id is replaced where it stands, keeping its place.
  for (Entry& old : m_entries)
    if (old.id == pid && old.dtype != DTYPE_GROUP) {
      old = std::move(e);
      return true;
    }
  // Insert after the last entry of the group (or the group itself).
  size_t at = m_entries.size();
  for (size_t i = 0; i < m_entries.size(); ++i)
    if (m_entries[i].id == group || m_entries[i].group == group) at = i + 1;
  // A top-level parameter goes to the end. Example: for [group 10, P1 in 10, P2 in 10, P3 at top],
  // a new parameter of group 10 lands at index 3, between P2 and P3.
  if (group == 0) at = m_entries.size();
  m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(at), std::move(e));
  return true;
}

// A parameter is looked up before a group with the same id; ar is not used.
const BaseContainer* Description::GetParameterI(const DescID& id, AtomArray* ar) const {
  (void)ar;
  if (id.GetDepth() < 1) return nullptr;
  const Entry* e = FindEntry(id[0].id);
  if (!e) e = FindEntry(id[0].id, true);
  return e ? &e->bc : nullptr;
}

namespace vorpa::host {

const ShownParameter* ShownDescription::Find(Int32 id) const {
  for (const ShownParameter& p : parameters)
    if (p.id == id) return &p;
  return nullptr;
}

// Node data, when present, describes the node through GetDDescription; otherwise the description
// file of the node's type is read. Group entries are left out; each parameter takes the node's
// stored value when it has one, and node data is asked whether it is enabled.
ShownDescription ShowDescription(GeListNode* node, const DescID* single) {
  ShownDescription shown;
  if (!node) return shown;
  Description desc;
  desc.SetSingleDescID(single);
  DESCFLAGS_DESC flags = DESCFLAGS_DESC::NONE;
  NodeData* data = node->GetNodeData();
  // The index of the module that registered the node's type; with several matches the last wins,
  // and -1 stays when none matches.
  int module = -1;
  for (size_t i = 0; i < Modules().size(); ++i)
    for (const PluginRecord& p : Plugins())
      if (p.id == node->GetType() && p.module == Modules()[i].name) module = static_cast<int>(i);
  {
    ScopedModuleCall call(module);
    if (data)
      shown.ok = data->GetDDescription(node, &desc, flags);
    else
      shown.ok = desc.LoadDescription(node->GetType());
  }
  shown.flags = flags;
  if (!shown.ok) return shown;
  // Every node record of the host is a BaseList2D.
  BaseContainer* values = static_cast<BaseList2D*>(node)->GetDataInstance();
  for (const Description::Entry& e : desc.GetEntries()) {
    if (e.dtype == DTYPE_GROUP) continue;
    ShownParameter p;
    p.id = e.id;
    p.dtype = e.dtype;
    p.group = e.group;
    p.name = e.bc.GetString(DESC_NAME).GetUtf8();
    if (const GeData* v = values->GetDataPointer(e.id)) p.value = *v;
    // Without node data, enabled keeps the default of ShownParameter.
    if (data) {
      ScopedModuleCall call(module);
      p.enabled = data->GetDEnabling(node, DescID(DescLevel(e.id, e.dtype, 0)), p.value,
                                     DESCFLAGS_ENABLE::NONE, &e.bc);
    }
    shown.parameters.push_back(std::move(p));
  }
  return shown;
}

// Builds the whole view for one answer: false when the description fails or the id is not among
// the shown parameters.
bool IsParameterEnabled(GeListNode* node, Int32 id) {
  const ShownDescription shown = ShowDescription(node);
  const ShownParameter* p = shown.Find(id);
  return p && p->enabled;
}

}  // namespace vorpa::host
