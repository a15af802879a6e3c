// The preferences file (world containers as JSON) and the script file of the scripted user.
#include <fstream>
#include <nlohmann/json.hpp>

#include "runtime_internal.h"

using nlohmann::json;

namespace vorpa::host {
namespace detail {

namespace {

// A container entry as JSON: {"id": n, "type": "int"|"int64"|"float"|"vector"|"string"|"filename"|
// "container", "value": ...}. Links and custom data are not stored.
json ContainerToJson(const BaseContainer& bc) {
  json entries = json::array();
  for (Int32 i = 0;; ++i) {
    const Int32 id = bc.GetIndexId(i);
    const GeData* d = bc.GetIndexData(i);
    if (!d) break;
    json e;
    e["id"] = id;
    switch (d->GetType()) {
      case DA_LONG:
        e["type"] = "int";
        e["value"] = d->GetInt32();
        break;
      case DA_LLONG:
        e["type"] = "int64";
        e["value"] = d->GetInt64();
        break;
      case DA_REAL:
        e["type"] = "float";
        e["value"] = d->GetFloat();
        break;
      case DA_VECTOR: {
        const Vector v = d->GetVector();
        e["type"] = "vector";
        e["value"] = {v.x, v.y, v.z};
        break;
      }
      case DA_STRING:
        e["type"] = "string";
        e["value"] = d->GetString().GetUtf8();
        break;
      case DA_FILENAME:
        e["type"] = "filename";
        e["value"] = d->GetFilename().GetUtf8();
        break;
      case DA_CONTAINER:
        e["type"] = "container";
        e["value"] = ContainerToJson(d->GetContainer());
        break;
      default: continue;
    }
    entries.push_back(std::move(e));
  }
  json out;
  out["id"] = bc.GetId();
  out["entries"] = std::move(entries);
  return out;
}

bool JsonToContainer(const json& j, BaseContainer& bc) {
  if (!j.is_object()) return false;
  const auto id = j.find("id");
  bc = BaseContainer(id != j.end() && id->is_number_integer() ? id->get<Int32>() : 0);
  const auto it = j.find("entries");
  if (it == j.end() || !it->is_array()) return true;
  for (const json& e : *it) {
    if (!e.is_object() || !e.contains("id") || !e.contains("type") || !e.contains("value"))
      continue;
    if (!e["id"].is_number_integer() || !e["type"].is_string()) continue;
    const Int32 id = e["id"].get<Int32>();
    const std::string type = e["type"].get<std::string>();
    const json& v = e["value"];
    if (type == "int" && v.is_number_integer()) {
      bc.InsertData(id, GeData(v.get<Int32>()));
    } else if (type == "int64" && v.is_number_integer()) {
      bc.InsertData(id, GeData(v.get<Int64>()));
    } else if (type == "float" && v.is_number()) {
      bc.InsertData(id, GeData(v.get<Float>()));
    } else if (type == "vector" && v.is_array() && v.size() == 3 && v[0].is_number() &&
               v[1].is_number() && v[2].is_number()) {
      bc.InsertData(id, GeData(Vector(v[0].get<Float>(), v[1].get<Float>(), v[2].get<Float>())));
    } else if (type == "string" && v.is_string()) {
      bc.InsertData(id, GeData(String(v.get<std::string>())));
    } else if (type == "filename" && v.is_string()) {
      bc.InsertData(id, GeData(Filename(String(v.get<std::string>()))));
    } else if (type == "container") {
      BaseContainer sub;
      if (JsonToContainer(v, sub)) bc.InsertData(id, GeData(sub));
    }
  }
  return true;
}

}  // namespace

bool SaveWorld(const std::string& file) {
  json world = json::object();
  {
    std::lock_guard lock(S().mutex);
    for (const auto& [id, bc] : S().world) world[std::to_string(id)] = ContainerToJson(bc);
  }
  json root;
  root["world"] = std::move(world);
  const std::string tmp = file + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << root.dump(2) << '\n';
    if (!out) return false;
  }
  return std::rename(tmp.c_str(), file.c_str()) == 0;
}

bool LoadWorld(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  const json root = json::parse(in, nullptr, false);
  if (root.is_discarded() || !root.is_object() || !root.contains("world") ||
      !root["world"].is_object()) {
    RecordNote("preferences file " + file + " is not readable");
    return false;
  }
  std::map<Int32, BaseContainer> world;
  for (const auto& [key, value] : root["world"].items()) {
    Bool error = false;
    const Int32 id = String(key).ToInt32(&error);
    if (error) continue;
    BaseContainer bc;
    if (JsonToContainer(value, bc)) world[id] = std::move(bc);
  }
  std::lock_guard lock(S().mutex);
  for (auto& [id, bc] : world) S().world[id] = std::move(bc);
  return true;
}

}  // namespace detail

// ------------------------------------------------------------------------------------------------
// Script files

namespace {

bool ParseBoxAnswer(const json& v, GEMB_R* out) {
  if (v.is_number_integer()) {
    *out = static_cast<GEMB_R>(v.get<Int32>());
    return true;
  }
  if (!v.is_string()) return false;
  const std::string s = v.get<std::string>();
  static const std::map<std::string, GEMB_R> names = {
      {"ok", GEMB_R::V_OK},       {"cancel", GEMB_R::V_CANCEL}, {"abort", GEMB_R::V_ABORT},
      {"retry", GEMB_R::V_RETRY}, {"ignore", GEMB_R::V_IGNORE}, {"yes", GEMB_R::V_YES},
      {"no", GEMB_R::V_NO}};
  auto it = names.find(s);
  if (it == names.end()) return false;
  *out = it->second;
  return true;
}

bool ParseKey(const json& v, Int32* key, Int32* after) {
  *after = 0;
  json k = v;
  if (v.is_object()) {
    if (!v.contains("key")) return false;
    k = v["key"];
    if (v.contains("after")) {
      if (!v["after"].is_number_integer()) return false;
      *after = v["after"].get<Int32>();
    }
  }
  if (k.is_number_integer()) {
    *key = k.get<Int32>();
    return true;
  }
  if (k.is_string() && (k.get<std::string>() == "esc" || k.get<std::string>() == "Esc")) {
    *key = KEY_ESC;
    return true;
  }
  return false;
}

}  // namespace

bool LoadScriptText(const std::string& text, std::string* error) {
  auto fail = [&](const std::string& msg) {
    if (error) *error = msg;
    return false;
  };
  const json root = json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return fail("the script is not a JSON object");
  for (const auto& [area, value] : root.items()) {
    if (area == "boxes") {
      if (!value.is_array()) return fail("\"boxes\" must be an array");
      for (const json& v : value) {
        GEMB_R r;
        if (!ParseBoxAnswer(v, &r)) return fail("unknown message box answer " + v.dump());
        QueueMessageBoxAnswer(r);
      }
    } else if (area == "files" || area == "rename") {
      if (!value.is_array()) return fail("\"" + area + "\" must be an array");
      for (const json& v : value) {
        std::optional<std::string> answer;
        if (v.is_string())
          answer = v.get<std::string>();
        else if (!v.is_null())
          return fail("\"" + area + "\" answers are strings or null");
        if (area == "files")
          QueueFileSelect(answer);
        else
          QueueRename(answer);
      }
    } else if (area == "keys") {
      if (!value.is_array()) return fail("\"keys\" must be an array");
      for (const json& v : value) {
        Int32 key = 0, after = 0;
        if (!ParseKey(v, &key, &after)) return fail("unknown key " + v.dump());
        QueueKey(key, after);
      }
    } else {
      ScriptAreaParser parser;
      {
        std::lock_guard lock(detail::S().mutex);
        auto it = detail::S().scriptAreas.find(area);
        if (it != detail::S().scriptAreas.end()) parser = it->second;
      }
      if (!parser) return fail("unknown script area \"" + area + "\"");
      std::string msg;
      if (!parser(value.dump(), &msg)) return fail("\"" + area + "\": " + msg);
    }
  }
  return true;
}

bool LoadScript(const std::string& file, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read " + file;
    return false;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return LoadScriptText(text, error);
}

}  // namespace vorpa::host
