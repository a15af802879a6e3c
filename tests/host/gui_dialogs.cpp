// The host's modal dialogs and the scripted user: resources, gadgets, enabling, the order of the
// dialog's calls, script actions, list views, core messages while a dialog is open, user areas, and
// descriptions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DialogScript.h"
#include "TempFolder.h"
#include "c4d.h"
#include "host_gui.h"
#include "host_runtime.h"

namespace {

using vorpa::host::DialogAction;
using vorpa::host::DialogRecords;
using vorpa::host::DialogScript;
using vorpa::host::DrawKind;
using namespace dialog_script;

// A resource folder of the test's own with the dialog resources it writes.
class TempRes {
 public:
  // The res folder inside the test's temporary root, which LoadDialogResourceFrom reads dialog
  // resources from.
  Filename Res() const { return Filename(String(m_root.File("res"))); }
  // The path is built from the id, so dialog 500 is written to res/dialogs/500.json. Writing the
  // same id again replaces what the next CreateLayout loads.
  void WriteDialog(Int32 id, const std::string& json) const {
    m_root.Write("res/dialogs/" + std::to_string(id) + ".json", json);
  }

 private:
  vtest::TempFolder m_root;
};

// A dialog resource with a gadget of every kind.
const char* const kResource = R"({"dialog": 500, "title": "Test", "gadgets": [
  {"id": 10, "kind": "group", "gadgets": [
    {"id": 11, "kind": "check"},
    {"id": 12, "kind": "float", "min": 0, "max": 10, "step": 0.5, "format": "frea"}
  ]},
  {"id": 20, "kind": "radiogroup", "gadgets": [
    {"id": 21, "kind": "radio"}, {"id": 22, "kind": "radio"}, {"id": 23, "kind": "radio"}
  ]},
  {"id": 30, "kind": "float", "min": 0, "max": 90, "step": 1, "format": "fdgr"},
  {"id": 31, "kind": "popup", "children": [[0, "zero"], [1, "one"]]},
  {"id": 32, "kind": "text"},
  {"id": 33, "kind": "filename"},
  {"id": 34, "kind": "int", "min": 1, "max": 5},
  {"id": 40, "kind": "listview"},
  {"id": 50, "kind": "userarea", "width": 40, "height": 20},
  {"id": 60, "kind": "customgui", "gui": 1009180},
  {"id": 70, "kind": "button"},
  {"id": 71, "kind": "static"}
]})";

// Records what the host calls, with the gadget values it saw.
class TestDialog : public GeModalDialog {
 public:
  // With loadResource false, CreateLayout builds nothing. This lets a test attach gadgets by hand
  // or open a dialog that has no resource.
  explicit TestDialog(const TempRes& res, bool loadResource = true)
      : m_res(res), m_load(loadResource) {}
  // Records the call, then loads dialog 500 from the test's own folder. A failed load returns
  // false, and Open then answers false without calling InitValues.
  Bool CreateLayout() override {
    calls.push_back("CreateLayout");
    if (!m_load) return true;
    return vorpa::host::LoadDialogResourceFrom(*this, m_res.Res(), 500);
  }
  // Turns radio 21 on, attaches the list view to gadget 40 and fills two items named first and
  // second. The scripted tests select item 1 by index or by the name second. initResult lets a
  // test refuse the opening.
  Bool InitValues() override {
    calls.push_back("InitValues");
    SetBool(21, true);
    list.AttachListView(this, 40);
    BaseContainer a, b;
    a.SetString(LV_COLUMN_NAME, String("first"));
    b.SetString(LV_COLUMN_NAME, String("second"));
    list.SetItem(0, a);
    list.SetItem(1, b);
    return initResult;
  }
  // Logs every command with its BFM_ACTION_VALUE so tests can check the order and the values the
  // host sent. Button 70 posts core event 777, which arrives as a CoreMessage after this returns.
  // OK closes with closeOnOk, and Cancel always closes with false.
  Bool Command(Int32 id, const BaseContainer& msg) override {
    calls.push_back("Command " + std::to_string(id));
    actionValues.push_back(msg.GetData(BFM_ACTION_VALUE));
    if (id == 70) SpecialEventAdd(777);
    if (id == IDC_OK) Close(closeOnOk);
    if (id == IDC_CANCEL) Close(false);
    return true;
  }
  Bool CoreMessage(Int32 id, const BaseContainer& msg) override {
    (void)msg;
    calls.push_back("CoreMessage " + std::to_string(id));
    return true;
  }
  // Logged last in every run, including runs where the layout failed to build.
  void DestroyWindow() override { calls.push_back("DestroyWindow"); }

  // Names of the host's calls in the order they came, the main record the tests compare.
  std::vector<std::string> calls;
  // One entry per Command call, so index i belongs to the i-th logged command.
  std::vector<GeData> actionValues;
  SimpleListView list;
  bool initResult = true;
  // The value passed to Close on OK. Setting it to false shows that pressing OK alone does not
  // make Open answer true.
  bool closeOnOk = true;

 private:
  const TempRes& m_res;
  bool m_load;
};

// Each test gets a fresh Session and its own resource folder, with dialog 500 written before the
// test body runs.
class GuiDialogs : public ::testing::Test {
 protected:
  vorpa::host::Session session;
  TempRes res;
  void SetUp() override { res.WriteDialog(500, kResource); }
};

// With no script queued, the host confirms the dialog at once: Command 1, the same command the
// scripted Ok action sends, follows InitValues. The dialog's record ends with a snapshot labelled
// closed and holds no errors.
TEST_F(GuiDialogs, WithoutAScriptTheDialogRunsItsCallsInOrderAndIsConfirmedWithOk) {
  TestDialog dlg(res);
  EXPECT_TRUE(dlg.Open());
  EXPECT_EQ(dlg.calls,
            (std::vector<std::string>{"CreateLayout", "InitValues", "Command 1", "DestroyWindow"}));
  ASSERT_EQ(DialogRecords().size(), 1u);
  const auto& rec = DialogRecords()[0];
  EXPECT_EQ(rec.resource, 500);
  EXPECT_EQ(rec.title, "Test");
  EXPECT_TRUE(rec.opened);
  EXPECT_TRUE(rec.result);
  EXPECT_FALSE(rec.scripted);
  ASSERT_FALSE(rec.snapshots.empty());
  EXPECT_EQ(rec.snapshots.back().label, "closed");
  EXPECT_TRUE(rec.errors.empty());
}

// Open reports the value the dialog was closed with. Only OK together with Close(true) answers
// true, while Cancel, the close box and OK with closeOnOk false all answer false.
TEST_F(GuiDialogs, OpenAnswersTrueOnlyForCloseWithTrue) {
  struct Case {
    const char* name;
    std::vector<DialogAction> actions;
    bool closeOnOk;
    bool result;
  };
  std::vector<Case> cases;
  cases.push_back({"ok", {Ok()}, true, true});
  cases.push_back({"cancel", {Cancel()}, true, false});
  cases.push_back({"close box", {Close()}, true, false});
  cases.push_back({"ok that closes with false", {Ok()}, false, false});
  for (Case& c : cases) {
    TestDialog dlg(res);
    dlg.closeOnOk = c.closeOnOk;
    vorpa::host::QueueDialogScript(DialogScript{500, c.actions});
    EXPECT_EQ(dlg.Open(), c.result) << c.name;
  }
  // A dialog that does not build does not open and sends no command.
  res.WriteDialog(500, "{ not json");
  TestDialog broken(res);
  EXPECT_FALSE(broken.Open());
  EXPECT_EQ(broken.calls, (std::vector<std::string>{"CreateLayout", "DestroyWindow"}));
  // InitValues returning false also keeps the dialog from opening, and the record marks it as not
  // opened.
  TestDialog refused(res, false);
  refused.initResult = false;
  EXPECT_FALSE(refused.Open());
  EXPECT_FALSE(DialogRecords().back().opened);
}

// Each action changes one gadget the way a user would, within its limits and format, and sends
// exactly one Command. The call list therefore follows the actions one for one.
TEST_F(GuiDialogs, ScriptedChangesSetTheGadgetAndCallCommandWithTheActionValue) {
  TestDialog dlg(res);
  std::vector<DialogAction> actions = {
      Set(11, GeData(Int32(1))),         // check box
      Set(12, GeData(25.0)),             // float, clamped to 10
      Set(23, GeData(Int32(1))),         // radio: command to the group, siblings off
      Set(30, GeData(45.0)),             // degrees typed, radians held
      Set(31, GeData(Int32(1))),         // popup child
      Set(32, GeData(String("abc"))),    // text
      Set(33, GeData(String("tex/a"))),  // file name
      Set(34, GeData(Int32(9))),         // int, clamped to 5
  };
  actions.push_back(Select(40, {1}));
  actions.push_back(Press(70));
  actions.push_back(Ok());
  vorpa::host::QueueDialogScript(DialogScript{500, actions});
  ASSERT_TRUE(dlg.Open());

  // Radio 23 is reported as a command to its group 20. Press(70) makes CoreMessage 777 arrive
  // after Command 70 and before the OK command 1.
  EXPECT_EQ(dlg.calls,
            (std::vector<std::string>{"CreateLayout", "InitValues", "Command 11", "Command 12",
                                      "Command 20", "Command 30", "Command 31", "Command 32",
                                      "Command 33", "Command 34", "Command 40", "Command 70",
                                      "CoreMessage 777", "Command 1", "DestroyWindow"}));
  Bool b = false;
  Float f = 0.0;
  Int32 i = 0;
  String s;
  Filename fn;
  EXPECT_TRUE(dlg.GetBool(11, b) && b);
  EXPECT_TRUE(dlg.GetFloat(12, f));
  EXPECT_DOUBLE_EQ(f, 10.0);
  // Choosing radio 23 turned off radio 21, which InitValues had set. The group then reads back the
  // id of the chosen radio.
  EXPECT_TRUE(dlg.GetBool(21, b));
  EXPECT_FALSE(b);
  EXPECT_TRUE(dlg.GetBool(23, b) && b);
  EXPECT_TRUE(dlg.GetInt32(20, i));
  EXPECT_EQ(i, 23);
  EXPECT_TRUE(dlg.GetFloat(30, f));
  // The 45 typed as degrees is held as 45 × π/180 = π/4 ≈ 0.785398, the value GetFloat returns.
  EXPECT_NEAR(f, std::acos(-1.0) / 4.0, 1e-12);
  EXPECT_TRUE(dlg.GetInt32(31, i));
  EXPECT_EQ(i, 1);
  EXPECT_TRUE(dlg.GetString(32, s));
  EXPECT_EQ(s, String("abc"));
  EXPECT_TRUE(dlg.GetFilename(33, fn));
  EXPECT_EQ(fn, Filename("tex/a"));
  EXPECT_TRUE(dlg.GetInt32(34, i));
  EXPECT_EQ(i, 5);
  // The list view's selection change carries action value 100.
  EXPECT_EQ(dlg.actionValues[8].GetInt32(), LV_SIMPLE_SELECTIONCHANGED);
  // Index 2 belongs to Command 20, the third command. Its action value is the chosen radio's id,
  // 23.
  EXPECT_EQ(dlg.actionValues[2].GetInt32(), 23);
  BaseSelect* sel = BaseSelect::Alloc();
  // Only item 1 stays selected, so GetSelection counts one.
  EXPECT_EQ(dlg.list.GetSelection(sel), 1);
  EXPECT_TRUE(sel->IsSelected(1));
  BaseSelect::Free(sel);
  EXPECT_TRUE(DialogRecords().back().errors.empty());
}

// After group 10 and radio 22 are disabled, five actions are refused: writing the check box and
// radio 22, choosing missing popup entry 5, pressing unknown gadget 99 and selecting item 7 of a
// two-item list. None of them sends a command, and each leaves one error.
TEST_F(GuiDialogs, TheUserCannotTouchDisabledOrUnknownGadgetsNorPickMissingEntries) {
  TestDialog dlg(res);
  const DialogAction call = Call([](GeDialog& d) {
    d.Enable(10, false);  // the group: its check box and float are disabled with it
    d.Enable(22, false);
  });
  const DialogAction select = Select(40, {7});
  vorpa::host::QueueDialogScript(
      DialogScript{500,
                   {call, Set(11, GeData(Int32(1))), Set(22, GeData(Int32(1))),
                    Set(31, GeData(Int32(5))), Press(99), select, Ok()}});
  ASSERT_TRUE(dlg.Open());
  EXPECT_EQ(dlg.calls,
            (std::vector<std::string>{"CreateLayout", "InitValues", "Command 1", "DestroyWindow"}));
  EXPECT_FALSE(dlg.IsEnabled(11));
  EXPECT_FALSE(dlg.IsEnabled(12));
  // Radio 22 is disabled, but its group 20 stays enabled.
  EXPECT_TRUE(dlg.IsEnabled(20));
  EXPECT_EQ(DialogRecords().back().errors.size(), 5u);
  // A dialog with a resource refuses writes to gadgets it does not declare.
  EXPECT_FALSE(dlg.SetBool(12345, true));
  // ErrorsOf counts this direct write as well, so the dialog's errors grow from five to six.
  EXPECT_EQ(vorpa::host::ErrorsOf(dlg).size(), 6u);
}

// One script text can hold scripts for several dialogs. Opening dialog 500 uses only the script
// for 500, and the script for 999 stays pending.
TEST_F(GuiDialogs, JsonScriptsQueuedThroughTheScriptFileReachTheirDialog) {
  std::string error;
  ASSERT_TRUE(vorpa::host::LoadScriptText(
      R"({"dialogs": [{"dialog": 999, "actions": ["cancel"]},
                      {"dialog": 500, "actions": [{"set": 11, "value": true}, {"set": 22, "value": true},
                                                  {"snapshot": "middle"}, "cancel"]}]})",
      &error))
      << error;
  EXPECT_EQ(vorpa::host::PendingDialogScripts(), 2u);
  TestDialog dlg(res);
  EXPECT_FALSE(dlg.Open());
  EXPECT_EQ(vorpa::host::PendingDialogScripts(), 1u);  // the script of dialog 999 waits
  const auto& rec = DialogRecords().back();
  EXPECT_TRUE(rec.scripted);
  // Setting check 11 and radio 22 gives commands 11 and 20, the radio again reported through its
  // group, followed by the cancel.
  EXPECT_EQ(rec.commands, (std::vector<Int32>{11, 20, IDC_CANCEL}));
  // One snapshot comes from the script's snapshot action and one is taken at closing.
  ASSERT_EQ(rec.snapshots.size(), 2u);
  EXPECT_EQ(rec.snapshots[0].label, "middle");
  EXPECT_TRUE(rec.snapshots[0].Find(22)->value.GetBool());
  // Malformed actions are refused while queueing: a set whose id is a string, and list items given
  // as booleans.
  EXPECT_FALSE(vorpa::host::QueueDialogScripts(R"([{"actions": [{"set": "x"}]}])", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(vorpa::host::QueueDialogScripts(
      R"([{"actions": [{"select": 40, "items": [true]}]}])", &error));
}

// Popup entries and list items can be named by their text: one picks popup child 1 and second
// picks list item 1. The unknown names two and third each leave an error and send no command, so
// only three commands are recorded.
TEST_F(GuiDialogs, ScriptsPickPopupEntriesAndListItemsByTheirText) {
  std::string error;
  ASSERT_TRUE(vorpa::host::QueueDialogScripts(
      R"([{"dialog": 500, "actions": [{"set": 31, "value": "one"}, {"select": 40, "items": ["second"]},
                                      {"snapshot": "picked"}, {"set": 31, "value": "two"},
                                      {"select": 40, "items": ["third"]}, "ok"]}])",
      &error))
      << error;
  TestDialog dlg(res);
  EXPECT_TRUE(dlg.Open());
  const auto& rec = DialogRecords().back();
  EXPECT_EQ(rec.commands, (std::vector<Int32>{31, 40, IDC_OK}));
  EXPECT_EQ(rec.snapshots[0].Find(31)->value.GetInt32(), 1);
  EXPECT_EQ(rec.snapshots[0].Find(40)->selection, (std::set<Int32>{1}));
  EXPECT_EQ(rec.errors,
            (std::vector<std::string>{"scripted user: popup 31 has no entry \"two\"",
                                      "scripted user: list view 40 has no item named \"third\""}));
}

// The area reports a minimum size of 7 by 9 and draws a rectangle over its bounds plus one text
// each time, so every drawing adds a known number of calls.
TEST_F(GuiDialogs, UserAreasGetTheirSizeAndAreDrawnWhenTheDialogOpens) {
  struct Area : GeUserArea {
    Int32 sizedW = -1, sizedH = -1;
    Bool GetMinSize(Int32& w, Int32& h) override {
      w = 7;
      h = 9;
      return true;
    }
    void Sized(Int32 w, Int32 h) override {
      sizedW = w;
      sizedH = h;
    }
    void DrawMsg(Int32 x1, Int32 y1, Int32 x2, Int32 y2, const BaseContainer&) override {
      // The off-screen switch is recorded as a draw call too. Each drawing therefore adds three
      // calls: the switch, the rectangle at index 1 or 4, and the text at index 2 or 5.
      OffScreenOn();
      DrawRectangle(x1, y1, x2, y2);
      DrawText(String("ab"), 0, 0);
    }
  };
  struct AreaDialog : TestDialog {
    using TestDialog::TestDialog;
    Area area;
    Bool CreateLayout() override {
      // The area is attached to user area gadget 50 only after the resource has built the layout,
      // and only if that succeeded.
      return TestDialog::CreateLayout() && AttachUserArea(area, 50, USERAREAFLAGS::COREMESSAGE);
    }
  };
  AreaDialog dlg(res);
  // The resize sets area 50 to 8 by 4, which Sized receives.
  vorpa::host::QueueDialogScript(DialogScript{500, {Resize(50, 8, 4), Ok()}});
  ASSERT_TRUE(dlg.Open());
  EXPECT_EQ(dlg.area.sizedW, 8);
  EXPECT_EQ(dlg.area.sizedH, 4);
  const auto& draws = vorpa::host::DrawCallsOf(dlg.area);
  ASSERT_EQ(draws.size(), 6u);  // opened at the resource's 40 x 20, then resized
  // The resource's 40 × 20 gives inclusive bounds 0..39 and 0..19. After the resize, 8 × 4 gives
  // 0..7 and 0..3.
  EXPECT_EQ(draws[1].args, (std::vector<Int32>{0, 0, 39, 19}));
  EXPECT_EQ(draws[4].args, (std::vector<Int32>{0, 0, 7, 3}));
  EXPECT_EQ(draws[2].kind, DrawKind::Text);
  EXPECT_EQ(dlg.area.DrawGetTextWidth(String("ab")), 14);
  EXPECT_EQ(dlg.area.DrawGetFontHeight(), 12);
  // The snapshot at closing carries the area's drawing.
  EXPECT_EQ(DialogRecords().back().snapshots.back().Find(50)->draws.size(), 6u);
}

// Gadget 60 answers FindCustomGui only when asked for the link box id, and a check box gives null
// for it. SetLinkString stores both strings in the host's gadget, and later lookups return the
// same object.
TEST_F(GuiDialogs, TheLinkGadgetKeepsAddressAndTextAndOnlyAnswersForItsPluginId) {
  TestDialog dlg(res);
  ASSERT_TRUE(vorpa::host::LoadDialogResourceFrom(dlg, res.Res(), 500));
  EXPECT_EQ(dlg.FindCustomGui(60, CUSTOMGUI_TREEVIEW), nullptr);
  EXPECT_EQ(dlg.FindCustomGui(11, CUSTOMGUI_LINKBOX), nullptr);
  auto* link = static_cast<HyperLinkCustomGui*>(dlg.FindCustomGui(60, CUSTOMGUI_LINKBOX));
  ASSERT_NE(link, nullptr);
  const String address("https://a.example"), text("A");
  link->SetLinkString(&address, &text);
  EXPECT_EQ(vorpa::host::GadgetOf(dlg, 60)->link, address);
  EXPECT_EQ(vorpa::host::GadgetOf(dlg, 60)->linkText, text);
  EXPECT_EQ(dlg.FindCustomGui(60, CUSTOMGUI_LINKBOX), link);
}

TEST_F(GuiDialogs, MissingDialogFaultAndListViewItems) {
  // The fault makes the lookup of dialog 500 fail, so Open answers false even though the resource
  // exists.
  vorpa::host::InjectFault(vorpa::host::Fault::MissingDialog, "500");
  TestDialog dlg(res);
  EXPECT_FALSE(dlg.Open());

  // A dialog without a resource lets a list view be attached to gadget 3.
  TestDialog plain(res, false);
  SimpleListView list;
  ASSERT_TRUE(list.AttachListView(&plain, 3));
  BaseContainer item;
  for (Int32 i = 0; i < 3; ++i) {
    item.SetString(LV_COLUMN_NAME, String::IntToString(i));
    list.SetItem(i, item);
  }
  BaseSelect* sel = BaseSelect::Alloc();
  sel->Select(1);
  sel->Select(2);
  list.SetSelection(sel);
  // Removing item 2 works once; the second call finds no item 2 and fails.
  EXPECT_TRUE(list.RemoveItem(2));
  EXPECT_FALSE(list.RemoveItem(2));
  EXPECT_EQ(list.GetItemCount(), 2);
  EXPECT_EQ(list.GetSelection(sel), 1);  // a removed item leaves the selection
  Int32 a = -1, b = -1;
  // Adding 5 to 7 to the remaining selected item 1 gives two segments: segment 0 is item 1 and
  // segment 1 is 5 to 7.
  sel->SelectAll(5, 7);
  EXPECT_EQ(sel->GetSegments(), 2);
  EXPECT_TRUE(sel->GetRange(1, 100, &a, &b));
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 7);
  EXPECT_TRUE(sel->GetRange(1, 7, &a, &b));  // limited to elements below 7
  EXPECT_EQ(b, 6);
  // There is no segment 2, so GetRange fails.
  EXPECT_FALSE(sel->GetRange(2, 100, &a, &b));
  BaseSelect::Free(sel);
}

}  // namespace
