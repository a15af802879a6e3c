// The two ways into an import: the menu command that asks for the file, and the scene loader that
// takes part in File > Open and Merge and hands the file to a hidden command.
#pragma once

#include "c4d.h"

// Menu command 1027288: import through a file dialog.
class LoaderCommand : public CommandData {
 public:
  Bool Execute(BaseDocument* doc) override;
};

// Hidden command 1027289: import of the file the scene loader handed over.
class LoaderDirectCommand : public CommandData {
 public:
  Bool Execute(BaseDocument* doc) override;
};

// Scene loader 1027287.
class LoaderDirect : public SceneLoaderData {
 public:
  Bool Identify(GeListNode* node, const Filename& name, UChar* probe, Int32 size) override;
  FILEERROR Load(GeListNode* node, const Filename& name, BaseDocument* doc, SCENEFILTER flags,
                 String* error, BaseThread* bt) override;
};
NodeData* AllocLoaderDirect();

// Registers both import commands (1027288 with its icon, then 1027289 without) after the two type
// icons of "Vorpa_type.tif"; true when 1027289 was registered.
[[nodiscard]] Bool RegisterLoaderCommands();
// Registers the scene loader.
[[nodiscard]] Bool RegisterLoaderDirect();

// The menu command's import (the file is asked for) and the hidden command's import (the file the
// scene loader stored in world container 1027287, key 1000). A failure is shown once; false then.
Bool ExecuteLoaderCommand(BaseDocument* doc);
Bool ExecuteLoaderDirectCommand(BaseDocument* doc);

// The scene loader: a file is claimed by its suffix "VORPA" alone. The load stores the file, the
// active document, the prepared document and the merge flag in world container 1027287, runs the
// hidden command as a main-thread job (waiting for it without a time limit), and answers USERBREAK
// when the import went into another document than the prepared one (so the host drops it), else
// NONE. The import's own result does not change the answer.
Bool IdentifySceneFile(const Filename& name, const UChar* probe, Int32 size);
FILEERROR LoadSceneFile(const Filename& name, BaseDocument* prepared, SCENEFILTER flags);

// The document an import handed over by the scene loader goes into: unless the active document of
// the load is the prepared one or the load is a merge, that document is made active again (or, when
// it was closed meanwhile, a new document is made, inserted and made active). With closePrepared
// the prepared document is closed on the way. Null without world container 1027287.
BaseDocument* RouteTargetDocument(Bool closePrepared);

// Runs the hidden command with doc on the main thread (at once there, else as a job that the caller
// waits for); its result, false when the command is not registered.
Bool ExecuteDirectImportOnMainThread(BaseDocument* doc);

// Plug-in message 1027289: a direct import from the values the scene loader stored.
[[nodiscard]] Bool RunDirectImport();
// Plug-in message 1054062: closes the document the host prepared for a File > Open load, while it
// is still open.
[[nodiscard]] Bool CloseTemporaryDocument();
