// Internal state of the headless host runtime (shared by the runtime's sources only).
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "host_runtime.h"

namespace vorpa::host::detail {

// The host's classes of node records.
enum AtomClass : Int32 {
  kClassNode = 0,
  kClassHead = 1,
  kClassObject = 2,
  kClassTag = 3,
  kClassDocument = 4,
  kClassMaterial = 5,
  kClassShader = 6,
  kClassLayer = 7,
  kClassView = 8,
};

struct ModuleEntry {
  ModuleInfo info;
  ModuleMain main = nullptr;
  void* handle = nullptr;  // dlopen handle, null for in-process modules
  bool initialised = false;
};

struct PluginEntry {
  BasePlugin* plugin = nullptr;  // owned
  PluginRecord record;
  int module = -1;
  BaseBitmap* icon = nullptr;        // owned copy
  GeListNode* loaderNode = nullptr;  // scene loader node, owned
};

struct FaultRule {
  Fault kind;
  std::string key;
  int skip = 0;
  int times = 1;
};

struct Job {
  std::function<void()> fn;
  int module = -1;
  std::shared_ptr<std::atomic<bool>> done;
};

struct State {
  std::recursive_mutex mutex;
  std::condition_variable_any wake;  // jobs queued or a worker finished
  bool running = false;
  SessionOptions options;
  std::thread::id mainThread;
  std::vector<ModuleEntry> modules;
  std::vector<PluginEntry> plugins;
  std::map<Int32, IconData> icons;  // owned bitmaps
  std::map<Int32, int> iconOwners;  // the module that registered each icon (-1: none)
  Recording rec;

  std::deque<GEMB_R> boxAnswers;
  std::deque<std::optional<std::string>> fileAnswers;
  std::deque<std::optional<std::string>> renameAnswers;
  std::deque<std::pair<Int32, Int32>> keys;  // key, polls to wait

  std::vector<FaultRule> faults;
  std::atomic<int> faultCount{0};
  std::map<Fault, int> faultsFired;

  std::map<Int32, BaseContainer> world;
  // The world containers as this process last read them from the preferences file or wrote them
  // there: what a save compares with to tell its own changes from those of other processes.
  std::map<Int32, BaseContainer> worldBase;
  // A preferences file that could be neither read nor moved aside is not overwritten.
  bool keepPrefsFile = false;
  // The hash of the damaged preferences file last copied aside, so that it is copied once.
  std::optional<size_t> keptAside;

  GeListHead* documents = nullptr;
  BaseDocument* active = nullptr;

  std::deque<HostEvent> events;
  std::deque<Job> jobs;
  std::map<int, std::function<void(Int32, const BaseContainer&)>> listeners;
  int nextListener = 1;
  bool pumping = false;

  std::function<Int32()> clock;
  std::function<void()> jobHook;
  std::function<void(const ConsoleLine&)> consoleObserver;
  std::function<void(const StatusCall&)> statusObserver;
  std::vector<std::function<void()>> sessionHooks;
  std::map<std::string, ScriptAreaParser> scriptAreas;
};

State& S();

// Hooks of other host parts, called at the end of Reset() and in Shutdown() (before the modules are
// ended), so that they can drop per-session state. They stay registered across sessions.
void AddSessionHook(std::function<void()> hook);

// Creates the document list with one empty active document when there is none.
void EnsureDocuments();
// Frees every document of the list.
void FreeDocuments();

// The top-level nodes of one list by name, kept up by every insertion, removal and rename, so that
// the first node of a name is found without walking the list.
class NameIndex {
 public:
  void Add(BaseList2D* node) { byName[node->GetName().GetUtf8()].push_back(node); }

  void Erase(BaseList2D* node) {
    auto it = byName.find(node->GetName().GetUtf8());
    if (it == byName.end()) return;
    std::vector<BaseList2D*>& nodes = it->second;
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (nodes[i] != node) continue;
      nodes[i] = nodes.back();
      nodes.pop_back();
      break;
    }
    if (nodes.empty()) byName.erase(it);
  }

  // The first node of the name in list order; the list is walked only when several share it.
  BaseList2D* First(const GeListHead* head, const String& name) const {
    auto it = byName.find(name.GetUtf8());
    if (it == byName.end() || it->second.empty()) return nullptr;
    if (it->second.size() == 1) return it->second.front();
    for (BaseList2D* node = head->GetFirst(); node; node = node->GetNext())
      if (node->GetName() == name) return node;
    return nullptr;
  }

 private:
  std::unordered_map<std::string, std::vector<BaseList2D*>> byName;
};

// Access to the private parts of the node classes.
//
// Typed views (a BaseDraw, a polygon object ...) add no data members, but must be allocated as their
// own class. Such a class declares `friend struct vorpa::host::detail::AtomAccess;` and a
// constructor T(Int32 type), and its host part registers a factory once:
//   AtomAccess::RegisterClassFactory(kClassView, [](Int32 t) -> BaseList2D* { return AtomAccess::Construct<BaseDraw>(t); });
//   AtomAccess::RegisterObjectFactory(Opolygon, [](Int32 t) -> BaseObject* { return AtomAccess::Construct<PolygonObject>(t); });
// NewNode / NewObject / NewTag (and so every Alloc and GetClone) then allocate that class.
struct AtomAccess {
  template <class T>
  static T* Construct(Int32 type) {
    return new T(type);
  }
  using NodeFactory = BaseList2D* (*)(Int32 type);
  using ObjectFactory = BaseObject* (*)(Int32 type);
  using TagFactory = BaseTag* (*)(Int32 type);
  // Factory for every node of a class (kClassView, kClassMaterial ...; not objects or tags).
  static void RegisterClassFactory(Int32 cls, NodeFactory factory);
  // Factory for objects / tags of one type id.
  static void RegisterObjectFactory(Int32 type, ObjectFactory factory);
  static void RegisterTagFactory(Int32 type, TagFactory factory);

  static BaseObject* NewObject(Int32 type);
  static BaseTag* NewTag(Int32 type);
  static BaseList2D* NewNode(Int32 type, Int32 cls);
  static BaseDocument* NewDocument();
  static GeListHead* NewHead();
  // Removes the node from its tree and frees it with everything below it.
  static void Destroy(GeListNode* node);
  static void SetClass(C4DAtom* a, Int32 cls) { a->m_class = cls; }
  static Int32 GetClass(const C4DAtom* a) { return a->m_class; }
  static void AttachData(GeListNode* node, NodeData* data) {
    node->m_nodeData = data;
    if (data) data->m_node = node;
  }
  static GeListNode* RawUp(const GeListNode* n) { return n->m_up; }
  static NameIndex* NameIndexOf(const GeListHead* head) { return head->m_nameIndex; }
  static BasePlugin* NewPlugin(Int32 id, PLUGINTYPE type, const String& name, Int32 info,
                               CommandData* cmd, MessageData* msg, DataAllocator* alloc);
  static void DeletePlugin(BasePlugin* p);
  // A deep copy; links between atoms of the copied tree are turned to their copies.
  static C4DAtom* Clone(const C4DAtom* src, COPYFLAGS flags);
  // The copies made, by the host id of their originals.
  using CopyMap = std::unordered_map<UInt64, C4DAtom*>;
  static C4DAtom* CloneTree(const C4DAtom* src, COPYFLAGS flags, CopyMap& copies);
  static void RemapLinks(GeListNode* node, const CopyMap& copies);
  // An object's own placement: position, rotation, scale, editor and render modes, and layer.
  static void CopyPlacement(BaseObject* dst, const BaseObject* src);
  // Gives the atom the host id of another (freed) atom, so that links to that one reach it; false
  // when that id is still taken.
  static bool TakeHostId(C4DAtom* atom, UInt64 id);
  // Gives live the own data of snapshot (a copy of it without its children): name, data
  // container, typed data, transform, visibility, layer, bits and tags. The tags move over from
  // snapshot; live's children stay.
  static void TakeOwnData(BaseObject* live, BaseObject* snapshot);
};

// Instantiates a registered plug-in's data for a new node (tag or node plug-in); answers the data
// (null when none is registered: *registered false) or null with *failed true.
NodeData* AllocPluginData(Int32 id, PLUGINTYPE type, bool* registered, bool* failed, String* name);
int PluginOwner(Int32 id);
// A new node made by `make`, with the registered plug-in data of the type attached and initialised
// (a plain node when no plug-in of that kind is registered); null when the data cannot be allocated
// or its Init answers false.
BaseList2D* NewPluginNode(Int32 type, PLUGINTYPE kind, const std::function<BaseList2D*()>& make);

// Atom registry.
UInt64 RegisterAtom(C4DAtom* atom);
void UnregisterAtom(UInt64 id);

// World container persistence. SaveWorld merges with what other processes saved to the file since
// this one read it; both record a note when something went wrong.
bool SaveWorld(const std::string& file);
bool LoadWorld(const std::string& file);

// The world containers of a preferences file's text. False (and *error) when the text is not a
// preferences file at all; entries that cannot be read are passed over and named in *problems.
bool ParseWorld(const std::string& text, std::map<Int32, BaseContainer>* world,
                std::vector<std::string>* problems, std::string* error);
// The world containers to save: this process's (mine) merged with the file's (theirs), both
// changed since base (as host_runtime.h describes).
std::map<Int32, BaseContainer> MergeWorld(const std::map<Int32, BaseContainer>& base,
                                          const std::map<Int32, BaseContainer>& mine,
                                          const std::map<Int32, BaseContainer>& theirs);
// The text of a preferences file: one line per world container, no indentation that grows with
// the nesting. Containers nested deeper than kMaxFileNesting are left out and named in *problems.
std::string WorldText(const std::map<Int32, BaseContainer>& world,
                      std::vector<std::string>* problems);

// The host's own files.
std::string ErrnoText(int error);
// Writes bytes to a new file beside path and renames it over path (a symbolic link is followed),
// so that a failed write leaves the old file whole and nothing else behind. The new file keeps the
// old one's mode and, where the system allows, its owner and group; a file the user may not write
// is not replaced. False and *error ("cannot write <path>: <reason>") on failure; Fault::FileWrite
// (key: the file name) fails it as a full disk does. The temporary is named ".<name>.vorpa-tmp-"
// with the writing system's mark (SystemMark), "-", the writer's process id, "-" and six letters or
// digits; those of this system's processes that no longer exist are removed from the folder first
// (RemoveStaleHostTemporaries).
bool ReplaceFile(const std::string& path, const std::string& bytes, std::string* error);
// Hands a piece of a file's bytes to the file; false when it cannot be written.
using ByteWriter = std::function<bool(const char* data, std::size_t size)>;
// ReplaceFile with the bytes that produce hands to its writer piece by piece, so that they are
// never all held at once. produce answers false to give up (with *why, unless the writer failed):
// the old file stays whole and *error is "cannot write <path>: <why>".
bool ReplaceFileStreamed(
    const std::string& path,
    const std::function<bool(const ByteWriter& write, std::string* why)>& produce,
    std::string* error);
// The mark of the system the host runs on, as its temporaries' names carry it: sixteen hexadecimal
// digits of a hash of the host name, the boot id and the process id namespace, so that two
// machines, two boots or two containers never share one (a process id means something only where
// the mark is the same). The module marks its temporaries the same way.
std::string SystemMark();
// Removes from folder the host's temporaries (above) of this system and user, at least
// kStaleTemporarySeconds old, whose process no longer exists; nothing else. Answers how many went.
int RemoveStaleHostTemporaries(const std::string& folder);
// Opens a file for reading without waiting for a writer of a FIFO or for a device (the open does
// not block; reads do). Anything but a regular file is closed again: -1 with *error EINVAL and
// *kind saying what it is (as NonRegularFileKind). Otherwise -1 with *error (an errno value) when
// it does not open, or the descriptor.
int OpenRegularFile(const std::string& path, int* error, std::string* kind);
// The whole of a regular file (never waiting for a FIFO's writer); false and *error (an errno
// value, ENOENT for a missing file, EINVAL with *kind (when given) set for what is not a regular
// file) when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* bytes, int* error,
                   std::string* kind = nullptr);
// Keeps a damaged file as "<path>.damaged-<date>-<time>" (with "-2", "-3" ... when taken): moves it
// or copies it. Answers the new name, or "" (and *error) when that failed.
std::string KeepAside(const std::string& path, bool move, std::string* error);
// An exclusive advisory lock (flock) on a shared file, held while the object lives; every host
// process takes it to read and rewrite the file. The lock is taken on the file that the name holds
// when it is had (a file renamed over it meanwhile is locked afresh). With create a missing file is
// made empty so that it can be locked; without, a missing file needs no lock. It waits at most
// waitMs (0: it tries once); Held() is false when it gave up (another process holds the lock, or the file is not a
// regular file or cannot be opened).
class FileLock {
 public:
  FileLock(const std::string& file, bool create, int waitMs);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool Held() const { return m_fd >= 0; }
  bool TimedOut() const { return m_timedOut; }

 private:
  int m_fd = -1;
  bool m_timedOut = false;
};
// Numbers JSON cannot hold are written as the texts "nan", "inf" and "-inf": the text of a number
// (null when it is finite), and the number of a text (false for any other text).
const char* NonFiniteText(double v);
bool NonFiniteFromText(const std::string& text, double* v);

void RecordMessage(const C4DAtom* atom, Int32 id);
void RecordUndo(UndoKind kind, UNDOTYPE type, const BaseList2D* atom, const BaseDocument* doc);

// The undo steps of the documents (undo.cpp). StartUndo opens a step (nested calls count), EndUndo
// closes it; AddUndo keeps in the open step what reverses the record: false without an open step
// or an atom. DropUndo frees the steps of a document that goes.
bool OpenUndoStep(const BaseDocument* doc);
bool CloseUndoStep(const BaseDocument* doc);
bool KeepUndoRecord(BaseDocument* doc, UNDOTYPE type, BaseList2D* atom);
void DropUndo(const BaseDocument* doc);

// Frees the plug-in registry (data objects, loader nodes, icons).
void FreePlugins();
void FreeIcons();

bool FaultFires(Fault kind, const std::string& key);

}  // namespace vorpa::host::detail
