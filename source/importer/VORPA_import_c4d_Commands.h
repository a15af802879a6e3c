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
  FILEERROR Load(GeListNode* node, const Filename& name, BaseDocument* doc, SCENEFILTER flags, String* error,
                 BaseThread* bt) override;
};
NodeData* AllocLoaderDirect();

// Registers both import commands (1027288 with its icon, then 1027289 without) after the two type
// icons of "Vorpa_type.tif"; true when 1027289 was registered.
Bool RegisterLoaderCommands();
// Registers the scene loader.
Bool RegisterLoaderDirect();

// Plug-in message 1027289: a direct import from the values the scene loader stored.
Bool RunDirectImport();
// Plug-in message 1054062: closes the document the host prepared for a File > Open load, while it
// is still open.
Bool CloseTemporaryDocument();
