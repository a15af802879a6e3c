// Plug-in base classes, registration, plug-in messages, module resources, bitmaps and icons.
//
// Ownership: the host owns the CommandData / MessageData handed to a registration from the call on,
// also when it refuses the registration (then it frees it at once). Icons handed to a registration
// or to RegisterIcon are copied; the caller keeps and frees its bitmap.
//
// The module entry (c4d_main, linked into every module) calls the module's three functions below.
// c4d_main(action, p1, p2, p3) of this host:
//   1  init: p1 = const Int32* host API version, p2 = const char* the module's folder (UTF-8).
//      First call only: refused with -3 when p1/p2 is null, the version is below 2024900 or the
//      folder is empty; the folder is kept for GeGetPluginPath. Answers 1.
//   2  PluginStart() -> 1 / 0.
//   3  counts the init calls down; at the last: PluginEnd(), frees g_resource and the kept folder.
//      Answers 1 (also when there is nothing left to end).
//   4  -> 5.
//   6  PluginMessage((Int32)(intptr_t)p1, p2) -> 1 / -1.
//   other -> -1.
// Plug-in message 1 asks the module to load its resources: g_resource.Init() reads the folder "res"
// of the module's folder.
#pragma once

#include <cstdint>
#include <vector>

#include "c4d_container.h"
#include "c4d_file.h"
#include "c4d_general.h"
#include "c4d_nodes.h"
#include "c4d_string.h"
#include "c4d_types.h"

class Description;
class BaseBitmap;

// ------------------------------------------------------------------------------------------------
// The module's side of the entry.
Bool PluginStart();
void PluginEnd();
Bool PluginMessage(Int32 id, void* data);

// Marks a symbol the host looks up in a module (c4d_main and the few other entries); a module
// exports these and nothing else.
#if defined(_WIN32)
#define VORPA_EXPORT __declspec(dllexport)
#elif defined(__GNUC__)
#define VORPA_EXPORT __attribute__((visibility("default")))
#else
#define VORPA_EXPORT
#endif

extern "C" VORPA_EXPORT Int32 c4d_main(Int32 action, void* p1, void* p2, void* p3);

// ------------------------------------------------------------------------------------------------
// Plug-in data base classes.

class NodeData {
 public:
  virtual ~NodeData() = default;
  // Called once the node exists; false makes the allocation fail.
  virtual Bool Init(GeListNode* node) {
    (void)node;
    return true;
  }
  // Called before the node is freed.
  virtual void Free(GeListNode* node) { (void)node; }
  virtual Bool Message(GeListNode* node, Int32 type, void* data) {
    (void)node, (void)type, (void)data;
    return true;
  }
  virtual Bool CopyTo(NodeData* dest, GeListNode* snode, GeListNode* dnode, COPYFLAGS flags,
                      AliasTrans* trn) {
    (void)dest, (void)snode, (void)dnode, (void)flags, (void)trn;
    return true;
  }
  virtual Bool GetDDescription(GeListNode* node, Description* description, DESCFLAGS_DESC& flags) {
    (void)node, (void)description, (void)flags;
    return true;
  }
  virtual Bool GetDEnabling(GeListNode* node, const DescID& id, const GeData& data,
                            DESCFLAGS_ENABLE flags, const BaseContainer* itemdesc) {
    (void)node, (void)id, (void)data, (void)flags, (void)itemdesc;
    return true;
  }
  // The node this data belongs to.
  GeListNode* Get() const { return m_node; }

 private:
  friend struct vorpa::host::detail::AtomAccess;
  GeListNode* m_node = nullptr;
};

class TagData : public NodeData {
 public:
  virtual EXECUTIONRESULT Execute(BaseTag* tag, BaseDocument* doc, BaseObject* op, BaseThread* bt,
                                  Int32 priority, EXECUTIONFLAGS flags) {
    (void)tag, (void)doc, (void)op, (void)bt, (void)priority, (void)flags;
    return EXECUTIONRESULT::OK;
  }
};

class SceneLoaderData : public NodeData {
 public:
  // probe: the first bytes of the file (size of them).
  virtual Bool Identify(GeListNode* node, const Filename& name, UChar* probe, Int32 size) = 0;
  virtual FILEERROR Load(GeListNode* node, const Filename& name, BaseDocument* doc,
                         SCENEFILTER flags, String* error, BaseThread* bt) = 0;
};

class CommandData {
 public:
  virtual ~CommandData() = default;
  virtual Bool Execute(BaseDocument* doc) = 0;
  // CMD_ENABLED (0x40000000) or 0.
  virtual Int32 GetState(BaseDocument* doc) {
    (void)doc;
    return CMD_ENABLED;
  }
  virtual Bool Message(Int32 type, void* data) {
    (void)type, (void)data;
    return true;
  }
};

class MessageData {
 public:
  virtual ~MessageData() = default;
  // Milliseconds between timer calls; 0 = no timer.
  virtual Int32 GetTimer() { return 0; }
  // bc holds BFM_CORE_ID (the id), BFM_CORE_PAR1 and BFM_CORE_PAR2 (the two parameters, as Int64).
  virtual Bool CoreMessage(Int32 id, const BaseContainer& bc) = 0;
};

using DataAllocator = NodeData*();

// ------------------------------------------------------------------------------------------------
// Registration. Each answers whether the host accepted the plug-in (a RegisterPlugin fault with the
// id as key refuses it; so does an id already registered).

Bool RegisterTagPlugin(Int32 id, const String& name, Int32 info, DataAllocator* allocator,
                       const String& description, BaseBitmap* icon, Int32 disklevel);
Bool RegisterCommandPlugin(Int32 id, const String& name, Int32 info, BaseBitmap* icon,
                           const String& help, CommandData* data);
Bool RegisterSceneLoaderPlugin(Int32 id, const String& name, Int32 info, DataAllocator* allocator,
                               const String& description);
Bool RegisterMessagePlugin(Int32 id, const String& name, Int32 info, MessageData* data);
Bool RegisterNodePlugin(Int32 id, const String& name, Int32 info, DataAllocator* allocator,
                        BaseBitmap* icon, Int32 disklevel, Int32* fallback);

// A registered plug-in.
class BasePlugin {
 public:
  Int32 GetID() const { return m_id; }
  PLUGINTYPE GetPluginType() const { return m_type; }
  String GetName() const { return m_name; }
  Int32 GetInfo() const { return m_info; }
  // The command's data object (commands only), else null.
  CommandData* GetCommandData() const { return m_command; }
  MessageData* GetMessageData() const { return m_message; }
  DataAllocator* GetAllocator() const { return m_allocator; }

  BasePlugin(const BasePlugin&) = delete;
  BasePlugin& operator=(const BasePlugin&) = delete;

 private:
  friend struct vorpa::host::detail::AtomAccess;
  BasePlugin() = default;
  ~BasePlugin() = default;
  Int32 m_id = 0;
  PLUGINTYPE m_type = PLUGINTYPE::ANY;
  String m_name;
  Int32 m_info = 0;
  CommandData* m_command = nullptr;
  MessageData* m_message = nullptr;
  DataAllocator* m_allocator = nullptr;
};

// The registered plug-in of that id and kind (PLUGINTYPE::ANY: any kind), or null.
BasePlugin* FindPlugin(Int32 id, PLUGINTYPE type);

// Broadcasts a plug-in message to every started module: c4d_main(6, id, data). True when at least
// one module answered true.
Bool GePluginMessage(Int32 id, void* data);

// ------------------------------------------------------------------------------------------------
// Module resources.
//
// A module's resource folder "res" holds strings.tsv: one string per line,
//   <id> TAB <resource name or -> TAB <text>
// in UTF-8; lines starting with '#' and empty lines are skipped; "\n", "\t" and "\\" in the text
// are unescaped.

class GeResource {
 public:
  GeResource() = default;
  ~GeResource();
  GeResource(const GeResource&) = delete;
  GeResource& operator=(const GeResource&) = delete;

  // Loads the resources of the calling module's folder (GeGetPluginPath() + "res").
  inline Bool Init();
  // Loads the resources of a module folder (the folder that holds "res").
  Bool Init(const Filename& moduleFolder);
  void Free();
  Bool IsLoaded() const { return m_table != nullptr; }
  // The folder "res" the strings came from.
  Filename GetResourceFolder() const;

  // Empty when missing (or when a MissingString fault fires for the id).
  String LoadString(Int32 id) const;
  // The resource name of a string ("IDS_IMPORTNAME"), empty when it has none.
  String GetStringName(Int32 id) const;
  // The id of a resource name, or NOTOK.
  Int32 GetStringId(const String& name) const;

 private:
  struct Table;
  Table* m_table = nullptr;
};

// The module's own resource (defined by the module entry; one per module).
extern GeResource g_resource;

Bool GeResource::Init() {
  return Init(GeGetPluginPath());
}

// Strings of the calling module's resource (empty when missing).
String GeLoadString(Int32 id);
// Resource name of a string of the calling module's resource (empty when it has none).
String GeGetStringResourceName(Int32 id);

// ------------------------------------------------------------------------------------------------
// Bitmaps and icons.

class BaseBitmap {
 public:
  // Null when an AllocBitmap fault fires.
  static BaseBitmap* Alloc();
  static void Free(BaseBitmap*& bmp);

  // Reads an image file (TIFF). NOTEXISTING when missing (or a MissingImage fault fires for the
  // file name), WRONGTYPE / FILESTRUCTURE when it cannot be decoded.
  IMAGERESULT Init(const Filename& name, Int32 frame = -1, Bool* isMovie = nullptr);
  // A blank RGBA image.
  IMAGERESULT Init(Int32 w, Int32 h, Int32 depth = 32);

  Int32 GetBw() const { return m_w; }
  Int32 GetBh() const { return m_h; }
  // 8-bit channels; outside the image: false.
  Bool GetPixel(Int32 x, Int32 y, UChar* r, UChar* g, UChar* b, UChar* a = nullptr) const;
  Bool SetPixel(Int32 x, Int32 y, UChar r, UChar g, UChar b, UChar a = 255);
  const std::vector<UChar>& GetRGBA() const { return m_rgba; }
  // The file the image came from (empty for a blank image).
  Filename GetSource() const { return m_source; }

  BaseBitmap* GetClone() const;
  // A new bitmap with the given rectangle (clipped); null when empty.
  BaseBitmap* GetPart(Int32 x, Int32 y, Int32 w, Int32 h) const;

  BaseBitmap(const BaseBitmap&) = delete;
  BaseBitmap& operator=(const BaseBitmap&) = delete;

 private:
  BaseBitmap() = default;
  ~BaseBitmap() = default;
  Int32 m_w = 0;
  Int32 m_h = 0;
  std::vector<UChar> m_rgba;
  Filename m_source;
};

// A bitmap loaded from the calling module's folder "res" by file name; null when it does not load.
class AutoBitmap {
 public:
  explicit AutoBitmap(const String& fileName) : m_bmp(BaseBitmap::Alloc()) {
    if (m_bmp && m_bmp->Init(GeGetPluginPath() + "res" + fileName) != IMAGERESULT::OK)
      BaseBitmap::Free(m_bmp);
  }
  ~AutoBitmap() { BaseBitmap::Free(m_bmp); }
  AutoBitmap(const AutoBitmap&) = delete;
  AutoBitmap& operator=(const AutoBitmap&) = delete;
  operator BaseBitmap*() const { return m_bmp; }  // NOLINT
  BaseBitmap* Get() const { return m_bmp; }

 private:
  BaseBitmap* m_bmp = nullptr;
};

// How an icon asks to be drawn.
enum class ICONDATAFLAGS : Int32 {
  NONE = 0,
  APPLYCOLORPROFILE = 1,  // draw it with the colour profile applied (BMP_APPLY_COLORPROFILE)
};

struct IconData {
  BaseBitmap* bmp = nullptr;  // owned by the host
  Int32 x = 0, y = 0, w = 0, h = 0;
  ICONFLAG flags = ICONFLAG::NONE;
  ICONDATAFLAGS drawFlags = ICONDATAFLAGS::NONE;
};

// Registers an icon cut from bmp (the host copies the rectangle). False for a null bitmap, an
// empty rectangle or an id already used (unless OVERWRITE). A module may register an id it
// registered itself again (as it does when the host rebuilds its menus): the new icon replaces its
// old one.
Bool RegisterIcon(Int32 id, BaseBitmap* bmp, Int32 x, Int32 y, Int32 w, Int32 h,
                  ICONFLAG flags = ICONFLAG::COPY);
// The icon of the id (registered icons, plug-in icons under their plug-in id, and the host's own
// icons of its object types, 16 x 16 blank placeholders that ask for the colour profile).
Bool GetIcon(Int32 id, IconData* data);
