// The headless host runtime: sessions, modules, recordings, scripted answers, faults, events,
// main-thread jobs, and the general host calls built on them.
#include <new>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "runtime_internal.h"

namespace fs = std::filesystem;

namespace vorpa::host {
namespace detail {

// Intentionally leaked, so module code running in static destructors still finds the state.
State& S() {
  static State* state = new State();  // never destroyed: modules may call in during exit
  return *state;
}

namespace {
// Index of the module whose code runs on this thread, -1 when none; t_callDepth counts nested
// module calls so that only the outermost return pumps.
thread_local int t_currentModule = -1;
thread_local int t_callDepth = 0;

// Integer keys become decimal text so they match string keys made with std::to_string, as
// LoadString's are.
std::string KeyOf(Int64 key) {
  return std::to_string(key);
}
}  // namespace

// Hooks persist across sessions: Reset does not clear them, and they run at the end of every Reset
// and during every running Shutdown.
void AddSessionHook(std::function<void()> hook) {
  std::lock_guard lock(S().mutex);
  S().sessionHooks.push_back(std::move(hook));
}

namespace {
void RunSessionHooks() {
  std::vector<std::function<void()>> hooks;
  {
    std::lock_guard lock(S().mutex);
    // Copied under the lock and run outside it, so a hook may call host functions that take the
    // lock or add hooks.
    hooks = S().sessionHooks;
  }
  for (auto& h : hooks) h();
}
}  // namespace

// Rules are checked in injection order and the first that matches kind and key decides; an empty
// rule key matches any key. A rule first lets skip matching calls pass, then fires; times counts
// down when positive, 0 means used up, and a negative count fires forever. With skip=2 and
// times=1, calls one and two pass, call three fires, later calls pass.
bool FaultFires(Fault kind, const std::string& key) {
  State& s = S();
  // Read without the lock so the common case with no rules costs only an atomic load.
  if (s.faultCount.load(std::memory_order_relaxed) == 0) return false;
  std::lock_guard lock(s.mutex);
  for (FaultRule& r : s.faults) {
    if (r.kind != kind || r.times == 0) continue;
    if (!r.key.empty() && r.key != key) continue;
    if (r.skip > 0) {
      --r.skip;
      return false;
    }
    if (r.times > 0) --r.times;
    ++s.faultsFired[kind];
    return true;
  }
  return false;
}

Bool ShouldFail(Fault kind, const char* key) {
  // A null key becomes empty, which only rules with an empty key match.
  return FaultFires(kind, key ? std::string(key) : std::string());
}

namespace {
// Every session's blocks, since they may outlive the session that made them.
std::atomic<Int64> g_liveMemBlocks{0};
}  // namespace

void CountMemBlock(Int delta) {
  g_liveMemBlocks.fetch_add(delta, std::memory_order_relaxed);
}

// The name is recorded only for atoms that are BaseList2D.
void RecordMessage(const C4DAtom* atom, Int32 id) {
  State& s = S();
  MessageCall m;
  m.atom = atom->GetHostId();
  m.atomType = atom->GetType();
  if (auto bl = dynamic_cast<const BaseList2D*>(atom)) m.name = bl->GetName().GetUtf8();
  m.id = id;
  std::lock_guard lock(s.mutex);
  s.rec.messages.push_back(std::move(m));
}

// A null atom leaves the atom fields at their defaults; a null document records id 0.
void RecordUndo(UndoKind kind, UNDOTYPE type, const BaseList2D* atom, const BaseDocument* doc) {
  State& s = S();
  UndoStep u;
  u.kind = kind;
  u.type = type;
  if (atom) {
    u.atom = atom->GetHostId();
    u.atomType = atom->GetType();
    u.name = atom->GetName().GetUtf8();
  }
  u.document = doc ? doc->GetHostId() : 0;
  std::lock_guard lock(s.mutex);
  s.rec.undo.push_back(std::move(u));
}

}  // namespace detail

using detail::S;
using detail::State;

// ------------------------------------------------------------------------------------------------
// Sessions

Session::Session(const SessionOptions& options) {
  // The destructor below ends the session again through Shutdown.
  Reset(options);
}
Session::~Session() {
  Shutdown();
}

void Reset(const SessionOptions& options) {
  // Ends any session still running, so modules of a previous session get C4DPL_END before the
  // state is cleared.
  Shutdown();
  // A write past the file-size limit fails with an error that the writer handles (a failed save
  // removes its temporary file and keeps the old file) instead of ending the process halfway.
  std::signal(SIGXFSZ, SIG_IGN);
  State& s = S();
  {
    std::lock_guard lock(s.mutex);
    s.options = options;
    // Modules, script areas, plugins and session hooks are not cleared here; Shutdown has already
    // emptied the modules.
    s.running = true;
    s.mainThread = std::this_thread::get_id();
    s.rec = Recording();
    s.boxAnswers.clear();
    s.fileAnswers.clear();
    s.renameAnswers.clear();
    s.keys.clear();
    s.faults.clear();
    s.faultCount = 0;
    s.faultsFired.clear();
    s.world.clear();
    s.worldBase.clear();
    s.keepPrefsFile = false;
    s.keptAside.reset();
    s.events.clear();
    s.jobs.clear();
    s.listeners.clear();
    s.clock = nullptr;
    s.jobHook = nullptr;
    s.consoleObserver = nullptr;
    s.statusObserver = nullptr;
  }
  detail::EnsureDocuments();
  // Preferences are read only after the world containers were cleared above, so loaded values are
  // not wiped.
  if (!options.prefsFile.empty()) LoadPreferences();
  detail::RunSessionHooks();
}

// Returns whether preferences were saved, true when no preferences file is set. On a session not
// running it only frees documents.
bool Shutdown() {
  State& s = S();
  if (!s.running) {
    detail::FreeDocuments();
    return true;
  }
  // Run what is still queued for the main thread, then drop pending events.
  Pump();
  detail::RunSessionHooks();
  detail::FreeDocuments();
  // Counting down with i-- > 0 visits every index in reverse load order and stops after 0 without
  // wrapping the size_t.
  for (size_t i = s.modules.size(); i-- > 0;) {
    detail::ModuleEntry& m = s.modules[i];
    // Only modules whose C4DPL_INIT_SYS returned 1 receive C4DPL_END.
    if (!m.initialised) continue;
    ScopedModuleCall call(static_cast<int>(i));
    m.main(C4DPL_END, nullptr, nullptr, nullptr);
    m.initialised = false;
  }
  detail::FreePlugins();
  detail::FreeIcons();
  // Preferences are saved after the modules ended, so settings they store on C4DPL_END are kept,
  // and before any handle is closed.
  const bool saved = s.options.prefsFile.empty() || SavePreferences();
  for (detail::ModuleEntry& m : s.modules)
    if (m.handle) dlclose(m.handle);
  std::lock_guard lock(s.mutex);
  s.modules.clear();
  s.events.clear();
  s.jobs.clear();
  s.listeners.clear();
  s.world.clear();
  s.worldBase.clear();
  s.jobHook = nullptr;
  s.consoleObserver = nullptr;
  s.statusObserver = nullptr;
  s.running = false;
  return saved;
}

bool IsRunning() {
  return S().running;
}

void SetVersionType(VERSIONTYPE type) {
  S().options.versionType = type;
}
void SetApiVersion(Int32 version) {
  S().options.apiVersion = version;
}
void SetUserDir(const std::string& dir) {
  S().options.userDir = dir;
}
void SetTempDir(const std::string& dir) {
  S().options.tempDir = dir;
}
void SetPrefsFile(const std::string& file) {
  S().options.prefsFile = file;
  // Setting a non-empty file loads it at once, merging into the current session.
  if (!file.empty()) LoadPreferences();
}
void SetEcho(bool echo) {
  S().options.echo = echo;
}
void SetClock(std::function<Int32()> clock) {
  std::lock_guard lock(S().mutex);
  S().clock = std::move(clock);
}

void SetConsoleObserver(std::function<void(const ConsoleLine&)> observer) {
  std::lock_guard lock(S().mutex);
  S().consoleObserver = std::move(observer);
}
void SetStatusObserver(std::function<void(const StatusCall&)> observer) {
  std::lock_guard lock(S().mutex);
  S().statusObserver = std::move(observer);
}

// ------------------------------------------------------------------------------------------------
// Modules

int LoadModules(const std::string& pluginDir, std::vector<std::string>* errors) {
  // Looks one level down: each subfolder of pluginDir is searched for .so files, and files lying
  // directly in pluginDir are ignored. Returns how many modules were added; none of them is
  // started.
  std::error_code ec;
  std::vector<fs::path> libraries;
  for (const auto& dir : fs::directory_iterator(pluginDir, ec)) {
    if (!dir.is_directory(ec)) continue;
    std::vector<fs::path> inDir;
    for (const auto& f : fs::directory_iterator(dir.path(), ec))
      if (f.is_regular_file(ec) && f.path().extension() == ".so") inDir.push_back(f.path());
    std::sort(inDir.begin(), inDir.end());
    libraries.insert(libraries.end(), inDir.begin(), inDir.end());
  }
  if (ec && errors)
    errors->push_back("cannot read plug-in folder " + pluginDir + ": " + ec.message());
  // The whole list is sorted by full path, which fixes the load order across folders.
  std::sort(libraries.begin(), libraries.end());
  int loaded = 0;
  for (const auto& lib : libraries) {
    // Libraries beside a module that are not modules themselves (helper libraries) are skipped.
    // The probe stays open while a module loads, so that the module and its libraries are loaded
    // once, never unloaded and loaded again.
    void* probe = dlopen(lib.c_str(), RTLD_LAZY | RTLD_LOCAL);
    // A library that fails to open here still goes to LoadModule, which reports dlerror's reason.
    if (probe && dlsym(probe, "c4d_main") == nullptr) {
      dlclose(probe);
      RecordNote(lib.string() + " is not a module");
      continue;
    }
    std::string error;
    if (LoadModule(lib.string(), &error))
      ++loaded;
    else if (errors)
      errors->push_back(error);
    if (probe) dlclose(probe);
  }
  return loaded;
}

bool LoadModule(const std::string& libraryPath, std::string* error) {
  // A module stays in the process until it ends, as in the host application: unloading it would
  // unload the libraries it brought (libcurl and what that links), whose destructors would set up
  // thread-local blocks on the unloading thread for nothing.
  void* handle = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    if (error) *error = std::string("cannot load ") + libraryPath + ": " + dlerror();
    return false;
  }
  auto main = reinterpret_cast<ModuleMain>(dlsym(handle, "c4d_main"));
  if (!main) {
    if (error) *error = libraryPath + " does not export c4d_main";
    dlclose(handle);
    return false;
  }
  detail::ModuleEntry m;
  m.main = main;
  m.handle = handle;
  const fs::path p(libraryPath);
  m.info.folder = p.parent_path().string();
  // The module is named after its folder: "/plugins/foo/foo.so" gives folder "/plugins/foo" and
  // name "foo".
  m.info.name = p.parent_path().filename().string();
  m.info.path = libraryPath;
  std::lock_guard lock(S().mutex);
  S().modules.push_back(std::move(m));
  return true;
}

// For a module linked into the process: no handle and an empty path, so nothing is closed at
// Shutdown.
void AddModule(ModuleMain main, const std::string& folder, const std::string& name) {
  detail::ModuleEntry m;
  m.main = main;
  m.info.folder = folder;
  m.info.name = name;
  std::lock_guard lock(S().mutex);
  S().modules.push_back(std::move(m));
}

// The same static vector is rebuilt on each call, so a reference kept from an earlier call shows
// the latest list; the module list is read without the lock.
const std::vector<ModuleInfo>& Modules() {
  static std::vector<ModuleInfo> infos;
  infos.clear();
  for (const auto& m : S().modules) infos.push_back(m.info);
  return infos;
}

// Returns -1 for an index past the end. Only a C4DPL_INIT_SYS answer of 1 marks the module
// initialised, which decides whether Shutdown sends it C4DPL_END.
Int32 CallModule(size_t index, Int32 action, void* p1, void* p2, void* p3) {
  State& s = S();
  if (index >= s.modules.size()) return -1;
  ScopedModuleCall call(static_cast<int>(index));
  const Int32 r = s.modules[index].main(action, p1, p2, p3);
  if (action == C4DPL_INIT_SYS && r == 1) s.modules[index].initialised = true;
  return r;
}

// Runs each start phase over every module before the next: C4DPL_INIT_SYS, C4DPL_STARTACTIVITY for
// the priority, C4DPL_INIT_RESOURCES, C4DPL_INIT, C4DPL_BUILDMENU. Only modules never tried take
// part, so Start may be called again after more modules load, and a refused module is not retried.
// Returns false if any module refused or failed a step.
bool Start() {
  State& s = S();
  std::vector<size_t> fresh;
  for (size_t i = 0; i < s.modules.size(); ++i)
    if (!s.modules[i].initialised && !s.modules[i].info.started &&
        s.modules[i].info.initResult == 0)
      fresh.push_back(i);
  bool all = true;
  std::vector<size_t> ok;
  for (size_t i : fresh) {
    detail::ModuleEntry& m = s.modules[i];
    Int32 api = s.options.apiVersion;
    // The folder is copied so its text stays alive for the call; the module receives it as a plain
    // char pointer.
    const std::string folder = m.info.folder;
    m.info.initResult = CallModule(i, C4DPL_INIT_SYS, &api, const_cast<char*>(folder.c_str()));
    if (m.info.initResult != 1) {
      RecordNote("module " + m.info.name + " refused init with " +
                 std::to_string(m.info.initResult));
      all = false;
      continue;
    }
    ok.push_back(i);
  }
  for (size_t i : ok) {
    Int32 prio = 0;
    CallModule(i, C4DPL_MESSAGE,
               reinterpret_cast<void*>(static_cast<intptr_t>(C4DPL_STARTACTIVITY)), &prio);
    s.modules[i].info.priority = prio;
  }
  std::vector<size_t> withResources;
  for (size_t i : ok) {
    const Int32 r = CallModule(
        i, C4DPL_MESSAGE, reinterpret_cast<void*>(static_cast<intptr_t>(C4DPL_INIT_RESOURCES)));
    s.modules[i].info.resourcesLoaded = r == 1;
    if (r == 1)
      withResources.push_back(i);
    else {
      RecordNote("module " + s.modules[i].info.name + " could not load its resources");
      all = false;
    }
  }
  for (size_t i : withResources) {
    // Console lines printed during C4DPL_INIT are kept per module in startConsole.
    const size_t consoleBefore = Recorded().console.size();
    const Int32 r = CallModule(i, C4DPL_INIT);
    const auto& console = Recorded().console;
    s.modules[i].info.startConsole.clear();
    // std::min covers a console cleared during the call: with 5 lines before and 2 after, copying
    // starts at 2, so both new lines are taken.
    for (size_t line = std::min(consoleBefore, console.size()); line < console.size(); ++line)
      s.modules[i].info.startConsole.push_back(console[line].text);
    s.modules[i].info.startResult = r;
    s.modules[i].info.started = true;
    if (r != 1) all = false;
  }
  for (size_t i : withResources)
    CallModule(i, C4DPL_MESSAGE, reinterpret_cast<void*>(static_cast<intptr_t>(C4DPL_BUILDMENU)));
  return all;
}

ScopedModuleCall::ScopedModuleCall(int moduleIndex) : m_previous(detail::t_currentModule) {
  // A negative index keeps the caller's module, so a job queued outside any module runs under
  // whatever module is current.
  if (moduleIndex >= 0) detail::t_currentModule = moduleIndex;
  ++detail::t_callDepth;
}

ScopedModuleCall::~ScopedModuleCall() {
  detail::t_currentModule = m_previous;
  // When the outermost module call on the main thread returns, jobs and events it queued are run.
  if (--detail::t_callDepth == 0 && S().running && GeIsMainThread()) Pump();
}

int CurrentModule() {
  return detail::t_currentModule;
}

std::string CurrentModuleFolder() {
  const int i = detail::t_currentModule;
  std::lock_guard lock(S().mutex);
  if (i < 0 || static_cast<size_t>(i) >= S().modules.size()) return std::string();
  return S().modules[static_cast<size_t>(i)].info.folder;
}

// ------------------------------------------------------------------------------------------------
// Scripted answers

void QueueMessageBoxAnswer(GEMB_R answer) {
  std::lock_guard lock(S().mutex);
  S().boxAnswers.push_back(answer);
}
void QueueFileSelect(std::optional<std::string> path) {
  std::lock_guard lock(S().mutex);
  S().fileAnswers.push_back(std::move(path));
}
void QueueRename(std::optional<std::string> name) {
  std::lock_guard lock(S().mutex);
  S().renameAnswers.push_back(std::move(name));
}
// The key is delivered only after afterPolls empty keyboard polls, negative counted as 0: with 2,
// polls one and two get nothing and poll three gets the key.
void QueueKey(Int32 key, Int32 afterPolls) {
  std::lock_guard lock(S().mutex);
  S().keys.emplace_back(key, std::max<Int32>(0, afterPolls));
}
size_t PendingAnswers() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.boxAnswers.size() + s.fileAnswers.size() + s.renameAnswers.size() + s.keys.size();
}

size_t PendingFileSelects() {
  std::lock_guard lock(S().mutex);
  return S().fileAnswers.size();
}
// Peeks without removing: the answer stays queued for FileSelect. With nothing queued it returns
// false and leaves *answer unchanged.
bool NextFileSelect(std::optional<std::string>* answer) {
  std::lock_guard lock(S().mutex);
  if (S().fileAnswers.empty()) return false;
  *answer = S().fileAnswers.front();
  return true;
}

void RegisterScriptArea(const std::string& area, ScriptAreaParser parser) {
  std::lock_guard lock(S().mutex);
  // A parser for an area already registered replaces the old one.
  S().scriptAreas[area] = std::move(parser);
}

// ------------------------------------------------------------------------------------------------
// Recordings

const Recording& Recorded() {
  // Returned without the lock, so it should be read only while no other thread is recording.
  return S().rec;
}
void ClearRecording() {
  std::lock_guard lock(S().mutex);
  // Also resets the console's drop counter, so a full console accepts lines again.
  S().rec = Recording();
}
std::vector<std::string> ConsoleTexts() {
  std::lock_guard lock(S().mutex);
  std::vector<std::string> out;
  for (const auto& l : S().rec.console) out.push_back(l.text);
  return out;
}
// Counts message boxes, rename and file dialogs that got the built-in default because no answer
// was queued.
size_t UnscriptedPrompts() {
  std::lock_guard lock(S().mutex);
  const Recording& r = S().rec;
  size_t n = 0;
  for (const auto& b : r.boxes) n += b.scripted ? 0 : 1;
  for (const auto& p : r.renames) n += p.scripted ? 0 : 1;
  for (const auto& p : r.fileDialogs) n += p.scripted ? 0 : 1;
  return n;
}

void RecordHostCommand(Int32 id) {
  std::lock_guard lock(S().mutex);
  S().rec.hostCommands.push_back(id);
}
void RecordNote(const std::string& note) {
  std::lock_guard lock(S().mutex);
  S().rec.notes.push_back(note);
}

// ------------------------------------------------------------------------------------------------
// Faults

void InjectFault(Fault kind, const std::string& key, int skip, int times) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  // skip is clamped to 0 and times kept as given, so a negative times makes a rule that never runs
  // out.
  s.faults.push_back(detail::FaultRule{kind, key, std::max(0, skip), times});
  // faultCount mirrors the rule count for FaultFires' lock-free check.
  s.faultCount = static_cast<int>(s.faults.size());
}
void InjectFault(Fault kind, Int64 key, int skip, int times) {
  InjectFault(kind, detail::KeyOf(key), skip, times);
}
// Counts in faultsFired are kept; Reset clears them.
void ClearFaults() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.faults.clear();
  s.faultCount = 0;
}
Int64 LiveMemBlocks() {
  return detail::g_liveMemBlocks.load(std::memory_order_relaxed);
}
int FaultsFired(Fault kind) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  auto it = s.faultsFired.find(kind);
  return it == s.faultsFired.end() ? 0 : it->second;
}

// ------------------------------------------------------------------------------------------------
// Events and jobs

int Pump() {
  State& s = S();
  if (!GeIsMainThread()) return 0;
  {
    std::lock_guard lock(s.mutex);
    if (s.pumping) return 0;
    s.pumping = true;
  }
  int handled = 0;
  // The cap on rounds ends the loop when handlers keep queueing more; what remains stays queued
  // for the next Pump.
  for (int guard = 0; guard < 100000; ++guard) {
    detail::Job job;
    std::optional<HostEvent> event;
    {
      std::lock_guard lock(s.mutex);
      if (!s.jobs.empty()) {
        job = std::move(s.jobs.front());
        s.jobs.pop_front();
      } else if (!s.events.empty()) {
        event = s.events.front();
        s.events.pop_front();
      } else {
        break;
      }
    }
    ++handled;
    if (job.fn) {
      std::function<void()> hook;
      {
        std::lock_guard lock(s.mutex);
        hook = s.jobHook;
      }
      // The job hook, when set, runs before every job.
      if (hook) hook();
      {
        ScopedModuleCall call(job.module);
        job.fn();
      }
      {
        std::lock_guard lock(s.mutex);
        // done is set under the lock, so a waiter cannot check it and then sleep through the
        // notification.
        job.done->store(true);
      }
      s.wake.notify_all();
      continue;
    }
    // Each event becomes a container holding its id and both parameters as Int64.
    BaseContainer bc(event->id);
    bc.SetInt32(BFM_CORE_ID, event->id);
    bc.SetInt64(BFM_CORE_PAR1, static_cast<Int64>(event->p1));
    bc.SetInt64(BFM_CORE_PAR2, static_cast<Int64>(event->p2));
    // Receivers and listeners are copied under the lock and called outside it; a listener added
    // during dispatch first sees the next event.
    std::vector<std::pair<MessageData*, int>> receivers;
    std::vector<std::function<void(Int32, const BaseContainer&)>> listeners;
    {
      std::lock_guard lock(s.mutex);
      for (const auto& p : s.plugins)
        if (p.record.type == PLUGINTYPE::COREMESSAGE && p.plugin->GetMessageData())
          receivers.emplace_back(p.plugin->GetMessageData(), p.module);
      for (const auto& [h, l] : s.listeners) listeners.push_back(l);
    }
    // Core message plugins get the event first, each under its module, then the listeners.
    for (auto& [data, module] : receivers) {
      ScopedModuleCall call(module);
      data->CoreMessage(event->id, bc);
    }
    for (auto& l : listeners) l(event->id, bc);
  }
  std::lock_guard lock(s.mutex);
  s.pumping = false;
  return handled;
}

// Clears the busy flag so events and jobs run even inside an outer Pump, as in a modal loop
// started by a job, then restores the flag.
int PumpModal() {
  State& s = S();
  if (!GeIsMainThread()) return 0;
  bool outer = false;
  {
    std::lock_guard lock(s.mutex);
    outer = s.pumping;
    s.pumping = false;
  }
  const int handled = Pump();
  std::lock_guard lock(s.mutex);
  s.pumping = outer;
  return handled;
}

int AddCoreMessageListener(std::function<void(Int32, const BaseContainer&)> listener) {
  std::lock_guard lock(S().mutex);
  // Handles come from a counter that Reset does not set back.
  const int h = S().nextListener++;
  S().listeners[h] = std::move(listener);
  return h;
}

void RemoveCoreMessageListener(int handle) {
  std::lock_guard lock(S().mutex);
  S().listeners.erase(handle);
}

// Runs work on a new thread while the main thread keeps pumping, so work may wait on
// ExecuteOnMainThread without deadlock. The wait wakes when work ends or a job arrives; the last
// Pump runs jobs queued at the very end. work is held by reference, which lasts because the thread
// is joined before return.
void RunOnWorker(const std::function<void()>& work) {
  State& s = S();
  auto done = std::make_shared<std::atomic<bool>>(false);
  const int module = CurrentModule();
  std::thread worker([&work, done, module, &s] {
    {
      ScopedModuleCall call(module);
      work();
    }
    std::lock_guard lock(s.mutex);
    done->store(true);
    s.wake.notify_all();
  });
  while (!done->load()) {
    Pump();
    std::unique_lock lock(s.mutex);
    s.wake.wait(lock, [&] { return done->load() || !s.jobs.empty(); });
  }
  worker.join();
  Pump();
}

void SetMainThreadJobHook(std::function<void()> hook) {
  std::lock_guard lock(S().mutex);
  S().jobHook = std::move(hook);
}

// ------------------------------------------------------------------------------------------------
// World containers

bool SavePreferences() {
  const std::string file = S().options.prefsFile;
  return !file.empty() && detail::SaveWorld(file);
}

bool LoadPreferences() {
  const std::string file = S().options.prefsFile;
  return !file.empty() && detail::LoadWorld(file);
}

// Returned without the lock, like Recorded.
const std::map<Int32, BaseContainer>& WorldContainers() {
  return S().world;
}

}  // namespace vorpa::host

// ==================================================================================================
// Host calls

using vorpa::host::detail::S;

// Keeps every line in the recording, echoes it when asked, then tells the observer. Once either
// cap is reached the incoming line is replaced by kConsoleFullText, and later lines are only
// counted in consoleDropped.
void ApplicationOutputLine(const char* utf8, const char* file, Int32 line) {
  auto& s = S();
  vorpa::host::ConsoleLine l;
  l.text = utf8 ? utf8 : "";
  l.file = file ? file : "";
  l.line = line;
  std::function<void(const vorpa::host::ConsoleLine&)> observer;
  {
    std::lock_guard lock(s.mutex);
    auto& rec = s.rec;
    if (rec.consoleDropped > 0) {
      ++rec.consoleDropped;
      return;
    }
    // The last place is kept for the line that says the console is full.
    if (rec.console.size() + 1 >= vorpa::host::kMaxConsoleLines ||
        rec.consoleBytes + l.text.size() +
                std::char_traits<char>::length(vorpa::host::kConsoleFullText) >
            vorpa::host::kMaxConsoleBytes) {
      rec.consoleDropped = 1;
      l = vorpa::host::ConsoleLine();
      l.text = vorpa::host::kConsoleFullText;
    }
    rec.consoleBytes += l.text.size();
    if (s.options.echo) {
      // Written under the lock, so echoed lines from different threads do not interleave.
      std::fwrite(l.text.data(), 1, l.text.size(), stdout);
      std::fputc('\n', stdout);
      std::fflush(stdout);
    }
    s.rec.console.push_back(l);
    observer = s.consoleObserver;
  }
  // Outside the host's lock: an observer may call the host.
  if (observer) observer(l);
}

void GePrint(const String& text) {
  ApplicationOutputLine(text.GetUtf8().c_str(), "", 0);
}

namespace {
// Updates the current status, where -1 percent means spinning or cleared, and appends the call to
// a history capped at kMaxStatusCalls that drops its oldest entry.
void RecordStatus(vorpa::host::StatusKind kind, std::string text, Int32 value) {
  auto& s = S();
  const vorpa::host::StatusCall call{kind, std::move(text), value};
  std::function<void(const vorpa::host::StatusCall&)> observer;
  {
    std::lock_guard lock(s.mutex);
    auto& rec = s.rec;
    switch (kind) {
      case vorpa::host::StatusKind::Text: rec.statusText = call.text; break;
      case vorpa::host::StatusKind::Bar: rec.statusPercent = value; break;
      case vorpa::host::StatusKind::Spin: rec.statusPercent = -1; break;
      case vorpa::host::StatusKind::Clear:
        rec.statusText.clear();
        rec.statusPercent = -1;
        break;
    }
    if (rec.status.size() >= vorpa::host::kMaxStatusCalls) {
      rec.status.pop_front();
      ++rec.statusDropped;
    }
    // A status bar shows what it is given whatever memory is left: a call that cannot be kept is
    // only counted.
    try {
      rec.status.push_back(call);
    } catch (const std::bad_alloc&) {
      ++rec.statusDropped;
    }
    observer = s.statusObserver;
  }
  if (observer) observer(call);
}
}  // namespace

void StatusSetText(const String& text) {
  RecordStatus(vorpa::host::StatusKind::Text, text.GetUtf8(), 0);
}
void StatusSetBar(Int32 percent) {
  RecordStatus(vorpa::host::StatusKind::Bar, {}, percent);
}
void StatusSetSpin() {
  RecordStatus(vorpa::host::StatusKind::Spin, {}, 0);
}
void StatusClear() {
  RecordStatus(vorpa::host::StatusKind::Clear, {}, 0);
}

// An injected clock wins; otherwise milliseconds since the first call that used the steady clock,
// so that call returns 0.
Int32 GeGetTimer() {
  std::function<Int32()> clock;
  {
    std::lock_guard lock(S().mutex);
    clock = S().clock;
  }
  if (clock) return clock();
  static const auto start = std::chrono::steady_clock::now();
  return static_cast<Int32>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count());
}

void SetMousePointer(Int32 pointer) {
  std::lock_guard lock(S().mutex);
  S().rec.mousePointer.push_back(pointer);
}

// Only keyboard polls count and can deliver; each delivers at most the front key, into
// BFM_INPUT_CHANNEL.
Bool GetInputEvent(Int32 device, BaseContainer& res) {
  auto& s = S();
  std::lock_guard lock(s.mutex);
  if (device != BFM_INPUT_KEYBOARD) return false;
  ++s.rec.keyboardPolls;
  if (s.keys.empty()) return false;
  auto& front = s.keys.front();
  if (front.second > 0) {
    --front.second;
    return false;
  }
  res.SetInt32(BFM_INPUT_CHANNEL, front.first);
  s.keys.pop_front();
  return true;
}

// A queued answer is used first. Otherwise the low three flag bits pick a default: NO for yes/no,
// CANCEL where a cancel button exists, ABORT for abort/retry/ignore, OK for anything else.
GEMB_R GeOutString(const String& text, GEMB flags) {
  auto& s = S();
  vorpa::host::MessageBoxCall call;
  call.text = text.GetUtf8();
  call.flags = flags;
  {
    std::lock_guard lock(s.mutex);
    if (!s.boxAnswers.empty()) {
      call.answer = s.boxAnswers.front();
      call.scripted = true;
      s.boxAnswers.pop_front();
    }
  }
  if (!call.scripted) {
    const Int32 buttons = static_cast<Int32>(flags) & 7;
    switch (buttons) {
      case static_cast<Int32>(GEMB::YESNO): call.answer = GEMB_R::V_NO; break;
      case static_cast<Int32>(GEMB::YESNOCANCEL):
      case static_cast<Int32>(GEMB::OKCANCEL):
      case static_cast<Int32>(GEMB::RETRYCANCEL): call.answer = GEMB_R::V_CANCEL; break;
      case static_cast<Int32>(GEMB::ABORTRETRYIGNORE): call.answer = GEMB_R::V_ABORT; break;
      default: call.answer = GEMB_R::V_OK; break;
    }
  }
  const GEMB_R answer = call.answer;
  std::lock_guard lock(s.mutex);
  s.rec.boxes.push_back(std::move(call));
  return answer;
}

// A queued empty answer cancels and leaves the name unchanged; with nothing queued the dialog is
// unscripted and returns false. The incoming name is recorded as the title.
Bool RenameDialog(String* name) {
  auto& s = S();
  vorpa::host::PromptCall call;
  call.title = name ? name->GetUtf8() : "";
  std::lock_guard lock(s.mutex);
  if (!s.renameAnswers.empty()) {
    call.scripted = true;
    if (s.renameAnswers.front()) {
      call.confirmed = true;
      call.answer = *s.renameAnswers.front();
      if (name) *name = String(call.answer);
    }
    s.renameAnswers.pop_front();
  }
  const Bool ok = call.confirmed;
  s.rec.renames.push_back(std::move(call));
  return ok;
}

// A file dialog answers a full path: a relative answer is taken from the working folder, without
// "." and ".." steps. An empty answer stays empty.
static std::string DialogPath(const std::string& answer) {
  namespace fs = std::filesystem;
  const fs::path path(answer);
  // With the working folder "/w", "out/../a.c4d" becomes "/w/a.c4d"; if the working folder cannot
  // be read the answer is kept as given.
  if (answer.empty() || path.is_absolute()) return answer;
  std::error_code error;
  const fs::path full = fs::absolute(path, error);
  return error ? answer : full.lexically_normal().string();
}

// Only the queued answer decides the result; type, flags and suffix are ignored, and the name
// changes only on a confirmed answer.
Bool Filename::FileSelect(FILESELECTTYPE type, FILESELECT flags, const String& title,
                          const String& forceSuffix) {
  (void)type, (void)flags, (void)forceSuffix;
  auto& s = S();
  vorpa::host::PromptCall call;
  call.title = title.GetUtf8();
  std::lock_guard lock(s.mutex);
  if (!s.fileAnswers.empty()) {
    call.scripted = true;
    if (s.fileAnswers.front()) {
      call.confirmed = true;
      call.answer = DialogPath(*s.fileAnswers.front());
      SetString(String(call.answer));
    }
    s.fileAnswers.pop_front();
  }
  const Bool ok = call.confirmed;
  s.rec.fileDialogs.push_back(std::move(call));
  return ok;
}

void EventAdd(EVENT flags) {
  (void)flags;
  std::lock_guard lock(S().mutex);
  ++S().rec.eventAdds;
}

// The event is recorded and queued; plugins and listeners see it on the next Pump.
void SpecialEventAdd(Int32 id, UInt p1, UInt p2) {
  std::lock_guard lock(S().mutex);
  S().rec.specialEvents.push_back(vorpa::host::HostEvent{id, p1, p2});
  S().events.push_back(vorpa::host::HostEvent{id, p1, p2});
}

// Recorded even when nothing runs; an id with no registered command plugin returns true.
Bool CallCommand(Int32 id) {
  vorpa::host::RecordHostCommand(id);
  if (FindPlugin(id, PLUGINTYPE::COMMAND))
    return vorpa::host::ExecuteCommand(id, GetActiveDocument());
  return true;
}

void StopAllThreads() {
  std::lock_guard lock(S().mutex);
  ++S().rec.stopAllThreads;
}

Bool GeIsMainThread() {
  auto& s = S();
  // With no session running every thread counts as the main thread, so ExecuteOnMainThread runs
  // jobs inline.
  if (!s.running) return true;
  return std::this_thread::get_id() == s.mainThread;
}

// On the main thread the job runs inline; otherwise it is queued under the caller's module and the
// main thread is woken. Returns true once queued, without waiting unless asked.
Bool ExecuteOnMainThread(std::function<void()> job, Bool wait) {
  if (!job) return false;
  if (GeIsMainThread()) {
    job();
    return true;
  }
  auto& s = S();
  auto done = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(s.mutex);
    s.jobs.push_back(vorpa::host::detail::Job{std::move(job), vorpa::host::CurrentModule(), done});
  }
  s.wake.notify_all();
  if (wait) {
    std::unique_lock lock(s.mutex);
    s.wake.wait(lock, [&] { return done->load(); });
  }
  return true;
}

VERSIONTYPE GeGetVersionType() {
  return S().options.versionType;
}

// The pointer stays valid while the entry exists, since std::map does not move entries on insert;
// Reset and Shutdown clear the map.
BaseContainer* GetWorldPluginData(Int32 id) {
  auto& s = S();
  std::lock_guard lock(s.mutex);
  auto it = s.world.find(id);
  return it == s.world.end() ? nullptr : &it->second;
}

// With add set an existing container is merged; otherwise it is replaced. The address check skips
// assigning a container to itself, as when bc came from GetWorldPluginData.
Bool SetWorldPluginData(Int32 id, const BaseContainer& bc, Bool add) {
  auto& s = S();
  std::lock_guard lock(s.mutex);
  auto it = s.world.find(id);
  if (it != s.world.end() && add) {
    it->second.MergeContainer(bc);
  } else if (it != s.world.end()) {
    if (&it->second != &bc) it->second = bc;
  } else {
    s.world.emplace(id, bc);
  }
  return true;
}

void GeOutOfMemoryReport(const char* what) {
  std::lock_guard lock(S().mutex);
  // A null description is recorded as empty text.
  S().rec.outOfMemory.push_back(what ? what : "");
}
