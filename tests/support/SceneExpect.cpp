/*
 * Checks a Loader after it has read a scene file against the SceneDesc the test wrote, table by
 * table. ExpectLoaderHolds derives the version flags and string limit once into a Read. It then
 * runs the checkers in a fixed order and stops at the first fatal failure, because a later table's
 * indexes depend on the earlier ones having the expected size. Every expected value passes through
 * the same rules the reader applies: F for Float32 rounding, Kept for string truncation, scale for
 * lengths, kDeg for angles. The polygon checker rebuilds the per-element, class, story, layer and
 * shader counts from the written polygons.
 */
#include "SceneExpect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "SceneFixtures.h"

namespace vtest {
namespace {

// Degrees to radians, since the reader keeps angles in radians: 90 * kDeg is pi/2.
constexpr double kDeg = 3.14159265358979323846 / 180.0;

std::string Utf8(const String& s) {
  return s.GetUtf8();
}

// The value as the file holds it: Float32 files round every Float.
double F(const SceneDesc& d, double v) {
  // A single-precision file cannot hold 0.1 exactly, so the expected value is rounded through
  // float the same way (0.100000001490116…). EXPECT_DOUBLE_EQ then compares like with like.
  return d.doublePrecision ? v : static_cast<double>(static_cast<float>(v));
}

// Text as the reader keeps it: up to the first zero byte, at most limit bytes.
std::string Kept(const WStr& s, size_t limit) {
  // The limit is applied first and the zero byte cut second. "ab\0cd" with limit 255 gives "ab",
  // and 300 bytes with no zero byte give their first 255. When find finds no zero, substr(0, npos)
  // keeps the whole text.
  std::string t = s.text.substr(0, std::min(limit, s.text.size()));
  return t.substr(0, t.find('\0'));
}

size_t StringLimit(const SceneDesc& d) {
  // The limit for names and paths in most tables; some fields use fixed limits instead (8, 32, 63
  // or 1023 bytes).
  return d.longStrings ? 1023 : 255;
}

void ExpectVec(const Vector& got, double x, double y, double z, const std::string& what) {
  // EXPECT_DOUBLE_EQ allows only a few units in the last place, so expected values must be built
  // with the reader's exact order of rounding and scaling.
  EXPECT_DOUBLE_EQ(got.x, x) << what;
  EXPECT_DOUBLE_EQ(got.y, y) << what;
  EXPECT_DOUBLE_EQ(got.z, z) << what;
}

std::string Upper(std::string s) {
  // The cast to unsigned char keeps bytes above 127 from reaching toupper as negative values.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

void ExpectParams(const SceneDesc& d, const WParamList& want, const XmlParamList& got,
                  const std::string& what) {
  // A fatal assertion here returns from this function, and ExpectLoaderHolds sees it through
  // HasFatalFailure. It also guards every records[i] below against running past the read records.
  ASSERT_EQ(got.recordCount, static_cast<long>(want.params.size())) << what;
  long hostCount = 0;
  for (size_t i = 0; i < want.params.size(); ++i) {
    const WParam& w = want.params[i];
    const XmlParam& g = got.records[i];
    const std::string at = what + " parameter " + std::to_string(i);
    // Parameter names are kept to 255 bytes whatever longStrings says. The record's own name field
    // holds only the first 63 of them.
    const std::string name = Kept(w.name, 255);
    EXPECT_EQ(std::string(g.name), name.substr(0, 63)) << at;

    // Splitting on '_': "C4D_Base_Color" gives C4D, Base, Color, and an empty name gives one empty
    // item.
    std::vector<std::string> items;
    size_t start = 0;
    for (size_t p; (p = name.find('_', start)) != std::string::npos; start = p + 1)
      items.push_back(name.substr(start, p - start));
    items.push_back(name.substr(start));
    // A host parameter has three or four items and starts with exactly "C4D", case-sensitive.
    // "C4D_Base_Color_12" is one, with shaderInstanceId 12 and full name "C4D_BASE_COLOR";
    // "C4D_Base" and "c4d_a_b" are not.
    const bool host = (items.size() == 3 || items.size() == 4) && items[0] == "C4D";
    // Adding the bool counts each host name once, for the total checked at the end.
    hostCount += host;
    EXPECT_EQ(g.hostParameter, host ? 1 : 0) << at;
    EXPECT_EQ(std::string(g.prefix), host ? Upper(items[0]) : "") << at;
    EXPECT_EQ(std::string(g.groupName), host ? Upper(items[1]) : "") << at;
    EXPECT_EQ(std::string(g.shortName), host ? Upper(items[2]) : "") << at;
    EXPECT_EQ(std::string(g.fullName),
              host ? Upper(items[0] + "_" + items[1] + "_" + items[2]) : "")
        << at;
    EXPECT_EQ(g.shaderInstanceId, host && items.size() == 4 ? std::atol(items[3].c_str()) : 0)
        << at;

    EXPECT_EQ(g.valueKind, w.kind) << at;
    // Value kinds: 1 is a number, 2 a text kept to 255 bytes, 0 carries nothing, and any other
    // kind is a table of cells.
    if (w.kind == 1) {
      EXPECT_DOUBLE_EQ(g.numberValue, F(d, w.number)) << at;
    } else if (w.kind == 2)
      EXPECT_EQ(std::string(g.textValue), Kept(w.text, 255)) << at;
    else if (w.kind != 0) {
      EXPECT_EQ(g.rows, w.rows) << at;
      EXPECT_EQ(g.columns, w.columns) << at;
      // A column count of 0 counts as one column. Three rows and zero columns give 3 cells, two
      // rows and four columns give 8, and zero cells must leave items null.
      const size_t cells =
          static_cast<size_t>(w.rows) * static_cast<size_t>(std::max(w.columns, 1));
      if (cells == 0) {
        EXPECT_EQ(g.items, nullptr) << at;
      }
      for (size_t c = 0; c < cells; ++c) {
        // Kind 4 cells are texts; every other table kind holds numbers.
        if (w.kind == 4) {
          EXPECT_EQ(std::string(g.items[c].text), Kept(w.texts[c], 255)) << at << " cell " << c;
        } else {
          EXPECT_DOUBLE_EQ(g.items[c].number, F(d, w.numbers[c])) << at << " cell " << c;
        }
      }
    }
  }
  EXPECT_EQ(got.hostParameterCount, hostCount) << what;
}

// What one read is held against: the scene written, the loader that read it, the scales of the
// read, and the scene's version and text limit.
struct Read {
  const SceneDesc& d;
  const Loader& L;
  double scale, uv;
  int32_t v;
  bool v211, v212, v213, v220, v250;
  size_t limit;
};

// Point i of the scene as the reader scales it.
WVec ScaledPoint(const SceneDesc& d, double scale, int32_t i) {
  // Used for old-version lights and cameras, which name their positions by point index rather than
  // holding coordinates.
  const WVec& p = d.points[i];
  return WVec{F(d, p.a) * scale, F(d, p.b) * scale, F(d, p.c) * scale};
}

// The header, the trailer's counts, the box and the centre.
void ExpectHeaderHolds(const Read& r) {
  // The same binding in every checker gives each one the same short names, whether it uses them or
  // not.
  const auto& [d, L, scale, uv, v, v211, v212, v213, v220, v250, limit] = r;
  // Header.
  EXPECT_EQ(std::memcmp(L.magic, d.magic.data(), 8), 0);
  EXPECT_EQ(std::memcmp(L.headerBlock, d.headerBlock.data(), 256), 0);
  EXPECT_EQ(L.version, v);
  // From version 213 the version text comes from the file, kept to 8 bytes. Before that, the
  // reader derives it from the version number.
  EXPECT_EQ(Utf8(L.versionText), v213 ? Kept(WStr(d.versionText), 8) : VersionTextOf(v));
  EXPECT_EQ(Utf8(L.headerText1), Kept(d.headerText1, 1023));
  EXPECT_EQ(Utf8(L.headerText2), Kept(d.headerText2, 1023));
  EXPECT_EQ(L.doublePrecision, d.doublePrecision);
  EXPECT_EQ(L.longStrings, d.longStrings);
  EXPECT_EQ(L.fileUnit, d.fileUnit);
  EXPECT_DOUBLE_EQ(L.unitFactor, F(d, d.unitFactor));
  // The header value is read only from version 211 and the material mode only from 220; older
  // files give 0.
  EXPECT_EQ(L.headerValue, v211 ? d.headerValue : 0);
  EXPECT_EQ(L.bodyValue, d.bodyValue);
  EXPECT_EQ(L.materialMode, v220 ? d.materialMode : 0);
  const auto counts = TrailerCounts(d);
  // Before version 220 the Shader C4D and CameraSet sections read as empty, whatever the trailer
  // counts.
  for (int s = 0; s < kSectionCount; ++s)
    EXPECT_EQ(L.sectionCounts[s],
              (!v220 && (s == kSecShaderC4d || s == kSecCameraSet)) ? 0 : counts[s])
        << "section " << s;

  // Box and centre.
  const double lo[3] = {F(d, d.boxMin.a) * scale, F(d, d.boxMin.b) * scale,
                        F(d, d.boxMin.c) * scale};
  const double hi[3] = {F(d, d.boxMax.a) * scale, F(d, d.boxMax.b) * scale,
                        F(d, d.boxMax.c) * scale};
  // The box swaps the file's second and third components: got.y comes from c and got.z from b.
  ExpectVec(L.boxMin, lo[0], lo[2], lo[1], "box minimum");
  ExpectVec(L.boxMax, hi[0], hi[2], hi[1], "box maximum");
  ExpectVec(L.sceneCentre, (lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2,
            "scene centre");
}

// The Shader, Texture, Shader Internal and Shader C4D tables.
void ExpectShadersHold(const Read& r) {
  const auto& [d, L, scale, uv, v, v211, v212, v213, v220, v250, limit] = r;
  // Shaders.
  ASSERT_EQ(L.shadersRead, static_cast<int32_t>(d.shaders.size()));
  // Slot 3 - kind: kind 3 counts in slot 0 and kind 0 in slot 3. Kinds outside 0..3 count nowhere,
  // and highest stays 0 when there is no kind 1 shader.
  int32_t kinds[4] = {}, highest = 0;
  for (size_t i = 0; i < d.shaders.size(); ++i) {
    const WShader& w = d.shaders[i];
    const ShaderRecord& g = L.shaders[i];
    EXPECT_EQ(Utf8(g.name), Kept(w.name, limit));
    EXPECT_EQ(g.number, w.number);
    EXPECT_EQ(g.kind, w.kind);
    EXPECT_DOUBLE_EQ(g.red, F(d, w.red));
    EXPECT_DOUBLE_EQ(g.green, F(d, w.green));
    EXPECT_DOUBLE_EQ(g.blue, F(d, w.blue));
    if (w.kind >= 0 && w.kind <= 3) ++kinds[3 - w.kind];
    if (w.kind == 1) highest = std::max(highest, w.number);
  }
  for (int k = 0; k < 4; ++k) EXPECT_EQ(L.shaderKindCounts[k], kinds[k]) << "kind slot " << k;
  EXPECT_EQ(L.highestKind1Number, highest);

  // Textures.
  ASSERT_EQ(L.texturesRead, static_cast<int32_t>(d.textures.size()));
  for (size_t i = 0; i < d.textures.size(); ++i) {
    const WTexture& w = d.textures[i];
    const TextureRecord& g = L.textures[i];
    // Texture names keep at most 32 bytes, then stop at the first zero byte.
    EXPECT_EQ(Utf8(g.name), Kept(WStr(w.name.substr(0, std::min<size_t>(32, w.name.size()))), 32));
    const std::string path = Kept(w.path, limit);
    EXPECT_EQ(Utf8(g.path), path);
    // The file name follows the last '/' or '\'. "maps/wood.png" gives "wood.png" and stem "wood",
    // and a name without a dot keeps its whole text as stem because rfind's npos keeps it all.
    const std::string file = path.substr(
        path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1);
    EXPECT_EQ(Utf8(g.fileName), file);
    EXPECT_EQ(Utf8(g.stem), file.substr(0, file.rfind('.')));
    // Asserted before the memcmp so the compare never reads past either image.
    ASSERT_EQ(g.size, w.image.size());
    if (!w.image.empty()) {
      EXPECT_EQ(std::memcmp(L.imageBlocks[i], w.image.data(), w.image.size()), 0);
    }
  }

  // Shader Internal records.
  ASSERT_EQ(L.shaderInternalsRead, static_cast<int32_t>(d.shaderInternals.size()));
  for (size_t i = 0; i < d.shaderInternals.size(); ++i) {
    const WShaderInternal& w = d.shaderInternals[i];
    const ShaderInternalRecord& g = L.shaderInternals[i];
    EXPECT_EQ(g.hasTexture, w.hasTexture);
    EXPECT_EQ(Utf8(g.textureName), w.hasTexture ? Kept(w.textureName, limit) : "");
    // The angle is negated as well as converted: 30 degrees is read as -pi/6. Texture fields are
    // zero when the record has no texture.
    EXPECT_DOUBLE_EQ(g.angle, w.hasTexture ? -F(d, w.angle) * kDeg : 0.0);
    EXPECT_DOUBLE_EQ(g.size1, w.hasTexture ? F(d, w.size1) : 0.0);
    EXPECT_DOUBLE_EQ(g.size2, w.hasTexture ? F(d, w.size2) : 0.0);
    EXPECT_EQ(g.flag1, w.hasTexture && w.flag1);
    EXPECT_EQ(g.flag2, w.hasTexture && w.flag2);
    // The third and fourth flags exist only from version 211.
    EXPECT_EQ(g.flag3, w.hasTexture && v211 && w.flag3);
    EXPECT_EQ(g.flag4, w.hasTexture && v211 && w.flag4);
    EXPECT_EQ(g.hasSurface, w.hasSurface);
    EXPECT_DOUBLE_EQ(g.value1, w.hasSurface ? F(d, w.value1) : 0.0);
    EXPECT_DOUBLE_EQ(g.value2, w.hasSurface ? F(d, w.value2) : 0.0);
    for (int k = 0; k < 11; ++k)
      EXPECT_DOUBLE_EQ(g.surface[k], w.hasSurface ? F(d, w.surface[k]) : 0.0);
    // The spare values are always read as zero.
    EXPECT_EQ(g.spare1, 0.0);
    EXPECT_EQ(g.spare2, 0.0);
  }

  // Shader C4D lists.
  ASSERT_EQ(L.shaderC4dRead, v220 ? static_cast<int32_t>(d.shaderC4d.size()) : 0);
  for (int32_t j = 0; j < L.shaderC4dRead; ++j) {
    const XmlParamList& g = L.shaderC4d[j];
    EXPECT_EQ(g.headerValue, d.headerValue);
    EXPECT_EQ(std::string(g.name), j < L.shadersRead ? Utf8(L.shaders[j].name) : "");
    ExpectParams(d, d.shaderC4d[j], g, "Shader C4D list " + std::to_string(j));
  }
  if (L.shaderC4dRead > 0) {
    // Any Shader C4D list read must leave the engine information set.
    EXPECT_NE(L.engineInfo, nullptr);
  }
}

// The Class, Story and Layer tables.
void ExpectNamesHold(const Read& r) {
  const auto& [d, L, scale, uv, v, v211, v212, v213, v220, v250, limit] = r;
  // Classes, stories, layers.
  ASSERT_EQ(L.classesRead, static_cast<int32_t>(d.classes.size()));
  for (size_t i = 0; i < d.classes.size(); ++i) {
    // Class types exist from version 212 and read as -1 before.
    EXPECT_EQ(L.classes[i].classType, v212 ? d.classes[i].type : -1);
    EXPECT_EQ(Utf8(L.classes[i].name), Kept(d.classes[i].name, limit));
  }
  ASSERT_EQ(L.storiesRead, static_cast<int32_t>(d.stories.size()));
  for (size_t i = 0; i < d.stories.size(); ++i) {
    EXPECT_EQ(L.stories[i].value, d.stories[i].value);
    EXPECT_EQ(Utf8(L.stories[i].name), Kept(d.stories[i].name, limit));
    EXPECT_DOUBLE_EQ(L.stories[i].value1, F(d, d.stories[i].a));
    EXPECT_DOUBLE_EQ(L.stories[i].value2, F(d, d.stories[i].b));
  }
  ASSERT_EQ(L.layersRead, static_cast<int32_t>(d.layers.size()));
  for (size_t i = 0; i < d.layers.size(); ++i)
    EXPECT_EQ(Utf8(L.layers[i].name), Kept(d.layers[i], limit));
}

// The Element table.
void ExpectElementsHold(const Read& r) {
  const auto& [d, L, scale, uv, v, v211, v212, v213, v220, v250, limit] = r;
  // Elements.
  ASSERT_EQ(L.elementsRead, static_cast<int32_t>(d.elements.size()));
  // Lights name their element only from version 220. Here lit marks each element a light points
  // at; a negative element index marks nothing.
  std::vector<bool> lit(d.elements.size());
  for (const WLight& l : d.lights)
    if (v220 && l.element >= 0) lit[l.element] = true;
  for (size_t i = 0; i < d.elements.size(); ++i) {
    const WElement& w = d.elements[i];
    const ElementRecord& g = L.elements[i];
    const std::string at = "element " + std::to_string(i);
    EXPECT_EQ(g.layerIndex, w.layer) << at;
    EXPECT_EQ(g.classIndex, w.cls) << at;
    EXPECT_EQ(g.storyIndex, w.story) << at;
    // No element belongs to an instance group just after reading.
    EXPECT_EQ(g.instanceGroup, -1) << at;
    EXPECT_EQ(g.hasTransform, w.hasTransform) << at;
    // The instance name is read from version 250 on for every element. For versions from 211 up to
    // kVersion220 it is read only for transformed elements; otherwise it is empty.
    const bool instanceInFile = v250 || (w.hasTransform && v211 && v <= kVersion220);
    EXPECT_EQ(Utf8(g.instanceName), instanceInFile ? Kept(w.instanceName, limit) : "") << at;
    const int32_t classType = v212 ? d.classes[w.cls].type : -1;
    if (w.hasTransform) {
      EXPECT_EQ(Utf8(g.name), Kept(w.name, limit)) << at;
      // As with the box, the position's y comes from the file's third component and z from its
      // second. The two sizes keep their order.
      ExpectVec(g.position, F(d, w.position.a) * scale, F(d, w.position.c) * scale,
                F(d, w.position.b) * scale, at);
      EXPECT_DOUBLE_EQ(g.angle, F(d, w.angle) * kDeg) << at;
      ExpectVec(g.size1, F(d, w.size1.a) * scale, F(d, w.size1.b) * scale, F(d, w.size1.c) * scale,
                at);
      ExpectVec(g.size2, F(d, w.size2.a) * scale, F(d, w.size2.b) * scale, F(d, w.size2.c) * scale,
                at);
      EXPECT_EQ(g.mirror, w.mirror) << at;
      // Before version 220 a transformed element's flag is always true.
      EXPECT_EQ(g.flag, v220 ? w.flag : true) << at;
      EXPECT_FALSE(g.classFlag) << at;
      EXPECT_EQ(g.lightsFlag, lit[i]) << at;
    } else {
      EXPECT_EQ(Utf8(g.name), "") << at;
      ExpectVec(g.position, 0, 0, 0, at);
      EXPECT_EQ(g.angle, 0.0) << at;
      EXPECT_FALSE(g.mirror) << at;
      EXPECT_FALSE(g.flag) << at;
      // Untransformed elements take their flags from the class type: 4, 5 or 44 set classFlag, and
      // 7 or a light sets lightsFlag. Before version 212 the type is -1, so only lit counts.
      EXPECT_EQ(g.classFlag, classType == 4 || classType == 5 || classType == 44) << at;
      EXPECT_EQ(g.lightsFlag, classType == 7 || lit[i]) << at;
    }
  }
}

// The Point, Normal and Uvw tables: quads and triangles as they are, n-gons as fans.
void ExpectGeometryHolds(const Read& r) {
  const auto& [d, L, scale, uv, v, v211, v212, v213, v220, v250, limit] = r;
  // Points and normals.
  ASSERT_EQ(L.pointsRead, static_cast<int32_t>(d.points.size()));
  for (size_t i = 0; i < d.points.size(); ++i)
    ExpectVec(L.points[i], F(d, d.points[i].a) * scale, F(d, d.points[i].b) * scale,
              F(d, d.points[i].c) * scale, "point " + std::to_string(i));
  // Normals are compared unscaled, since they are directions.
  ASSERT_EQ(L.normalsRead, static_cast<int32_t>(d.normals.size()));
  for (size_t i = 0; i < d.normals.size(); ++i)
    ExpectVec(L.normals[i], F(d, d.normals[i].a), F(d, d.normals[i].b), F(d, d.normals[i].c),
              "normal " + std::to_string(i));

  // Uvw records: quads and triangles as they are, n-gons as fans (0, k-1, k), fewer than 3 dropped.
  std::vector<std::vector<int>>
      uvwCorners;  // per written record: (file record, corner) pairs flattened
  std::vector<int> uvwSource;
  // A six-corner record becomes (0,1,2), (0,2,3), (0,3,4), (0,4,5): four triangles, each mapped
  // back to its file record through uvwSource. Records of fewer than three corners produce
  // nothing.
  for (size_t i = 0; i < d.uvws.size(); ++i) {
    const int n = static_cast<int>(d.uvws[i].corners.size());
    if (n == 3 || n == 4) {
      std::vector<int> c(n);
      for (int k = 0; k < n; ++k) c[k] = k;
      uvwCorners.push_back(c);
      uvwSource.push_back(static_cast<int>(i));
    } else if (n > 4)
      for (int k = 2; k < n; ++k) {
        uvwCorners.push_back({0, k - 1, k});
        uvwSource.push_back(static_cast<int>(i));
      }
  }
  ASSERT_EQ(L.uvwWritten, static_cast<int32_t>(uvwCorners.size()));
  for (size_t r = 0; r < uvwCorners.size(); ++r) {
    const UvwPolygonRecord& g = L.uvws[r];
    EXPECT_EQ(g.cornerCount, static_cast<int32_t>(uvwCorners[r].size())) << "uvw " << r;
    for (size_t k = 0; k < uvwCorners[r].size(); ++k) {
      const auto& [u, w] = d.uvws[uvwSource[r]].corners[uvwCorners[r][k]];
      // The second coordinate is negated: (0.25, 0.5) with uv 1 becomes (0.25, -0.5, 0).
      ExpectVec(g.corners[k], F(d, u) * uv, F(d, w) * -uv, 0.0, "uvw " + std::to_string(r));
    }
  }
}

// The Polygon table, its counts and the runtime counts of the records it names.
void ExpectPolygonsHold(const Read& r) {
  const auto& [d, L, scale, uv, v, v211, v212, v213, v220, v250, limit] = r;
  // Polygons and the runtime counts.
  std::vector<int32_t> shaderPolys(d.shaders.size()), shaderRefs(d.shaders.size());
  std::vector<int32_t> ePolys(d.elements.size()), eRefs(d.elements.size());
  std::vector<int32_t> cPolys(d.classes.size()), cRefs(d.classes.size());
  std::vector<int32_t> sPolys(d.stories.size()), sRefs(d.stories.size());
  std::vector<int32_t> lPolys(d.layers.size()), lRefs(d.layers.size());
  int32_t written = 0, fans = 0, refs = 0;
  for (const WPolygon& w : d.polygons) {
    const int n = static_cast<int>(w.points.size());
    // Polygons under three corners write no record and add to no count.
    if (n < 3) continue;
    std::vector<std::vector<int32_t>> records;
    if (n <= 4)
      records.push_back(w.points);
    else
      for (int k = 2; k < n; ++k) records.push_back({w.points[0], w.points[k - 1], w.points[k]});
    for (const auto& pts : records) {
      // Guards the index into L.polygons; the exact total is checked after the loop.
      ASSERT_LT(written, L.polygonsWritten);
      const PolygonRecord& g = L.polygons[written];
      EXPECT_EQ(g.shaderIndex, w.shader) << "polygon " << written;
      EXPECT_EQ(g.elementIndex, w.element) << "polygon " << written;
      EXPECT_EQ(g.cornerCount, static_cast<int32_t>(pts.size())) << "polygon " << written;
      for (size_t k = 0; k < pts.size(); ++k)
        EXPECT_EQ(g.points[k], pts[k]) << "polygon " << written << " corner " << k;
      const int32_t c = static_cast<int32_t>(pts.size());
      // Each record counts once for its element and that element's class, story and layer, and for
      // its shader. Its corners count as vertex references: a pentagon adds 3 polygons and 9
      // references.
      const WElement& e = d.elements[w.element];
      ++ePolys[w.element], eRefs[w.element] += c;
      ++cPolys[e.cls], cRefs[e.cls] += c;
      ++sPolys[e.story], sRefs[e.story] += c;
      ++lPolys[e.layer], lRefs[e.layer] += c;
      ++shaderPolys[w.shader], shaderRefs[w.shader] += c;
      refs += c;
      ++written;
    }
    // fans counts only triangles made from n-gons: a pentagon adds 3 and a quad adds nothing.
    if (n > 4) fans += n - 2;
  }
  EXPECT_EQ(L.polygonsWritten, written);
  EXPECT_EQ(L.fanTriangles, fans);
  EXPECT_EQ(L.vertexReferences, refs);
  for (size_t i = 0; i < d.elements.size(); ++i) {
    EXPECT_EQ(L.elements[i].polygonCount, ePolys[i]) << "element " << i;
    EXPECT_EQ(L.elements[i].vertexRefCount, eRefs[i]) << "element " << i;
  }
  for (size_t i = 0; i < d.classes.size(); ++i) {
    EXPECT_EQ(L.classes[i].polygonCount, cPolys[i]) << "class " << i;
    EXPECT_EQ(L.classes[i].vertexRefCount, cRefs[i]) << "class " << i;
  }
  for (size_t i = 0; i < d.stories.size(); ++i) {
    EXPECT_EQ(L.stories[i].polygonCount, sPolys[i]) << "story " << i;
    EXPECT_EQ(L.stories[i].vertexRefCount, sRefs[i]) << "story " << i;
  }
  for (size_t i = 0; i < d.layers.size(); ++i) {
    EXPECT_EQ(L.layers[i].polygonCount, lPolys[i]) << "layer " << i;
    EXPECT_EQ(L.layers[i].vertexRefCount, lRefs[i]) << "layer " << i;
  }
  for (size_t i = 0; i < d.shaders.size(); ++i) {
    EXPECT_EQ(L.shaders[i].polygonCount, shaderPolys[i]) << "shader " << i;
    EXPECT_EQ(L.shaders[i].vertexRefCount, shaderRefs[i]) << "shader " << i;
  }
}

// The Light table.
void ExpectLightsHold(const Read& r) {
  const auto& [d, L, scale, uv, v, v211, v212, v213, v220, v250, limit] = r;
  // Lights.
  ASSERT_EQ(L.lightsRead, static_cast<int32_t>(d.lights.size()));
  for (size_t i = 0; i < d.lights.size(); ++i) {
    const WLight& w = d.lights[i];
    const LightRecord& g = L.lights[i];
    const std::string at = "light " + std::to_string(i);
    // Before version 220 a light has no element index or number, and both read as -1.
    EXPECT_EQ(g.elementIndex, v220 ? w.element : -1) << at;
    // Kind 0 reads as 4, kind 2 as 1, and every other kind as 0.
    EXPECT_EQ(g.kind, w.kind == 0 ? 4 : (w.kind == 2 ? 1 : 0)) << at;
    EXPECT_EQ(Utf8(g.name), Kept(w.name, limit)) << at;
    EXPECT_EQ(g.number, v220 ? w.number : -1) << at;
    EXPECT_EQ(g.instanceGroup, -1) << at;
    if (v220) {
      ExpectVec(g.colour, F(d, w.colour.a), F(d, w.colour.b), F(d, w.colour.c), at);
      ExpectVec(g.position, F(d, w.position.a) * scale, F(d, w.position.b) * scale,
                F(d, w.position.c) * scale, at);
      ExpectVec(g.target, F(d, w.target.a) * scale, F(d, w.target.b) * scale,
                F(d, w.target.c) * scale, at);
      ExpectParams(d, w.params, g.params, at);
    } else {
      // Old lights take position, target and colour from points. The colour point is scaled like
      // any point, so dividing by scale gets back its unscaled value.
      const WVec p = ScaledPoint(d, scale, w.positionPoint),
                 t = ScaledPoint(d, scale, w.targetPoint), c = ScaledPoint(d, scale, w.colourPoint);
      ExpectVec(g.position, p.a, p.b, p.c, at);
      ExpectVec(g.target, t.a, t.b, t.c, at);
      ExpectVec(g.colour, c.a / scale, c.b / scale, c.c / scale, at);
      // Old lights carry no parameter list.
      EXPECT_EQ(g.params.recordCount, 0) << at;
      EXPECT_EQ(g.params.records, nullptr) << at;
    }
    EXPECT_EQ(g.shadowType, w.shadow) << at;
    EXPECT_DOUBLE_EQ(g.brightness, F(d, w.brightness)) << at;
    // Lengths and distances are scaled, angles are converted to radians, and brightness, spare and
    // falloff are only rounded.
    EXPECT_DOUBLE_EQ(g.length, F(d, w.length) * scale) << at;
    EXPECT_DOUBLE_EQ(g.innerAngle, F(d, w.innerAngle) * kDeg) << at;
    EXPECT_DOUBLE_EQ(g.outerAngle, F(d, w.outerAngle) * kDeg) << at;
    EXPECT_DOUBLE_EQ(g.spare, F(d, w.spare)) << at;
    EXPECT_DOUBLE_EQ(g.innerDistance, F(d, w.innerDistance) * scale) << at;
    EXPECT_DOUBLE_EQ(g.outerDistance, F(d, w.outerDistance) * scale) << at;
    EXPECT_DOUBLE_EQ(g.falloff, F(d, w.falloff)) << at;
  }
}

// The CameraSet and Camera tables.
void ExpectCamerasHold(const Read& r) {
  const auto& [d, L, scale, uv, v, v211, v212, v213, v220, v250, limit] = r;
  // Camera sets and cameras.
  ASSERT_EQ(L.cameraSetsRead, v220 ? static_cast<int32_t>(d.cameraSets.size()) : 0);
  for (int32_t i = 0; i < L.cameraSetsRead; ++i)
    EXPECT_EQ(Utf8(L.cameraSets[i]), Kept(d.cameraSets[i], limit));
  ASSERT_EQ(L.camerasRead, static_cast<int32_t>(d.cameras.size()));
  for (size_t i = 0; i < d.cameras.size(); ++i) {
    const WCamera& w = d.cameras[i];
    const CameraRecord& g = L.cameras[i];
    const std::string at = "camera " + std::to_string(i);
    EXPECT_EQ(Utf8(g.name), Kept(w.name, limit)) << at;
    EXPECT_DOUBLE_EQ(g.angle1, F(d, w.angle1) * kDeg) << at;
    if (v220) {
      EXPECT_EQ(g.value, w.value) << at;
      EXPECT_EQ(Utf8(g.secondName), Kept(w.secondName, limit)) << at;
      ExpectVec(g.position, F(d, w.position.a) * scale, F(d, w.position.b) * scale,
                F(d, w.position.c) * scale, at);
      ExpectVec(g.target, F(d, w.target.a) * scale, F(d, w.target.b) * scale,
                F(d, w.target.c) * scale, at);
      EXPECT_DOUBLE_EQ(g.angle2, F(d, w.angle2) * kDeg) << at;
      EXPECT_EQ(g.cameraSet, w.cameraSet) << at;
    } else {
      // Old cameras have no value, second name, second angle or set, and take their position and
      // target from points.
      EXPECT_EQ(g.value, -1) << at;
      EXPECT_EQ(Utf8(g.secondName), "") << at;
      const WVec p = ScaledPoint(d, scale, w.positionPoint),
                 t = ScaledPoint(d, scale, w.targetPoint);
      ExpectVec(g.position, p.a, p.b, p.c, at);
      ExpectVec(g.target, t.a, t.b, t.c, at);
      EXPECT_EQ(g.angle2, 0.0) << at;
      EXPECT_EQ(g.cameraSet, -1) << at;
    }
  }
}

}  // namespace

// scale multiplies every length and uv the texture coordinates, matching the factors the loader
// was given.
void ExpectLoaderHolds(const SceneDesc& d, const Loader& L, double scale, double uv) {
  const int32_t v = d.version;
  const Read r{d,
               L,
               scale,
               uv,
               v,
               v >= kVersion211,
               v >= kVersion212,
               v >= kVersion213,
               v >= kVersion220,
               v >= kVersion250,
               StringLimit(d)};
  // A table that does not hold its records stops the comparison of those after it.
  for (void (*expect)(const Read&) :
       {ExpectHeaderHolds, ExpectShadersHold, ExpectNamesHold, ExpectElementsHold,
        ExpectGeometryHolds, ExpectPolygonsHold, ExpectLightsHold, ExpectCamerasHold}) {
    expect(r);
    // Once a table's assert fails (or any earlier fatal failure in the test), the later tables are
    // skipped, since their indexes could run past what was read.
    if (::testing::Test::HasFatalFailure()) return;
  }
  // Reached only when no checker failed fatally.
  EXPECT_TRUE(L.ValidateTables());
}

}  // namespace vtest
