// The plug-in's own resources are outside input: a damaged dialog resource is said once, naming
// its file, and the dialog does not open; a damaged description is said and not used.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "c4d.h"
#include "host_runtime.h"
#include "TempFolder.h"
#include "host_gui.h"
#include "host_test_util.h"

namespace {

using TempDir = vtest::TempFolder;
namespace host = vorpa::host;

constexpr Int32 kDialog = 500;

// A modal dialog whose layout comes only from the resource folder it is given, so Open answers
// false whenever that resource is refused and true when it loads.
class ResourceDialog : public GeModalDialog {
 public:
  explicit ResourceDialog(const Filename& res) : m_res(res) {}
  // The layout is read from the resource with id kDialog; the test writes every case to
  // res/dialogs/500.json under the folder held in m_res.
  Bool CreateLayout() override { return host::LoadDialogResourceFrom(*this, m_res, kDialog); }
  // OK closes the dialog, and every command, OK or not, is answered as handled.
  Bool Command(Int32 id, const BaseContainer&) override {
    if (id == IDC_OK) Close(true);
    return true;
  }

 private:
  Filename m_res;
};

// Builds a gadget list of groups each inside the one before, with ids 1 to levels, so no id is
// declared twice; for example Nested(2) is {"gadgets": [{"id": 1, "kind": "group", "gadgets":
// [{"id": 2, "kind": "group", "gadgets": []}]}]}.
std::string Nested(int levels) {
  std::string text;
  for (int i = 1; i <= levels; ++i)
    text += R"({"id": )" + std::to_string(i) + R"(, "kind": "group", "gadgets": [)";
  for (int i = 0; i < levels; ++i) text += "]}";
  return R"({"gadgets": [)" + text + "]}";
}

TEST(DialogResources, ADamagedResourceIsSaidOnceAndTheDialogDoesNotOpen) {
  host::Session session;
  TempDir dir;
  const std::string path = dir.File("res/dialogs/500.json");
  const Filename res(String(dir.File("res")));
  const struct {
    std::string text;
    std::string what;
  } cases[] = {
      {"{", "not JSON"},
      {R"({"title": "x"})", "no \"gadgets\" list"},
      {R"({"title": 5, "gadgets": []})", "the title is not a text"},
      {R"({"gadgets": {"id": 1}})", "\"gadgets\" is not a list"},
      {R"({"gadgets": [{"kind": "check"}]})", "a gadget without an id"},
      {R"({"gadgets": [{"id": 4294967297, "kind": "check"}]})", "a gadget without an id"},
      {R"({"gadgets": [{"id": 1, "kind": 7}]})",
       "gadget 1: \"kind\", \"label\" and \"format\" must be texts"},
      {R"({"gadgets": [{"id": 1, "kind": "float", "format": ["fdgr"]}]})",
       "gadget 1: \"kind\", \"label\" and \"format\" must be texts"},
      {R"({"gadgets": [{"id": 1, "kind": "float", "min": "0"}]})",
       "gadget 1: \"min\", \"max\" and \"step\" must be numbers"},
      {R"({"gadgets": [{"id": 1, "kind": "userarea", "width": 1.5}]})",
       "gadget 1: \"gui\", \"width\" and \"height\" must be whole numbers"},
      {R"({"gadgets": [{"id": 1, "kind": "popup", "children": [[0, "a"], [1]]}]})",
       "gadget 1: a child is not a pair of an id and a text"},
      {R"({"gadgets": [{"id": 1, "kind": "group", "gadgets": 3}]})", "\"gadgets\" is not a list"},
      {R"({"gadgets": [{"id": 1, "kind": "group", "gadgets": [{"id": 1}]}]})",
       "gadget 1 is declared twice"},
      {Nested(host::kMaxFileNesting + 1),
       "the gadgets nest deeper than " + std::to_string(host::kMaxFileNesting) + " levels"},
      // Refused while it is parsed, before any of it is held.
      {Nested(100000),
       "arrays and objects nest deeper than " + std::to_string(host::kMaxJsonDepth) + " levels"},
  };
  // Each case overwrites the one resource file and clears the recording first, so exactly one
  // note, naming the file and the reason, is expected per attempt to open; an id too large for 32
  // bits counts as no id.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    dir.Write("res/dialogs/500.json", c.text);
    host::ClearRecording();
    ResourceDialog dialog(res);
    EXPECT_FALSE(dialog.Open());
    EXPECT_EQ(host::Recorded().notes,
              std::vector<std::string>{"dialog resource " + path + " is damaged: " + c.what});
  }
  // The deepest nesting a resource may hold opens.
  dir.Write("res/dialogs/500.json", Nested(host::kMaxFileNesting));
  // Cleared again so that an empty recording shows the deepest allowed nesting opens without any
  // note.
  host::ClearRecording();
  ResourceDialog dialog(res);
  EXPECT_TRUE(dialog.Open());
  EXPECT_TRUE(host::Recorded().notes.empty());
  // The innermost group's id equals the nesting depth, so finding it shows the whole chain was
  // built.
  EXPECT_NE(host::GadgetOf(dialog, host::kMaxFileNesting), nullptr);
}

TEST(DescriptionResources, ADamagedDescriptionIsSaidAndNotUsed) {
  constexpr Int32 kFakeTag = 1990103;  // registered by the fake module with description "tfaketag"
  host::Session session;
  TempDir plugins;
  host_test::InstallFakeModule(plugins, "fake");
  // Exactly one module is expected from the folder, the fake one.
  ASSERT_EQ(host::LoadModules(plugins.Path().string()), 1);
  // The modules are started before any description is looked up, since the tag whose description
  // is read is registered by the fake module.
  ASSERT_TRUE(host::Start());
  // Like Nested, but it gives only the parameter groups, without the outer list; each case wraps
  // it in {"parameters": [ ... ]}.
  auto deep = [](int levels) {
    std::string text;
    for (int i = 1; i <= levels; ++i)
      text += R"({"id": )" + std::to_string(i) + R"(, "type": "group", "parameters": [)";
    for (int i = 0; i < levels; ++i) text += "]}";
    return text;
  };
  const struct {
    std::string text;
    std::string what;
  } cases[] = {
      {R"({"parameters": [{"id": 1, "type": 7}]})",
       "parameter 1: \"type\" and \"label\" must be texts"},
      {R"({"parameters": [{"id": 1, "type": "bool", "label": ["x"]}]})",
       "parameter 1: \"type\" and \"label\" must be texts"},
      {R"({"parameters": [)" + deep(host::kMaxFileNesting + 1) + "]}",
       "the parameters nest deeper than " + std::to_string(host::kMaxFileNesting) + " levels"},
      {R"({"parameters": [)" + deep(100000) + "]}",
       "arrays and objects nest deeper than " + std::to_string(host::kMaxJsonDepth) + " levels"},
  };
  // The same description file is overwritten for each case and the recording cleared, so each
  // refusal must yield exactly one note.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    plugins.Write("fake/res/description/tfaketag.json", c.text);
    host::ClearRecording();
    Description description;
    EXPECT_FALSE(description.LoadDescription(kFakeTag));
    EXPECT_EQ(host::Recorded().notes,
              std::vector<std::string>{"description tfaketag is malformed: " + c.what});
  }
  // A well-formed description with one bool parameter loads from the same file, so the refusals
  // above come from the content alone.
  plugins.Write("fake/res/description/tfaketag.json",
                R"({"parameters": [{"id": 1, "type": "bool", "label": "On"}]})");
  Description description;
  EXPECT_TRUE(description.LoadDescription(kFakeTag));
}

}  // namespace
