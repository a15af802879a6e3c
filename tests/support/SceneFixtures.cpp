/*
 * Builds the SceneDesc fixtures that the SceneWriter turns into test files: a small scene touching
 * every section, a two-story house for versions 2.50 and 2.10, a generated grid scene for
 * benchmarks, and a helper that appends one element. MeshBuilder keeps points, Uvw records and
 * polygons in step, because each Face appends exactly one Uvw and one polygon, so Uvw i always
 * belongs to polygon i. Placed and Unplaced create elements with or without a transform.
 * HouseScene210 reuses BuildHouse and then rewrites its result, so it depends on the lights and
 * cameras already being filled.
 */
#include "SceneFixtures.h"

#include <cmath>

namespace vtest {

// Maps each listed version constant to its text. Any other value falls to the default and yields
// "Unknown" rather than failing, and SetHeader stores that text unchanged.
std::string VersionTextOf(int32_t version) {
  switch (version) {
    case kVersion200: return "2.00";
    case kVersion201: return "2.01";
    case kVersion205: return "2.05";
    case kVersion206: return "2.06";
    case kVersion210: return "2.10";
    case kVersion211: return "2.11";
    case kVersion212: return "2.12";
    case kVersion213: return "2.13";
    case kVersion220: return "2.20";
    case kVersion250: return "2.50";
    default: return "Unknown";
  }
}

// Writes an 18-byte header and then width*height pixels of three bytes each, so the size is 18 +
// 3*w*h; MakeTga(4, 4) gives 66 bytes. Width and height are stored little-endian in two bytes
// each, so only their low 16 bits survive; for width 16, byte 12 is 16 and byte 13 is 0.
std::vector<uint8_t> MakeTga(int width, int height) {
  // Header fields not set below, such as the ID length and the colour map fields, stay zero.
  std::vector<uint8_t> tga(18, 0);
  tga[2] = 2;  // uncompressed true colour
  tga[12] = static_cast<uint8_t>(width);
  tga[13] = static_cast<uint8_t>(width >> 8);
  tga[14] = static_cast<uint8_t>(height);
  tga[15] = static_cast<uint8_t>(height >> 8);
  tga[16] = 24;    // bits per pixel
  tga[17] = 0x20;  // top-left origin
  // With the top-left origin bit set, rows are appended from the top. Each pixel is written as
  // blue, green, red.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Mortar lines every fourth row and, shifted per course, every eighth column.
      const bool mortar = (y % 4 == 3) || ((x + ((y / 4) % 2) * 4) % 8 == 7);
      // Worked pixels: at (x=3, y=0), y%4 is 0 and (3+0)%8 is 3, so it is brick (B 40, G 60, R
      // 150). At (x=3, y=4), the second course shifts x by 4, so (3+4)%8 is 7 and the pixel is
      // mortar grey (200, 200, 200).
      const uint8_t b = mortar ? 200 : 40, g = mortar ? 200 : 60, r = mortar ? 200 : 150;
      tga.push_back(b);
      tga.push_back(g);
      tga.push_back(r);
    }
  return tga;
}

namespace {

// Sets only the four format fields. The version text is derived from the version, so the two
// cannot disagree.
void SetHeader(SceneDesc& s, int32_t version, bool doublePrecision, bool longStrings) {
  s.version = version;
  s.versionText = VersionTextOf(version);
  s.doublePrecision = doublePrecision;
  s.longStrings = longStrings;
}

// Adds points and polygons with planar-projected UVs (one UV unit per metre of a centimetre file).
class MeshBuilder {
 public:
  // Holds a reference, so the SceneDesc must outlive the builder. Several builders may append to
  // the same scene in turn.
  explicit MeshBuilder(SceneDesc& s) : s_(s) {}

  // Returns the index the new point receives, which is the old point count. Faces use that index
  // directly.
  int32_t Point(double x, double y, double z) {
    s_.points.push_back({x, y, z});
    return static_cast<int32_t>(s_.points.size() - 1);
  }

  // Chooses a planar projection from the normal of the first three corners and gives every corner
  // UVs in that plane. Ties prefer z, then y. Example: a wall with corners (0,0,0), (100,0,0) and
  // (100,0,100) has edges u=(100,0,0) and v=(100,0,100). This gives ny = |0*100 - 100*100| =
  // 10000, while nx and nz are 0, so UVs come from (a, c)/100: (0,0), (1,0), (1,1). Needs at least
  // three indices.
  void Face(int32_t shader, int32_t element, std::vector<int32_t> idx) {
    // These references into s_.points stay valid because Face itself adds no points. Any
    // mesh.Point calls in the caller's argument list run before Face starts.
    const WVec& p0 = s_.points[idx[0]];
    const WVec& p1 = s_.points[idx[1]];
    const WVec& p2 = s_.points[idx[2]];
    const double ux = p1.a - p0.a, uy = p1.b - p0.b, uz = p1.c - p0.c;
    const double vx = p2.a - p0.a, vy = p2.b - p0.b, vz = p2.c - p0.c;
    // Absolute values make the choice independent of winding. A face and its reversed copy get the
    // same projection.
    const double nx = std::fabs(uy * vz - uz * vy), ny = std::fabs(uz * vx - ux * vz),
                 nz = std::fabs(ux * vy - uy * vx);
    WUvw uvw;
    for (int32_t i : idx) {
      const WVec& p = s_.points[i];
      if (nz >= nx && nz >= ny)
        uvw.corners.push_back({p.a / 100.0, p.b / 100.0});
      else if (ny >= nx)
        uvw.corners.push_back({p.a / 100.0, p.c / 100.0});
      else
        uvw.corners.push_back({p.b / 100.0, p.c / 100.0});
    }
    // The Uvw is pushed before idx is moved into the polygon, so the corner list is read while it
    // is still intact.
    s_.uvws.push_back(std::move(uvw));
    s_.polygons.push_back({shader, element, std::move(idx), {}});
  }

  // An axis-aligned box as six quads.
  void Box(int32_t shader, int32_t element, WVec lo, WVec hi) {
    // Eight fresh points per box, never shared with other boxes: p0 to p3 lie on the lo.c plane
    // and p4 to p7 on the hi.c plane. Each box adds 8 points, 6 Uvw records and 6 polygons.
    const int32_t p0 = Point(lo.a, lo.b, lo.c), p1 = Point(hi.a, lo.b, lo.c);
    const int32_t p2 = Point(hi.a, hi.b, lo.c), p3 = Point(lo.a, hi.b, lo.c);
    const int32_t p4 = Point(lo.a, lo.b, hi.c), p5 = Point(hi.a, lo.b, hi.c);
    const int32_t p6 = Point(hi.a, hi.b, hi.c), p7 = Point(lo.a, hi.b, hi.c);
    // Each face is wound so that the cross product of its first two edges points out of the box.
    // For the bottom face, u=(0,dy,0) and v=(dx,dy,0) give a z component of -dx*dy. For the top
    // face, the same product gives +dx*dy.
    Face(shader, element, {p0, p3, p2, p1});
    Face(shader, element, {p4, p5, p6, p7});
    Face(shader, element, {p0, p1, p5, p4});
    Face(shader, element, {p1, p2, p6, p5});
    Face(shader, element, {p2, p3, p7, p6});
    Face(shader, element, {p3, p0, p4, p7});
  }

 private:
  // A reference member, so the builder cannot be reassigned to another scene.
  SceneDesc& s_;
};

// Marks the element as transformed and uses one name for both name and instanceName. size2 becomes
// a unit scale. Callers overwrite fields afterwards when they need to, as the SmallScene wall
// does.
WElement Placed(int32_t layer, int32_t cls, int32_t story, const char* name, WVec position,
                double angle, WVec size) {
  WElement e;
  e.layer = layer;
  e.cls = cls;
  e.story = story;
  e.hasTransform = true;
  e.name = name;
  e.instanceName = name;
  e.position = position;
  e.angle = angle;
  e.size1 = size;
  e.size2 = {1.0, 1.0, 1.0};
  return e;
}

// Sets only layer, class and story. hasTransform and every other field keep WElement's defaults.
WElement Unplaced(int32_t layer, int32_t cls, int32_t story) {
  WElement e;
  e.layer = layer;
  e.cls = cls;
  e.story = story;
  return e;
}

}  // namespace

// Cross references in this scene index the lists below by position. Polygons use shaders 0 to 3
// and elements 0 to 2. The lamp and cameras name points 0 to 7, and the lamp names element 2.
// There are four shaders but only two Shader Internal records and two parameter lists.
SceneDesc SmallScene(int32_t version, bool doublePrecision, bool longStrings) {
  SceneDesc s;
  SetHeader(s, version, doublePrecision, longStrings);
  s.headerText1 = "VRPA test exporter";
  s.headerText2 = "Small scene";
  s.fileUnit = 2;
  s.unitFactor = 0.01;
  s.headerValue = 7;
  s.boxMin = {-1, -2, -3};
  s.boxMax = {4, 5, 6};
  s.bodyValue = 11;
  s.materialMode = 1;

  s.shaders = {{"Brick", 5, 1, 0.5, 0.25, 0.125},
               {"Glass", 9, 1, 0.75, 0.875, 1.0},
               {"Wood", 2, 3, 0.5, 0.375, 0.25},
               {"Plaster", 1, 0, 1.0, 1.0, 1.0}};
  // The 66-byte 4x4 image. Its name matches the textured Shader Internal and the
  // C4D_SHIMAGE_FILE_3 parameter.
  s.textures = {{"brick.tga", "C:\\Textures\\brick.tga", MakeTga(4, 4), {}}};

  WShaderInternal textured;
  textured.hasTexture = true;
  textured.textureName = "brick.tga";
  textured.angle = 90;
  textured.size1 = 2;
  textured.size2 = 3;
  textured.flag1 = true;
  textured.flag3 = true;
  WShaderInternal surface;
  surface.hasSurface = true;
  surface.value1 = 0.5;
  surface.value2 = 0.25;
  // Surface values run 1 to 11, so each slot holds a distinct number and a shift between slots
  // shows up.
  for (int i = 0; i < 11; ++i) surface.surface[i] = i + 1;
  s.shaderInternals = {textured, surface};

  WParamList brickList;
  // One parameter of each kind: numbers (one with a lower-case name), text, a number table, a text
  // table and an empty entry.
  brickList.params = {WParam::Number("C4D_CHSIZE_HORSIZE", 2.5),
                      WParam::Number("c4d_chsize_versize", 1.5),
                      WParam::Text("C4D_SHIMAGE_FILE_3", "brick.tga"),
                      WParam::NumberTable("C4D_GEN_COLOR", 3, 0, {1, 0.5, 0.25}),
                      WParam::TextTable("Names", 1, 2, {"a", "b"}),
                      WParam::None("C4D_VER_MAIN")};
  s.shaderC4d = {brickList, WParamList{}};

  s.classes = {{1, "Wall"}, {4, "Object"}, {7, "Lamp"}};
  s.stories = {{0, "Ground floor", 0.0, 3.0}, {1, "Upper floor", 3.0, 2.75}};
  s.layers = {"Walls", "Furniture"};

  // The wall overrides Placed's defaults. A non-unit size2, mirror set and an instanceName that
  // differs from its name exercise each field separately.
  WElement wall = Placed(0, 0, 0, "Wall 1", {1, 2, 3}, 90, {1, 2, 3});
  wall.size2 = {4, 5, 6};
  wall.mirror = true;
  wall.instanceName = "WallType";
  // Element 0 is placed. Elements 1 and 2 sit on layer 1 with class indices 1 and 2 and carry no
  // transform.
  s.elements = {wall, Unplaced(1, 1, 1), Unplaced(1, 2, 0)};

  // Point 7 lies off the unit cube. Polygon 3 and the lamp's position and colour points use it.
  s.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
              {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0.5, 0.25, 0.125}};
  // Each Uvw record has as many corners as its polygon: 4, 3, 5 and 2.
  s.uvws = {{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {}},
            {{{0.25, 0.5}, {0.5, 0.5}, {0.5, 0.75}}, {}},
            {{{0, 0}, {1, 0}, {1, 1}, {0.5, 1.5}, {0, 1}}, {}},
            {{{0, 0}, {1, 1}}, {}}};
  s.normals = {{0, 0, 1}, {0, 1, 0}};
  // Polygon 2 has five corners, so the reader splits it into fan triangles. Polygon 3 has only two
  // corners.
  s.polygons = {{0, 0, {0, 1, 2, 3}, {}},
                {1, 1, {4, 5, 6}, {}},
                {2, 0, {0, 1, 2, 6, 3}, {}},
                {3, 2, {6, 7}, {}}};

  WLight lamp;
  lamp.element = 2;
  lamp.kind = 0;
  lamp.name = "Lamp";
  lamp.number = 3;
  lamp.colour = {1.0, 0.5, 0.25};
  lamp.position = {0.5, 0.5, 2};
  lamp.target = {0.5, 0.5, 0};
  lamp.positionPoint = 7;
  lamp.colourPoint = 7;
  lamp.targetPoint = 3;
  lamp.shadow = 1;
  lamp.brightness = 0.75;
  lamp.length = 2;
  lamp.innerAngle = 30;
  lamp.outerAngle = 45;
  lamp.spare = 9;
  lamp.innerDistance = 1;
  lamp.outerDistance = 4;
  lamp.falloff = 0.5;
  lamp.params.params = {WParam::Text("C4D_GEN_TYPE", "Spot"),
                        WParam::Text("C4D_DET_COLOR", "LightGRRGB")};
  WLight sun;
  // Element -1 attaches the sun to no element. Its position and colour fields keep WLight's
  // defaults, and only the point indices are set.
  sun.element = -1;
  sun.kind = 2;
  sun.name = "Sun";
  sun.number = 4;
  sun.positionPoint = 6;
  sun.colourPoint = 2;
  sun.targetPoint = 0;
  s.lights = {lamp, sun};

  s.cameraSets = {"Tour"};
  WCamera view;
  // The view camera belongs to set 0, the only camera set. The side camera leaves its set, names
  // and vectors at WCamera's defaults.
  view.name = "ACCamera_0";
  view.value = 12;
  view.secondName = "Perspective";
  view.position = {1, 2, 3};
  view.target = {0, 0, 0};
  view.positionPoint = 1;
  view.targetPoint = 2;
  view.angle1 = 60;
  view.angle2 = 90;
  view.cameraSet = 0;
  WCamera side;
  side.name = "Side";
  side.value = 13;
  side.positionPoint = 5;
  side.targetPoint = 0;
  side.angle1 = 45;
  s.cameras = {view, side};
  return s;
}

namespace {

// Shared body of the sample building for both file versions.
SceneDesc BuildHouse(int32_t version) {
  // Every enum below lists its entries in the same order as the vector it indexes, so enum values
  // serve directly as shader, class and layer indices.
  SceneDesc s;
  SetHeader(s, version, true, true);
  s.headerText1 = "Vorpa exporter 2.50";
  s.headerText2 = "Small house: two stories, gable roof";
  s.fileUnit = 2;  // centimetres
  s.unitFactor = 0.01;
  s.headerValue = 2025;
  s.materialMode = 1;

  enum Shader { Brick, Concrete, Tiles, Glass, Oak, Plaster, Shade };
  s.shaders = {{"Brick", 10, 1, 0.62, 0.32, 0.22},     {"Concrete", 11, 1, 0.7, 0.7, 0.68},
               {"Roof tiles", 12, 1, 0.45, 0.15, 0.1}, {"Glass", 3, 2, 0.8, 0.9, 1.0},
               {"Oak", 4, 3, 0.65, 0.5, 0.3},          {"Plaster", 5, 0, 0.95, 0.95, 0.92},
               {"Lamp shade", 13, 1, 1.0, 0.97, 0.85}};
  // The photometric text is stored as the bytes of a texture record, beside the two images.
  const std::string ies =
      "IESNA:LM-63-2002\n[TEST] Downlight\nTILT=NONE\n1 1000 1 3 1 1 2 0.1 0.1 0\n1 1 10\n0 45 "
      "90\n0\n400 300 0\n";
  s.textures = {{"brick.tga", "C:\\Projects\\House\\Textures\\brick.tga", MakeTga(16, 16), {}},
                {"oak.tga", "C:\\Projects\\House\\Textures\\oak.tga", MakeTga(8, 8), {}},
                {"downlight.ies",
                 "C:\\Projects\\House\\IES\\downlight.ies",
                 std::vector<uint8_t>(ies.begin(), ies.end()),
                 {}}};

  // One Shader Internal per shader, in shader order. Brick and Oak get textures, and Oak is
  // rotated by 90. Every record has a surface whose slot 0 is 1.0, slots 1 to 3 are the shader's
  // red value and slot k beyond that is 0.1*k. For Brick that is 1, 0.62, 0.62, 0.62, 0.4, 0.5 and
  // so on up to 1.0.
  for (size_t i = 0; i < s.shaders.size(); ++i) {
    WShaderInternal si;
    if (i == Brick || i == Oak) {
      si.hasTexture = true;
      si.textureName = i == Brick ? "brick.tga" : "oak.tga";
      si.angle = i == Oak ? 90 : 0;
      si.size1 = 100;
      si.size2 = i == Brick ? 50 : 100;
      si.flag1 = true;
    }
    si.hasSurface = true;
    si.value1 = 0.2;
    si.value2 = i == Glass ? 0.8 : 0.0;
    for (int k = 0; k < 11; ++k)
      si.surface[k] = k == 0 ? 1.0 : (k >= 1 && k <= 3 ? s.shaders[i].red : 0.1 * k);
    s.shaderInternals.push_back(si);
  }

  // Glass gets an empty list. Only Brick also names its image file.
  for (size_t i = 0; i < s.shaders.size(); ++i) {
    WParamList list;
    if (i != Glass)
      list.params = {WParam::Number("C4D_VER_MAIN", 2025),
                     WParam::Number("C4D_VER_SUB", 0),
                     WParam::Number("C4D_CHSIZE_HORSIZE", 100),
                     WParam::Number("C4D_CHSIZE_VERSIZE", i == Brick ? 50 : 100),
                     WParam::Number("C4D_CHSIZE_DEPSIZE", 0),
                     WParam::Number("C4D_CHSIZE_ANGLE", i == Oak ? 90 : 0),
                     WParam::Number("C4D_CHSIZE_KEEPPROP", 1),
                     WParam::Number("C4D_CHSIZE_RANDORIG", 0)};
    if (i == Brick) list.params.push_back(WParam::Text("C4D_SHIMAGE_FILE", "brick.tga"));
    s.shaderC4d.push_back(list);
  }

  // Class indices, not class types. Furniture is index 5 with type 44.
  enum Class { Wall, Slab, Roof, Window, Door, Furniture, Lamp };
  s.classes = {{1, "Wall"}, {2, "Slab"},       {3, "Roof"}, {4, "Window"},
               {5, "Door"}, {44, "Furniture"}, {7, "Lamp"}};
  s.stories = {{0, "Ground floor", 0.0, 300.0}, {1, "Upper floor", 300.0, 300.0}};
  enum Layer { Structure, Openings, Interior, Lighting };
  s.layers = {"Structure", "Openings", "Interior", "Lighting"};

  MeshBuilder mesh(s);
  const double W = 1000, D = 800, H = 300, T = 25;
  // Returns the new element's index, so boxes added right after it can name that element.
  auto element = [&s](WElement e) {
    s.elements.push_back(std::move(e));
    return static_cast<int32_t>(s.elements.size() - 1);
  };

  // Front and back walls span the full width, while the side walls fit between them, so the boxes
  // do not overlap. For story 1, z0 is 300: walls run from 300 to 600 and the slab from 280 to
  // 300.
  for (int story = 0; story < 2; ++story) {
    const double z0 = story * H;
    const int32_t walls = element(Unplaced(Structure, Wall, story));
    mesh.Box(Brick, walls, {0, 0, z0}, {W, T, z0 + H});
    mesh.Box(Brick, walls, {0, D - T, z0}, {W, D, z0 + H});
    mesh.Box(Brick, walls, {0, T, z0}, {T, D - T, z0 + H});
    mesh.Box(Brick, walls, {W - T, T, z0}, {W, D - T, z0 + H});
    const int32_t inner = element(Unplaced(Structure, Wall, story));
    mesh.Box(Plaster, inner, {W / 2 - 6, T, z0}, {W / 2 + 6, D - T, z0 + H});
    const int32_t slab = element(Unplaced(Structure, Slab, story));
    mesh.Box(Concrete, slab, {0, 0, z0 - 20}, {W, D, z0});
  }

  // Gable roof: two sloped quads and two pentagon gable ends (split into triangles by the reader).
  const int32_t roof = element(Unplaced(Structure, Roof, 1));
  // The eaves sit at 600 and the ridge at 850. Each sloped quad runs from one eave edge up to the
  // ridge line.
  const double top = 2 * H, ridge = top + 250;
  const int32_t a0 = mesh.Point(0, 0, top), a1 = mesh.Point(W, 0, top), a2 = mesh.Point(W, D, top),
                a3 = mesh.Point(0, D, top);
  const int32_t r0 = mesh.Point(0, D / 2, ridge), r1 = mesh.Point(W, D / 2, ridge);
  mesh.Face(Tiles, roof, {a0, a1, r1, r0});
  mesh.Face(Tiles, roof, {a2, a3, r0, r1});
  // Each gable end is a pentagon starting 50 below the eaves. Its normal is along x, so Face
  // projects it onto (b, c). The points are created anew and are not shared with the roof quads.
  for (double x : {0.0, W})
    mesh.Face(Brick, roof,
              {mesh.Point(x, 0, top - 50), mesh.Point(x, D, top - 50), mesh.Point(x, D, top),
               mesh.Point(x, D / 2, ridge), mesh.Point(x, 0, top)});

  // Windows (four, one name: instances), doors, furniture and lamps.
  for (int i = 0; i < 4; ++i) {
    const int story = i / 2;
    const double x = 200 + (i % 2) * 500, z = story * H + 90;
    const int32_t e =
        element(Placed(Openings, Window, story, "Window 120x140", {x, 0, z}, 0, {120, T, 140}));
    mesh.Box(Oak, e, {x, -2, z}, {x + 120, T + 2, z + 10});
    mesh.Face(Glass, e,
              {mesh.Point(x, T / 2, z + 10), mesh.Point(x + 120, T / 2, z + 10),
               mesh.Point(x + 120, T / 2, z + 140), mesh.Point(x, T / 2, z + 140)});
  }
  // Front door at y=0 with angle 0, back door at y=775 with angle 180.
  for (int i = 0; i < 2; ++i) {
    const double x = 450, y = i == 0 ? 0 : D - T, z = 0;
    const int32_t e =
        element(Placed(Openings, Door, 0, "Door 90x210", {x, y, z}, i * 180, {90, T, 210}));
    mesh.Box(Oak, e, {x, y - 2, z}, {x + 90, y + T + 2, z + 210});
  }
  // Chairs at x 250 or 370 and y 300 or 450, with angles 0, 90, 180 and 270. Each has a 5-high
  // seat at z 40 and a 5-wide back from 45 to 90.
  for (int i = 0; i < 4; ++i) {
    const double x = 250 + (i % 2) * 120, y = 300 + (i / 2) * 150;
    const int32_t e =
        element(Placed(Interior, Furniture, 0, "Chair", {x, y, 0}, i * 90, {45, 45, 90}));
    mesh.Box(Oak, e, {x, y, 40}, {x + 45, y + 45, 45});
    mesh.Box(Oak, e, {x, y, 45}, {x + 5, y + 45, 90});
  }
  const int32_t table =
      element(Placed(Interior, Furniture, 0, "Table", {280, 330, 0}, 0, {160, 90, 75}));
  mesh.Box(Oak, table, {280, 330, 70}, {440, 420, 75});
  // The sofa has no placement. It is on story 1, and its box sits at z 300 to 340.
  WElement sofa = Unplaced(Interior, Furniture, 1);  // furniture without placement
  const int32_t sofaIndex = element(sofa);
  mesh.Box(Plaster, sofaIndex, {600, 400, 300}, {800, 480, 340});
  int32_t lamps[2];
  // Lamp 0 hangs at (250, 400, 260) on story 0 and lamp 1 at (750, 400, 560) on story 1. Their
  // element indices are kept for the lights.
  for (int i = 0; i < 2; ++i) {
    const double x = 250 + i * 500, y = D / 2, z = (i + 1) * H - 40;
    lamps[i] = element(Placed(Lighting, Lamp, i, "Ceiling lamp", {x, y, z}, 0, {30, 30, 30}));
    mesh.Box(Shade, lamps[i], {x - 15, y - 15, z}, {x + 15, y + 15, z + 30});
  }
  s.normals = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  // The lower bound is the slab's underside at -20, and the upper bound is the ridge at 850.
  s.boxMin = {0, 0, -20};
  s.boxMax = {W, D, ridge};

  auto light = [&](int32_t elementIndex, int32_t kind, const char* name, WVec pos, WVec target) {
    WLight l;
    l.element = elementIndex;
    l.kind = kind;
    l.name = name;
    l.number = static_cast<int32_t>(s.lights.size()) + 1;
    l.colour = {1.0, 0.95, 0.85};
    l.position = pos;
    l.target = target;
    l.shadow = 1;
    l.brightness = 1.0;
    l.length = 20;
    l.innerAngle = 25;
    l.outerAngle = 40;
    l.innerDistance = 50;
    l.outerDistance = 800;
    l.falloff = 1;
    return l;
  };
  WLight lamp1 = light(lamps[0], 0, "Ceiling lamp", {250, D / 2, H - 45}, {250, D / 2, 0});
  lamp1.params.params = {WParam::Number("C4D_VER_MAIN", 2025),
                         WParam::Text("C4D_GEN_TYPE", "Omni"),
                         WParam::NumberTable("C4D_GEN_COLOR", 3, 1, {1.0, 0.9, 0.75}),
                         WParam::Number("C4D_DET_USEGRADIENT", 1),
                         WParam::Text("C4D_DET_COLOR", "LightGRRGB"),
                         WParam::Text("C4D_DET_FALLOFF", "InverseSquare"),
                         WParam::Number("C4D_DET_RADIUS", 600)};
  WLight lamp2 = light(lamps[1], 0, "Ceiling lamp", {750, D / 2, 2 * H - 45}, {750, D / 2, H});
  lamp2.params.params = {
      WParam::Number("C4D_VER_MAIN", 2025),     WParam::Text("C4D_GEN_TYPE", "IES"),
      WParam::Number("C4D_PHO_USEIES", 1),      WParam::Text("C4D_PHO_FILE", "downlight.ies"),
      WParam::Number("C4D_PHO_INTENSITY", 800), WParam::Text("C4D_PHO_UNIT", "cd")};
  // The sun belongs to no element. Its inner and outer angles are zeroed after the shared
  // defaults.
  WLight sun = light(-1, 2, "Sun", {-2000, -3000, 4000}, {W / 2, D / 2, 0});
  sun.innerAngle = 0;
  sun.outerAngle = 0;
  WLight garden = light(-1, 1, "Garden spot", {W + 300, -300, 250}, {W / 2, 0, 100});
  // The parameters link by number: C4D_VIS_COLOR names "21", KNOTS_21 lists "22,23", and those
  // suffixes select the two colour and position entries.
  garden.params.params = {WParam::Text("C4D_GEN_TYPE", "Spot"),
                          WParam::Number("C4D_VIS_USEGRADIENT", 1),
                          WParam::Text("C4D_VIS_COLOR", "21"),
                          WParam::Text("C4D_GRADIENTRGB_KNOTS_21", "22,23"),
                          WParam::NumberTable("C4D_GKRGB_COLOR_22", 3, 1, {1.0, 0.8, 0.6}),
                          WParam::Number("C4D_GKRGB_POSITION_22", 0.0),
                          WParam::NumberTable("C4D_GKRGB_COLOR_23", 3, 1, {0.2, 0.2, 0.6}),
                          WParam::Number("C4D_GKRGB_POSITION_23", 1.0),
                          WParam::Text("C4D_GKRGB_INTERPOL_23", "Linear")};
  s.lights = {lamp1, lamp2, sun, garden};

  s.cameraSets = {"Walkthrough"};
  // secondName repeats the name, and angle2 is three quarters of angle1, so 60 gives 45.
  auto camera = [](const char* name, int32_t value, int32_t set, WVec pos, WVec target,
                   double angle) {
    WCamera c;
    c.name = name;
    c.value = value;
    c.secondName = name;
    c.position = pos;
    c.target = target;
    c.angle1 = angle;
    c.angle2 = angle * 0.75;
    c.cameraSet = set;
    return c;
  };
  // Only ACCamera_0 is outside any set (-1). The other two belong to set 0, "Walkthrough".
  s.cameras = {camera("ACCamera_0", 0, -1, {-800, -1200, 900}, {W / 2, D / 2, 250}, 50),
               camera("Entrance", 1, 0, {495, -600, 165}, {495, 400, 150}, 60),
               camera("Living room", 2, 0, {900, 700, 160}, {250, 300, 100}, 70)};
  return s;
}

}  // namespace

SceneDesc HouseScene() {
  return BuildHouse(kVersion250);
}

// Removes what a 2.10 file lacks: Shader C4D lists, camera sets and light parameter lists. It then
// appends Point records after all mesh points, so existing polygon indices stay valid. Four lights
// add three points each and three cameras add two, 18 points in all. A light's colour is stored as
// a point too.
SceneDesc HouseScene210() {
  SceneDesc s = BuildHouse(kVersion210);
  s.headerText1 = "Vorpa exporter 2.10";
  s.shaderC4d.clear();
  s.cameraSets.clear();
  // Old files place lights and cameras through Point records; add those points.
  MeshBuilder mesh(s);
  for (WLight& l : s.lights) {
    l.params.params.clear();
    l.positionPoint = mesh.Point(l.position.a, l.position.b, l.position.c);
    l.colourPoint = mesh.Point(l.colour.a, l.colour.b, l.colour.c);
    l.targetPoint = mesh.Point(l.target.a, l.target.b, l.target.c);
  }
  for (WCamera& c : s.cameras) {
    c.positionPoint = mesh.Point(c.position.a, c.position.b, c.position.c);
    c.targetPoint = mesh.Point(c.target.a, c.target.b, c.target.c);
  }
  return s;
}

// Every element is placed, but every fourth (e%4 == 0) then drops its transform. Elements with e%3
// == 0 are named "Item" and the rest "Part". elements must be at least one, because polygons take
// i % elements.
SceneDesc LargeScene(int32_t polygons, int32_t elements, bool doublePrecision) {
  SceneDesc s;
  SetHeader(s, kVersion250, doublePrecision, true);
  s.headerText2 = "Generated large scene";
  s.shaders = {{"A", 1, 1, 1, 0, 0}, {"B", 2, 1, 0, 1, 0}, {"C", 3, 0, 0, 0, 1}};
  s.shaderInternals.resize(3);
  s.shaderC4d.resize(3);
  s.classes = {{1, "Wall"}, {4, "Object"}};
  s.stories = {{0, "Ground", 0, 300}};
  s.layers = {"Layer"};
  for (int32_t e = 0; e < elements; ++e) {
    WElement el =
        Placed(0, e % 2, 0, e % 3 ? "Part" : "Item", {double(e), 0, 0}, e % 360, {1, 1, 1});
    el.hasTransform = e % 4 != 0;
    s.elements.push_back(el);
  }

  // A grid of points; polygons walk the grid cells as quads, with every fifth a pentagon and every
  // seventh a hexagon (using neighbouring grid points), so that n-gons add fan triangles.
  const int32_t side = static_cast<int32_t>(std::sqrt(static_cast<double>(polygons))) + 2;
  // side is floor(sqrt(polygons)) + 2. The two spare columns and rows let pentagons and hexagons
  // reach x+2 and y+1. For 100 polygons, side is 12, giving 144 points and 10x10 cells.
  s.points.reserve(static_cast<size_t>(side) * side);
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) s.points.push_back({x * 10.0, y * 10.0, (x * y) % 7 * 1.0});
  s.polygons.reserve(polygons);
  s.uvws.reserve(polygons);
  for (int32_t i = 0; i < polygons; ++i) {
    // Cells wrap once the (side-2)^2 cells are used. For 50 polygons, side is 9, giving 49 cells,
    // so polygon 49 reuses cell 0.
    const int32_t x = i % (side - 2), y = (i / (side - 2)) % (side - 2);
    const int32_t p = y * side + x;
    std::vector<int32_t> idx = {p, p + 1, p + side + 1, p + side};
    // i%5 is tested first, so i=0 and i=35 are pentagons while i=7 is a hexagon.
    if (i % 5 == 0)
      idx = {p, p + 1, p + 2, p + side + 1, p + side};
    else if (i % 7 == 0)
      idx = {p, p + 1, p + 2, p + side + 2, p + side + 1, p + side};
    WUvw uvw;
    uvw.corners.reserve(idx.size());
    // UVs are the point's grid column and row times 0.1.
    for (int32_t k : idx) uvw.corners.push_back({(k % side) * 0.1, (k / side) * 0.1});
    s.uvws.push_back(std::move(uvw));
    s.polygons.push_back({i % 3, i % elements, std::move(idx), {}});
  }
  s.normals = {{0, 0, 1}};
  return s;
}

// A new element on the first layer, class and story with one quad in a new shader.
void AddElement(SceneDesc& scene, const char* shader) {
  // Appends an empty Shader Internal and parameter list with the shader, so all three shader lists
  // keep the same length. The new points go after all existing ones, so first equals the old point
  // count. The quad is 60 by 60 at z=600, and its Uvw is pushed with it to stay aligned.
  scene.shaders.push_back({shader, 20, 1, 0.7, 0.45, 0.2});
  scene.shaderInternals.emplace_back();
  scene.shaderC4d.emplace_back();
  WElement element;
  scene.elements.push_back(element);
  const int32_t first = static_cast<int32_t>(scene.points.size());
  scene.points.insert(scene.points.end(),
                      {{700, 300, 600}, {760, 300, 600}, {760, 360, 600}, {700, 360, 600}});
  scene.uvws.push_back({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {}});
  scene.polygons.push_back({static_cast<int32_t>(scene.shaders.size() - 1),
                            static_cast<int32_t>(scene.elements.size() - 1),
                            {first, first + 1, first + 2, first + 3},
                            {}});
}

}  // namespace vtest
