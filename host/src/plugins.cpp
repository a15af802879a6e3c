// The plug-in registry, plug-in messages, command lookup and the scene loader nodes.
#include <algorithm>

#include "gui_internal.h"
#include "runtime_internal.h"

namespace vorpa::host {
namespace detail {

BasePlugin* AtomAccess::NewPlugin(Int32 id, PLUGINTYPE type, const String& name, Int32 info,
                                  CommandData* cmd, MessageData* msg, DataAllocator* alloc) {
  // The plug-in takes ownership of cmd and msg, which DeletePlugin deletes. The allocator is only
  // stored and is never deleted.
  auto* p = new BasePlugin();
  p->m_id = id;
  p->m_type = type;
  p->m_name = name;
  p->m_info = info;
  p->m_command = cmd;
  p->m_message = msg;
  p->m_allocator = alloc;
  return p;
}

void AtomAccess::DeletePlugin(BasePlugin* p) {
  // A null plug-in is accepted and does nothing.
  if (!p) return;
  delete p->m_command;
  delete p->m_message;
  delete p;
}

namespace {
// The caller must hold S().mutex, as every caller here does. The first match wins, and
// PLUGINTYPE::ANY matches every type. The pointer refers into the plugins vector, so it is valid
// only until that vector changes.
PluginEntry* Find(Int32 id, PLUGINTYPE type) {
  for (PluginEntry& e : S().plugins)
    if (e.record.id == id && (type == PLUGINTYPE::ANY || e.record.type == type)) return &e;
  return nullptr;
}

bool Register(Int32 id, PLUGINTYPE type, const String& name, Int32 info, BaseBitmap* icon,
              const String& description, const String& help, CommandData* cmd, MessageData* msg,
              DataAllocator* alloc) {
  State& s = S();
  // The FaultFires check runs before the lock is taken.
  const bool refused = FaultFires(Fault::RegisterPlugin, std::to_string(id));
  std::lock_guard lock(s.mutex);
  // Ids are unique across all plug-in types. A refused registration still deletes cmd and msg,
  // because their ownership passed to this call whatever the outcome.
  if (refused || Find(id, PLUGINTYPE::ANY)) {
    delete cmd;
    delete msg;
    RecordNote("registration of plug-in " + std::to_string(id) + " refused");
    return false;
  }
  PluginEntry e;
  e.plugin = AtomAccess::NewPlugin(id, type, name, info, cmd, msg, alloc);
  e.record.id = id;
  e.record.type = type;
  e.record.name = name.GetUtf8();
  e.record.info = info;
  e.record.hasIcon = icon != nullptr;
  e.record.description = description.GetUtf8();
  e.record.help = help.GetUtf8();
  e.module = CurrentModule();
  // The module name is recorded only when CurrentModule names a loaded module. A negative index
  // leaves it unset.
  if (e.module >= 0 && static_cast<size_t>(e.module) < s.modules.size())
    e.record.module = s.modules[e.module].info.name;
  // The registry keeps its own clone of the icon, so the caller keeps ownership of the bitmap it
  // passed.
  e.icon = icon ? icon->GetClone() : nullptr;
  s.plugins.push_back(std::move(e));
  return true;
}
}  // namespace

NodeData* AllocPluginData(Int32 id, PLUGINTYPE type, bool* registered, bool* failed, String* name) {
  *registered = false;
  *failed = false;
  DataAllocator* alloc = nullptr;
  int module = -1;
  {
    std::lock_guard lock(S().mutex);
    PluginEntry* e = nullptr;
    // Only tag, node and scene loader entries can produce node data. A matching command entry
    // counts as unregistered here.
    for (PluginEntry& p : S().plugins)
      if (p.record.id == id && (type == PLUGINTYPE::ANY || p.record.type == type) &&
          (p.record.type == PLUGINTYPE::TAG || p.record.type == PLUGINTYPE::NODE ||
           p.record.type == PLUGINTYPE::SCENELOADER)) {
        e = &p;
        break;
      }
    if (!e) return nullptr;
    *registered = true;
    *name = e->plugin->GetName();
    alloc = e->plugin->GetAllocator();
    module = e->module;
  }
  // In this case registered is true, failed stays false and null is answered, so callers can tell
  // a tag without data apart from a failed allocation.
  if (!alloc) return nullptr;  // a foreign tag without data
  NodeData* data = nullptr;
  {
    // The allocator runs outside the registry lock and inside the owning module's call scope.
    ScopedModuleCall call(module);
    data = alloc();
  }
  // A FaultFires hit discards data that was successfully made, so the caller sees a failed
  // allocation.
  if (data && FaultFires(Fault::AllocPluginData, std::to_string(id))) {
    delete data;
    data = nullptr;
  }
  if (!data) *failed = true;
  return data;
}

// The first entry with this id is returned whatever its type. The answer is -1 when no entry
// matches.
int PluginOwner(Int32 id) {
  std::lock_guard lock(S().mutex);
  for (const PluginEntry& p : S().plugins)
    if (p.record.id == id) return p.module;
  return -1;
}

void FreePlugins() {
  State& s = S();
  std::vector<PluginEntry> plugins;
  {
    std::lock_guard lock(s.mutex);
    // The entries are moved out under the lock, so everything is freed without holding it, and
    // registrations arriving meanwhile land in an empty registry.
    plugins.swap(s.plugins);
  }
  for (PluginEntry& e : plugins) {
    // Loader nodes and icons are released before any plug-in is deleted.
    if (e.loaderNode) AtomAccess::Destroy(e.loaderNode);
    BaseBitmap::Free(e.icon);
  }
  // Plug-ins are deleted in reverse order of registration, each inside its owning module's call
  // scope.
  for (auto it = plugins.rbegin(); it != plugins.rend(); ++it) {
    ScopedModuleCall call(it->module);
    AtomAccess::DeletePlugin(it->plugin);
  }
}

void FreeIcons() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  // Both the bitmaps and the owner map are cleared together, so an id registered later starts with
  // no owner.
  for (auto& [id, icon] : s.icons) BaseBitmap::Free(icon.bmp);
  s.icons.clear();
  s.iconOwners.clear();
}

}  // namespace detail

using detail::S;

std::vector<PluginRecord> Plugins() {
  std::lock_guard lock(S().mutex);
  std::vector<PluginRecord> out;
  for (const auto& e : S().plugins) out.push_back(e.record);
  return out;
}

std::string PluginTypeName(PLUGINTYPE type) {
  switch (type) {
    case PLUGINTYPE::COMMAND: return "command";
    case PLUGINTYPE::TAG: return "tag";
    case PLUGINTYPE::NODE: return "node";
    case PLUGINTYPE::SCENELOADER: return "scene loader";
    case PLUGINTYPE::SCENESAVER: return "scene saver";
    case PLUGINTYPE::COREMESSAGE: return "message";
    case PLUGINTYPE::OBJECT: return "object";
    case PLUGINTYPE::MATERIAL: return "material";
    case PLUGINTYPE::SHADER: return "shader";
    default: return "plug-in";
  }
}

// The pointers stay valid only until FreePlugins deletes the plug-ins.
std::vector<BasePlugin*> SceneLoaders() {
  std::lock_guard lock(S().mutex);
  std::vector<BasePlugin*> out;
  for (const auto& e : S().plugins)
    if (e.record.type == PLUGINTYPE::SCENELOADER) out.push_back(e.plugin);
  return out;
}

GeListNode* SceneLoaderNode(Int32 id) {
  {
    std::lock_guard lock(S().mutex);
    detail::PluginEntry* e = detail::Find(id, PLUGINTYPE::SCENELOADER);
    if (!e) return nullptr;
    // The node is made once and cached on the entry, so later calls return the same node.
    if (e->loaderNode) return e->loaderNode;
  }
  // The node is created without holding the lock. The entry is then looked up again, since it may
  // have been removed in the meantime.
  BaseList2D* node = detail::NewPluginNode(id, PLUGINTYPE::SCENELOADER, [id] {
    return detail::AtomAccess::NewNode(id, detail::kClassNode);
  });
  if (!node) return nullptr;
  std::lock_guard lock(S().mutex);
  detail::PluginEntry* e = detail::Find(id, PLUGINTYPE::SCENELOADER);
  if (!e) {
    // If the loader vanished while the node was being made, the new node is destroyed instead of
    // being cached.
    detail::AtomAccess::Destroy(node);
    return nullptr;
  }
  e->loaderNode = node;
  return node;
}

bool ExecuteCommand(Int32 id, BaseDocument* doc) {
  CommandData* cmd = nullptr;
  int module = -1;
  {
    std::lock_guard lock(S().mutex);
    detail::PluginEntry* e = detail::Find(id, PLUGINTYPE::COMMAND);
    // Entries without command data answer false, just as a missing id does.
    if (!e || !e->plugin->GetCommandData()) return false;
    cmd = e->plugin->GetCommandData();
    module = e->module;
  }
  // Execute runs after the lock is released, in the module's call scope.
  ScopedModuleCall call(module);
  return cmd->Execute(doc);
}

Int32 CommandState(Int32 id, BaseDocument* doc) {
  CommandData* cmd = nullptr;
  int module = -1;
  {
    std::lock_guard lock(S().mutex);
    detail::PluginEntry* e = detail::Find(id, PLUGINTYPE::COMMAND);
    // A missing command reports CMD_DISABLED.
    if (!e || !e->plugin->GetCommandData()) return CMD_DISABLED;
    cmd = e->plugin->GetCommandData();
    module = e->module;
  }
  ScopedModuleCall call(module);
  return cmd->GetState(doc);
}

int PluginModule(Int32 pluginId) {
  return detail::PluginOwner(pluginId);
}

// Registering with no allocator makes AllocPluginData report this tag as registered while
// returning null without failing.
bool RegisterForeignTag(Int32 id, const std::string& name) {
  return detail::Register(id, PLUGINTYPE::TAG, String(name), 0, nullptr, String(), String(),
                          nullptr, nullptr, nullptr);
}

std::vector<Int32> IconIds() {
  std::lock_guard lock(S().mutex);
  std::vector<Int32> out;
  for (const auto& [id, icon] : S().icons) out.push_back(id);
  return out;
}

}  // namespace vorpa::host

using vorpa::host::detail::S;

Bool RegisterTagPlugin(Int32 id, const String& name, Int32 info, DataAllocator* allocator,
                       const String& description, BaseBitmap* icon, Int32 disklevel) {
  (void)disklevel;
  return vorpa::host::detail::Register(id, PLUGINTYPE::TAG, name, info, icon, description, String(),
                                       nullptr, nullptr, allocator);
}

Bool RegisterCommandPlugin(Int32 id, const String& name, Int32 info, BaseBitmap* icon,
                           const String& help, CommandData* data) {
  // A null command is refused before Register, so nothing needs to be deleted.
  if (!data) return false;
  return vorpa::host::detail::Register(id, PLUGINTYPE::COMMAND, name, info, icon, String(), help,
                                       data, nullptr, nullptr);
}

Bool RegisterSceneLoaderPlugin(Int32 id, const String& name, Int32 info, DataAllocator* allocator,
                               const String& description) {
  if (!allocator) return false;
  return vorpa::host::detail::Register(id, PLUGINTYPE::SCENELOADER, name, info, nullptr,
                                       description, String(), nullptr, nullptr, allocator);
}

Bool RegisterMessagePlugin(Int32 id, const String& name, Int32 info, MessageData* data) {
  if (!data) return false;
  return vorpa::host::detail::Register(id, PLUGINTYPE::COREMESSAGE, name, info, nullptr, String(),
                                       String(), nullptr, data, nullptr);
}

Bool RegisterNodePlugin(Int32 id, const String& name, Int32 info, DataAllocator* allocator,
                        BaseBitmap* icon, Int32 disklevel, Int32* fallback) {
  (void)disklevel, (void)fallback;
  if (!allocator) return false;
  return vorpa::host::detail::Register(id, PLUGINTYPE::NODE, name, info, icon, String(), String(),
                                       nullptr, nullptr, allocator);
}

BasePlugin* FindPlugin(Int32 id, PLUGINTYPE type) {
  std::lock_guard lock(S().mutex);
  vorpa::host::detail::PluginEntry* e = vorpa::host::detail::Find(id, type);
  return e ? e->plugin : nullptr;
}

Bool GePluginMessage(Int32 id, void* data) {
  auto& s = S();
  {
    std::lock_guard lock(s.mutex);
    // Only the recording of the id happens under the lock. The modules are called without it.
    s.rec.pluginMessages.push_back(id);
  }
  bool any = false;
  // Every initialised module is called, even after one has answered. The id travels as a
  // pointer-sized integer, and the result is true when any module returns 1.
  for (size_t i = 0; i < s.modules.size(); ++i) {
    if (!s.modules[i].initialised) continue;
    if (vorpa::host::CallModule(i, C4DPL_MESSAGE,
                                reinterpret_cast<void*>(static_cast<intptr_t>(id)), data) == 1)
      any = true;
  }
  return any;
}

Bool RegisterIcon(Int32 id, BaseBitmap* bmp, Int32 x, Int32 y, Int32 w, Int32 h, ICONFLAG flags) {
  if (!bmp || w <= 0 || h <= 0) return false;
  auto& s = S();
  std::lock_guard lock(s.mutex);
  auto it = s.icons.find(id);
  const int module = vorpa::host::CurrentModule();
  const auto owner = s.iconOwners.find(id);
  // A module owns an id only when it has a non-negative index equal to the recorded owner. For
  // example, if module 2 registered id 5, module 2 may replace it freely, while module 3 needs
  // ICONFLAG::OVERWRITE to do so.
  const bool own = module >= 0 && owner != s.iconOwners.end() && owner->second == module;
  if (it != s.icons.end() && !own && !(flags & ICONFLAG::OVERWRITE)) return false;
  // The old bitmap is freed only after GetPart succeeds, so a failure keeps the existing icon.
  BaseBitmap* part = bmp->GetPart(x, y, w, h);
  if (!part) return false;
  if (it != s.icons.end()) BaseBitmap::Free(it->second.bmp);
  IconData d;
  d.bmp = part;
  // The stored bitmap is the region itself, so its origin is 0,0 and its size is that of the part.
  // The owner becomes the calling module.
  d.x = 0;
  d.y = 0;
  d.w = part->GetBw();
  d.h = part->GetBh();
  d.flags = flags;
  s.icons[id] = d;
  s.iconOwners[id] = module;
  return true;
}

Bool GetIcon(Int32 id, IconData* data) {
  auto& s = S();
  std::lock_guard lock(s.mutex);
  // Lookup order is registered icons first, then the first plug-in with this id and an icon, then
  // HostIcon. A null data pointer only tests whether an icon exists.
  auto it = s.icons.find(id);
  if (it != s.icons.end()) {
    if (data) *data = it->second;
    return true;
  }
  for (const auto& p : s.plugins) {
    if (p.record.id == id && p.icon) {
      if (data) {
        data->bmp = p.icon;
        data->x = 0;
        data->y = 0;
        data->w = p.icon->GetBw();
        data->h = p.icon->GetBh();
        // A plug-in icon is reported as covering its full bitmap, with ICONFLAG::COPY.
        data->flags = ICONFLAG::COPY;
      }
      return true;
    }
  }
  return vorpa::host::detail::HostIcon(id, data);
}
