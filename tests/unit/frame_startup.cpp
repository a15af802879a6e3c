// Start-up of the module through the host's real start-up sequence: the registration table, the
// host-type gate, the banner and the failure lines; the plug-in messages and the core message.
#include <gtest/gtest.h>

#include <cstdint>

#include "VORPA_import_c4d_Main.h"
#include "frame_test_support.h"

namespace {

using frame_test::HostWithModule;
using frame_test::Registered;
using frame_test::RegisteredIds;
using frame_test::StartConsole;
using vorpa::host::Fault;

// The first four ids of kAllIds, in the same order; every host kind except the full application
// registers exactly these and nothing else.
const std::vector<Int32> kTagIds = {1027290, 1028593, 1028663, 1028680};
// The registration order of the full start-up. The registeredBefore counts of the refusal and
// missing-string rows are indexes into this list, so reordering it changes those counts: refusing
// 1027293, at index 6, leaves the first six ids registered.
const std::vector<Int32> kAllIds = {1027290, 1028593, 1028663, 1028680, 1027288, 1027289,
                                    1027293, 1027292, 1028635, 1027287, 1027291, 1028632};
// The exact console lines of a start-up that registers everything. A failed start-up prints
// failure lines instead, and other host kinds print nothing.
const std::vector<std::string> kBanner = {
    "! =====================================",
    "! Vorpa importer for Cinema4D v2.62",
    "!",
    "! Initial build 2025 by https://www.vorpa.example",
    "! =====================================",
};

// After a normal start, the registered ids must match kAllIds in the same order and the console
// must show exactly the banner; then each row is checked field by field against what the host
// recorded.
TEST(FrameStartup, FullApplicationRegistersEveryPluginInOrderAndPrintsTheBanner) {
  HostWithModule host;
  ASSERT_TRUE(host.Start());
  EXPECT_EQ(RegisteredIds(), kAllIds);
  EXPECT_EQ(StartConsole(), kBanner);

  // What one registration must look like. Only tags carry a description resource name and only
  // commands carry help text; every other row leaves them empty.
  struct Expected {
    Int32 id;
    PLUGINTYPE type;
    std::string name;
    Int32 info;
    bool icon;
    std::string description;
    std::string help;
  };
  // The two import commands share their name and help and differ only in id and icon: 1027288 has
  // one and 1027289 has none.
  const Expected rows[] = {
      {1027290, PLUGINTYPE::TAG, "Vorpa Settings", 1, true, "tvorpatag", ""},
      {1028593, PLUGINTYPE::TAG, "Vorpa New Object", 0x30000000, false, "tnewnulltag", ""},
      {1028663, PLUGINTYPE::TAG, "Vorpa No Sort", 1, true, "tsorttag", ""},
      {1028680, PLUGINTYPE::TAG, "Vorpa No Update", 1, true, "tupdatetag", ""},
      {1027288, PLUGINTYPE::COMMAND, "Vorpa Import...", 0x20000000, true, "",
       "Imports a Vorpa scene file"},
      {1027289, PLUGINTYPE::COMMAND, "Vorpa Import...", 0x20000000, false, "",
       "Imports a Vorpa scene file"},
      {1027293, PLUGINTYPE::COMMAND, "Vorpa Sorter", 0x20000000, true, "",
       "Sorts the children of the selected objects by name"},
      {1027292, PLUGINTYPE::COMMAND, "Vorpa Cleaner", 0x20000000, true, "",
       "Removes empty objects below the selected objects"},
      {1028635, PLUGINTYPE::COMMAND, "Vorpa Check for Update...", 0x20000000, true, "",
       "Checks whether a newer version of the importer is available"},
      {1027287, PLUGINTYPE::SCENELOADER, "Vorpa scene file", 0, false, "", ""},
      {1027291, PLUGINTYPE::COREMESSAGE, "", 1, false, "", ""},
      {1028632, PLUGINTYPE::NODE, "Vorpa AcObject Node", 0x40000000, false, "", ""},
  };
  // SCOPED_TRACE tags every failure with the row's id. The ASSERT ends the row before the record
  // is dereferenced when the id was never registered.
  for (const Expected& row : rows) {
    SCOPED_TRACE(row.id);
    const auto record = Registered(row.id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->type, row.type);
    EXPECT_EQ(record->name, row.name);
    EXPECT_EQ(record->info, row.info);
    EXPECT_EQ(record->hasIcon, row.icon);
    EXPECT_EQ(record->description, row.description);
    EXPECT_EQ(record->help, row.help);
  }
  // The two type icons are registered as icons of their own, apart from the per-plug-in icons, so
  // both ids must appear in the icon list.
  const std::vector<Int32> icons = vorpa::host::IconIds();
  EXPECT_NE(std::find(icons.begin(), icons.end(), 1033710), icons.end());
  EXPECT_NE(std::find(icons.begin(), icons.end(), 1033711), icons.end());
}

TEST(FrameStartup, TheTwoTypeIconsAreTheHalvesOfTheTypeImage) {
  HostWithModule host;
  ASSERT_TRUE(host.Start());
  // The strip is loaded straight from the module's resource folder and serves as the reference the
  // registered icons are compared against.
  BaseBitmap* strip = BaseBitmap::Alloc();
  ASSERT_EQ(strip->Init(Filename((host.Module().Res() / "Vorpa_type.tif").string().c_str())),
            IMAGERESULT::OK);
  // Icon 1033710 must equal strip columns 0 to 15 and 1033711 columns 16 to 31, each as a 16 by 16
  // icon.
  for (const auto& [id, x0] : {std::pair<Int32, Int32>{1033710, 0}, {1033711, 16}}) {
    IconData icon;
    ASSERT_TRUE(GetIcon(id, &icon)) << id;
    ASSERT_NE(icon.bmp, nullptr);
    ASSERT_EQ(icon.w, 16);
    ASSERT_EQ(icon.h, 16);
    for (Int32 y = 0; y < 16; ++y)
      for (Int32 x = 0; x < 16; ++x) {
        UChar r1, g1, b1, a1, r2, g2, b2, a2;
        // icon.x and icon.y place the icon inside its bitmap. Pixel (3,5) of 1033711 is compared
        // with strip pixel (19,5), alpha included.
        ASSERT_TRUE(icon.bmp->GetPixel(icon.x + x, icon.y + y, &r1, &g1, &b1, &a1));
        ASSERT_TRUE(strip->GetPixel(x0 + x, y, &r2, &g2, &b2, &a2));
        ASSERT_EQ(std::tie(r1, g1, b1, a1), std::tie(r2, g2, b2, a2))
            << id << " at " << x << "," << y;
      }
  }
  BaseBitmap::Free(strip);
}

// Every kind of host but the full application gets the four tags only, no banner, and start-up
// succeeds.
class FrameStartupGate : public ::testing::TestWithParam<VERSIONTYPE> {};

// The host is built with the parameter as its kind. Start-up still succeeds, but only the tags are
// registered and nothing reaches the console.
TEST_P(FrameStartupGate, OtherHostsGetExactlyTheFourTags) {
  HostWithModule host(GetParam());
  EXPECT_TRUE(host.Start());
  EXPECT_EQ(RegisteredIds(), kTagIds);
  EXPECT_TRUE(StartConsole().empty());
}

// Each listed host kind runs the gate test once; the full application is not among them, since it
// registers all rows.
INSTANTIATE_TEST_SUITE_P(VersionTypes, FrameStartupGate,
                         ::testing::Values(VERSIONTYPE::UNKNOWN, VERSIONTYPE::LITE,
                                           VERSIONTYPE::BENCHMARK, VERSIONTYPE::UPDATER_EX,
                                           VERSIONTYPE::TEAMRENDER_CLIENT,
                                           VERSIONTYPE::TEAMRENDER_SERVER, VERSIONTYPE::COMMANDLINE,
                                           VERSIONTYPE::CINEWARE, VERSIONTYPE::CPYTHON,
                                           VERSIONTYPE::CPYTHON3));

// Without the type image the first import command, at index 4, cannot register. Start-up fails
// after the image line and the register line, while the four tags registered before it stay.
TEST(FrameStartup, MissingTypeImageFailsTheImportCommandsAndKeepsTheTags) {
  HostWithModule host;
  // The image is removed before Start, so the module never finds it.
  host.Module().RemoveImage("Vorpa_type.tif");
  EXPECT_FALSE(host.Start());
  EXPECT_EQ(StartConsole(), (std::vector<std::string>{"Vorpa failed to load image: Vorpa_type.tif",
                                                      "Vorpa failed to register 'LoaderCommand'"}));
  EXPECT_EQ(RegisteredIds(), kTagIds);
}

// The type image is the only one start-up needs: with every other image removed, all rows still
// register and the banner is printed, but no record has an icon.
TEST(FrameStartup, WithOnlyTheTypeImageEveryPluginRegistersWithoutIcons) {
  HostWithModule host;
  for (const std::string& image : host.Module().Images())
    if (image != "Vorpa_type.tif") host.Module().RemoveImage(image);
  // Guards that the removal loop left exactly the type image, so the checks below cannot pass with
  // extra images present.
  ASSERT_EQ(host.Module().Images(), std::vector<std::string>{"Vorpa_type.tif"});
  EXPECT_TRUE(host.Start());
  EXPECT_EQ(RegisteredIds(), kAllIds);
  for (const vorpa::host::PluginRecord& record : vorpa::host::Plugins())
    EXPECT_FALSE(record.hasIcon) << record.id;
  EXPECT_EQ(StartConsole(), kBanner);
}

// A registration the host refuses: its failure line, false, no banner; what registered before stays.
struct Refusal {
  // The plug-in id whose registration the injected fault makes the host refuse.
  Int32 id;
  // The name the failure line quotes. Both import commands report 'LoaderCommand'.
  const char* registrationName;
  size_t registeredBefore;  // plug-ins of kAllIds registered before the refused one
};

class FrameStartupRefusal : public ::testing::TestWithParam<Refusal> {};

// One refused row stops start-up at once: the console holds only its failure line, and the
// registered ids are the first registeredBefore entries of kAllIds.
TEST_P(FrameStartupRefusal, RefusedRegistrationEndsStartUp) {
  const Refusal& refusal = GetParam();
  HostWithModule host;
  vorpa::host::InjectFault(Fault::RegisterPlugin, static_cast<Int64>(refusal.id));
  EXPECT_FALSE(host.Start());
  EXPECT_EQ(StartConsole(), std::vector<std::string>{std::string("Vorpa failed to register '") +
                                                     refusal.registrationName + "'"});
  EXPECT_EQ(RegisteredIds(),
            std::vector<Int32>(kAllIds.begin(),
                               kAllIds.begin() + static_cast<long>(refusal.registeredBefore)));
}

// Each row's registeredBefore equals its index in kAllIds, from 0 for the settings tag to 11 for
// the node.
INSTANTIATE_TEST_SUITE_P(
    Rows, FrameStartupRefusal,
    ::testing::Values(Refusal{1027290, "VorpaTag", 0}, Refusal{1028593, "NewNullTag", 1},
                      Refusal{1028663, "SortTag", 2}, Refusal{1028680, "UpdateTag", 3},
                      Refusal{1027288, "LoaderCommand", 4}, Refusal{1027289, "LoaderCommand", 5},
                      Refusal{1027293, "Sorter", 6}, Refusal{1027292, "Cleaner", 7},
                      Refusal{1028635, "Updater", 8}, Refusal{1027287, "LoaderDirect", 9},
                      Refusal{1027291, "ReceiveMessage", 10}, Refusal{1028632, "ObjNode", 11}));

// An empty resource string: the commands name it, the other rows fail with their own line only.
struct MissingString {
  // The string resource id that the injected fault makes load empty.
  Int32 id;
  // The exact console lines expected, in order.
  std::vector<std::string> console;
  // How many ids of kAllIds stay registered, counted from the start of the list.
  size_t registeredBefore;
};

class FrameStartupMissingString : public ::testing::TestWithParam<MissingString> {};

// An empty string fails the row that uses it and ends start-up there. Rows before it stay
// registered and none after it registers.
TEST_P(FrameStartupMissingString, EmptyStringFailsItsRow) {
  const MissingString& missing = GetParam();
  HostWithModule host;
  vorpa::host::InjectFault(Fault::MissingString, static_cast<Int64>(missing.id), 0, -1);
  EXPECT_FALSE(host.Start());
  EXPECT_EQ(StartConsole(), missing.console);
  EXPECT_EQ(RegisteredIds(),
            std::vector<Int32>(kAllIds.begin(),
                               kAllIds.begin() + static_cast<long>(missing.registeredBefore)));
}

// Tag and direct-loader strings give only their row's register line, while command strings first
// print a line naming the string. For example, 18001 gives two lines, and Sorter, at index 6,
// leaves six ids registered. Both 16003 and 16001 fail the first import command.
INSTANTIATE_TEST_SUITE_P(
    Strings, FrameStartupMissingString,
    ::testing::Values(MissingString{15000, {"Vorpa failed to register 'VorpaTag'"}, 0},
                      MissingString{15003, {"Vorpa failed to register 'UpdateTag'"}, 3},
                      MissingString{16003,
                                    {"Vorpa failed to load str: IDS_STATUSCLICK",
                                     "Vorpa failed to register 'LoaderCommand'"},
                                    4},
                      MissingString{16001,
                                    {"Vorpa failed to load str: IDS_IMPORTNAME",
                                     "Vorpa failed to register 'LoaderCommand'"},
                                    4},
                      MissingString{18001,
                                    {"Vorpa failed to load str: IDS_SORTERSTATUS",
                                     "Vorpa failed to register 'Sorter'"},
                                    6},
                      MissingString{18000,
                                    {"Vorpa failed to load str: IDS_SORTERNAME",
                                     "Vorpa failed to register 'Sorter'"},
                                    6},
                      MissingString{19001,
                                    {"Vorpa failed to load str: IDS_CLEANERSTATUS",
                                     "Vorpa failed to register 'Cleaner'"},
                                    7},
                      MissingString{19000,
                                    {"Vorpa failed to load str: IDS_CLEANERNAME",
                                     "Vorpa failed to register 'Cleaner'"},
                                    7},
                      MissingString{21001,
                                    {"Vorpa failed to load str: IDS_UPDATERSTATUS",
                                     "Vorpa failed to register 'Updater'"},
                                    8},
                      MissingString{21000,
                                    {"Vorpa failed to load str: IDS_UPDATERNAME",
                                     "Vorpa failed to register 'Updater'"},
                                    8},
                      MissingString{16004, {"Vorpa failed to register 'LoaderDirect'"}, 9}));

// Allocating the core-message object is made to fail, so only that row's register line appears and
// start-up answers false.
TEST(FrameStartup, CommandDataThatCannotBeAllocatedFailsItsRow) {
  HostWithModule host;
  vorpa::host::InjectFault(Fault::NewObject, vorpa::host::TypeKey<ReceiveMessage>());
  EXPECT_FALSE(host.Start());
  EXPECT_EQ(StartConsole(), std::vector<std::string>{"Vorpa failed to register 'ReceiveMessage'"});
}

// Start is called straight on the host, not through host.Start. With the resource folder gone, the
// single module records that neither its resources loaded nor it started.
TEST(FrameStartup, ResourcesThatDoNotLoadAnswerFalse) {
  HostWithModule host;
  std::filesystem::remove_all(host.Module().Res());
  EXPECT_FALSE(vorpa::host::Start());
  ASSERT_EQ(vorpa::host::Modules().size(), 1u);
  EXPECT_FALSE(vorpa::host::Modules()[0].resourcesLoaded);
  EXPECT_FALSE(vorpa::host::Modules()[0].started);
}

// With data 0, the call answers 1 and writes 10100 both into the out-parameter and into the
// module's record.
TEST(FramePluginMessage, PriorityAndUnknownIds) {
  HostWithModule host;
  ASSERT_TRUE(host.Start());
  Int32 priority = 0;
  EXPECT_EQ(vorpa::host::CallModule(0, 6, reinterpret_cast<void*>(std::intptr_t{0}), &priority), 1);
  EXPECT_EQ(priority, 10100);
  EXPECT_EQ(vorpa::host::Modules()[0].priority, 10100);

  // Each listed id answers -1 and leaves the out-parameter as it was, registered plug-in ids and
  // -1 included.
  for (const Int32 id : {2, 1027288, 1027291, 1054061, 1054063, -1}) {
    Int32 untouched = 12345;
    EXPECT_EQ(vorpa::host::CallModule(0, 6, reinterpret_cast<void*>(std::intptr_t{id}), &untouched),
              -1)
        << id;
    EXPECT_EQ(untouched, 12345) << id;
  }
  // The menu build answers true; the direct import has no stored values to import from.
  EXPECT_EQ(vorpa::host::CallModule(0, 6, reinterpret_cast<void*>(std::intptr_t{1001188})), 1);
  EXPECT_EQ(vorpa::host::CallModule(0, 6, reinterpret_cast<void*>(std::intptr_t{1027289})), -1);
}

// The prepared document of a File > Open load, as the scene loader stores it in its world container.
BaseDocument* PrepareTemporaryDocument() {
  // Inserts a new document into the host's list and links it under 1002 in the scene loader's
  // world plug-in data, as a File > Open load leaves it for the core message to close.
  BaseDocument* prepared = BaseDocument::Alloc();
  InsertBaseDocument(prepared);
  BaseContainer handover;
  handover.SetLink(1002, prepared);
  SetWorldPluginData(1027287, handover);
  return prepared;
}

// Walks the host's document list by host id, so the test never touches the prepared pointer after
// the document may have been closed.
bool IsOpen(UInt64 hostId) {
  for (BaseDocument* doc = GetFirstDocument(); doc; doc = doc->GetNext())
    if (doc->GetHostId() == hostId) return true;
  return false;
}

TEST(FrameCoreMessage, CloseMessageReachesTheModuleThroughTheBroadcast) {
  HostWithModule host;
  ASSERT_TRUE(host.Start());
  // Only the host id is kept, so openness can be checked after closing without using the pointer.
  const UInt64 prepared = PrepareTemporaryDocument()->GetHostId();

  SpecialEventAdd(1027292);  // another core message: ignored
  // Pump delivers the queued event; the document stays open and no plug-in message is sent.
  vorpa::host::Pump();
  EXPECT_TRUE(IsOpen(prepared));
  EXPECT_TRUE(vorpa::host::Recorded().pluginMessages.empty());

  // The module's own core message id: after pumping, plug-in message 1054062 is sent once, the
  // prepared document is closed and all threads are stopped once.
  SpecialEventAdd(1027291);
  vorpa::host::Pump();
  EXPECT_EQ(vorpa::host::Recorded().pluginMessages, std::vector<Int32>{1054062});
  EXPECT_FALSE(IsOpen(prepared));
  EXPECT_EQ(vorpa::host::Recorded().stopAllThreads, 1);
}

TEST(FrameCoreMessage, AnswerIsAlwaysTrue) {
  HostWithModule host;
  ASSERT_TRUE(host.Start());
  // The core-message plug-in is looked up by its id and type, the same row the registration table
  // lists.
  BasePlugin* plugin = FindPlugin(1027291, PLUGINTYPE::COREMESSAGE);
  ASSERT_NE(plugin, nullptr);
  ASSERT_NE(plugin->GetMessageData(), nullptr);
  // A timer of 0 means the host never calls it periodically; it only reacts to messages.
  EXPECT_EQ(plugin->GetMessageData()->GetTimer(), 0);
  BaseContainer bc;
  EXPECT_TRUE(plugin->GetMessageData()->CoreMessage(1027291, bc));  // nothing to close: still true
  // Any other id answers true as well.
  EXPECT_TRUE(plugin->GetMessageData()->CoreMessage(604, bc));
  // Across both calls exactly one plug-in message is recorded.
  EXPECT_EQ(vorpa::host::Recorded().pluginMessages, std::vector<Int32>{1054062});
}

// A node allocated with the registered node id carries an ObjNode as its data. With allocation of
// ObjNode made to fail, AllocObjNode answers null instead.
TEST(FrameObjNode, NodesOfTheRegisteredTypeCarryTheModulesData) {
  HostWithModule host;
  ASSERT_TRUE(host.Start());
  GeListNode* node = AllocListNode(1028632);
  ASSERT_NE(node, nullptr);
  EXPECT_NE(dynamic_cast<ObjNode*>(node->GetNodeData()), nullptr);
  FreeListNode(node);

  vorpa::host::InjectFault(Fault::NewObject, vorpa::host::TypeKey<ObjNode>());
  EXPECT_EQ(AllocObjNode(), nullptr);
}

}  // namespace
