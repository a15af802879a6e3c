/*
 * Builds hostile and scaling scenes as SceneDesc values for the SceneWriter, each starting from
 * BaseScene's one element with one triangle. The hostile builders turn a target file size into a
 * record count by dividing by the byte constants below, and never go below one record. The scaling
 * builders overwrite the base element and triangle at index 0 and append the rest, so a count of n
 * gives n parts rather than n + 1.
 */
#include "HostileScenes.h"

#include <algorithm>

namespace vtest {

namespace {

// Mentions of one instance in a knot list: as many as a text value of 255 bytes holds.
constexpr int32_t kKnotMentions = 127;
// Bytes the SceneWriter writes for one parameter record of a number (name, kind, value) without
// the name's bytes, and for one empty parameter list.
constexpr int64_t kNumberRecordBytes = 4 + 4 + 8;
constexpr int64_t kEmptyListBytes = 4;
// Bytes of one shader record (name "M" plus its digits, number, kind, colour) and one triangle
// (shader, element, corner count, three corners) with its Uvw record (corner count, three pairs).
constexpr int64_t kMaterialBytes = (4 + 8 + 4 + 4 + 24) + (4 + 4 + 4 + 12) + (4 + 48);

// A name of one length whatever i is, told apart by Cyrillic letters alone: i in base 32 with
// the letters U+0430 to U+044F as digits, in UTF-8.
WStr CyrillicName(int32_t i) {
  std::string name = "\xd0\x9c\xd0\xb0\xd1\x82\xd0\xb5\xd1\x80\xd0\xb8\xd0\xb0\xd0\xbb ";
  // Four base-32 digits, least significant first: i = 33 gives digits 1, 1, 0, 0, so the letters
  // U+0431, U+0431, U+0430, U+0430; names stay distinct for i below 32^4 = 1048576.
  for (int32_t digit = 0; digit < 4; ++digit, i /= 32) {
    const int32_t letter = 0x430 + i % 32;
    // Two-byte UTF-8: the top five bits of the 11-bit code point go after 110, the low six after
    // 10; U+0431 becomes 0xD0 0xB1.
    name += static_cast<char>(0xc0 | (letter >> 6));
    name += static_cast<char>(0x80 | (letter & 0x3f));
  }
  return WStr(name);
}

WUvw TriangleUvw() {
  // The three texture corners match the triangle's points 0, 1 and 2; the second member is left
  // empty.
  return {{{0, 0}, {1, 0}, {0, 1}}, {}};
}

// Polygons and uvws are kept the same length here and in every builder below, one Uvw record per
// triangle.
SceneDesc BaseScene() {
  SceneDesc s;
  s.shaders = {{"Plaster", 1, 0, 1.0, 1.0, 1.0}};
  s.classes = {{1, "Wall"}};
  s.stories = {{0, "Ground", 0.0, 3.0}};
  s.layers = {"Layer"};
  WElement e;
  e.name = "Wall";
  e.hasTransform = true;
  e.size1 = {1, 1, 1};
  e.size2 = {1, 1, 1};
  s.elements = {e};
  s.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  WPolygon p;
  p.points = {0, 1, 2};
  s.polygons = {p};
  s.uvws = {TriangleUvw()};
  return s;
}

SceneDesc ShaderFlood(int64_t bytes, bool knownName) {
  SceneDesc s = BaseScene();
  WLight lamp;
  lamp.name = "Lamp";
  lamp.kind = 1;
  // Instance 1 names instance 3 many times, and instance 3 names instance 2 as many times.
  auto mentions = [](const char* key) {
    std::string list = key;
    for (int32_t i = 1; i < kKnotMentions; ++i) list += std::string(",") + key;
    return list;
  };
  // 127 mentions joined by 126 commas make a 253-byte value, within the 255 that a text value
  // holds; mentions("3") has the same length.
  const std::string knots = mentions("2");
  lamp.params.params = {WParam::Number("C4D_DET_USEGRADIENT", 1),
                        WParam::Text("C4D_DET_COLOR", "1"), WParam::Text("C4D_VIS_COLOR", "1"),
                        WParam::Text("C4D_GRADIENTRGB_KNOTS_1", mentions("3")),
                        WParam::Text("C4D_GRADIENTRGB_KNOTS_3", knots)};
  const char* name = knownName ? "C4D_GKRGB_INTENSITY_2" : "C4D_GKRGB_Z_2";
  const int64_t recordBytes = kNumberRecordBytes + static_cast<int64_t>(std::string(name).size());
  // The two knot lists are taken off the target first. For example, with the 13-byte unknown name
  // a record is 29 bytes, so 10000 bytes gives (10000 - 506) / 29 = 327 records.
  const int64_t records =
      std::max<int64_t>(1, (bytes - 2 * static_cast<int64_t>(knots.size())) / recordBytes);
  for (int64_t i = 0; i < records; ++i)
    lamp.params.params.push_back(WParam::Number(name, 0.5 + static_cast<double>(i % 7) / 16));
  s.lights = {lamp};
  return s;
}

SceneDesc EmptyShaderLists(int64_t bytes) {
  SceneDesc s = BaseScene();
  // Default-constructed lists at 4 bytes each: 1000 bytes gives 250 lists.
  s.shaderC4d.resize(static_cast<size_t>(std::max<int64_t>(1, bytes / kEmptyListBytes)));
  return s;
}

SceneDesc ManyMaterials(int64_t bytes) {
  SceneDesc s = BaseScene();
  // kMaterialBytes is 44 + 24 + 52 = 120, so 12000 bytes gives 100 materials.
  const int64_t count = std::max<int64_t>(1, bytes / kMaterialBytes);
  // The base shader and triangle are dropped, so that polygon i uses shader field i while shader i
  // carries number i + 1.
  s.shaders.clear();
  s.polygons.clear();
  s.uvws.clear();
  for (int64_t i = 0; i < count; ++i) {
    // The shade repeats every 256 materials, with red rising while blue falls.
    const double shade = static_cast<double>(i % 256) / 255.0;
    s.shaders.push_back(
        {WStr("M" + std::to_string(i)), static_cast<int32_t>(i + 1), 1, shade, 0.5, 1.0 - shade});
    WPolygon p;
    p.shader = static_cast<int32_t>(i);
    p.points = {0, 1, 2};
    s.polygons.push_back(p);
    s.uvws.push_back(TriangleUvw());
  }
  return s;
}

}  // namespace

const std::vector<HostileScene>& HostileScenes() {
  static const std::vector<HostileScene> scenes = {
      {"shader-flood", HostileKind::kShaderFloodUnknown},
      {"shader-fanout", HostileKind::kShaderFanOut},
      {"empty-shader-lists", HostileKind::kEmptyShaderLists},
      {"many-materials", HostileKind::kManyMaterials},
  };
  return scenes;
}

SceneDesc MakeHostileScene(HostileKind kind, int64_t bytes) {
  switch (kind) {
    case HostileKind::kShaderFloodUnknown: return ShaderFlood(bytes, false);
    case HostileKind::kShaderFanOut: return ShaderFlood(bytes, true);
    case HostileKind::kEmptyShaderLists: return EmptyShaderLists(bytes);
    case HostileKind::kManyMaterials: return ManyMaterials(bytes);
  }
  // Reached only for a value outside the enumerators.
  return BaseScene();
}

SceneDesc MakeScalingScene(ScalingKind kind, int32_t n) {
  SceneDesc s = BaseScene();
  // A count of zero or below is treated as one, so the base element is always rewritten.
  n = std::max<int32_t>(n, 1);
  const auto numbered = [](const char* stem, int32_t i) { return WStr(stem + std::to_string(i)); };
  // Element i with its triangle.
  const auto element = [&](int32_t i, WStr name, int32_t story, int32_t cls, int32_t layer) {
    WElement e = s.elements.front();
    e.name = std::move(name);
    e.instanceName = numbered("e", i);
    e.story = story;
    e.cls = cls;
    e.layer = layer;
    e.position = {static_cast<double>(i), 0, 0};
    if (static_cast<size_t>(i) < s.elements.size())
      s.elements[static_cast<size_t>(i)] = e;
    else
      s.elements.push_back(e);
    WPolygon p;
    p.element = i;
    p.points = {0, 1, 2};
    if (static_cast<size_t>(i) < s.polygons.size()) {
      s.polygons[static_cast<size_t>(i)] = p;
    } else {
      s.polygons.push_back(p);
      s.uvws.push_back(TriangleUvw());
    }
  };
  switch (kind) {
    case ScalingKind::kStoriesClassesLayers:
    case ScalingKind::kStoriesClassesOneMaterial:
    case ScalingKind::kElementMaterials: {
      // The one-material kind keeps the base layer and shader, so every element stays on layer 0
      // with the default polygon shader.
      const bool layers = kind != ScalingKind::kStoriesClassesOneMaterial;
      const bool materials = kind == ScalingKind::kElementMaterials;
      s.stories.clear();
      s.classes.clear();
      if (layers) s.layers.clear();
      if (materials) s.shaders.clear();
      for (int32_t i = 0; i < n; ++i) {
        s.stories.push_back({i, numbered("S", i), 3.0 * i, 3.0});
        s.classes.push_back({1, numbered("C", i)});
        if (layers) s.layers.push_back(numbered("L", i));
        element(i, WStr("Wall"), i, i, layers ? i : 0);
        if (materials) {
          s.shaders.push_back({numbered("M", i), i + 1, 1, (i % 256) / 255.0, 0.5, 0.25});
          // This is valid only after element(i), which guarantees that polygon i exists.
          s.polygons[static_cast<size_t>(i)].shader = i;
        }
      }
      break;
    }
    case ScalingKind::kCamerasInOwnSets:
      for (int32_t i = 0; i < n; ++i) {
        s.cameraSets.push_back(numbered("Set", i));
        WCamera c;
        c.name = numbered("Camera", i);
        c.position = {static_cast<double>(i), -10, 2};
        c.target = {static_cast<double>(i), 0, 1};
        c.angle1 = 45;
        c.angle2 = 30;
        c.cameraSet = i;
        s.cameras.push_back(c);
      }
      break;
    case ScalingKind::kLayers:
      s.layers.clear();
      for (int32_t i = 0; i < n; ++i) {
        s.layers.push_back(numbered("L", i));
        element(i, WStr("Wall"), 0, 0, i);
      }
      break;
    case ScalingKind::kNamePairs:
      // 2n elements named N0, N0, N1, N1 and so on, through i / 2.
      for (int32_t i = 0; i < 2 * n; ++i) element(i, numbered("N", i / 2), 0, 0, 0);
      break;
    case ScalingKind::kOneName:
      for (int32_t i = 0; i < n; ++i) element(i, WStr("N"), 0, 0, 0);
      break;
    case ScalingKind::kMaterials:
    case ScalingKind::kCyrillicMaterials:
    case ScalingKind::kTexturedMaterials: {
      const bool textured = kind == ScalingKind::kTexturedMaterials;
      s.shaders.clear();
      s.polygons.clear();
      s.uvws.clear();
      if (textured) s.materialMode = 2;
      // element() is not called here, so every triangle stays on the single base element.
      for (int32_t i = 0; i < n; ++i) {
        const WStr name =
            kind == ScalingKind::kCyrillicMaterials ? CyrillicName(i) : numbered("M", i);
        s.shaders.push_back({name, i + 1, 1, (i % 256) / 255.0, 0.5, 0.25});
        WPolygon p;
        p.shader = i;
        p.points = {0, 1, 2};
        s.polygons.push_back(p);
        s.uvws.push_back(TriangleUvw());
        if (!textured) continue;
        const std::string file = "T" + std::to_string(i) + ".png";
        // The texture entry uses a path under textures/, while the internal shader record names
        // the file by its bare name.
        s.textures.push_back({"T" + std::to_string(i), "textures/" + file, {'P', 'N', 'G'}, {}});
        WShaderInternal internal;
        internal.hasTexture = true;
        internal.textureName = file;
        internal.size1 = internal.size2 = 1;
        s.shaderInternals.push_back(internal);
      }
      break;
    }
    case ScalingKind::kLamps:
      for (int32_t i = 0; i < n; ++i) {
        // Every element is named Lamp, and light i is tied to element i by index.
        element(i, WStr("Lamp"), 0, 0, 0);
        WLight light;
        light.element = i;
        light.kind = 1;
        light.name = numbered("Light", i);
        light.position = {static_cast<double>(i), 0, 2};
        light.colour = {1, 1, 1};
        s.lights.push_back(light);
      }
      break;
    case ScalingKind::kStoriesClassesMaterials:
      s.stories.clear();
      s.classes.clear();
      s.shaders.clear();
      for (int32_t i = 0; i < n; ++i) {
        s.stories.push_back({i, numbered("S", i), 3.0 * i, 3.0});
        s.classes.push_back({1, numbered("C", i)});
        s.shaders.push_back({numbered("M", i), i + 1, 1, (i % 256) / 255.0, 0.5, 0.25});
        element(i, WStr("Wall"), i, i, 0);
        // As in the first case, element(i) has already made polygon i.
        s.polygons[static_cast<size_t>(i)].shader = i;
      }
      break;
  }
  return s;
}

}  // namespace vtest
