// Conversion of parameter record values into host values by type code, enum value lookups, the
// type-code predicates, and the value conversion a light builder keeps for the whole import.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "HostPrinters.h"
#include "host_runtime.h"
#include "VORPA_import_c4d_BuildContext.h"
#include "VORPA_import_c4d_Light.h"
#include "VORPA_import_c4d_Settings.h"
#include "VORPA_import_XmlMap.h"
#include "VORPA_import_XmlValue.h"
#include "xml_test_records.h"

namespace {

using vorpa::host::ConsoleTexts;

// Expected radian values are built from this, so 180 degrees must come out as kPi within the few
// units in the last place that EXPECT_DOUBLE_EQ allows.
constexpr double kPi = 3.14159265358979323846;

using Record = vtest::XmlRecord;

class XmlValues : public ::testing::Test {
 protected:
  vorpa::host::Session session;
  // Declared before the getter, which keeps its address (see GetMapper below), so it is
  // constructed first and destroyed last.
  XmlMapper mapper{1.0};
  XmlValueGetter getter{&mapper, 1.0, Filename("tex")};

  // Clearing here drops anything printed while the members above were constructed, so each
  // ConsoleTexts check sees only what its own test caused.
  void SetUp() override { vorpa::host::ClearRecording(); }
};

TEST_F(XmlValues, NumbersAndVectorsFollowTheirTypeCode) {
  // Integer codes 1 and 2 truncate toward zero, so 1.9 gives 1 and -7.8 gives -7. Codes 8, 10, 11
  // and 12 take the first three items in storage order, whatever the table's rows and columns, so
  // three rows of four give (1, 2, 3). A table's value kind may differ from 3; here it is 7.
  struct Case {
    const char* what;
    Int32 code;
    Record record;
    GeData expected;
  } cases[] = {
      {"switch truncates", 1, Record::Number("C4D_GEN_DIFFUSE", 1.9), GeData(Int32(1))},
      {"count truncates toward zero", 2, Record::Number("C4D_DET_SAMPLES", -7.8),
       GeData(Int32(-7))},
      {"real", 3, Record::Number("C4D_DET_ASPECTRATIO", 1.25), GeData(1.25)},
      {"length at unit scale 1", 4, Record::Number("C4D_DET_RADIUS", 600.0), GeData(600.0)},
      {"real 5", 5, Record::Number("C4D_GEN_INTENSITY", 0.75), GeData(0.75)},
      {"real 6", 6, Record::Number("C4D_X_Y", -2.5), GeData(-2.5)},
      {"column of three", 8, Record::Numbers("C4D_A_B", 3, 1, {1, 2, 3}), GeData(Vector(1, 2, 3))},
      {"plain list", 10, Record::Numbers("C4D_A_B", 4, 0, {4, 5, 6, 7}), GeData(Vector(4, 5, 6))},
      {"three rows of four", 12,
       Record::Numbers("C4D_A_B", 3, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
       GeData(Vector(1, 2, 3))},
      {"any number-table kind", 12, Record::Numbers("C4D_A_B", 3, 1, {0.5, 0.25, 1}, 7),
       GeData(Vector(0.5, 0.25, 1))},
      {"length vector at unit scale 1", 11, Record::Numbers("C4D_A_B", 3, 1, {10, 20, 30}),
       GeData(Vector(10, 20, 30))},
  };
  // Return, type and value are checked separately so a failing case reports which of them went
  // wrong; no case may write to the console.
  for (Case& c : cases) {
    GeData value;
    EXPECT_EQ(getter.GetXmlValue(c.code, *c.record, value), 1) << c.what;
    EXPECT_EQ(value.GetType(), c.expected.GetType()) << c.what;
    EXPECT_EQ(value, c.expected) << c.what;
  }
  EXPECT_TRUE(ConsoleTexts().empty());
}

// Code 7 converts one number from degrees and code 9 converts each of three table items, so 90
// becomes pi/2 and 180 becomes pi.
TEST_F(XmlValues, AnglesTurnIntoRadians) {
  GeData angle;
  Record degrees = Record::Number("C4D_DET_OUTERANGLE", 180.0);
  ASSERT_EQ(getter.GetXmlValue(7, *degrees, angle), 1);
  EXPECT_EQ(angle.GetType(), DA_REAL);
  EXPECT_DOUBLE_EQ(angle.GetFloat(), kPi);

  GeData rotation;
  Record vector = Record::Numbers("C4D_A_ROT", 3, 1, {90, 0, 180});
  ASSERT_EQ(getter.GetXmlValue(9, *vector, rotation), 1);
  EXPECT_EQ(rotation.GetType(), DA_VECTOR);
  EXPECT_DOUBLE_EQ(rotation.GetVector().x, kPi / 2);
  EXPECT_DOUBLE_EQ(rotation.GetVector().y, 0.0);
  EXPECT_DOUBLE_EQ(rotation.GetVector().z, kPi);
}

// With scale 0.01, code 4 turns 250 into 2.5, and code 11 scales every component, 100 to 1 and 300
// to 3.
TEST_F(XmlValues, LengthsUseTheGettersUnitScale) {
  XmlValueGetter scaled(&mapper, 0.01, Filename("tex"));
  GeData length, vector;
  Record number = Record::Number("C4D_DET_AREAX", 250.0);
  Record numbers = Record::Numbers("C4D_NOI_VISIBILITYSCALE", 3, 1, {100, 200, 300});
  ASSERT_EQ(scaled.GetXmlValue(4, *number, length), 1);
  ASSERT_EQ(scaled.GetXmlValue(11, *numbers, vector), 1);
  EXPECT_DOUBLE_EQ(length.GetFloat(), 2.5);
  EXPECT_DOUBLE_EQ(vector.GetVector().x, 1.0);
  EXPECT_DOUBLE_EQ(vector.GetVector().z, 3.0);
}

// Each refusal returns 0, leaves the value empty and prints exactly one warning naming the
// record's full name. The shape cases contrast with the accepted ones above: two rows of two, a
// list of two and one row of three are refused, and so is a table of kind 4, while kind 7 passed.
TEST_F(XmlValues, ValuesOfTheWrongKindOrShapeAreRefusedWithAWarning) {
  struct Case {
    const char* what;
    Int32 code;
    Record record;
  } cases[] = {
      {"text for a real", 5, Record::Text("C4D_GEN_INTENSITY", "bright")},
      {"nothing for a switch", 1, Record::None("C4D_GEN_DIFFUSE")},
      {"table for a number", 3, Record::Numbers("C4D_DET_ASPECTRATIO", 1, 0, {1})},
      {"number for a vector", 12, Record::Number("C4D_GEN_COLOR", 1.0)},
      {"two rows of two", 12, Record::Numbers("C4D_GEN_COLOR", 2, 2, {1, 2, 3, 4})},
      {"plain list of two", 12, Record::Numbers("C4D_GEN_COLOR", 2, 0, {1, 2})},
      {"one row of three", 12, Record::Numbers("C4D_GEN_COLOR", 1, 3, {1, 2, 3})},
      {"table of texts", 12, Record::Numbers("C4D_GEN_COLOR", 3, 1, {1, 2, 3}, 4)},
      {"number for a file", 13, Record::Number("C4D_PHO_FILE", 3.0)},
      {"number for an enum", 201, Record::Number("C4D_GEN_TYPE", 1.0)},
      {"code 0", 0, Record::Number("C4D_GEN_TYPE", 1.0)},
      {"code 14", 14, Record::Number("C4D_GEN_TYPE", 1.0)},
      {"code 100", 100, Record::Text("C4D_GEN_TYPE", "Omni")},
      {"code 1000", 1000, Record::Text("C4D_GEN_TYPE", "Omni")},
      {"negative code", -3, Record::Number("C4D_GEN_TYPE", 1.0)},
      {"number for a shader list", 1002, Record::Number("C4D_DET_COLOR", 12.0)},
  };
  for (Case& c : cases) {
    // Cleared for each case so the comparison below sees only this case's single line.
    vorpa::host::ClearRecording();
    GeData value;
    EXPECT_EQ(getter.GetXmlValue(c.code, *c.record, value), 0) << c.what;
    EXPECT_TRUE(value.IsEmpty()) << c.what;
    // The full name is the record's first three name parts joined, e.g. C4D_GEN_COLOR.
    const std::string line =
        std::string("Warning: Not found GetXmlValue: '") + (*c.record).fullName + "'";
    EXPECT_EQ(ConsoleTexts(), std::vector<std::string>{line}) << c.what;
  }
}

// Enum code 201 and shader-list code 1002 keep the text as written, with no lookup: "Spot" stays
// "Spot" and "12,13" stays one string.
TEST_F(XmlValues, TextsOfEnumsAndShaderLists) {
  GeData enumName, shaders, empty;
  Record spot = Record::Text("C4D_GEN_TYPE", "Spot");
  Record list = Record::Text("C4D_DET_COLOR", "12,13");
  Record none = Record::Text("C4D_DET_COLOR", "");
  EXPECT_EQ(getter.GetXmlValue(201, *spot, enumName), 1);
  EXPECT_EQ(getter.GetXmlValue(1002, *list, shaders), 1);
  EXPECT_TRUE(ConsoleTexts().empty());
  EXPECT_EQ(enumName, GeData("Spot"));
  EXPECT_EQ(shaders, GeData("12,13"));
  // An empty shader list is set, but counts as no value.
  EXPECT_EQ(getter.GetXmlValue(1001, *none, empty), 0);
  // Unlike the refusals above, where the value stays empty, here it holds an empty String, and the
  // usual warning is still printed.
  EXPECT_EQ(empty.GetType(), DA_STRING);
  EXPECT_TRUE(empty.GetString().IsEmpty());
  EXPECT_EQ(ConsoleTexts(),
            std::vector<std::string>{"Warning: Not found GetXmlValue: 'C4D_DET_COLOR'"});
}

// Code 13 joins the text to the getter's folder only for the full names C4D_PHO_FILE and
// C4D_SHIMAGE_FILE. For another name the text stays a String, the call still returns 1, and a
// "String value set" warning names the parameter and the text.
TEST_F(XmlValues, FileNamesResolveInTheTextureFolderOnlyForTheTwoFileParameters) {
  struct Case {
    const char* fullName;
    GeData expected;
    std::vector<std::string> console;
  } cases[] = {
      {"C4D_PHO_FILE", GeData(Filename("tex/downlight.ies")), {}},
      {"C4D_SHIMAGE_FILE", GeData(Filename("tex/downlight.ies")), {}},
      {"C4D_GEN_FILE",
       GeData("downlight.ies"),
       {"Warning: String value set: 'C4D_GEN_FILE' 'downlight.ies'"}},
  };
  for (Case& c : cases) {
    vorpa::host::ClearRecording();
    Record record = Record::Text(c.fullName, "downlight.ies");
    GeData value;
    EXPECT_EQ(getter.GetXmlValue(13, *record, value), 1) << c.fullName;
    EXPECT_EQ(value.GetType(), c.expected.GetType()) << c.fullName;
    EXPECT_EQ(value, c.expected) << c.fullName;
    EXPECT_EQ(ConsoleTexts(), c.console) << c.fullName;
  }
}

// Numbers from a file that no Int32 holds become the nearest Int32, never undefined.
TEST_F(XmlValues, IntegerCodesSaturateNumbersOutOfRange) {
  // Out-of-range values clamp to the Int32 limits: infinity goes to the maximum and NaN to 0.
  // 2147483646.9, just inside the range, still truncates to 2147483646.
  struct Case {
    double number;
    Int32 expected;
  } cases[] = {{1e12, std::numeric_limits<Int32>::max()},
               {-1e12, std::numeric_limits<Int32>::min()},
               {std::numeric_limits<double>::infinity(), std::numeric_limits<Int32>::max()},
               {std::nan(""), 0},
               {2147483646.9, 2147483646}};
  for (const Case& c : cases) {
    Record record = Record::Number("C4D_DET_SAMPLES", c.number);
    GeData value;
    ASSERT_EQ(getter.GetXmlValue(2, *record, value), 1) << c.number;
    EXPECT_EQ(value.GetType(), DA_LONG);
    EXPECT_EQ(value.GetInt32(), c.expected) << c.number;
  }
}

// GetXmlValueTyped returns 0 with an empty value, and prints nothing, for codes 0 and 14, which
// GetXmlValue refuses. It does the same for 201 and 1002, whose text GetXmlValue accepts.
TEST_F(XmlValues, TypedConversionIsSilentOutsideItsCodes) {
  Record text = Record::Text("C4D_GEN_TYPE", "Omni");
  for (Int32 code : {0, 14, 201, 1002}) {
    GeData value;
    EXPECT_EQ(getter.GetXmlValueTyped(code, *text, value), 0) << code;
    EXPECT_TRUE(value.IsEmpty()) << code;
  }
  EXPECT_TRUE(ConsoleTexts().empty());
}

// GetEnumValue looks the text up in the named map set for the enum id and returns its number. On
// failure it returns -1 and prints one line: a warning for a non-text or empty value, an error
// naming id and text when the id or name is unknown, and a fatal line when the map set is not
// found. "spot" resolves to 1, and "Linear Knot", blank included, resolves to 3 for id 101.
TEST_F(XmlValues, EnumValuesResolveThroughTheMaps) {
  const MapSetEntry all{String(kXmlDefaultMapSet)};
  struct Case {
    const char* what;
    MapSetEntry set;
    Int32 enumId;
    GeData value;
    Int32 expected;
    std::vector<std::string> console;
  } cases[] = {
      {"known name", all, 201, GeData("spot"), 1, {}},
      {"name with a blank", all, 101, GeData("Linear Knot"), 3, {}},
      {"not a text", all, 201, GeData(Int32(1)), -1, {"Warning: Enum value is not string:"}},
      {"empty", all, 201, GeData(String()), -1, {"Warning: Enum value is empty:"}},
      {"unknown name",
       all,
       201,
       GeData("Torch"),
       -1,
       {"Error: Cannot find Channel Enum: 201 Torch"}},
      {"unknown id", all, 214, GeData("Omni"), -1, {"Error: Cannot find Channel Enum: 214 Omni"}},
      {"map set in lower case",
       MapSetEntry(String("all")),
       201,
       GeData("Omni"),
       -1,
       {"Fatal: Missing EnumMap: all"}},
  };
  // A static call: the mapper is passed in, not taken from the fixture's getter.
  for (const Case& c : cases) {
    vorpa::host::ClearRecording();
    EXPECT_EQ(XmlValueGetter::GetEnumValue(mapper, c.set, c.enumId, c.value), c.expected) << c.what;
    EXPECT_EQ(ConsoleTexts(), c.console) << c.what;
  }
}

// The table fixes the ranges: enum codes 101 to 999, shader-list codes 1001 to 2000, and
// own-parameter ids 1901 to 1999, which lie inside the shader-list range. Both ends of each range
// and the values just outside are listed.
TEST_F(XmlValues, PredicatesOfTypeCodesAndShaderIds) {
  struct Case {
    Int32 code;
    bool isEnum, isShaderList, isOwnParamId;
  } cases[] = {
      {100, false, false, false},  {101, true, false, false},  {999, true, false, false},
      {1000, false, false, false}, {1001, false, true, false}, {1900, false, true, false},
      {1901, false, true, true},   {1999, false, true, true},  {2000, false, true, false},
      {13, false, false, false},   {0, false, false, false},   {-101, false, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(XmlValueGetter::IsEnumType(c.code), c.isEnum) << c.code;
    EXPECT_EQ(XmlValueGetter::IsShaderListType(c.code), c.isShaderList) << c.code;
    EXPECT_EQ(XmlValueGetter::IsOwnParamId(c.code), c.isOwnParamId) << c.code;
  }
  // IsFileParameter needs the name FILE exactly in upper case and a parameter built with 13 as its
  // second argument; 2 fails even with the right name.
  const LightParam file(90036, 13, GeData(String()));
  const LightParam count(1, 2, GeData(Int32(0)));
  EXPECT_TRUE(XmlValueGetter::IsFileParameter("FILE", file));
  EXPECT_FALSE(XmlValueGetter::IsFileParameter("File", file));
  EXPECT_FALSE(XmlValueGetter::IsFileParameter("UNIT", file));
  EXPECT_FALSE(XmlValueGetter::IsFileParameter("FILE", count));
  // GetMapper returns the address the getter was constructed with.
  EXPECT_EQ(getter.GetMapper(), &mapper);
}

// The light builder makes its maps and value conversion when it is constructed, before the options
// dialog: a scale or texture folder chosen afterwards does not reach them.
TEST_F(XmlValues, LightKeepsTheSettingsOfItsConstruction) {
  // The context holds only pointers to these locals, which must outlive the light.
  ImportSettings settings;
  ImportRunState run;
  BuildContext context;
  context.settings = &settings;
  context.run = &run;
  Light light(context);
  ASSERT_NE(light.mapper, nullptr);
  ASSERT_NE(light.valueGetter, nullptr);
  EXPECT_EQ(light.valueGetter->GetMapper(), light.mapper);
  // Building the light prints this banner: a line of 43 dashes, the title, the dashes again and an
  // empty line.
  const std::string dashes(43, '-');
  EXPECT_EQ(ConsoleTexts(), (std::vector<std::string>{dashes, "       Xml Mapper", dashes, ""}));

  // Changed after construction; the checks below show that neither change reaches the light's
  // getter or mapper.
  run.sceneScale = 0.01;
  settings.textureFolder = Filename("maps");
  GeData length, vector, file;
  Record number = Record::Number("C4D_DET_AREAX", 250.0);
  Record numbers = Record::Numbers("C4D_NOI_VISIBILITYSCALE", 3, 1, {1, 2, 3});
  Record ies = Record::Text("C4D_PHO_FILE", "spot.ies");
  ASSERT_EQ(light.valueGetter->GetXmlValue(4, *number, length), 1);
  ASSERT_EQ(light.valueGetter->GetXmlValue(11, *numbers, vector), 1);
  ASSERT_EQ(light.valueGetter->GetXmlValue(13, *ies, file), 1);
  // Still the unscaled 250, the vector unchanged, and the file under tex rather than maps.
  EXPECT_EQ(length.GetFloat(), 250.0);
  EXPECT_EQ(vector, GeData(Vector(1, 2, 3)));
  EXPECT_EQ(file, GeData(Filename("tex/spot.ies")));
  // The mapper's unit scale stays 1.0, and the default of DET AREAX in the default map set stays
  // 2.0.
  EXPECT_EQ(light.mapper->GetUnitScale(), 1.0);
  EXPECT_EQ(
      light.mapper->FindLightParam(kXmlDefaultMapSet, "DET", "AREAX")->defaultValue.GetFloat(),
      2.0);
}

}  // namespace
