// The preferences file (world containers as JSON) and the script file of the scripted user.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "json_read.h"

#include "runtime_internal.h"

using nlohmann::json;

namespace vorpa::host {
namespace detail {

using World = std::map<Int32, BaseContainer>;

namespace {

// A container entry as JSON: {"id": n, "type": "int"|"int64"|"float"|"vector"|"string"|"filename"|
// "container", "value": ...}. Links and custom data are not stored. A float that is not a finite
// number is the text "nan", "inf" or "-inf".
constexpr const char* kInt = "int";
constexpr const char* kInt64 = "int64";
constexpr const char* kFloat = "float";
constexpr const char* kVector = "vector";
constexpr const char* kString = "string";
constexpr const char* kFilename = "filename";
constexpr const char* kContainer = "container";
// The member of the file's object that holds the world containers: {"world": {"ID": container}}.
constexpr const char* kWorldMember = "world";
// Unreadable entries named in full; the others are only counted.
constexpr size_t kProblemsNamed = 3;

bool TooDeep(const BaseContainer& bc, int depth) {
  return bc.GetCount() > 0 && depth >= kMaxFileNesting;
}

std::string TooDeepText() {
  return "nests deeper than " + std::to_string(kMaxFileNesting) + " levels";
}

bool Storable(Int32 type) {
  switch (type) {
    case DA_LONG:
    case DA_LLONG:
    case DA_REAL:
    case DA_VECTOR:
    case DA_STRING:
    case DA_FILENAME:
    case DA_CONTAINER: return true;
    default: return false;
  }
}

// The part of a container that the file keeps (what reading it back gives); false when it nests
// deeper than a preferences file may hold.
bool StorableCopy(const BaseContainer& bc, BaseContainer* out, int depth) {
  if (TooDeep(bc, depth)) return false;
  *out = BaseContainer(bc.GetId());
  for (Int32 i = 0;; ++i) {
    const GeData* d = bc.GetIndexData(i);
    if (!d) break;
    if (!Storable(d->GetType())) continue;
    if (d->GetType() != DA_CONTAINER) {
      out->InsertData(bc.GetIndexId(i), *d);
      continue;
    }
    BaseContainer sub;
    if (!StorableCopy(d->GetContainer(), &sub, depth + 1)) return false;
    out->InsertData(bc.GetIndexId(i), GeData(sub));
  }
  return true;
}

json FloatJson(Float v) {
  if (const char* text = NonFiniteText(v)) return text;
  return v;
}

bool JsonFloat(const json& j, Float* v) {
  if (j.is_number()) {
    *v = j.get<Float>();
    return true;
  }
  return j.is_string() && NonFiniteFromText(j.get<std::string>(), v);
}

// A whole number of the file within the range.
bool JsonInteger(const json& j, Int64 low, Int64 high, Int64* v) {
  if (j.is_number_unsigned()) {
    if (j.get<UInt64>() > static_cast<UInt64>(high)) return false;
    *v = static_cast<Int64>(j.get<UInt64>());
    return true;
  }
  if (!j.is_number_integer()) return false;
  *v = j.get<Int64>();
  return *v >= low && *v <= high;
}

bool JsonInt32(const json& j, Int32* v) {
  Int64 n = 0;
  if (!JsonInteger(j, std::numeric_limits<Int32>::min(), std::numeric_limits<Int32>::max(), &n))
    return false;
  *v = static_cast<Int32>(n);
  return true;
}

// The container as JSON; the caller has made sure that it nests no deeper than a file may hold.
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
        e["type"] = kInt;
        e["value"] = d->GetInt32();
        break;
      case DA_LLONG:
        e["type"] = kInt64;
        e["value"] = d->GetInt64();
        break;
      case DA_REAL:
        e["type"] = kFloat;
        e["value"] = FloatJson(d->GetFloat());
        break;
      case DA_VECTOR: {
        const Vector v = d->GetVector();
        e["type"] = kVector;
        e["value"] = {FloatJson(v.x), FloatJson(v.y), FloatJson(v.z)};
        break;
      }
      case DA_STRING:
        e["type"] = kString;
        e["value"] = d->GetString().GetUtf8();
        break;
      case DA_FILENAME:
        e["type"] = kFilename;
        e["value"] = d->GetFilename().GetUtf8();
        break;
      case DA_CONTAINER:
        e["type"] = kContainer;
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

class Problems {
 public:
  explicit Problems(std::vector<std::string>* list) : m_list(list) {}
  void Add(const std::string& where, const std::string& what) {
    if (m_list) m_list->push_back(where + ": " + what);
  }

 private:
  std::vector<std::string>* m_list;
};

// Reads what can be read; what cannot is passed over and named. False when j is no container.
bool JsonToContainer(const json& j, BaseContainer& bc, int depth, const std::string& where,
                     Problems& problems) {
  if (!j.is_object()) {
    problems.Add(where, "not a container");
    return false;
  }
  Int32 ownId = 0;
  const auto id = j.find("id");
  if (id != j.end() && !JsonInt32(*id, &ownId)) problems.Add(where, "the id is not a number");
  bc = BaseContainer(ownId);
  const auto it = j.find("entries");
  if (it == j.end() || !it->is_array()) {
    if (it != j.end()) problems.Add(where, "the entries are not a list");
    return true;
  }
  if (!it->empty() && depth >= kMaxFileNesting) {
    problems.Add(where, TooDeepText());
    return false;
  }
  for (const json& e : *it) {
    Int32 entryId = 0;
    if (!e.is_object() || !e.contains("id") || !e.contains("type") || !e.contains("value") ||
        !JsonInt32(e["id"], &entryId) || !e["type"].is_string()) {
      problems.Add(where, "an entry without an id, a type or a value");
      continue;
    }
    const std::string at = where + ", entry " + std::to_string(entryId);
    const std::string type = e["type"].get<std::string>();
    const json& v = e["value"];
    Int64 n = 0;
    Float f[3] = {0.0, 0.0, 0.0};
    if (type == kInt &&
        JsonInteger(v, std::numeric_limits<Int32>::min(), std::numeric_limits<Int32>::max(), &n)) {
      bc.InsertData(entryId, GeData(static_cast<Int32>(n)));
    } else if (type == kInt64 && JsonInteger(v, std::numeric_limits<Int64>::min(),
                                             std::numeric_limits<Int64>::max(), &n)) {
      bc.InsertData(entryId, GeData(n));
    } else if (type == kFloat && JsonFloat(v, &f[0])) {
      bc.InsertData(entryId, GeData(f[0]));
    } else if (type == kVector && v.is_array() && v.size() == 3 && JsonFloat(v[0], &f[0]) &&
               JsonFloat(v[1], &f[1]) && JsonFloat(v[2], &f[2])) {
      bc.InsertData(entryId, GeData(Vector(f[0], f[1], f[2])));
    } else if (type == kString && v.is_string()) {
      bc.InsertData(entryId, GeData(String(v.get<std::string>())));
    } else if (type == kFilename && v.is_string()) {
      bc.InsertData(entryId, GeData(Filename(String(v.get<std::string>()))));
    } else if (type == kContainer) {
      BaseContainer sub;
      if (JsonToContainer(v, sub, depth + 1, at, problems)) bc.InsertData(entryId, GeData(sub));
    } else {
      problems.Add(at, "a value of type \"" + type + "\" that cannot be read");
    }
  }
  return true;
}

// ---- merging with the file ----

// Entries by id and by how often that id came before in the container (ids may repeat).
using EntryKey = std::pair<Int32, int>;

std::vector<std::pair<EntryKey, const GeData*>> Entries(const BaseContainer& bc) {
  std::vector<std::pair<EntryKey, const GeData*>> out;
  std::map<Int32, int> seen;
  for (Int32 i = 0;; ++i) {
    const GeData* d = bc.GetIndexData(i);
    if (!d) break;
    const Int32 id = bc.GetIndexId(i);
    out.emplace_back(EntryKey{id, seen[id]++}, d);
  }
  return out;
}

std::map<EntryKey, const GeData*> Index(const BaseContainer& bc) {
  std::map<EntryKey, const GeData*> out;
  for (const auto& [key, d] : Entries(bc)) out[key] = d;
  return out;
}

bool SameFloat(Float a, Float b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

bool SameContainer(const BaseContainer& a, const BaseContainer& b);

// Whether two stored values are the same, a float that is not a number included, so that a value
// this process did not change is not taken for a change of its own.
bool SameValue(const GeData& a, const GeData& b) {
  if (a == b) return true;
  if (a.GetType() != b.GetType()) return false;
  switch (a.GetType()) {
    case DA_REAL: return SameFloat(a.GetFloat(), b.GetFloat());
    case DA_VECTOR: {
      const Vector u = a.GetVector(), v = b.GetVector();
      return SameFloat(u.x, v.x) && SameFloat(u.y, v.y) && SameFloat(u.z, v.z);
    }
    case DA_CONTAINER: return SameContainer(a.GetContainer(), b.GetContainer());
    default: return false;
  }
}

bool SameContainer(const BaseContainer& a, const BaseContainer& b) {
  if (a.GetId() != b.GetId() || a.GetCount() != b.GetCount()) return false;
  for (Int32 i = 0; i < a.GetCount(); ++i)
    if (a.GetIndexId(i) != b.GetIndexId(i) || !SameValue(*a.GetIndexData(i), *b.GetIndexData(i)))
      return false;
  return true;
}

bool Same(const GeData* a, const GeData* b) {
  return a == nullptr ? b == nullptr : b != nullptr && SameValue(*a, *b);
}

bool Same(const BaseContainer* a, const BaseContainer* b) {
  return a == nullptr ? b == nullptr : b != nullptr && SameContainer(*a, *b);
}

const GeData* Find(const std::map<EntryKey, const GeData*>& index, const EntryKey& key) {
  const auto it = index.find(key);
  return it == index.end() ? nullptr : it->second;
}

// Gives a sub-container that moved from id `from` to id `to` its new id under every key where its
// siblings (the other sub-containers of `parent`) hold their own ids.
void RenumberOwnId(const BaseContainer& parent, Int32 from, Int32 to, BaseContainer& moved) {
  std::vector<Int32> keys;
  for (Int32 i = 0;; ++i) {
    const GeData* d = moved.GetIndexData(i);
    if (!d) break;
    if (d->GetType() == DA_LONG && d->GetInt32() == from) keys.push_back(moved.GetIndexId(i));
  }
  for (const Int32 key : keys) {
    bool heldByAll = true;
    int siblings = 0;
    for (Int32 i = 0;; ++i) {
      const GeData* d = parent.GetIndexData(i);
      if (!d) break;
      if (d->GetType() != DA_CONTAINER) continue;
      const GeData* own = d->GetContainer().GetDataPointer(key);
      if (own == nullptr) continue;
      ++siblings;
      if (own->GetType() != DA_LONG || own->GetInt32() != parent.GetIndexId(i)) heldByAll = false;
    }
    if (heldByAll && siblings > 0) moved.SetInt32(key, to);
  }
}

// The entries of a world container that this process (mine) and another (theirs) both changed
// since base.
BaseContainer MergeEntries(const BaseContainer* base, const BaseContainer& mine,
                           const BaseContainer& theirs) {
  static const BaseContainer kEmpty;
  const BaseContainer& b = base ? *base : kEmpty;
  BaseContainer out(mine.GetId() != b.GetId() ? mine.GetId() : theirs.GetId());
  const auto B = Index(b), M = Index(mine), T = Index(theirs);
  // Ids above every id of the base are new, and so is every id when there was no base (the file
  // or this container did not exist when this process read it): both sides may have taken the
  // same one.
  Int32 baseTop = std::numeric_limits<Int32>::min();
  for (const auto& [key, d] : B) baseTop = std::max(baseTop, key.first);
  auto isNew = [&](Int32 id) { return B.empty() || id > baseTop; };
  std::vector<std::pair<Int32, const GeData*>> moved;
  for (const auto& [key, tv] : Entries(theirs)) {
    const GeData* bv = Find(B, key);
    const GeData* mv = Find(M, key);
    if (Same(mv, bv)) {
      out.InsertData(key.first, *tv);
    } else if (Same(tv, bv)) {
      if (mv) out.InsertData(key.first, *mv);
    } else if (mv == nullptr) {
      out.InsertData(key.first, *tv);  // removed here, changed there: kept
    } else if (bv == nullptr && isNew(key.first) && mv->GetType() == DA_CONTAINER &&
               tv->GetType() == DA_CONTAINER && !SameValue(*mv, *tv)) {
      out.InsertData(key.first, *tv);
      moved.emplace_back(key.first, mv);
    } else {
      out.InsertData(key.first, *mv);
    }
  }
  for (const auto& [key, mv] : Entries(mine)) {
    if (Find(T, key)) continue;
    const GeData* bv = Find(B, key);
    // Added here, or removed there but changed here: kept.
    if (!Same(mv, bv)) out.InsertData(key.first, *mv);
  }
  for (const auto& [from, mv] : moved) {
    Int32 top = from;
    for (const auto& [key, d] : Entries(out)) top = std::max(top, key.first);
    if (top == std::numeric_limits<Int32>::max()) {
      out.SetData(from, *mv);
      continue;
    }
    BaseContainer sub = mv->GetContainer();
    RenumberOwnId(out, from, top + 1, sub);
    out.InsertData(top + 1, GeData(sub));
  }
  return out;
}

}  // namespace

World MergeWorld(const World& base, const World& mine, const World& theirs) {
  std::set<Int32> ids;
  for (const World* w : {&base, &mine, &theirs})
    for (const auto& [id, bc] : *w) ids.insert(id);
  auto find = [](const World& w, Int32 id) -> const BaseContainer* {
    const auto it = w.find(id);
    return it == w.end() ? nullptr : &it->second;
  };
  World out;
  for (const Int32 id : ids) {
    const BaseContainer* b = find(base, id);
    const BaseContainer* m = find(mine, id);
    const BaseContainer* t = find(theirs, id);
    if (Same(m, b)) {
      if (t) out[id] = *t;
    } else if (Same(t, b) || t == nullptr) {
      if (m) out[id] = *m;
    } else if (m == nullptr) {
      out[id] = *t;  // removed here, changed there: kept
    } else {
      out[id] = MergeEntries(b, *m, *t);
    }
  }
  return out;
}

namespace {

std::string ProblemsText(const std::vector<std::string>& problems) {
  std::string text;
  for (size_t i = 0; i < problems.size() && i < kProblemsNamed; ++i)
    text += (i ? "; " : "") + problems[i];
  if (problems.size() > kProblemsNamed)
    text += "; and " + std::to_string(problems.size() - kProblemsNamed) + " more";
  return text;
}

enum class FileState { Missing, Unreadable, Read };

// Reads the preferences file (the caller holds its lock, or waited for it in vain). A file that is not a preferences
// file is moved aside, one with entries that cannot be read is copied aside; a note says so.
// *keep is set when a damaged file could not be kept aside and so must not be overwritten.
FileState ReadPrefsFile(const std::string& file, World* world, bool* keep) {
  std::string text;
  int readError = 0;
  std::string kind;
  if (!ReadWholeFile(file, &text, &readError, &kind)) {
    if (readError == ENOENT) return FileState::Missing;
    RecordNote("preferences file " + file + " cannot be read: " +
               (kind.empty() ? ErrnoText(readError) : "it is " + kind + ", not a file") +
               "; it is kept as it is, and the preferences of this session are not saved");
    *keep = true;
    return FileState::Unreadable;
  }
  if (text.empty()) return FileState::Missing;
  std::vector<std::string> problems;
  std::string error;
  if (!ParseWorld(text, world, &problems, &error)) {
    world->clear();
    // Only the host's own file, damaged, is moved aside; anything else (a document, a scene) is
    // not this host's to move or replace.
    if (!FindTopLevelMember(text, kWorldMember)) {
      RecordNote("preferences file " + file + " is not a preferences file (" + error +
                 "); it is kept as it is, and the preferences of this session are not saved");
      *keep = true;
      return FileState::Unreadable;
    }
    std::string why;
    const std::string aside = KeepAside(file, true, &why);
    if (!aside.empty()) {
      RecordNote("preferences file " + file + " is not readable (" + error + "); it was moved to " +
                 aside + " and the preferences start from the defaults");
    } else {
      RecordNote("preferences file " + file + " is not readable (" + error +
                 ") and cannot be moved aside (" + why +
                 "); it is kept as it is, and the preferences of this session are not saved");
      *keep = true;
    }
    world->clear();
    return FileState::Unreadable;
  }
  const size_t hash = std::hash<std::string>()(text);
  bool copied;
  {
    std::lock_guard lock(S().mutex);
    copied = S().keptAside == hash;
    S().keptAside = hash;
  }
  if (!problems.empty() && !copied) {
    std::string why;
    const std::string aside = KeepAside(file, false, &why);
    if (!aside.empty()) {
      RecordNote("preferences file " + file + " is damaged in part (" + ProblemsText(problems) +
                 "); what can be read is used, and the whole file was copied to " + aside);
    } else {
      RecordNote("preferences file " + file + " is damaged in part (" + ProblemsText(problems) +
                 ") and cannot be copied aside (" + why +
                 "); what can be read is used, and the file is not overwritten");
      *keep = true;
    }
  }
  return FileState::Read;
}

}  // namespace

bool ParseWorld(const std::string& text, World* world, std::vector<std::string>* problems,
                std::string* error) {
  world->clear();
  json root;
  bool leftOut = false;
  if (!ParseJsonLimited(text, &root, error, DeepJson::LeaveOut, &leftOut)) return false;
  if (!root.is_object() || !root.contains(kWorldMember) || !root[kWorldMember].is_object()) {
    if (error) *error = std::string("no \"") + kWorldMember + "\" object";
    return false;
  }
  Problems list(problems);
  if (leftOut) list.Add("the file", JsonTooDeepText() + ", and what lies deeper is left out");
  for (const auto& [key, value] : root[kWorldMember].items()) {
    Bool bad = false;
    const Int32 id = String(key).ToInt32(&bad);
    if (bad) {
      list.Add("world container \"" + key + "\"", "not a number");
      continue;
    }
    BaseContainer bc;
    if (JsonToContainer(value, bc, 0, "world container " + key, list)) (*world)[id] = std::move(bc);
  }
  return true;
}

std::string WorldText(const World& world, std::vector<std::string>* problems) {
  std::string text = std::string("{\"") + kWorldMember + "\": {";
  bool first = true;
  for (const auto& [id, bc] : world) {
    BaseContainer stored;
    if (!StorableCopy(bc, &stored, 0)) {
      if (problems)
        problems->push_back("world container " + std::to_string(id) + " " + TooDeepText());
      continue;
    }
    text += first ? "\n" : ",\n";
    first = false;
    text += "  " + json(std::to_string(id)).dump() + ": " + ContainerToJson(stored).dump();
  }
  text += "\n}}\n";
  return text;
}

bool SaveWorld(const std::string& file) {
  State& s = S();
  World base, mine;
  std::set<Int32> unsaved;
  {
    std::lock_guard lock(s.mutex);
    if (s.keepPrefsFile) {
      RecordNote("the preferences are not saved: " + file + " is kept as it was found");
      return false;
    }
    base = s.worldBase;
    for (const auto& [id, bc] : s.world) {
      BaseContainer stored;
      if (StorableCopy(bc, &stored, 0)) {
        mine[id] = std::move(stored);
        continue;
      }
      RecordNote("world container " + std::to_string(id) + " " + TooDeepText() +
                 " and is not saved");
      unsaved.insert(id);
      if (base.count(id)) mine[id] = base[id];
    }
  }
  // Another host that holds the file longer than the wait (stopped while it writes, say) keeps
  // its file as it is: this session's presets are not saved.
  const FileLock fileLock(file, true, s.options.prefsLockWaitMs);
  if (fileLock.TimedOut()) {
    RecordNote("the presets could not be saved: the preferences file " + file +
               " is held by another host process (waited " +
               std::to_string(s.options.prefsLockWaitMs) + " ms); it is kept as it is");
    return false;
  }
  World theirs;
  bool keep = false;
  if (ReadPrefsFile(file, &theirs, &keep) != FileState::Read) theirs = base;
  if (keep) {
    std::lock_guard lock(s.mutex);
    s.keepPrefsFile = true;
    RecordNote("the preferences are not saved: " + file + " is kept as it was found");
    return false;
  }
  World merged = MergeWorld(base, mine, theirs);
  std::string error;
  if (!ReplaceFile(file, WorldText(merged, nullptr), &error)) {
    RecordNote("the preferences are not saved: " + error);
    return false;
  }
  std::lock_guard lock(s.mutex);
  // This process now holds what the file holds.
  for (auto it = s.world.begin(); it != s.world.end();)
    it = merged.count(it->first) || unsaved.count(it->first) ? std::next(it) : s.world.erase(it);
  for (const auto& [id, bc] : merged)
    if (!unsaved.count(id)) s.world[id] = bc;
  s.worldBase = std::move(merged);
  return unsaved.empty();
}

bool LoadWorld(const std::string& file) {
  World world;
  bool keep = false;
  FileState state;
  {
    // A file whose lock another host holds is read all the same, without waiting: it is only
    // ever replaced whole, by a rename. The run's one wait is the save's.
    const FileLock fileLock(file, false, 0);
    if (fileLock.TimedOut())
      RecordNote("preferences file " + file +
                 " is held by another host process; it is read without waiting for it");
    state = ReadPrefsFile(file, &world, &keep);
  }
  std::lock_guard lock(S().mutex);
  if (keep) S().keepPrefsFile = true;
  for (auto& [id, bc] : world) {
    S().worldBase[id] = bc;
    S().world[id] = std::move(bc);
  }
  return state == FileState::Read;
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
    for (const auto& [name, value] : v.items())
      if (name != "key" && name != "after") return false;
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

// A fault of the script: {"fault": NAME, "key": TEXT or number, "skip": N, "times": N (-1: for
// ever)}, NAME the kind as c4d_memory.h names it.
bool ParseFault(const json& v, Fault* kind, std::string* key, int* skip, int* times) {
  static const std::map<std::string, Fault> kinds = {
      {"RegisterPlugin", Fault::RegisterPlugin},
      {"AllocObject", Fault::AllocObject},
      {"AllocTag", Fault::AllocTag},
      {"AllocPluginData", Fault::AllocPluginData},
      {"AllocDocument", Fault::AllocDocument},
      {"AllocNode", Fault::AllocNode},
      {"NewObject", Fault::NewObject},
      {"NewMemory", Fault::NewMemory},
      {"FileOpen", Fault::FileOpen},
      {"FileRead", Fault::FileRead},
      {"FileWrite", Fault::FileWrite},
      {"FileSeek", Fault::FileSeek},
      {"CreateDir", Fault::CreateDir},
      {"MissingString", Fault::MissingString},
      {"MissingImage", Fault::MissingImage},
      {"MissingDescription", Fault::MissingDescription},
      {"MissingDialog", Fault::MissingDialog},
      {"ModelingCommand", Fault::ModelingCommand},
      {"DescriptionParameter", Fault::DescriptionParameter},
      {"AllocBitmap", Fault::AllocBitmap},
      {"PointArray", Fault::PointArray}};
  if (!v.is_object() || !v.contains("fault") || !v["fault"].is_string()) return false;
  for (const auto& [name, value] : v.items())
    if (name != "fault" && name != "key" && name != "skip" && name != "times") return false;
  auto it = kinds.find(v["fault"].get<std::string>());
  if (it == kinds.end()) return false;
  *kind = it->second;
  key->clear();
  if (v.contains("key")) {
    if (v["key"].is_string())
      *key = v["key"].get<std::string>();
    else if (v["key"].is_number_integer())
      *key = std::to_string(v["key"].get<Int64>());
    else
      return false;
  }
  *skip = 0;
  *times = 1;
  for (const auto& [name, out] : {std::pair<const char*, int*>{"skip", skip}, {"times", times}}) {
    if (!v.contains(name)) continue;
    const json& n = v[name];
    const Int64 least = out == times ? -1 : 0;  // times -1: for ever
    if (!n.is_number_integer() || n.get<Int64>() < least || n.get<Int64>() > 1000000) return false;
    *out = static_cast<int>(n.get<Int64>());
  }
  return true;
}

}  // namespace

bool LoadScriptText(const std::string& text, std::string* error) {
  auto fail = [&](const std::string& msg) {
    if (error) *error = msg;
    return false;
  };
  json root;
  std::string why;
  if (!detail::ParseJsonLimited(text, &root, &why))
    return fail(why == detail::JsonTooDeepText() ? "the script's " + why
                                                 : "the script is not JSON: " + why);
  if (!root.is_object()) return fail("the script is not a JSON object");
  // A mistake is said with its place in the script: "boxes[2]".
  auto at = [](const std::string& area, size_t index) {
    return area + "[" + std::to_string(index) + "]: ";
  };
  for (const auto& [area, value] : root.items()) {
    if (area == "boxes") {
      if (!value.is_array()) return fail("\"boxes\" must be an array");
      for (size_t i = 0; i < value.size(); ++i) {
        GEMB_R r;
        if (!ParseBoxAnswer(value[i], &r))
          return fail(at(area, i) + "unknown message box answer " + value[i].dump());
        QueueMessageBoxAnswer(r);
      }
    } else if (area == "files" || area == "rename") {
      if (!value.is_array()) return fail("\"" + area + "\" must be an array");
      for (size_t i = 0; i < value.size(); ++i) {
        const json& v = value[i];
        std::optional<std::string> answer;
        if (v.is_string())
          answer = v.get<std::string>();
        else if (!v.is_null())
          return fail(at(area, i) + "\"" + area + "\" answers are strings or null");
        if (area == "files")
          QueueFileSelect(answer);
        else
          QueueRename(answer);
      }
    } else if (area == "keys") {
      if (!value.is_array()) return fail("\"keys\" must be an array");
      for (size_t i = 0; i < value.size(); ++i) {
        Int32 key = 0, after = 0;
        if (!ParseKey(value[i], &key, &after))
          return fail(at(area, i) + "unknown key " + value[i].dump());
        QueueKey(key, after);
      }
    } else if (area == "faults") {
      if (!value.is_array()) return fail("\"faults\" must be an array");
      for (size_t i = 0; i < value.size(); ++i) {
        Fault kind = Fault::AllocObject;
        std::string key;
        int skip = 0, times = 1;
        if (!ParseFault(value[i], &kind, &key, &skip, &times))
          return fail(at(area, i) + "unknown fault " + value[i].dump());
        InjectFault(kind, key, skip, times);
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
      // A parser that names the place of a mistake names it from its area on ("dialogs[0]...").
      if (!parser(value.dump(), &msg))
        return fail(msg.rfind(area, 0) == 0 ? msg : "\"" + area + "\": " + msg);
    }
  }
  return true;
}

bool LoadScript(const std::string& file, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read " + file + ": " + detail::ErrnoText(errno);
    return false;
  }
  // A pipe or a device is read as a file is, but never past the limit.
  std::string text;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    if (text.size() + static_cast<size_t>(in.gcount()) > kMaxScriptBytes) {
      if (error) *error = "the script is larger than " + std::to_string(kMaxScriptBytes) + " bytes";
      return false;
    }
    text.append(buffer, static_cast<size_t>(in.gcount()));
  }
  if (in.bad()) {
    if (error) *error = "cannot read " + file + ": " + detail::ErrnoText(errno);
    return false;
  }
  return LoadScriptText(text, error);
}

}  // namespace vorpa::host
