// The built-in rows of the parameter maps, all in the default map set: the enumerations, the light
// channels with their parameters, the shaders and the default parameter sets. Each builder enters
// its rows in the order they stand here; the mapper upper-cases the names, upper-cases String
// defaults and scales the defaults of lengths.
#include <span>

#include "VORPA_import_XmlMap.h"

#include "krato_Console.h"

namespace {

// ---- defaults as the rows give them ----

enum class DefaultKind { None, Int, Real, Vec, Text };

// Holds any kind of row default in one literal type, so every table below can be constexpr. Int
// and Real keep their number in x, Vec uses x, y and z, and Text uses text. Fields a kind does not
// use stay zero or null.
struct RowDefault {
  DefaultKind kind;
  Float64 x, y, z;
  const char* text;
};

constexpr RowDefault NoDefault() {
  return {DefaultKind::None, 0.0, 0.0, 0.0, nullptr};
}
// The Int32 is stored as a Float64 in x, and MakeDefault casts it back. Every Int32 fits a double
// exactly, so Int(10000) returns as 10000.
constexpr RowDefault Int(Int32 v) {
  return {DefaultKind::Int, static_cast<Float64>(v), 0.0, 0.0, nullptr};
}
constexpr RowDefault Real(Float64 v) {
  return {DefaultKind::Real, v, 0.0, 0.0, nullptr};
}
constexpr RowDefault Vec(Float64 x, Float64 y, Float64 z) {
  return {DefaultKind::Vec, x, y, z, nullptr};
}
constexpr RowDefault Text(const char* text) {
  return {DefaultKind::Text, 0.0, 0.0, 0.0, text};
}

// Turns a row default into the GeData the map builders store. For example, Vec(1.0, 1.0, 1.0)
// gives a Vector GeData, and Int(40) gives an Int32 GeData of 40. A None default gives an empty
// GeData(). Text(""), by contrast, still gives a string-typed value through MakeStringData.
GeData MakeDefault(const RowDefault& d) {
  switch (d.kind) {
    case DefaultKind::Int: return GeData(static_cast<Int32>(d.x));
    case DefaultKind::Real: return GeData(d.x);
    case DefaultKind::Vec: return GeData(Vector(d.x, d.y, d.z));
    case DefaultKind::Text: return MakeStringData(d.text);
    case DefaultKind::None: break;
  }
  return GeData();
}

// ---- enumerations ----

struct EnumRow {
  // The name that the enum's value is looked up by.
  const char* name;
  // The number that a lookup of the name returns. Every table here uses values of 0 or more.
  Int32 value;
};

// One enumeration, found under enumId. A parameter row whose typeCode equals this id takes its
// Text default from these names. For example, "Type" in kGeneral has typeCode 201, so its default
// "Omni" resolves through kLightType to 0.
struct EnumRows {
  Int32 enumId;
  std::span<const EnumRow> values;
};

// Knot interpolation of gradient knots.
constexpr EnumRow kInterpolation[] = {{"SmoothKnot", 2},  {"CubicKnot", 0},    {"CubicBias", 1},
                                      {"Linear Knot", 3}, {"Linear", 4},       {"None", 5},
                                      {"ExponentUp", 6},  {"ExponentDown", 7}, {"Blend", 8}};
// The values do not follow row order, so only the pair matters and not its position. Each
// enumeration is its own value map, so names such as "None" can repeat across tables.
constexpr EnumRow kLightType[] = {{"Omni", 0},     {"Spot", 1},         {"Area", 8},
                                  {"Infinite", 3}, {"IES", 9},          {"SquareSpot", 2},
                                  {"Parallel", 4}, {"ParallelSpot", 5}, {"SquareParallelSpot", 6}};
constexpr EnumRow kVisibility[] = {
    {"None", 0}, {"Visible", 1}, {"Volumetric", 2}, {"Inverse Volumetric", 3}};
constexpr EnumRow kAreaShape[] = {{"Disc", 0},     {"Rectangle", 1}, {"Sphere", 2},
                                  {"Cylinder", 3}, {"Cube", 4},      {"Hemisphere", 5},
                                  {"Line", 7},     {"PCylinder", 8}, {"ObjectSpline", 6}};
constexpr EnumRow kShadowType[] = {{"None", 0}, {"Soft", 1}, {"Hard", 2}, {"Area", 3}};
// The values are sparse; what a name yields is the number beside it.
constexpr EnumRow kDetailFalloff[] = {
    {"None", 0}, {"InverseSquare", 10}, {"Linear", 8}, {"Step", 5}, {"InverseSquareClamped", 7}};
constexpr EnumRow kPhotometricUnit[] = {{"lm", 0}, {"cd", 1}, {"lx", 2}};
constexpr EnumRow kCausticsFalloff[] = {{"None", 0},          {"Linear", 1},       {"Inverse", 2},
                                        {"InverseSquare", 3}, {"InverseCubic", 4}, {"Step", 5}};
constexpr EnumRow kNoiseKind[] = {
    {"None", 0}, {"Illumination", 1}, {"VisibleLight", 2}, {"Both", 3}};
constexpr EnumRow kNoiseType[] = {
    {"Noise", 0}, {"SoftTurbulence", 1}, {"HardTurbulence", 2}, {"WavyTurbulence", 3}};
// The names are digit strings. The kShadow row "ShadowMapSize" defaults to Text("250"), which
// resolves through id 210 to 0.
constexpr EnumRow kShadowMapSize[] = {{"250", 0},  {"500", 1},  {"750", 2},
                                      {"1000", 3}, {"1250", 4}, {"1500", 5},
                                      {"1750", 6}, {"2000", 7}, {"Custom", 8}};
// "Custom" stands last, but its value is 1.
constexpr EnumRow kGlow[] = {
    {"Inactive", 0},      {"Default", 2},       {"CINEMAR4", 3},  {"WideAngle", 4},
    {"ZOOM", 5},          {"HI8", 6},           {"Camcorder", 7}, {"SearchLight", 8},
    {"Artifact", 9},      {"Star1", 10},        {"Star2", 11},    {"Star3", 12},
    {"Purple", 13},       {"FlashLight", 14},   {"Sun1", 15},     {"Sun2", 16},
    {"Grey", 17},         {"Blue1", 18},        {"Blue2", 19},    {"Red", 20},
    {"YellowGreen1", 21}, {"YellowGreen2", 22}, {"Candle", 23},   {"Custom", 1}};
constexpr EnumRow kReflexes[] = {
    {"Inactive", 0}, {"Default", 2},   {"CINEMAR4", 3},    {"WideAngle", 4},   {"ZOOM", 5},
    {"HI8", 6},      {"Camcorder", 7}, {"SearchLight", 8}, {"Artifact", 9},    {"Star1", 10},
    {"Star2", 11},   {"Star3", 12},    {"Purple", 13},     {"FlashLight", 14}, {"Sun1", 15},
    {"Sun2", 16},    {"Custom", 1}};
constexpr EnumRow kLensColor[] = {{"None", 0}, {"LightColor", 2}, {"Custom", 1}};

// Pairs each enum id with its rows. BuildEnumMap creates the value maps in this order.
constexpr EnumRows kEnums[] = {
    {101, kInterpolation}, {201, kLightType},     {202, kVisibility},      {203, kAreaShape},
    {204, kShadowType},    {205, kDetailFalloff}, {206, kPhotometricUnit}, {207, kCausticsFalloff},
    {208, kNoiseKind},     {209, kNoiseType},     {210, kShadowMapSize},   {211, kGlow},
    {212, kReflexes},      {213, kLensColor}};

// ---- light channels ----

struct ParamRow {
  // The parameter name. The mapper stores it upper-cased.
  const char* name;
  // The host parameter id the value is set at. Gradient and knot rows use 0, because FillGradient
  // and ReadGradientKnot handle those rows by key.
  Int32 c4dId;
  // Selects how the value is read. An enum id (101, 201–213) names a table in kEnums. Codes 1002
  // and 1003 equal the shader ids of kShaders.
  Int32 typeCode;
  RowDefault defaultValue;
};

// The short key that a light channel is created under.
struct ChannelRows {
  const char* name;
  std::span<const ParamRow> params;
};

constexpr ParamRow kGeneral[] = {
    {"Type", 90002, 201, Text("Omni")},       {"Color", 90000, 12, Vec(1.0, 1.0, 1.0)},
    {"Intensity", 90001, 5, Real(1.0)},       {"ShadowType", 90003, 204, Text("None")},
    {"Visibility", 90004, 202, Text("None")}, {"NoiIlumination", 90009, 1, Int(0)},
    {"AmbientOnly", 90015, 1, Int(0)},        {"Diffuse", 100018, 1, Int(1)},
    {"Specular", 100019, 1, Int(1)},          {"GIIllumination", 90034, 1, Int(1)},
};

// The "Color" row has typeCode 1002 and the default "LightGRRGB". That text names the entry of
// kDefaultSets built for shader 1002.
constexpr ParamRow kDetails[] = {
    {"UseInner", 90018, 1, Int(1)},
    {"InnerAngle", 90010, 7, Real(0.0)},
    {"OuterAngle", 90011, 7, Real(0.5235987755982988)},
    {"AspectRatio", 90022, 3, Real(1.0)},
    {"Contrast", 90021, 5, Real(0.0)},
    {"ShadowCaster", 100020, 1, Int(0)},
    {"AreaShape", 100015, 203, Text("Rectangle")},
    {"AreaX", 100010, 4, Real(2.0)},
    {"AreaY", 100011, 4, Real(2.0)},
    {"AreaZ", 100012, 4, Real(2.0)},
    {"Samples", 100016, 2, Int(40)},
    {"OnlyZ", 100007, 1, Int(0)},
    {"ShowinRender", 100021, 1, Int(0)},
    {"ShowinReflection", 100022, 1, Int(0)},
    {"ShowInSpecular", 100032, 1, Int(1)},
    {"VisibilityMultiplier", 100028, 5, Real(1.0)},
    {"Falloff", 90014, 205, Text("None")},
    {"InfinitAngle", 100024, 7, Real(0.008726646259971648)},
    {"AddGrain", 100017, 1, Int(0)},
    {"IdenticalNoise", 100029, 1, Int(0)},
    {"FalloffAngle", 100023, 7, Real(3.141592653589793)},
    {"InnerRadius", 90024, 4, Real(0.0)},
    {"Radius", 90025, 4, Real(5.0)},
    {"UseGradient", 90019, 1, Int(0)},
    {"Color", 100025, 1002, Text("LightGRRGB")},
    {"NearClip", 90027, 1, Int(0)},
    {"FarClip", 90028, 1, Int(0)},
    {"NearFrom", 90029, 4, Real(0.0)},
    {"NearTo", 90030, 4, Real(0.1)},
    {"FarFrom", 90031, 4, Real(0.9)},
    {"FarTo", 90032, 4, Real(1.0)},
};

constexpr ParamRow kVisible[] = {
    {"UseFalloff", 70001, 1, Int(1)},
    {"Falloff", 70004, 5, Real(1.0)},
    {"UseEdgeFalloff", 70002, 1, Int(1)},
    {"EdgeFalloff", 70005, 5, Real(0.5)},
    {"ColoredEdge", 70003, 1, Int(0)},
    {"InnerDistance", 70009, 4, Real(0.0)},
    {"OuterDistance", 70027, 4, Real(5.0)},
    {"RelativeScale", 70028, 10, Vec(1.0, 1.0, 1.0)},
    {"SampleDistance", 70020, 4, Real(0.25)},
    {"Brightness", 70019, 5, Real(1.0)},
    {"Dust", 70021, 5, Real(0.0)},
    {"Dithering", 70006, 5, Real(0.0)},
    {"UseGradient", 70000, 1, Int(0)},
    {"Color", 100026, 1002, Text("LightGRRGB")},
    {"Additive", 70022, 1, Int(0)},
    {"AdaptBrightness", 70023, 1, Int(1)},
};

// The "File" row is stored as "FILE" after upper-casing, which is the name IsFileParameter
// compares against. Its empty Text default still becomes a string value.
constexpr ParamRow kPhotometric[] = {
    {"UseIES", 90042, 1, Int(0)},          {"File", 90036, 13, Text("")},
    {"UseIESSize", 90044, 1, Int(0)},      {"Photometric", 90046, 1, Int(0)},
    {"Intensity", 90043, 3, Real(1000.0)}, {"Unit", 90037, 206, Text("cd")},
};

constexpr ParamRow kCaustics[] = {
    {"Surface", 91000, 1, Int(0)},
    {"SurfaceEnergy", 91001, 5, Real(1.0)},
    {"SurfacePhotons", 91002, 2, Int(10000)},
    {"Volume", 91003, 1, Int(0)},
    {"VolumeEnergy", 91004, 5, Real(1.0)},
    {"VolumePhotons", 91005, 2, Int(10000)},
    {"Falloff", 91006, 207, Text("None")},
    {"InnerDistance", 91007, 4, Real(0.0)},
    {"OuterDistance", 91008, 4, Real(10.0)},
};

constexpr ParamRow kNoise[] = {
    {"Kind", 90005, 208, Text("None")},
    {"Type", 60000, 209, Text("SoftTurbulence")},
    {"Octaves", 60001, 2, Int(4)},
    {"Brightness", 60006, 5, Real(0.0)},
    {"Contrast", 60004, 5, Real(1.0)},
    {"VisibilityScale", 60009, 11, Vec(1.0, 1.0, 1.0)},
    {"IlluminationScale", 60003, 3, Real(4.0)},
};

constexpr ParamRow kShadow[] = {
    {"Density", 50001, 5, Real(1.0)},
    {"Color", 50013, 12, Vec(0.0, 0.0, 0.0)},
    {"Transparency", 50008, 1, Int(1)},
    {"ClippingInfluence", 50015, 1, Int(0)},
    {"ShadowMapSize", 1002, 210, Text("250")},
    {"ShadowMapX", 50005, 2, Int(250)},
    {"ShadowMapY", 50006, 2, Int(250)},
    {"SampleRadius", 50007, 2, Int(3)},
    {"AbsoluteBias", 50009, 1, Int(1)},
    {"RelBias", 50000, 5, Real(0.01)},
    {"AbsBias", 50016, 4, Real(0.02)},
    {"ParalellWidth", 50002, 4, Real(5.0)},
    {"OutlineShadow", 50010, 1, Int(0)},
    {"ShadowCone", 50011, 1, Int(0)},
    {"Angle", 50003, 7, Real(1.5707963267948966)},
    {"SoftCone", 50012, 1, Int(1)},
    {"Accuracy", 100004, 5, Real(0.75)},
    {"MinsSmples", 100005, 2, Int(8)},
    {"MaxsSmples", 100006, 2, Int(100)},
};

constexpr ParamRow kLens[] = {
    {"Glow", 80014, 211, Text("Inactive")},
    {"GlowBrightness", 80002, 5, Real(1.0)},
    {"GlowAspectRatio", 80000, 3, Real(1.0)},
    {"Reflexes", 80015, 212, Text("Inactive")},
    {"ReflexBrightness", 80003, 5, Real(1.0)},
    {"ReflexAspectRatio", 80001, 3, Real(1.0)},
    {"Scale", 80004, 5, Real(1.0)},
    {"Rotation", 80005, 7, Real(0.0)},
    {"UseLightParams", 80007, 1, Int(1)},
    {"FadeBehindObjects", 80008, 1, Int(1)},
    {"FadeNearBorders", 80010, 1, Int(0)},
    {"FadeApproachingObjs", 80009, 1, Int(0)},
    {"GlowDistantScale", 80011, 1, Int(0)},
    {"ReflexDistantScale", 80012, 1, Int(0)},
};

// BuildLightChannelMap creates the channels in this order.
constexpr ChannelRows kChannels[] = {{"GEN", kGeneral},     {"DET", kDetails},  {"VIS", kVisible},
                                     {"PHO", kPhotometric}, {"CAU", kCaustics}, {"NOI", kNoise},
                                     {"SHA", kShadow},      {"LEN", kLens}};

// ---- shaders ----

struct ShaderRows {
  // The name the shader map is created under.
  const char* name;
  // The id this shader is known by. The FillGradient code dispatches on ids like these, such as
  // 1002 and 1003.
  Int32 shaderId;
  // The shader id of the parent, or 0 for none. GradientRGB has 1001, which is GradientBase.
  Int32 parentId;
  // Passed to CreateShaderMap as it stands. Every shown row uses 0.
  Int32 thirdValue;
  std::span<const ParamRow> params;
};

// "Knots" has host id 0 and knot type code 1003, which is the combination FillGradient sends to
// AddKnots. Since it has no default, BuildShaderMap adds it without a value.
constexpr ParamRow kGradientRgb[] = {{"Knots", 0, 1003, NoDefault()}};
// The knot fields are read by key in ReadGradientKnot, so each host id is 0. The default
// "SmoothKnot" resolves through enum 101 to 2, which is the same interpolation that DefaultKnot
// uses.
constexpr ParamRow kGradientKnot[] = {{"Color", 0, 12, Vec(0.0, 0.0, 0.0)},
                                      {"Intensity", 0, 5, Real(1.0)},
                                      {"Position", 0, 5, Real(0.5)},
                                      {"Bias", 0, 5, Real(0.5)},
                                      {"Interpol", 0, 101, Text("SmoothKnot")}};

// GradientBase has an empty span, so it gets a map but no parameters.
constexpr ShaderRows kShaders[] = {{"GradientBase", 1001, 0, 0, {}},
                                   {"GradientRGB", 1002, 1001, 0, kGradientRgb},
                                   {"GKRGB", 1003, 0, 0, kGradientKnot}};

// ---- default parameter sets ----

struct DefaultRow {
  const char* name;
  RowDefault value;
};

// A named set of values for the parameters of shaderId. A shader-list parameter refers to the set
// by its name.
struct DefaultSetRows {
  const char* name;
  Int32 shaderId;
  std::span<const DefaultRow> params;
};

// The two knot sets differ only in Position (0.0 here and 1.0 in the second set). Together they
// give a white gradient across the whole range.
constexpr DefaultRow kFirstKnot[] = {{"Color", Vec(1.0, 1.0, 1.0)},
                                     {"Intensity", Real(1.0)},
                                     {"Position", Real(0.0)},
                                     {"Bias", Real(0.5)},
                                     {"Interpol", Text("SmoothKnot")}};
constexpr DefaultRow kSecondKnot[] = {{"Color", Vec(1.0, 1.0, 1.0)},
                                      {"Intensity", Real(1.0)},
                                      {"Position", Real(1.0)},
                                      {"Bias", Real(0.5)},
                                      {"Interpol", Text("SmoothKnot")}};
// A comma-separated list of default-set names. AddKnots splits it on "," and inserts one knot per
// name it finds, in list order.
constexpr DefaultRow kLightGradient[] = {{"Knots", Text("LightGRRGBKnots1,LightGRRGBKnots2")}};

// The knot sets come before LightGRRGB, whose "Knots" text names them.
constexpr DefaultSetRows kDefaultSets[] = {{"LightGRRGBKnots1", 1003, kFirstKnot},
                                           {"LightGRRGBKnots2", 1003, kSecondKnot},
                                           {"LightGRRGB", 1002, kLightGradient}};

}  // namespace

// Builds the string value from UTF-8 text. MakeDefault uses it for every Text default.
GeData MakeStringData(const char* text) {
  return GeData(StringFromUtf8(text));
}

// Creates one value map per entry of kEnums under its enumId and adds the names in table order.
// FindEnumValue later looks the names up here.
void XmlMapper::BuildEnumMap() {
  EnumTable* table = CreateEnumMap(nullptr);
  for (const EnumRows& rows : kEnums) {
    EnumValueMap* values = CreateEnumValueMap(table, rows.enumId);
    for (const EnumRow& row : rows.values)
      AddEnumValue(values, StringFromUtf8(row.name), row.value);
  }
}

// Creates each channel of kChannels and then adds its rows in order. No channel row uses
// NoDefault, so every AddLightParam call receives a typed value.
void XmlMapper::BuildLightChannelMap() {
  LightChannelTable* table = CreateLightChannelMap(nullptr);
  for (const ChannelRows& rows : kChannels) {
    LightChannel* channel = CreateLightChannel(table, StringFromUtf8(rows.name));
    for (const ParamRow& row : rows.params) {
      GeData value = MakeDefault(row.defaultValue);
      AddLightParam(channel, StringFromUtf8(row.name), row.c4dId, row.typeCode, value);
    }
  }
}

// Creates each shader map with its ids, then adds its parameters.
void XmlMapper::BuildShaderMap() {
  const ShaderMapTables tables = CreateShaderMaps(nullptr);
  for (const ShaderRows& rows : kShaders) {
    ShaderMap* shader = CreateShaderMap(tables, StringFromUtf8(rows.name), rows.shaderId,
                                        rows.parentId, rows.thirdValue);
    for (const ParamRow& row : rows.params) {
      // A row without a default uses the overload that takes no value instead of storing an empty
      // GeData. In these tables that is only GradientRGB's "Knots".
      if (row.defaultValue.kind == DefaultKind::None) {
        AddShaderParam(shader, StringFromUtf8(row.name), row.c4dId, row.typeCode);
        continue;
      }
      GeData value = MakeDefault(row.defaultValue);
      AddShaderParam(shader, StringFromUtf8(row.name), row.c4dId, row.typeCode, value);
    }
  }
}

// Creates each named default set for its shader id and adds its values in row order.
void XmlMapper::BuildDefaultMap() {
  DefaultMapEntry* entry = CreateDefaultMap(nullptr);
  for (const DefaultSetRows& rows : kDefaultSets) {
    DefaultValues* set = CreateDefaultValues(entry, StringFromUtf8(rows.name), rows.shaderId);
    for (const DefaultRow& row : rows.params) {
      GeData value = MakeDefault(row.value);
      AddDefaultParam(set, StringFromUtf8(row.name), value);
    }
  }
}
