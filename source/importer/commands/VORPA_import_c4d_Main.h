// The module's frame towards the host: start-up with the registration of every plug-in, the end,
// the plug-in messages, the core-message plug-in ReceiveMessage and the node type ObjNode.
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
