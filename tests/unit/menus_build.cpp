// The module's submenu in the host's editor menu: where it goes with and without the "IDM_PLUGINS"
// placeholder, a host without the menu or the pipeline submenu, the logo missing, a second build.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "VORPA_import_c4d_Menus.h"
#include "c4d_menu.h"
#include "frame_test_support.h"

namespace {

using frame_test::Console;
using frame_test::HostWithModule;

const std::vector<std::string> kNote = {"! Vorpa use enhanced menus",
                                        "! -------------------------------------"};

const std::string kSubmenuWithIcon =
    "plugin submenu\n"
    "  title Vorpa\n"
    "  icon 1051411\n"
    "  command PLUGIN_CMD_1027288\n"
    "  separator\n"
    "  command PLUGIN_CMD_1027293\n"
    "  command PLUGIN_CMD_1027292\n"
    "  separator\n"
    "  command PLUGIN_CMD_1028635\n";

std::string Pipeline() {
  const GeData* entry = FindEditorSubmenu(String("IDS_EDITOR_PIPELINE"));
  return entry ? vorpa::host::FormatMenu(entry->GetContainer()) : std::string("<none>");
}

size_t Count(const std::string& line) {
  const std::vector<std::string> console = Console();
  return static_cast<size_t>(std::count(console.begin(), console.end(), line));
}

// A host whose editor menu is set before start-up (the menu build follows the module's start).
class MenusTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetMenuNote(); }
  bool StartWith(const BaseContainer* editor) {
    if (editor)
      vorpa::host::SetMenuResource("M_EDITOR", *editor);
    else
      vorpa::host::RemoveMenuResource("M_EDITOR");
    return host.Start();
  }
  HostWithModule host;
};

TEST_F(MenusTest, SubmenuGoesRightAfterThePluginsPlaceholder) {
  const BaseContainer editor = vorpa::host::DefaultEditorMenu(true);
  ASSERT_TRUE(StartWith(&editor));
  EXPECT_EQ(Pipeline(),
            "title IDS_EDITOR_PIPELINE\n"
            "command IDM_PLUGINS\n" +
                kSubmenuWithIcon +
                "separator\n"
                "command IDM_SCRIPTMANAGER\n");
  // The console note after the banner, once; the menus updated once.
  const std::vector<std::string> console = Console();
  ASSERT_GE(console.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(console.end() - 2, console.end()), kNote);
  EXPECT_EQ(vorpa::host::MenuUpdates(), 1);
  // The icon is the logo's 50 x 50 pixels, kept by the host.
  IconData icon;
  ASSERT_TRUE(GetIcon(ID_VORPA_ICON_MENU_LOGO, &icon));
  EXPECT_EQ(icon.w, 50);
  EXPECT_EQ(icon.h, 50);
}

TEST_F(MenusTest, WithoutThePlaceholderTheHostPutsItWhereItsMenuSearchPoints) {
  // The search finds the pipeline submenu's own entry of "M_EDITOR", which is not an entry of the
  // pipeline container: this host then appends at the end of the container.
  const BaseContainer editor = vorpa::host::DefaultEditorMenu(false);
  ASSERT_TRUE(StartWith(&editor));
  EXPECT_EQ(Pipeline(),
            "title IDS_EDITOR_PIPELINE\n"
            "command IDM_SCRIPTMANAGER\n"
            "separator\n"
            "command IDM_CONSOLE\n" +
                kSubmenuWithIcon);
  EXPECT_EQ(Count(kNote[0]), 1u);
}

TEST_F(MenusTest, NoEditorMenuOrNoPipelineSubmenuLeavesTheMenusAlone) {
  {
    ASSERT_TRUE(StartWith(nullptr));
    EXPECT_EQ(GetMenuResource(String("M_EDITOR")), nullptr);
    EXPECT_EQ(Count(kNote[0]), 0u);
    EXPECT_EQ(vorpa::host::MenuUpdates(), 0);
  }
  // An editor menu whose submenus are all others.
  BaseContainer editor = vorpa::host::DefaultEditorMenu(true);
  for (Int32 i = editor.GetCount() - 1; i >= 0; --i)
    if (editor.GetIndexData(i)->GetContainer().GetString(MENURESOURCE_SUBTITLE) ==
        String("IDS_EDITOR_PIPELINE"))
      editor.RemoveIndex(i);
  vorpa::host::SetMenuResource("M_EDITOR", editor);
  BuildMenus();
  ASSERT_NE(GetMenuResource(String("M_EDITOR")), nullptr);
  EXPECT_EQ(vorpa::host::FormatMenu(*GetMenuResource(String("M_EDITOR"))),
            vorpa::host::FormatMenu(editor));
  EXPECT_EQ(Count(kNote[0]), 0u);
  EXPECT_EQ(vorpa::host::MenuUpdates(), 0);
}

TEST_F(MenusTest, APipelineThatAlreadyCarriesTheTitleIsLeftAlone) {
  BaseContainer editor;
  BaseContainer pipeline;
  pipeline.InsertData(MENURESOURCE_SUBTITLE, GeData(String("IDS_EDITOR_PIPELINE")));
  pipeline.InsertData(MENURESOURCE_SUBTITLE, GeData(String("Vorpa")));
  pipeline.InsertData(MENURESOURCE_COMMAND, GeData(String("IDM_PLUGINS")));
  editor.InsertData(MENURESOURCE_SUBMENU, GeData(pipeline));
  ASSERT_TRUE(StartWith(&editor));
  EXPECT_EQ(Pipeline(), "title IDS_EDITOR_PIPELINE\ntitle Vorpa\ncommand IDM_PLUGINS\n");
  EXPECT_EQ(Count(kNote[0]), 0u);
}

TEST_F(MenusTest, MissingLogoGivesOneLinePerBuildAndASubmenuWithoutIcon) {
  host.Module().RemoveImage("Vorpa_logo.tif");
  const BaseContainer editor = vorpa::host::DefaultEditorMenu(true);
  ASSERT_TRUE(StartWith(&editor));
  EXPECT_EQ(Count("Vorpa failed to load image: Vorpa_logo.tif"), 1u);
  const GeData* entry = FindEditorSubmenu(String("IDS_EDITOR_PIPELINE"));
  ASSERT_NE(entry, nullptr);
  const BaseContainer& placed = entry->GetContainer();
  ASSERT_EQ(placed.GetIndexId(2), MENURESOURCE_PLUGINSUBMENU);
  const BaseContainer submenu = placed.GetIndexData(2)->GetContainer();
  ASSERT_EQ(submenu.GetCount(), 7);
  EXPECT_EQ(submenu.GetIndexId(0), MENURESOURCE_SUBTITLE);
  EXPECT_EQ(submenu.GetIndexData(0)->GetString(), String("Vorpa"));
  EXPECT_EQ(submenu.GetIndexId(1), MENURESOURCE_COMMAND);
  EXPECT_EQ(submenu.GetIndexData(1)->GetString(), String("PLUGIN_CMD_1027288"));
  EXPECT_EQ(submenu.FindIndex(MENURESOURCE_SUBTITLE_ICONID), NOTOK);
  EXPECT_FALSE(GetIcon(ID_VORPA_ICON_MENU_LOGO, nullptr));
  // The console: the failure line, then the note.
  const std::vector<std::string> console = Console();
  ASSERT_GE(console.size(), 3u);
  EXPECT_EQ(
      std::vector<std::string>(console.end() - 3, console.end()),
      (std::vector<std::string>{"Vorpa failed to load image: Vorpa_logo.tif", kNote[0], kNote[1]}));

  vorpa::host::RebuildMenus();
  EXPECT_EQ(Count("Vorpa failed to load image: Vorpa_logo.tif"), 2u);
}

TEST_F(MenusTest, ASecondBuildPlacesTheSubmenuInTheNewMenuAndPrintsNoFurtherNote) {
  const BaseContainer editor = vorpa::host::DefaultEditorMenu(true);
  ASSERT_TRUE(StartWith(&editor));
  const size_t lines = Console().size();
  vorpa::host::RebuildMenus();
  const std::string pipeline = Pipeline();
  EXPECT_EQ(pipeline.find("command IDM_PLUGINS\nplugin submenu\n  title Vorpa\n"), 26u) << pipeline;
  EXPECT_EQ(Console().size(), lines);
  EXPECT_EQ(Count(kNote[0]), 1u);
  EXPECT_EQ(vorpa::host::MenuUpdates(), 1);  // counted since the rebuild put the default menus back
}

// With and without the placeholder: the pipeline menu as the first build leaves it.
class MenusRebuild : public MenusTest, public ::testing::WithParamInterface<bool> {
 protected:
  static std::string Expected(bool placeholder) {
    if (placeholder)
      return "title IDS_EDITOR_PIPELINE\n"
             "command IDM_PLUGINS\n" +
             kSubmenuWithIcon +
             "separator\n"
             "command IDM_SCRIPTMANAGER\n";
    return "title IDS_EDITOR_PIPELINE\n"
           "command IDM_SCRIPTMANAGER\n"
           "separator\n"
           "command IDM_CONSOLE\n" +
           kSubmenuWithIcon;
  }
};

TEST_P(MenusRebuild, EveryBuildLeavesExactlyOneSubmenuWithItsLogo) {
  const BaseContainer editor = vorpa::host::DefaultEditorMenu(GetParam());
  ASSERT_TRUE(StartWith(&editor));
  const std::string expected = Expected(GetParam());
  ASSERT_EQ(Pipeline(), expected);
  // The host asks again with the menus it already has: the submenu is there, nothing is added.
  GePluginMessage(C4DPL_BUILDMENU, nullptr);
  EXPECT_EQ(Pipeline(), expected);
  EXPECT_EQ(vorpa::host::MenuUpdates(), 1);
  // The host builds its menus anew (from its default menus, which have the placeholder): the new
  // submenu carries the logo again.
  vorpa::host::RebuildMenus();
  EXPECT_EQ(Pipeline(), Expected(true));
  IconData icon;
  ASSERT_TRUE(GetIcon(ID_VORPA_ICON_MENU_LOGO, &icon));
  EXPECT_EQ(icon.w, 50);
  EXPECT_EQ(Count(kNote[0]), 1u);
}

INSTANTIATE_TEST_SUITE_P(Placeholder, MenusRebuild, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "WithPlaceholder" : "Without");
});

}  // namespace
