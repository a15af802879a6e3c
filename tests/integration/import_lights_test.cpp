// The lights of the sample building after a whole import: one row per light object under the
// lights group, with its type, colour, intensity, place, target, layer and gradient knots.
#include <sstream>

#include "import_support.h"

namespace {

using namespace import_test;

// A value as a short text: numbers with up to four decimals.
std::string Num(Float64 v) {
  std::ostringstream out;
  out.precision(4);
  out << std::fixed << v;
  std::string text = out.str();
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text == "-0" ? "0" : text;
}

std::string Vec(const Vector& v) {
  return "(" + Num(v.x) + " " + Num(v.y) + " " + Num(v.z) + ")";
}

// The knots of the gradient at id: "pos:colour" each.
std::string Knots(BaseObject* op, Int32 id) {
  const auto* gradient = static_cast<const Gradient*>(
      op->GetDataInstance()->GetCustomDataType(id, CUSTOMDATATYPE_GRADIENT));
  if (gradient == nullptr) return "-";
  std::string text;
  for (Int32 i = 0; i < gradient->GetKnotCount(); ++i) {
    const GradientKnot k = gradient->GetKnot(i);
    text += (i ? " " : "") + Num(k.pos) + ":" + Vec(k.col);
  }
  return text;
}

struct LightRow {
  std::string name;
  Int32 type;
  std::string colour;
  std::string intensity;
  std::string position;
  std::string target;  // the target null's position, "-" without a target
  std::string layer;
  std::string gradients;  // details colour 100025 | visible colour 100026
};

bool operator==(const LightRow& a, const LightRow& b) {
  return a.name == b.name && a.type == b.type && a.colour == b.colour &&
         a.intensity == b.intensity && a.position == b.position && a.target == b.target &&
         a.layer == b.layer && a.gradients == b.gradients;
}

std::ostream& operator<<(std::ostream& out, const LightRow& r) {
  return out << r.name << " | " << r.type << " | " << r.colour << " | " << r.intensity << " | "
             << r.position << " | " << r.target << " | " << r.layer << " | " << r.gradients;
}

std::vector<LightRow> LightRows(BaseObject* group) {
  std::vector<LightRow> rows;
  for (BaseObject* op = group->GetDown(); op != nullptr; op = op->GetNext()) {
    if (op->GetType() != Olight) continue;
    const BaseContainer* data = op->GetDataInstance();
    LightRow row;
    row.name = op->GetName().GetUtf8();
    row.type = data->GetInt32(90002, -1);
    row.colour = Vec(data->GetVector(90000));
    row.intensity = Num(data->GetFloat(90001));
    row.position = Vec(op->GetRelPos());
    row.target = "-";
    if (BaseTag* tag = op->GetTag(Ttargetexpression))
      if (BaseList2D* target = tag->GetDataInstance()->GetLink(TARGETEXPRESSIONTAG_LINK))
        row.target = Vec(static_cast<BaseObject*>(target)->GetRelPos());
    row.layer = op->GetLayerObject() ? op->GetLayerObject()->GetName().GetUtf8() : "-";
    row.gradients = Knots(op, 100025) + " | " + Knots(op, 100026);
    rows.push_back(row);
  }
  return rows;
}

class ImportLightsTest : public ::testing::Test {
 protected:
  ImportHost host;
};

TEST_F(ImportLightsTest, TheSampleBuildingsLights) {
  const std::string scene = host.Scene(vtest::HouseScene());
  ASSERT_TRUE(MenuImport(scene));
  EXPECT_TRUE(BoxTexts().empty());
  BaseObject* root = GetActiveDocument()->GetFirstObject();
  ASSERT_NE(root, nullptr);
  BaseObject* group = nullptr;
  for (BaseObject* op = root->GetDown(); op != nullptr; op = op->GetNext())
    if (op->GetName().GetUtf8() == host.Text(13000)) group = op;
  ASSERT_NE(group, nullptr);

  // The records are built last first, each as the group's first child: the file's order. Lamps
  // are named after their element; the lamp with its parameter list takes its colour and the
  // default gradient from them, the photometric lamp becomes type 9 with a target, the sun is a
  // plain parallel light, and the garden spot's visible gradient comes from its knot records.
  const std::vector<LightRow> expected = {
      {"Ceiling lamp :: 1", 0, "(1 0.9 0.75)", "1", "(250 400 255)", "-", "Lighting",
       "0:(1 1 1) 1:(1 1 1) | -"},
      {"Ceiling lamp :: 1", 9, "(1 1 1)", "1", "(750 400 555)", "(750 400 300)", "Lighting",
       "- | -"},
      {"Sun :: 1", 1, "(1 0.95 0.85)", "1", "(-2000 -3000 4000)", "(500 400 0)", "-", "- | -"},
      {"Garden spot :: 1", 1, "(1 1 1)", "1", "(1300 -300 250)", "(500 0 100)", "-",
       "- | 0:(1 0.8 0.6) 1:(0.2 0.2 0.6)"},
  };
  EXPECT_EQ(LightRows(group), expected);

  // The photometric lamp's file is written into the texture folder beside the scene, and its
  // parameter names it there; the light's intensity is its own.
  BaseObject* photometric = group->GetDown();
  while (photometric != nullptr && photometric->GetDataInstance()->GetInt32(90002) != 9)
    photometric = photometric->GetNext();
  ASSERT_NE(photometric, nullptr);
  const fs::path written = fs::path(scene).parent_path() / "tex" / "downlight.ies";
  EXPECT_EQ(photometric->GetDataInstance()->GetFilename(90036).GetString().GetUtf8(),
            written.string());
  EXPECT_TRUE(fs::is_regular_file(written));
  EXPECT_EQ(photometric->GetDataInstance()->GetFloat(90043), 800.0);
  EXPECT_EQ(CountLines("Process light: 0"), 1);
  EXPECT_EQ(CountLines("Process light: 1"), 1);
  EXPECT_EQ(CountLines("Process light: 2"), 0);
}

TEST_F(ImportLightsTest, WithTheLightsOptionOffThereIsNoLightsGroup) {
  ScriptOptions(R"([{"set": 12301, "value": false}, "ok"])");
  ASSERT_TRUE(MenuImport(host.Scene(vtest::HouseScene())));
  BaseObject* root = GetActiveDocument()->GetFirstObject();
  ASSERT_NE(root, nullptr);
  for (BaseObject* op = root->GetDown(); op != nullptr; op = op->GetNext())
    EXPECT_NE(op->GetName().GetUtf8(), host.Text(13000));
  EXPECT_EQ(CountObjectsBelow(root->GetDown(), Olight), 0);
}

}  // namespace
