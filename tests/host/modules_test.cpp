// Modules as the host runs them: the entry's action table, the start-up and shutdown sequence, plug-in
// message broadcasts, core messages after the callback, refused registrations, per-module folders
// and resources, plug-in tags, and world containers kept between sessions.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <string>
#include <vector>

#include "c4d.h"
#include "host_runtime.h"
#include "host_test_util.h"

namespace {

using host_test::ConsoleWith;
using host_test::InstallFakeModule;
using vtest::TempFolder;
using Lines = std::vector<std::string>;
namespace host = vorpa::host;

constexpr Int32 kCommandId = 1990101;
constexpr Int32 kTagId = 1990103;
constexpr Int32 kReportPathMessage = 1990111;
constexpr Int32 kReportStringMessage = 1990112;
constexpr Int32 kCoreBroadcast = 1990120;

void* Id(Int32 id) {
  return reinterpret_cast<void*>(static_cast<intptr_t>(id));
}

struct ActionCase {
  const char* what;
  Int32 action;
  Int32 api;           // -1: no API version pointer
  const char* folder;  // null: no folder
  Int32 message;       // p1 of action 6
  Int32 expected;
};

TEST(ModuleEntry, ActionTable) {
  host::Session session;
  TempFolder plugins;
  const std::string lib = InstallFakeModule(plugins, "fakeA");
  ASSERT_TRUE(host::LoadModule(lib));
  const std::string folder = (plugins.Path() / "fakeA").string();

  const ActionCase cases[] = {
      {"init without version", 1, -1, folder.c_str(), 0, -3},
      {"init with an old version", 1, 2024899, folder.c_str(), 0, -3},
      {"init without folder", 1, 2025000, nullptr, 0, -3},
      {"init with an empty folder", 1, 2025000, "", 0, -3},
      {"init", 1, 2024900, folder.c_str(), 0, 1},
      {"second init", 1, 2025000, "/elsewhere", 0, 1},
      {"action 4", 4, 0, nullptr, 0, 5},
      {"unknown action", 5, 0, nullptr, 0, -1},
      {"unknown action 7", 7, 0, nullptr, 0, -1},
      {"resources", 6, 0, nullptr, 1, 1},
      {"message answered true", 6, 0, nullptr, 1001188, 1},
      {"message answered false", 6, 0, nullptr, 424242, -1},
      {"start", 2, 0, nullptr, 0, 1},
      {"first end (two inits)", 3, 0, nullptr, 0, 1},
      {"last end", 3, 0, nullptr, 0, 1},
      {"end with nothing left", 3, 0, nullptr, 0, 1},
  };
  for (const ActionCase& c : cases) {
    Int32 api = c.api;
    void* p1 = c.action == 6 ? Id(c.message) : (c.api >= 0 ? &api : nullptr);
    void* p2 = const_cast<char*>(c.folder);
    EXPECT_EQ(host::CallModule(0, c.action, p1, p2), c.expected) << c.what;
  }
  // Priority: message 0 writes into the Int32 behind p2.
  Int32 prio = 0;
  EXPECT_EQ(host::CallModule(0, 6, Id(0), &prio), 1);
  EXPECT_EQ(prio, 777);
  // The folder of the first accepted init was kept, and PluginEnd ran once, at the last end.
  EXPECT_EQ(ConsoleWith("fake fakeA: end"), Lines{"fake fakeA: end"});
  EXPECT_EQ(ConsoleWith("fake ?: end").size(), 0u);
}

TEST(ModuleEntry, StartUpAndShutdownSequence) {
  TempFolder plugins;
  InstallFakeModule(plugins, "fakeA");
  Lines lines;
  {
    host::Session session;
    ASSERT_EQ(host::LoadModules(plugins.Path().string()), 1);
    EXPECT_TRUE(host::Start());
    lines = ConsoleWith("fake");
    ASSERT_EQ(host::Modules().size(), 1u);
    EXPECT_EQ(host::Modules()[0].priority, 777);
    EXPECT_TRUE(host::Modules()[0].started);
  }
  lines = ConsoleWith("fake");  // recordings stay readable after the session
  EXPECT_EQ(lines, (Lines{"fake fakeA: message 0", "fake fakeA: message 1", "fake fakeA: start",
                          "fake fakeA: message 1001188", "fake fakeA: end"}));
}

// A module, and the libraries it brings, stay loaded after its session until the process ends:
// unloading them would run their destructors, which may set up thread-local blocks on the way out.
TEST(ModuleEntry, AModuleStaysLoadedAfterItsSession) {
  TempFolder plugins;
  const std::string lib = InstallFakeModule(plugins, "fakeA");
  {
    host::Session session;
    ASSERT_EQ(host::LoadModules(plugins.Path().string()), 1);
    EXPECT_TRUE(host::Start());
  }
  void* handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(handle, nullptr);
  if (handle) dlclose(handle);
}

TEST(ModuleEntry, ModulesWithoutResourcesOrWithAnOldHostAreNotStarted) {
  {
    host::Session session;
    TempFolder plugins;
    InstallFakeModule(plugins, "fakeA");
    std::filesystem::remove(plugins.Path() / "fakeA" / "res" / "strings.tsv");
    ASSERT_EQ(host::LoadModules(plugins.Path().string()), 1);
    EXPECT_FALSE(host::Start());
    EXPECT_FALSE(host::Modules()[0].resourcesLoaded);
    EXPECT_EQ(ConsoleWith("fake fakeA: start").size(), 0u);
  }
  {
    host::SessionOptions options;
    options.apiVersion = 2024000;
    host::Session session(options);
    TempFolder plugins;
    InstallFakeModule(plugins, "fakeA");
    ASSERT_EQ(host::LoadModules(plugins.Path().string()), 1);
    EXPECT_FALSE(host::Start());
    EXPECT_EQ(host::Modules()[0].initResult, -3);
    EXPECT_TRUE(ConsoleWith("fake").empty());
  }
}

TEST(ModuleEntry, EachModuleKeepsItsOwnFolderAndResources) {
  host::Session session;
  TempFolder plugins;
  InstallFakeModule(plugins, "fakeA");
  InstallFakeModule(plugins, "fakeB");
  ASSERT_EQ(host::LoadModules(plugins.Path().string()), 2);
  EXPECT_FALSE(host::Start());  // the second copy finds its plug-in ids taken
  EXPECT_EQ(ConsoleWith("fake fakeB: tag refused").size(), 1u);
  host::ClearRecording();
  GePluginMessage(kReportPathMessage, nullptr);
  Int32 id = 5;
  GePluginMessage(kReportStringMessage, &id);
  id = 6;  // missing in both tables
  GePluginMessage(kReportStringMessage, &id);
  host::InjectFault(host::Fault::MissingString, "5");
  id = 5;
  GePluginMessage(kReportStringMessage, &id);  // the first module loses it, the second still has it
  EXPECT_EQ(
      ConsoleWith("fake"),
      (Lines{"fake fakeA: path " + (plugins.Path() / "fakeA").string(),
             "fake fakeB: path " + (plugins.Path() / "fakeB").string(),
             "fake fakeA: string fake string of fakeA", "fake fakeB: string fake string of fakeB",
             "fake fakeA: string ", "fake fakeB: string ", "fake fakeA: string ",
             "fake fakeB: string fake string of fakeB"}));
}

TEST(ModuleEntry, CoreMessagesArriveAfterTheCallbackAndBroadcastToEveryModule) {
  host::Session session;
  TempFolder plugins;
  InstallFakeModule(plugins, "fakeA");
  ASSERT_EQ(host::LoadModules(plugins.Path().string()), 1);
  ASSERT_TRUE(host::Start());
  host::ClearRecording();

  // The command posts a core message inside Execute; the message plug-in answers it with a
  // plug-in message broadcast that reaches the module's PluginMessage.
  EXPECT_TRUE(host::ExecuteCommand(kCommandId, GetActiveDocument()));
  EXPECT_EQ(ConsoleWith("fake"),
            (Lines{"fake fakeA: execute begin with document", "fake fakeA: execute end",
                   "fake fakeA: core " + std::to_string(kCoreBroadcast) + " 7 8",
                   "fake fakeA: message 1990121"}));
  EXPECT_EQ(host::Recorded().pluginMessages, (std::vector<Int32>{1990121}));

  // Posted from outside a module call: delivered when the host pumps.
  host::ClearRecording();
  SpecialEventAdd(1990130);
  EXPECT_TRUE(ConsoleWith("fake").empty());
  EXPECT_EQ(host::Pump(), 1);
  EXPECT_EQ(ConsoleWith("fake"), Lines{"fake fakeA: core 1990130 0 0"});
}

TEST(ModuleEntry, RefusedRegistrationEndsTheModuleStart) {
  host::Session session;
  TempFolder plugins;
  InstallFakeModule(plugins, "fakeA");
  ASSERT_EQ(host::LoadModules(plugins.Path().string()), 1);
  host::InjectFault(host::Fault::RegisterPlugin, kCommandId);
  EXPECT_FALSE(host::Start());
  EXPECT_EQ(host::Modules()[0].startResult, 0);
  EXPECT_EQ(ConsoleWith("fake fakeA: command refused").size(), 1u);
  std::vector<Int32> ids;
  for (const auto& p : host::Plugins()) ids.push_back(p.id);
  EXPECT_EQ(ids, std::vector<Int32>{kTagId});  // what registered before it stays
  EXPECT_EQ(FindPlugin(kCommandId, PLUGINTYPE::COMMAND), nullptr);
}

TEST(ModuleEntry, PluginTagsComeFromTheirAllocatorAndGoFirst) {
  host::Session session;
  TempFolder plugins;
  InstallFakeModule(plugins, "fakeA");
  ASSERT_EQ(host::LoadModules(plugins.Path().string()), 1);
  ASSERT_TRUE(host::Start());

  BaseObject* op = BaseObject::Alloc(Onull);
  BaseTag* plain = op->MakeTag(Ttexture);
  BaseTag* tag = op->MakeTag(kTagId);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(op->GetFirstTag(), tag);  // made tags go first
  EXPECT_EQ(tag->GetNext(), plain);
  EXPECT_EQ(tag->GetObject(), op);
  EXPECT_NE(tag->GetNodeData(), nullptr);
  EXPECT_TRUE(tag->GetDataInstance()->GetBool(1000));  // set by Init
  EXPECT_EQ(tag->GetName(), String("Fake Tag"));
  EXPECT_NE(FindPlugin(kTagId, PLUGINTYPE::TAG), nullptr);

  host::InjectFault(host::Fault::AllocPluginData, kTagId);
  EXPECT_EQ(op->MakeTag(kTagId), nullptr);
  host::InjectFault(host::Fault::AllocTag, kTagId);
  EXPECT_EQ(BaseTag::Alloc(kTagId), nullptr);
  EXPECT_EQ(op->GetTag(kTagId, 1), nullptr);

  op->KillTag(kTagId);
  EXPECT_EQ(op->GetFirstTag(), plain);
  BaseObject::Free(op);
}

TEST(WorldContainers, PresetsAreKeptBetweenSessions) {
  TempFolder dir;
  host::SessionOptions options;
  options.prefsFile = dir.File("prefs.json");
  BaseContainer saved;
  {
    host::Session session(options);
    BaseContainer presets;
    presets.SetInt32(1006, 2);
    BaseContainer preset(1001);
    preset.SetString(11401, "Büro");
    preset.SetBool(11403, true);
    preset.SetFloat(12405, 0.01);
    preset.SetVector(12999, Vector(1, -2, 3.5));
    preset.SetFilename(12205, Filename("tex"));
    presets.SetContainer(1001, preset);
    presets.InsertData(1010, GeData(preset));
    presets.SetLink(1020, GetActiveDocument());  // links are for the run only
    ASSERT_TRUE(SetWorldPluginData(1027288, presets));
    saved = presets;
    saved.RemoveData(1020);
    EXPECT_NE(GetWorldPluginData(1027288), nullptr);
  }
  {
    host::Session session(options);
    const BaseContainer* loaded = GetWorldPluginData(1027288);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(*loaded, saved);
    EXPECT_EQ(loaded->GetContainer(1001).GetString(11401), String("Büro"));
    EXPECT_EQ(GetWorldPluginData(1027287), nullptr);
  }
  {
    host::Session fresh;  // without a preferences file nothing is kept
    EXPECT_EQ(GetWorldPluginData(1027288), nullptr);
  }
}

// A preferences file that was edited by hand or cut short: what is readable is kept, the rest is
// passed over, and the host starts either way.
TEST(WorldContainers, DamagedPreferencesFilesDoNotStopTheHost) {
  TempFolder dir;
  const std::string damaged[] = {
      "",
      "{\"world\": {\"1027288\": {\"id\": 5, \"entries\": [",
      "[1, 2]",
      "{\"world\": [1]}",
      R"({"world": {"x": {}, "1027288": {"id": "text", "entries": [
          {"id": 1, "type": "int", "value": "no"},
          {"id": "2", "type": "int", "value": 2},
          {"id": 3, "type": "vector", "value": [1, 2]},
          {"id": 4, "type": "container", "value": {"id": [1], "entries": {"a": 1}}},
          {"id": 5, "type": "int", "value": 7},
          {"id": 6, "type": 6, "value": 6},
          7]}}})",
  };
  for (const std::string& text : damaged) {
    SCOPED_TRACE(text);
    host::SessionOptions options;
    options.prefsFile = dir.Write("prefs.json", text);
    host::Session session(options);
    const BaseContainer* presets = GetWorldPluginData(1027288);
    if (text.find("\"value\": 7") == std::string::npos) {
      EXPECT_EQ(presets, nullptr);
      continue;
    }
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(presets->GetId(), 0);
    EXPECT_EQ(presets->GetInt32(5), 7);
    EXPECT_EQ(presets->GetDataPointer(1), nullptr);
    EXPECT_EQ(presets->GetDataPointer(3), nullptr);
    ASSERT_NE(presets->GetDataPointer(4), nullptr);
    EXPECT_EQ(presets->GetContainer(4).GetId(), 0);
  }
}

}  // namespace
