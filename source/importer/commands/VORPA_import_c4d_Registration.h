// Helpers that the registrations of the module's plug-ins share: resource images and strings, and
// the registration of one command.
#pragma once

#include "c4d.h"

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
