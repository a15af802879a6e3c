// Console, status bar, timer, mouse pointer, input, message boxes, events, threads, host identity,
// world plug-in containers.
//
// Headless behaviour (see host_runtime.h for the controls):
// - Console lines, status-bar calls, the mouse pointer, message boxes, rename prompts, events and
//   stop-thread calls are recorded.
// - Message boxes, the rename prompt, the file dialog and keyboard events are answered from queues.
//   Unanswered: a message box answers V_OK (V_NO for YESNO, V_CANCEL for YESNOCANCEL/OKCANCEL/
//   RETRYCANCEL), the rename prompt and the file dialog count as cancelled, no key is pressed.
// - GeGetTimer is the runtime's clock (real milliseconds unless a test sets it).
// - The main thread is the thread that started the host session.
#pragma once

#include <functional>

#include "c4d_container.h"
#include "c4d_memory.h"
#include "c4d_string.h"
#include "c4d_types.h"

// One console line (UTF-8) with the source location that wrote it.
void ApplicationOutputLine(const char* utf8, const char* file, Int32 line);
// Convenience: one console line without a source location.
void GePrint(const String& text);

// Status bar.
void StatusSetText(const String& text);
void StatusSetBar(Int32 percent);
void StatusSetSpin();
void StatusClear();

// Milliseconds.
Int32 GeGetTimer();

// Mouse pointer: MOUSE_NORMAL 2, MOUSE_BUSY 3.
void SetMousePointer(Int32 pointer);

// The last input event of a device (BFM_INPUT_KEYBOARD): true when a key event is pending; then
// res holds BFM_INPUT_CHANNEL = the key code (KEY_ESC for Esc).
Bool GetInputEvent(Int32 device, BaseContainer& res);

// Message box.
GEMB_R GeOutString(const String& text, GEMB flags);
// Rename prompt: true when confirmed; then *name holds the new text.
Bool RenameDialog(String* name);

// Events.
void EventAdd(EVENT flags = EVENT::NONE);
// Posts a core message; delivered to the CoreMessage of message plug-ins (and open dialogs) after
// the current callback into the module has returned, or when the host pumps its queue.
void SpecialEventAdd(Int32 id, UInt p1 = 0, UInt p2 = 0);
// A host command by id (recorded; a registered command plug-in of that id is executed on the
// active document).
Bool CallCommand(Int32 id);

// Threads.
void StopAllThreads();
Bool GeIsMainThread();
// Runs job on the main thread. On the main thread it runs at once. From another thread it is
// queued for the main thread, and with wait the caller blocks until it has run (the main thread
// runs queued jobs whenever the host pumps, and while it waits for a worker of its own).
// Answers false when the job could not be queued (no host session).
Bool ExecuteOnMainThread(std::function<void()> job, Bool wait = true);

// An opaque thread handle handed to plug-in callbacks; headless threads are never asked to stop.
class BaseThread {
 public:
  Bool TestBreak() const { return false; }
};

// Host identity.
VERSIONTYPE GeGetVersionType();

// World plug-in containers. GetWorldPluginData answers the host's own container (null when the
// host has none for the id); SetWorldPluginData stores a copy (add = merge into the existing one).
// They are saved to the preferences file when the runtime has one (entries that are links or
// custom data are not saved).
BaseContainer* GetWorldPluginData(Int32 id);
Bool SetWorldPluginData(Int32 id, const BaseContainer& bc, Bool add = false);
