// SceneWriter: writes Vorpa scene files ("VRPABIN", suffix "VORPA") of every version from a compact
// description. Plain C++ without the host or the module, so tests, the sample program, the fuzz seeds
// and the benchmark generator can all use it, and so that it checks the reader against an independent
// picture of the format.
//
// The description holds what a file holds, record by record. Counts written in the file follow the
// vectors unless an override says otherwise; overrides exist so that tests can write hostile files
// (lying counts, negative lengths, huge sizes) without patching bytes by hand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vtest {

// Format versions as the header stores them.
enum : int32_t {
  kVersion200 = 20000,
  kVersion201 = 20001,
  kVersion205 = 20005,
  kVersion206 = 20006,
  kVersion210 = 20010,
  kVersion211 = 20011,
  kVersion212 = 20012,
  kVersion213 = 20013,
  kVersion220 = 20200,
  kVersion250 = 20500,
};

// The six versions a reader accepts, oldest first.
inline constexpr std::array<int32_t, 6> kAcceptedVersions = {kVersion210, kVersion211, kVersion212,
                                                             kVersion213, kVersion220, kVersion250};

// A String or Text of the file: Int32 byte count, then the bytes. The bytes are `text` exactly (add
// "\0" padding to the std::string to write a terminator); `declared` replaces the written count.
struct WStr {
  std::string text;
  std::optional<int32_t> declared;

  WStr() = default;
  WStr(const char* s) : text(s) {}
  WStr(std::string s) : text(std::move(s)) {}
  WStr(std::string s, int32_t declaredCount) : text(std::move(s)), declared(declaredCount) {}
};

// Three Floats in file component order (first, second, third).
struct WVec {
  double a = 0.0, b = 0.0, c = 0.0;
};

// One parameter record. kind 0 none, 1 number, 2 text, 4 table of texts, any other a table of numbers.
// Table items are written as given (rows x max(columns, 1) of them for a truthful file).
struct WParam {
  WStr name;
  int32_t kind = 0;
  double number = 0.0;
  WStr text;
  int32_t rows = 0;
  int32_t columns = 0;
  std::vector<double> numbers;  // table of numbers
  std::vector<WStr> texts;      // table of texts (kind 4)

  static WParam None(WStr name);
  static WParam Number(WStr name, double value);
  static WParam Text(WStr name, WStr value);
  static WParam NumberTable(WStr name, int32_t rows, int32_t columns, std::vector<double> values,
                            int32_t kind = 3);
  static WParam TextTable(WStr name, int32_t rows, int32_t columns, std::vector<WStr> values);
};

struct WParamList {
  std::vector<WParam> params;
  std::optional<int32_t> declaredCount;
};

struct WShader {
  WStr name;
  int32_t number = 0;
  int32_t kind = 0;
  double red = 0.0, green = 0.0, blue = 0.0;
};

struct WTexture {
  std::string name;  // written into the 32-byte field, cut at 32 bytes, zero-padded
  WStr path;
  std::vector<uint8_t> image;
  std::optional<uint32_t> declaredSize;
};

struct WShaderInternal {
  bool hasTexture = false;
  WStr textureName;
  double angle = 0.0;  // degrees
  double size1 = 0.0, size2 = 0.0;
  bool flag1 = false, flag2 = false, flag3 = false, flag4 = false;  // flags 3 and 4 from 2.11 on
  bool hasSurface = false;
  double value1 = 0.0, value2 = 0.0;
  std::array<double, 11> surface{};
};

struct WClass {
  int32_t type = 0;  // written from 2.12 on
  WStr name;
};

struct WStory {
  int32_t value = 0;
  WStr name;
  double a = 0.0, b = 0.0;
};

struct WElement {
  int32_t layer = 0, cls = 0, story = 0;
  WStr instanceName;  // 2.50: before the transform flag; 2.11 to 2.20: last field of the transform
  bool hasTransform = false;
  WStr name;
  WVec position;
  double angle = 0.0;  // degrees
  WVec size1, size2;
  bool mirror = false;
  bool flag = true;  // from 2.20 on
};

struct WUvw {
  std::vector<std::pair<double, double>> corners;
  std::optional<int32_t> declaredCount;
};

struct WPolygon {
  int32_t shader = 0, element = 0;
  std::vector<int32_t> points;
  std::optional<int32_t> declaredCount;
};

struct WLight {
  int32_t element = -1;  // 2.20 on
  int32_t kind = 0;
  WStr name;
  int32_t number = 0;                                           // 2.20 on
  int32_t skipped1 = 0, skipped2 = 0;                           // before 2.20
  WVec colour, position, target;                                // 2.20 on
  int32_t positionPoint = 0, colourPoint = 0, targetPoint = 0;  // before 2.20
  int32_t shadow = 0;
  double brightness = 1.0;
  double length = 0.0;
  double innerAngle = 0.0, outerAngle = 0.0;  // degrees
  double spare = 0.0;
  double innerDistance = 0.0, outerDistance = 0.0;
  double falloff = 0.0;
  WParamList params;  // 2.20 on
};

struct WCamera {
  WStr name;
  int32_t value = 0;                           // 2.20 on
  WStr secondName;                             // 2.20 on
  WVec position, target;                       // 2.20 on
  int32_t positionPoint = 0, targetPoint = 0;  // before 2.20
  double angle1 = 0.0, angle2 = 0.0;           // degrees; angle 2 from 2.20 on
  int32_t cameraSet = -1;                      // 2.20 on
};

// Trailer order of the fifteen section counts.
enum SectionIndex : int {
  kSecShader,
  kSecTexture,
  kSecShaderInternal,
  kSecShaderC4d,
  kSecClass,
  kSecStory,
  kSecLayer,
  kSecElement,
  kSecPoint,
  kSecUvw,
  kSecNormal,
  kSecPolygon,
  kSecLight,
  kSecCameraSet,
  kSecCamera,
  kSectionCount
};

struct SceneDesc {
  // Header.
  int32_t version = kVersion250;
  std::array<uint8_t, 8> magic = {'V', 'R', 'P', 'A', 'B', 'I', 'N', 0};
  std::array<uint8_t, 256> headerBlock{};
  WStr headerText1 = "Vorpa exporter";
  WStr headerText2 = "Test scene";
  std::string versionText = "2.50";  // eight-byte field from 2.13 on, zero-padded
  bool doublePrecision = true;
  bool reserved1 = false;
  bool longStrings = true;
  int32_t fileUnit = 2;
  double unitFactor = 1.0;
  bool reserved2 = false;
  int32_t headerValue = 0;  // from 2.11 on

  // Body.
  WVec boxMin, boxMax;
  int32_t bodyValue = 0;
  int32_t materialMode = 0;  // 2.20 on
  std::vector<WShader> shaders;
  std::vector<WTexture> textures;
  std::vector<WShaderInternal> shaderInternals;
  std::vector<WParamList> shaderC4d;  // 2.20 on
  std::vector<WClass> classes;
  std::vector<WStory> stories;
  std::vector<WStr> layers;
  std::vector<WElement> elements;
  std::vector<WVec> points;
  std::vector<WUvw> uvws;
  std::vector<WVec> normals;
  std::vector<WPolygon> polygons;
  std::vector<WLight> lights;
  std::vector<WStr> cameraSets;  // 2.20 on
  std::vector<WCamera> cameras;

  // Trailer: replaces the counts taken from the vectors (all fifteen, in trailer order; a 13-count
  // file drops the Shader C4D and CameraSet entries).
  std::optional<std::array<int32_t, kSectionCount>> trailer;
};

// True when the version's file carries 15 counts and the Shader C4D and CameraSet sections.
bool HasLongTrailer(int32_t version);
// The bytes of the version's trailer.
size_t TrailerBytes(int32_t version);

// The fifteen counts the writer puts in the trailer (before dropping the two of a 13-count file).
std::array<int32_t, kSectionCount> TrailerCounts(const SceneDesc& scene);

// The whole file as bytes.
std::vector<uint8_t> WriteScene(const SceneDesc& scene);

// Writes the bytes to a file; true on success.
bool WriteBytesToFile(const std::vector<uint8_t>& bytes, const std::string& path);
bool WriteSceneFile(const SceneDesc& scene, const std::string& path);

}  // namespace vtest
