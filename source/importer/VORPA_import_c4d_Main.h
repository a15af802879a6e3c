// The module's frame towards the host: start-up with the registration of every plug-in, the end,
// the plug-in messages, the core-message plug-in ReceiveMessage and the node type ObjNode, plus the
// helpers the registrations of the other components share.
//
// PluginStart, PluginEnd and PluginMessage are declared by the host API (c4d_plugin.h).
#pragma once

#include "c4d.h"

// True when the host is the full application (version type CINEMA4D); every other kind of host
// (command line, render clients, ...) gets only the tags.
Bool IsCinema4DApplication();

// What PluginStart and PluginMessage do; those two only keep a refused allocation inside the module.
[[nodiscard]] Bool StartModule();
Bool AnswerPluginMessage(Int32 id, void* data);

// The core-message plug-in: answers core message 1027291 by broadcasting plug-in message 1054062.
class ReceiveMessage : public MessageData {
 public:
  Int32 GetTimer() override;
  Bool CoreMessage(Int32 id, const BaseContainer& bc) override;
};
Bool ReceiveMessageCoreMessage(Int32 id, const BaseContainer& bc);
[[nodiscard]] Bool RegisterReceiveMessage();

// The data-only node type of the instance tree's items; every operation is the host's default.
class ObjNode : public NodeData {};
NodeData* AllocObjNode();
[[nodiscard]] Bool RegisterObjNode();

// ------------------------------------------------------------------------------------------------
// Helpers for the registrations.

// An image of the module's resource folder "res", or null when it does not load. The caller frees
// it with BaseBitmap::Free. A null file name gives null.
BaseBitmap* LoadResourceImage(const char* fileName);

// Loads a string resource for a registration. An empty string writes the console line
// "Vorpa failed to load str: <resourceName>" and answers false.
[[nodiscard]] Bool LoadRegistrationString(Int32 id, const char* resourceName, String& text);

// One command registration: help string, name string (each with the failure line above), the
// command's data object, the icon (none when it does not load), then the host's registration.
struct ModuleCommandRow {
  Int32 id;
  Int32 nameId;
  const char* nameResource;
  Int32 helpId;
  const char* helpResource;
  const char* iconFile;  // null: no icon
  Int32 info;
};
using CommandDataMaker = CommandData* (*)();
[[nodiscard]] Bool RegisterModuleCommand(const ModuleCommandRow& row, CommandDataMaker makeData);

// A command data object of class T made with the host's allocator (null when it fails).
template <class T>
CommandData* MakeCommandData() {
  return NewObjClear<T>();
}
