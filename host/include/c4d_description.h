// Descriptions: the parameters that the attribute manager shows for a node.
//
// Headless behaviour
// - A tag or node plug-in registers a description name; its description is the JSON file
//   "<module folder>/res/description/<name>.json" of the module that registered the plug-in:
//     {"description": "tvorpatag", "id": 1027290, "parameters": [
//        {"id": 30100, "type": "group", "label": "File", "parameters": [
//           {"id": 30102, "type": "string", "label": "Version"},
//           {"id": 30208, "type": "long", "label": "Mode", "cycle": [[30290, "..."], ...]},
//           {"id": 30408, "type": "real", "label": "Angle", "unit": "degree", "min": 0, "max": 180}]}]}
//   Types: "group", "bool", "long", "real", "vector", "string", "filename", "static". Labels become
//   DESC_NAME; "min"/"max" DESC_MIN/DESC_MAX; "cycle" a container DESC_CYCLE (value -> text);
//   "unit" DESC_UNIT ('real', 'fmet', 'fdgr' as format codes).
// - SetParameter adds a parameter inside a group of the description (or replaces the parameter of
//   that id). It refuses a group that the description does not hold (and answers false when a
//   DescriptionParameter fault fires for the parameter id).
// - The attribute manager is emulated by ShowDescription: it asks the node's plug-in for its
//   description (GetDDescription with all parameters, or one of them) and then for every parameter
//   whether it is enabled (GetDEnabling with the node's value).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "c4d_container.h"
#include "c4d_nodes.h"
#include "c4d_string.h"
#include "c4d_types.h"

// Keys of a parameter's description container.
constexpr Int32 DESC_SHORT_NAME = 2;
constexpr Int32 DESC_MIN = 3;
constexpr Int32 DESC_MAX = 4;
constexpr Int32 DESC_STEP = 5;
constexpr Int32 DESC_UNIT = 6;
constexpr Int32 DESC_CYCLE = 7;
constexpr Int32 DESC_PARENTGROUP = 8;
constexpr Int32 DESC_DEFAULT = 9;

// The data types of description entries besides the GeData types (DTYPE_* in c4d_types.h).
constexpr Int32 DTYPE_BOOL = 400006001;

// The default container of a description data type (DESC_NAME empty).
BaseContainer GetCustomDataTypeDefault(Int32 type);

class Description {
 public:
  Description();
  ~Description();
  Description(const Description&) = delete;
  Description& operator=(const Description&) = delete;

  // Loads the description registered for a plug-in id (its entries replace the current ones).
  // False when the plug-in or its description file is missing or malformed (or a
  // MissingDescription fault fires for the id).
  Bool LoadDescription(Int32 id);
  // Adds or replaces a parameter inside group `groupid` (a DescID of depth 0: the top level).
  Bool SetParameter(const DescID& id, const BaseContainer& param, const DescID& groupid);
  // The description container of a parameter, or null.
  const BaseContainer* GetParameterI(const DescID& id, AtomArray* ar = nullptr) const;
  // Null when the host asks for all parameters, else the one it asks for.
  const DescID* GetSingleDescID() const { return m_single.GetDepth() > 0 ? &m_single : nullptr; }
  // Host side: ask for one parameter (null: all).
  void SetSingleDescID(const DescID* id) { m_single = id ? *id : DescID(); }

  struct Entry {
    Int32 id = 0;
    Int32 dtype = DTYPE_NONE;
    Int32 group = 0;  // the group the entry is in (0: top level)
    BaseContainer bc;
  };
  // Entries in their order.
  const std::vector<Entry>& GetEntries() const { return m_entries; }
  const Entry* FindEntry(Int32 id, bool groups = false) const;

 private:
  std::vector<Entry> m_entries;
  DescID m_single;
};

namespace vorpa::host {

// One parameter as the attribute manager shows it.
struct ShownParameter {
  Int32 id = 0;
  Int32 dtype = 0;
  Int32 group = 0;
  std::string name;
  GeData value;         // the node's value (empty when the node holds none)
  bool enabled = true;  // GetDEnabling's answer
};

struct ShownDescription {
  bool ok = false;  // GetDDescription answered true
  DESCFLAGS_DESC flags = DESCFLAGS_DESC::NONE;
  std::vector<ShownParameter> parameters;  // groups left out
  const ShownParameter* Find(Int32 id) const;
};

// The attribute manager's view of a node: GetDDescription of the node's plug-in (all parameters,
// or only `single`), then GetDEnabling for every parameter. A node without plug-in data shows the
// description registered for its type.
ShownDescription ShowDescription(GeListNode* node, const DescID* single = nullptr);
// Whether the attribute manager shows parameter id of the node enabled.
bool IsParameterEnabled(GeListNode* node, Int32 id);

}  // namespace vorpa::host
