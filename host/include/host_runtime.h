// The control API of the headless host: what the host program and the tests use to start a host
// session, load modules, script the user, inject faults and read what the host recorded.
//
// One host session runs at a time in a process. Session (RAII) resets the host, and at its end
// shuts the modules down (c4d_main(3)), frees every document and plug-in, unloads the modules and
// saves the preferences file.
//
// Start-up sequence (Start()), each step for every module in load order:
//   c4d_main(1, &apiVersion, folder)   a module that does not answer 1 is dropped
//   c4d_main(6, 0, &priority)          the module writes its load priority
//   c4d_main(6, 1)                     load resources; a module that answers false is not started
//   c4d_main(2)                        PluginStart
//   c4d_main(6, 1001188)               menus are being built
// Shutdown: c4d_main(3) for every initialised module, in reverse order.
//
// Core messages posted with SpecialEventAdd are delivered when the outermost call from the host
// into a module returns (ScopedModuleCall), and whenever Pump() runs.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "c4d.h"

namespace vorpa::host {

using ModuleMain = Int32 (*)(Int32 action, void* p1, void* p2, void* p3);

// How long a host waits for another host that holds the preferences file's lock before it gives
// up saving; at the start it reads the file without waiting, so that a run waits once at most.
constexpr int kPrefsLockWaitMs = 5000;

struct SessionOptions {
  VERSIONTYPE versionType = VERSIONTYPE::CINEMA4D;
  Int32 apiVersion = C4D_HOST_API_VERSION;
  std::string userDir;    // GeGetC4DPath(1); empty: no folder
  std::string tempDir;    // GeGetC4DPath(9); empty: no folder
  std::string prefsFile;  // world containers are loaded from / saved to it; empty: none
  int prefsLockWaitMs = kPrefsLockWaitMs;  // the longest wait for the preferences file's lock
  bool echo = false;                       // echo console lines to stdout
};

// The host's memory settings for the C library's allocator: large blocks on huge pages, no
// separate mapping per large block, and freed memory kept for the next allocation rather than
// handed back to the system, for an import allocates and frees arrays of hundreds of megabytes.
//
// The value of GLIBC_TUNABLES that adds these settings to current (null: unset); empty when
// current already holds allocator settings, which are then kept as they are.
std::string HostMemoryTunables(const char* current);
// The allocator reads its settings when the process starts: when they are missing, starts the
// program again (this executable, with argv) with them. Returns when they are set, when they cannot
// be set here, or when starting again failed.
void UseHostMemorySettings(char** argv);

// Resets the host into a fresh session; ends it at destruction. The host process ignores SIGXFSZ
// from its first session on: a write past the file-size limit is an error its writer handles.
class Session {
 public:
  explicit Session(const SessionOptions& options = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
};

// Fresh state (ends a running session first).
void Reset(const SessionOptions& options = {});
// Shuts modules down, frees documents and plug-ins, unloads modules, saves preferences. False when
// the preferences file could not be written (a note says why).
bool Shutdown();
bool IsRunning();

// Settings (may change during a session).
void SetVersionType(VERSIONTYPE type);
void SetApiVersion(Int32 version);
void SetUserDir(const std::string& dir);
void SetTempDir(const std::string& dir);
// Loads the world containers from the file when it exists.
void SetPrefsFile(const std::string& file);
void SetEcho(bool echo);
// The clock behind GeGetTimer (null: real milliseconds).
void SetClock(std::function<Int32()> clock);

// ------------------------------------------------------------------------------------------------
// Modules.

struct ModuleInfo {
  std::string name;    // folder name
  std::string folder;  // module folder
  std::string path;    // shared library path ("" for an in-process module)
  Int32 initResult = 0;
  Int32 priority = 0;
  bool resourcesLoaded = false;
  Int32 startResult = 0;
  bool started = false;
  std::vector<std::string> startConsole;  // the console lines the module printed in c4d_main(2)
};

// Loads the shared library (*.so) of every subfolder of pluginDir that exports c4d_main. Answers
// the number loaded; errors are appended to *errors.
int LoadModules(const std::string& pluginDir, std::vector<std::string>* errors = nullptr);
// Loads one module library; the module folder is its folder.
bool LoadModule(const std::string& libraryPath, std::string* error = nullptr);
// Adds a module that is linked into this program.
void AddModule(ModuleMain main, const std::string& folder, const std::string& name = "in-process");
// Runs the start-up sequence for modules not started yet. True when every module started.
bool Start();
const std::vector<ModuleInfo>& Modules();

// Calls c4d_main of one module by index, as the host does (for tests of the entry).
Int32 CallModule(size_t index, Int32 action, void* p1 = nullptr, void* p2 = nullptr,
                 void* p3 = nullptr);

// Marks a call from the host into a module: the module is the "current module" for registrations,
// and queued core messages are delivered when the outermost call ends.
class ScopedModuleCall {
 public:
  explicit ScopedModuleCall(int moduleIndex = -1);
  ~ScopedModuleCall();
  ScopedModuleCall(const ScopedModuleCall&) = delete;
  ScopedModuleCall& operator=(const ScopedModuleCall&) = delete;

 private:
  int m_previous;
};
// Index of the module the host is calling into (or that owns the running callback), -1 when none.
int CurrentModule();
// Folder of that module ("" when none).
std::string CurrentModuleFolder();

// ------------------------------------------------------------------------------------------------
// Registry.

struct PluginRecord {
  Int32 id = 0;
  PLUGINTYPE type = PLUGINTYPE::ANY;
  std::string name;
  Int32 info = 0;
  bool hasIcon = false;
  std::string description;
  std::string help;
  std::string module;  // owner module name
};
// Registered plug-ins in registration order.
std::vector<PluginRecord> Plugins();
std::string PluginTypeName(PLUGINTYPE type);
// Scene loaders in registration order (for File > Open).
std::vector<BasePlugin*> SceneLoaders();
// A scene loader's node (its SceneLoaderData is the node's data); created on first use.
GeListNode* SceneLoaderNode(Int32 id);
// Runs a registered command on a document as a host call (core messages delivered after it).
bool ExecuteCommand(Int32 id, BaseDocument* doc);
// The state a registered command reports for a document (GetState, as a host call): CMD_ENABLED
// when the user may run it from the menu, CMD_DISABLED when it is greyed out or not registered.
Int32 CommandState(Int32 id, BaseDocument* doc);
// Index (into Modules()) of the module that registered the plug-in, -1 when none.
int PluginModule(Int32 pluginId);
// Registers a tag type of another plug-in (no data), so that FindPlugin finds it.
bool RegisterForeignTag(Int32 id, const std::string& name);

// ------------------------------------------------------------------------------------------------
// Scripted user.

void QueueMessageBoxAnswer(GEMB_R answer);
// A file dialog answer; std::nullopt = cancel. The dialog answers a relative path as the full path
// from the working folder it has when it is answered.
void QueueFileSelect(std::optional<std::string> path);
// A rename answer; std::nullopt = cancel.
void QueueRename(std::optional<std::string> name);
// A key press, delivered by the (afterPolls + 1)-th keyboard poll from now.
void QueueKey(Int32 key, Int32 afterPolls = 0);
// Counts of queued answers not used yet.
size_t PendingAnswers();
// The file dialog answers not used yet, and the next one (false when there is none).
size_t PendingFileSelects();
bool NextFileSelect(std::optional<std::string>* answer);

// Parsers for the areas of a script file (a JSON object whose keys are areas). The host handles
// "boxes", "files", "rename" and "keys"; other areas (e.g. "dialogs") register a parser, which stays
// registered across sessions. The value is the area's JSON text. A parser answers false (and an
// error text) on malformed input.
using ScriptAreaParser = std::function<bool(const std::string& json, std::string* error)>;
void RegisterScriptArea(const std::string& area, ScriptAreaParser parser);
// The largest script file the host reads; a longer one (or an endless device) is refused.
constexpr size_t kMaxScriptBytes = 16u << 20;
// Loads a script file (JSON): {"boxes": ["yes","no","ok","cancel",...], "files": ["path", null],
// "rename": ["text", null], "keys": [{"key": "esc"|61723, "after": 0}], ...}. A pipe is read as a
// file is, up to kMaxScriptBytes.
bool LoadScript(const std::string& file, std::string* error);
bool LoadScriptText(const std::string& json, std::string* error);

// ------------------------------------------------------------------------------------------------
// Recordings.

struct ConsoleLine {
  std::string text;
  std::string file;
  Int32 line = 0;
};
enum class StatusKind { Text, Bar, Spin, Clear };
struct StatusCall {
  StatusKind kind = StatusKind::Clear;
  std::string text;
  Int32 value = 0;
};
enum class UndoKind { Start, End, Add };
struct UndoStep {
  UndoKind kind = UndoKind::Start;
  UNDOTYPE type = UNDOTYPE::NONE;
  UInt64 atom = 0;
  Int32 atomType = 0;
  std::string name;
  UInt64 document = 0;
};
struct MessageCall {
  UInt64 atom = 0;
  Int32 atomType = 0;
  std::string name;
  Int32 id = 0;
};
struct MessageBoxCall {
  std::string text;
  GEMB flags = GEMB::OK;
  GEMB_R answer = GEMB_R::UNDEFINED;
  bool scripted = false;
};
struct PromptCall {  // rename prompt or file dialog
  std::string title;
  std::string answer;
  bool confirmed = false;
  bool scripted = false;
};
struct HostEvent {
  Int32 id = 0;
  UInt p1 = 0;
  UInt p2 = 0;
};

// The console holds at most kMaxConsoleLines lines and kMaxConsoleBytes of text, so that a flood
// of lines cannot grow the host's memory without limit. When it is full, one last line says so
// (kConsoleFullText), and the lines after it are only counted (consoleDropped): they are neither
// kept nor echoed nor handed to the console observer.
constexpr size_t kMaxConsoleLines = 100000;
constexpr size_t kMaxConsoleBytes = size_t{16} << 20;
constexpr const char* kConsoleFullText =
    "(the console is full: the lines after this one are not shown)";

// The status bar shows its last text and percentage; of its calls the recording keeps the last
// kMaxStatusCalls, in order, and counts the others (statusDropped), so that a long import cannot
// grow the host's memory with them.
constexpr size_t kMaxStatusCalls = 10000;

// The calls of one modeling command and the time they took, the host's own work inside an import.
struct ModelingCommandTime {
  int64_t calls = 0;
  double seconds = 0;
};

struct Recording {
  std::vector<ConsoleLine> console;
  size_t consoleBytes = 0;    // the text the console holds
  size_t consoleDropped = 0;  // lines that came when it was full
  std::deque<StatusCall> status;
  size_t statusDropped = 0;  // the earliest calls, no longer kept
  std::string statusText;    // what the bar shows: its text and its percentage (-1: no
  Int32 statusPercent = -1;  // percentage, spinning or cleared)
  std::vector<UndoStep> undo;
  std::vector<MessageCall> messages;
  std::vector<Int32> mousePointer;
  std::vector<MessageBoxCall> boxes;
  std::vector<PromptCall> renames;
  std::vector<PromptCall> fileDialogs;
  std::vector<std::string> executedFiles;  // GeExecuteFile
  std::vector<std::string> openedPages;    // GeOpenHTML
  std::vector<Int32> hostCommands;         // CallCommand
  std::vector<HostEvent> specialEvents;    // SpecialEventAdd, in posting order
  std::vector<Int32> pluginMessages;       // GePluginMessage ids
  std::vector<std::string> outOfMemory;    // GeOutOfMemoryReport
  std::vector<std::string> notes;          // host-side notes (module refused, resources failed ...)
  std::map<Int32, ModelingCommandTime> modelingCommands;  // SendModelingCommand, by command id
  int eventAdds = 0;
  int stopAllThreads = 0;
  int keyboardPolls = 0;
};
// What was recorded since the session started (or since ClearRecording).
const Recording& Recorded();
void ClearRecording();
// The console texts only.
std::vector<std::string> ConsoleTexts();
// Message boxes, rename prompts and file dialogs that no script answered (tests that expect none
// assert this is 0: an unexpected prompt is usually a fault in the flow under test).
size_t UnscriptedPrompts();
// Observers of what the user sees as it happens: every console line and every status-bar call, on
// the thread that made it, right after it was recorded (the host program shows them). Null removes
// the observer; a new session starts without them.
void SetConsoleObserver(std::function<void(const ConsoleLine&)> observer);
void SetStatusObserver(std::function<void(const StatusCall&)> observer);
// Appends a host command to the recording (for host parts that run commands).
void RecordHostCommand(Int32 id);
void RecordNote(const std::string& note);
// Text for a terminal: control characters (C0, DEL and, as UTF-8, C1) written as escapes ("\n",
// "\t", "\r", "\x1b", "\u009b"), so that a name from a file can neither move the cursor, change
// the window title nor start a line of its own. Every other byte stays.
std::string TerminalText(const std::string& text);

// ------------------------------------------------------------------------------------------------
// Fault injection: a fault of a kind and key (empty key: any) lets `skip` matching calls pass and
// then fires `times` times (-1: for ever).
void InjectFault(Fault kind, const std::string& key = {}, int skip = 0, int times = 1);
void InjectFault(Fault kind, Int64 key, int skip = 0, int times = 1);
void ClearFaults();
// How often faults of the kind fired.
int FaultsFired(Fault kind);
// The NewMem and NewMemClear blocks of the process not yet given back with DeleteMem, so that a
// test can see that a step frees what it allocated, whichever way it ends.
Int64 LiveMemBlocks();

// ------------------------------------------------------------------------------------------------
// Events and jobs.

// Delivers queued core messages (to message plug-ins and listeners) and runs queued main-thread
// jobs; must be called on the main thread. Answers the number of items handled.
int Pump();
// The event loop of a modal dialog: Pump, also while an outer Pump runs (a dialog opened from a
// main-thread job or a core message gets its core messages while it is open).
int PumpModal();
// Listeners of core messages (open dialogs); answers a handle for RemoveCoreMessageListener.
int AddCoreMessageListener(std::function<void(Int32 id, const BaseContainer& bc)> listener);
void RemoveCoreMessageListener(int handle);
// Runs work on a worker thread while the calling (main) thread keeps running main-thread jobs;
// returns when the work has finished.
void RunOnWorker(const std::function<void()>& work);
// Test hook: called on the main thread right before each queued main-thread job runs (not for jobs
// run inline); null clears it. Reset with the session.
void SetMainThreadJobHook(std::function<void()> hook);

// ------------------------------------------------------------------------------------------------
// The host's own files (documents, preferences, dialog resources) are outside input: none may nest
// objects, node children, containers or gadgets deeper than this many levels, and the host writes
// no file that it would refuse to read.
constexpr int kMaxFileNesting = 256;
// The nesting of arrays and objects that a JSON file of the host may hold: room for everything the
// host writes within kMaxFileNesting (a level of objects or of containers takes two to three levels
// of JSON). A deeper file is refused while it is parsed, naming the file, before it is held.
constexpr int kMaxJsonDepth = 4 * kMaxFileNesting + 64;

// ------------------------------------------------------------------------------------------------
// World containers and preferences.
//
// The preferences file holds the world containers between runs. It is read when the session
// starts and written when it ends (SavePreferences), beside the file and renamed over it. Several
// host processes may share one file: a save re-reads the file under a lock on its folder and
// merges it with this process's containers:
//   - a world container this process did not change since it read the file is taken from the file;
//   - one that only this process changed is taken from this process;
//   - one that both changed is merged entry by entry by the same two rules; an entry that both
//     changed is this process's (one that this process removed and the other changed is kept);
//   - a sub-container that both added under the same new id (above every id the container held
//     when this process read it) keeps the other's under that id, and this process's moves to the
//     next free id; a key under which every sibling sub-container holds its own id is renumbered
//     with it.
// A file that cannot be read is moved aside ("<file>.damaged-<date>-<time>") and the session
// starts from the defaults; a file with entries that cannot be read is used as far as it can be
// read and copied aside first. Each of these, and a failed save, records a note.

bool SavePreferences();
bool LoadPreferences();
// All world containers (id -> container).
const std::map<Int32, BaseContainer>& WorldContainers();

// ------------------------------------------------------------------------------------------------
// Atoms.

// The live atom of a host id, or null.
C4DAtom* FindAtom(UInt64 hostId);
// Number of live atoms (for leak checks in tests).
size_t LiveAtoms();

// ------------------------------------------------------------------------------------------------
// Undo.
//
// Each document keeps its undo steps (StartUndo ... EndUndo). A record keeps what reverses it: for a
// deleted atom a copy of it with all below it and its place (parent and previous sibling), for a
// changed object a copy of its own data (name, transform, data container, tags, points and
// polygons) with its place and its children's order, for a changed tag, material or layer a copy
// of it, for a changed document its name, path and settings; a new atom is named by its id.
// Restored atoms keep their host ids, so links to them resolve again.

// Edit > Undo: reverses the records of the document's last undo step, the last record first (a
// step still open is closed first): a changed object also goes back to its place (its parent,
// after the object before it) and gets back its children in their order; what an object made new
// in the step holds of the objects that were there before is kept. False when the document has no
// undo step.
bool UndoLastStep(BaseDocument* doc);
// A check for tests: with it on, each undo step keeps the document as it was when the step opened,
// and each Edit > Undo compares the document it gives back with it, as saved documents. A
// difference goes to onDifference; without one it is written to standard error and the process
// aborts. The environment variable kUndoCheckVariable set to "1" turns the check on when the
// process starts (the test programs set it for themselves and for the host programs they run).
constexpr const char* kUndoCheckVariable = "VORPA_HOST_CHECK_UNDO";
void SetUndoCheck(bool on, std::function<void(const std::string& difference)> onDifference = {});
// The number of undo steps the document keeps.
size_t UndoStepCount(const BaseDocument* doc);

// Icons registered (id -> has bitmap).
std::vector<Int32> IconIds();

}  // namespace vorpa::host
