// The scene tables: the records one read of a scene file leaves for the builders, and the counts
// and header values that go with them. The reader (VORPA_import_c4d_Loader.h) fills them; the
// builders read them, and only the scene lookup tables write into them (the instance groups).
//
// What the tables guarantee once a read answered 0:
//   - lengths are multiplied by the import scale, angles are radians;
//   - box corners and element positions hold the file's (first, third, second) components, every
//     other vector is in file order;
//   - every index in a record lies inside the table it names (a light's element and a camera's
//     set may also be -1);
//   - the runtime polygon and vertex-reference counts of shaders, elements, classes, stories and
//     layers count exactly the Polygon records that name them;
//   - the Uvw and Polygon tables hold uvwWritten and polygonsWritten records (n-gons as fans of
//     triangles), record by record of the same file corner counts unless uvwCornersDiffer, in tables of uvwCapacity and polygonCapacity records; the Polygon table has room
//     for at least as many records as the Uvw section writes where the file's bytes allow it, and
//     the records past polygonsWritten are zero.
// Loader::ValidateTables checks the limits of the indices and counts.
#pragma once

#include "c4d_string.h"
#include "c4d_types.h"

#include "VORPA_import_c4d_XmlParam.h"

// Section indices in trailer order.
enum LoaderSection : Int32 {
  SECTION_SHADER = 0,
  SECTION_TEXTURE,
  SECTION_SHADER_INTERNAL,
  SECTION_SHADER_C4D,
  SECTION_CLASS,
  SECTION_STORY,
  SECTION_LAYER,
  SECTION_ELEMENT,
  SECTION_POINT,
  SECTION_UVW,
  SECTION_NORMAL,
  SECTION_POLYGON,
  SECTION_LIGHT,
  SECTION_CAMERA_SET,
  SECTION_CAMERA,
  SECTION_COUNT
};

// Format versions as the header stores them.
constexpr Int32 kSceneVersion210 = 20010;
constexpr Int32 kSceneVersion211 = 20011;
constexpr Int32 kSceneVersion212 = 20012;
constexpr Int32 kSceneVersion213 = 20013;
constexpr Int32 kSceneVersion220 = 20200;
constexpr Int32 kSceneVersion250 = 20500;

// Class types (ClassRecord::classType) that mark the elements of their class that come without a
// transform: windows, doors and skylights set the element's class flag, lamps its lights flag.
constexpr Int32 kClassTypeWindow = 4;
constexpr Int32 kClassTypeDoor = 5;
constexpr Int32 kClassTypeLamp = 7;
constexpr Int32 kClassTypeSkylight = 44;

// Light kinds of the scene file, and the host light types that a LightRecord stores for them:
// parallel for file kind 0, spot for file kind 2, omni for any other.
constexpr Int32 kFileLightKindParallel = 0;
constexpr Int32 kFileLightKindSpot = 2;
constexpr Int32 kLightTypeOmni = 0;
constexpr Int32 kLightTypeSpot = 1;
constexpr Int32 kLightTypeParallel = 4;

struct ShaderRecord {
  String name;
  Float64 red, green, blue;
  Int32 polygonCount;    // runtime
  Int32 vertexRefCount;  // runtime
  Int32 number;
  Int32 kind;  // 0 to 3
};

struct TextureRecord {
  String name;      // from the 32-byte field
  String path;      // as read
  String fileName;  // last component of the path
  String stem;      // file name without its suffix
  UInt32 size;      // bytes of the image block with the same index
};

struct ShaderInternalRecord {
  Bool hasTexture;
  String textureName;
  Float64 angle;  // radians, sign inverted
  Float64 size1, size2;
  Float64 spare1;                   // 0
  Bool flag1, flag2, flag3, flag4;  // flags 3 and 4 false before 2.11
  Bool hasSurface;
  Float64 value1, value2;
  Float64 spare2;  // 0
  Float64 surface[11];
};

struct ClassRecord {
  Int32 classType;  // -1 before 2.12
  String name;
  Int32 polygonCount;    // runtime
  Int32 vertexRefCount;  // runtime
};

struct StoryRecord {
  Int32 value;
  String name;
  Float64 value1, value2;  // as read, not scaled
  Int32 polygonCount;      // runtime
  Int32 vertexRefCount;    // runtime
};

struct LayerRecord {
  String name;
  Int32 polygonCount;    // runtime
  Int32 vertexRefCount;  // runtime
};

struct ElementRecord {
  Int32 polygonCount;    // runtime
  Int32 vertexRefCount;  // runtime
  Int32 instanceGroup;   // -1 after reading; set by the scene lookup tables
  Int32 layerIndex, classIndex, storyIndex;
  String instanceName;
  Bool classFlag;  // no transform and a class of a window, door or skylight type
  Bool hasTransform;
  Bool flag;        // from 2.20 on as read; true before; false without a transform
  Bool lightsFlag;  // a light names the element, or (without transform) its class is of lamp type
  String name;
  Vector position;  // scaled; file components (first, third, second)
  Float64 angle;    // radians
  Vector size1;     // scaled, file order
  Bool mirror;
  Vector size2;  // scaled, file order
};

// One UV polygon: (u x s, v x -s, 0) per corner, s the UV scale. A triangle's fourth corner is unused.
struct UvwPolygonRecord {
  Int32 cornerCount;      // 3 or 4
  Int32 fileCornerCount;  // the corners of the file record it comes from (more for a fan)
  Vector corners[4];
};

// One polygon; a triangle's fourth point index is unused.
struct PolygonRecord {
  Int32 shaderIndex;
  Int32 elementIndex;
  Int32 cornerCount;  // 3 or 4
  Int32 points[4];
};

struct LightRecord {
  Int32 elementIndex;  // -1: no element
  String name;
  Vector position;  // scaled
  Vector target;    // scaled
  Int32 kind;       // host light type: kLightTypeParallel, kLightTypeSpot or kLightTypeOmni
  Int32 shadowType;
  Vector colour;
  Float64 brightness;
  Float64 length;                  // scaled
  Float64 innerAngle, outerAngle;  // radians
  Float64 spare;
  Float64 innerDistance, outerDistance;  // scaled
  Float64 falloff;
  XmlParamList params;
  Int32 number;         // -1 before 2.20
  Int32 instanceGroup;  // -1 after reading; set by the scene lookup tables
};

struct CameraRecord {
  String name;
  Vector position;         // scaled
  Vector target;           // scaled
  Float64 angle1, angle2;  // radians
  Int32 cameraSet;         // -1: no set
  String secondName;
  Int32 value;  // -1 before 2.20
};

// The engine material parameters of one Shader C4D list, which the material builder finds; the
// reader makes one zeroed record per list.
struct EngineMaterialInfo {
  Int32 hostMainVersion;
  Int32 hostSubVersion;
  Float64 horizontalSize;
  Float64 verticalSize;
  Float64 depthSize;
  Float64 textureAngle;  // radians
  Bool keepProportions;
  Bool randomOrigin;
  Bool grass;
  Bool fromLibraryFile;  // the material of this index was copied from the library's file
  Bool sizesComplete;    // at least 7 of the 8 size and version parameters were found (distinct)
  Bool paramsRead;       // the entry's parameters were read in this import
};

// The tables of one read, their counts, and the header and trailer values.
struct SceneTables {
  Int32 shaderKindCounts[4] = {};  // records of kind 3, 2, 1, 0
  Int32 bodyValue = 0;
  Int32 highestKind1Number = 0;

  // Records read (and written, for the split sections).
  Int32 shadersRead = 0;
  Int32 texturesRead = 0;
  Int32 shaderInternalsRead = 0;
  Int32 shaderC4dRead = 0;
  // Shader C4D lists kept in their table: those of a Shader record. The lists beyond the Shader
  // records have no name and no material; they are read and dropped, so an empty one costs nothing.
  Int32 shaderC4dKept = 0;
  Int32 classesRead = 0;
  Int32 storiesRead = 0;
  Int32 layersRead = 0;
  Int32 elementsRead = 0;
  Int32 pointsRead = 0;
  Int32 uvwWritten = 0;
  Int32 normalsRead = 0;
  Int32 polygonsWritten = 0;
  // True when a Polygon record's corner count differs from that of the Uvw record in the same
  // place: the UVs would belong to another polygon.
  Bool uvwCornersDiffer = false;
  Int32 fanTriangles = 0;
  Int32 lightsRead = 0;
  Int32 camerasRead = 0;
  Int32 cameraSetsRead = 0;

  Int32 vertexReferences = 0;
  Int32 uvwCapacity = 0;
  Int32 polygonCapacity = 0;
  Vector boxMin;       // scaled, file components (first, third, second)
  Vector boxMax;       // the same
  Vector sceneCentre;  // file order

  ShaderRecord* shaders = nullptr;
  ShaderInternalRecord* shaderInternals = nullptr;
  EngineMaterialInfo* engineInfo = nullptr;  // one zeroed record per Shader C4D list
  XmlParamList* shaderC4d = nullptr;         // shaderC4dKept lists
  ClassRecord* classes = nullptr;
  StoryRecord* stories = nullptr;
  LayerRecord* layers = nullptr;
  ElementRecord* elements = nullptr;
  UvwPolygonRecord* uvws = nullptr;
  LightRecord* lights = nullptr;
  CameraRecord* cameras = nullptr;
  String* cameraSets = nullptr;
  Vector* points = nullptr;   // scaled
  Vector* normals = nullptr;  // as read
  PolygonRecord* polygons = nullptr;
  TextureRecord* textures = nullptr;
  UChar** imageBlocks = nullptr;  // image bytes of texture k at index k

  UChar magic[8] = {};
  UChar headerBlock[256] = {};
  Int32 version = 0;
  String versionText;
  String headerText1;
  String headerText2;
  Bool doublePrecision = false;
  Bool reservedFlag1 = false;
  Bool longStrings = false;
  Int32 fileUnit = 0;
  Float64 unitFactor = 1.0;
  Bool reservedFlag2 = false;
  Int32 headerValue = 0;
  Int32 sectionCounts[SECTION_COUNT] = {};
  Int32 materialMode = 0;
};
