/*
 * Serializes a SceneDesc into the bytes of a scene file: a header, the body sections in a fixed
 * order, then a trailer of section counts. Out appends little-endian integers and Floats, and
 * their width follows the header's precision flag from the moment that flag is written.
 * WriteParamList writes the parameter lists of the Shader C4D section and of lights. Version
 * thresholds decide which fields and sections appear. Counts come from the vectors unless an
 * optional override is set, so malformed files can be written on purpose.
 */
#include "SceneWriter.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace vtest {

// kind stays 0, so WriteParamList writes only the name and the kind.
WParam WParam::None(WStr name) {
  WParam p;
  p.name = std::move(name);
  return p;
}

WParam WParam::Number(WStr name, double value) {
  WParam p;
  p.name = std::move(name);
  p.kind = 1;
  p.number = value;
  return p;
}

WParam WParam::Text(WStr name, WStr value) {
  WParam p;
  p.name = std::move(name);
  p.kind = 2;
  p.text = std::move(value);
  return p;
}

// kind defaults to 3; any kind other than 0, 1, 2 and 4 is written as a number table, and rows and
// columns are written as given even when values disagrees with them.
WParam WParam::NumberTable(WStr name, int32_t rows, int32_t columns, std::vector<double> values,
                           int32_t kind) {
  WParam p;
  p.name = std::move(name);
  p.kind = kind;
  p.rows = rows;
  p.columns = columns;
  p.numbers = std::move(values);
  return p;
}

WParam WParam::TextTable(WStr name, int32_t rows, int32_t columns, std::vector<WStr> values) {
  WParam p;
  p.name = std::move(name);
  p.kind = 4;
  p.rows = rows;
  p.columns = columns;
  p.texts = std::move(values);
  return p;
}

bool HasLongTrailer(int32_t version) {
  return version >= kVersion220;
}

// Fifteen 4-byte counts make 60 bytes; thirteen make 52.
size_t TrailerBytes(int32_t version) {
  return HasLongTrailer(version) ? 60 : 52;
}

namespace {

// Little-endian byte sink with the file's primitive types.
class Out {
 public:
  // doubles picks the Float width: 8 bytes when true, 4 when false.
  Out(std::vector<uint8_t>& bytes, bool doubles) : bytes_(bytes), doubles_(doubles) {}

  void SetDoubles(bool doubles) { doubles_ = doubles; }

  void Raw(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
  }
  void I32(int32_t v) {
    // The cast keeps the two's-complement bit pattern, so -1 is written as FF FF FF FF.
    uint32_t u = static_cast<uint32_t>(v);
    U32(u);
  }
  void U32(uint32_t u) {
    // Lowest byte first: 0x01020304 becomes 04 03 02 01.
    const uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    Raw(b, 4);
  }
  void U64(uint64_t u) {
    U32(static_cast<uint32_t>(u));
    U32(static_cast<uint32_t>(u >> 32));
  }
  void Bool(bool v) { bytes_.push_back(v ? 1 : 0); }
  // The value's bit pattern is copied with memcpy; in 4-byte mode it is first narrowed to float,
  // so precision is lost.
  void Float(double v) {
    if (doubles_) {
      uint64_t u;
      std::memcpy(&u, &v, 8);
      U64(u);
    } else {
      const float f = static_cast<float>(v);
      uint32_t u;
      std::memcpy(&u, &f, 4);
      U32(u);
    }
  }
  void Vec(const WVec& v) {
    Float(v.a);
    Float(v.b);
    Float(v.c);
  }
  void Str(const WStr& s) {
    // An override replaces only the written count; all the bytes of text still follow.
    I32(s.declared ? *s.declared : static_cast<int32_t>(s.text.size()));
    Raw(s.text.data(), s.text.size());
  }
  void Fixed(const std::string& text, size_t width) {
    std::vector<uint8_t> field(width, 0);
    // Longer text is cut at width with no terminator; shorter text is zero-padded, so "2.50" in 8
    // bytes is 4 text bytes and 4 zeros.
    std::memcpy(field.data(), text.data(), std::min(width, text.size()));
    Raw(field.data(), width);
  }

 private:
  std::vector<uint8_t>& bytes_;
  bool doubles_;
};

void WriteParamList(Out& out, const WParamList& list) {
  out.I32(list.declaredCount ? *list.declaredCount : static_cast<int32_t>(list.params.size()));
  for (const WParam& p : list.params) {
    out.Str(p.name);
    out.I32(p.kind);
    // Kind 0 has no value after the kind.
    if (p.kind == 0) continue;
    if (p.kind == 1)
      out.Float(p.number);
    else if (p.kind == 2)
      out.Str(p.text);
    else {
      out.I32(p.rows);
      out.I32(p.columns);
      // Table items are written as many as the vector holds, whatever rows and columns say.
      if (p.kind == 4)
        for (const WStr& t : p.texts) out.Str(t);
      else
        for (double v : p.numbers) out.Float(v);
    }
  }
}

}  // namespace

std::array<int32_t, kSectionCount> TrailerCounts(const SceneDesc& s) {
  // An override is returned whole, including the entries a 13-count file drops later.
  if (s.trailer) return *s.trailer;
  auto n = [](const auto& v) { return static_cast<int32_t>(v.size()); };
  // The order must match SectionIndex, because the trailer loop indexes by it.
  return {n(s.shaders), n(s.textures), n(s.shaderInternals), n(s.shaderC4d),  n(s.classes),
          n(s.stories), n(s.layers),   n(s.elements),        n(s.points),     n(s.uvws),
          n(s.normals), n(s.polygons), n(s.lights),          n(s.cameraSets), n(s.cameras)};
}

std::vector<uint8_t> WriteScene(const SceneDesc& s) {
  std::vector<uint8_t> bytes;
  bytes.reserve(4096);
  Out out(bytes, false);
  const int32_t v = s.version;
  // Each flag means this version or later, so a 2.50 file gets every field gated on 2.11, 2.12,
  // 2.13 and 2.20.
  const bool v211 = v >= kVersion211, v212 = v >= kVersion212, v213 = v >= kVersion213;
  const bool v220 = v >= kVersion220, v250 = v >= kVersion250;

  // Header.
  out.Raw(s.magic.data(), s.magic.size());
  out.Raw(s.headerBlock.data(), s.headerBlock.size());
  out.I32(v);
  out.Str(s.headerText1);
  out.Str(s.headerText2);
  if (v213) out.Fixed(s.versionText, 8);
  out.Bool(s.doublePrecision);
  // Every Float after this point, starting with unitFactor, takes the chosen width.
  out.SetDoubles(s.doublePrecision);
  out.Bool(s.reserved1);
  out.Bool(s.longStrings);
  out.I32(s.fileUnit);
  out.Float(s.unitFactor);
  out.Bool(s.reserved2);
  if (v211) out.I32(s.headerValue);

  // Body.
  out.Vec(s.boxMin);
  out.Vec(s.boxMax);
  out.I32(s.bodyValue);
  if (v220) out.I32(s.materialMode);

  for (const WShader& r : s.shaders) {
    out.Str(r.name);
    out.I32(r.number);
    out.I32(r.kind);
    out.Float(r.red);
    out.Float(r.green);
    out.Float(r.blue);
  }

  for (const WTexture& r : s.textures) {
    out.Fixed(r.name, 32);
    out.Str(r.path);
    // The declared size may differ from the image bytes, which are always written in full.
    out.U32(r.declaredSize ? *r.declaredSize : static_cast<uint32_t>(r.image.size()));
    out.Raw(r.image.data(), r.image.size());
  }

  for (const WShaderInternal& r : s.shaderInternals) {
    out.Bool(r.hasTexture);
    if (r.hasTexture) {
      out.Str(r.textureName);
      out.Float(r.angle);
      out.Float(r.size1);
      out.Float(r.size2);
      out.Bool(r.flag1);
      out.Bool(r.flag2);
      if (v211) {
        out.Bool(r.flag3);
        out.Bool(r.flag4);
      }
    }
    out.Bool(r.hasSurface);
    if (r.hasSurface) {
      out.Float(r.value1);
      out.Float(r.value2);
      // All eleven surface values are always written.
      for (double x : r.surface) out.Float(x);
    }
  }

  // Before 2.20 the shaderC4d vector is ignored entirely.
  if (v220)
    for (const WParamList& list : s.shaderC4d) WriteParamList(out, list);

  for (const WClass& r : s.classes) {
    if (v212) out.I32(r.type);
    out.Str(r.name);
  }

  for (const WStory& r : s.stories) {
    out.I32(r.value);
    out.Str(r.name);
    out.Float(r.a);
    out.Float(r.b);
  }

  for (const WStr& r : s.layers) out.Str(r);

  for (const WElement& r : s.elements) {
    out.I32(r.layer);
    out.I32(r.cls);
    out.I32(r.story);
    // From 2.50 the instance name comes before the transform flag, so it is written even without a
    // transform.
    if (v250) out.Str(r.instanceName);
    out.Bool(r.hasTransform);
    if (!r.hasTransform) continue;
    out.Str(r.name);
    out.Vec(r.position);
    out.Float(r.angle);
    // Size components are interleaved with the mirror flag in this order: size1.a, size1.b,
    // mirror, size2.a, size2.b, size1.c, size2.c.
    out.Float(r.size1.a);
    out.Float(r.size1.b);
    out.Bool(r.mirror);
    out.Float(r.size2.a);
    out.Float(r.size2.b);
    out.Float(r.size1.c);
    out.Float(r.size2.c);
    // From 2.11 to 2.20 the instance name ends the transform; before 2.11 it is never written.
    if (v211 && !v250) out.Str(r.instanceName);
    if (v220) out.Bool(r.flag);
  }

  for (const WVec& p : s.points) out.Vec(p);

  for (const WUvw& r : s.uvws) {
    // The declared corner count can disagree with the number of corner pairs that follow.
    out.I32(r.declaredCount ? *r.declaredCount : static_cast<int32_t>(r.corners.size()));
    for (const auto& [u, w] : r.corners) {
      out.Float(u);
      out.Float(w);
    }
  }

  for (const WVec& n : s.normals) out.Vec(n);

  for (const WPolygon& r : s.polygons) {
    out.I32(r.shader);
    out.I32(r.element);
    out.I32(r.declaredCount ? *r.declaredCount : static_cast<int32_t>(r.points.size()));
    for (int32_t p : r.points) out.I32(p);
  }

  for (const WLight& r : s.lights) {
    // From 2.20 lights carry their vectors inline; older files give point indices and two extra
    // Int32s instead.
    if (v220) out.I32(r.element);
    out.I32(r.kind);
    out.Str(r.name);
    if (v220)
      out.I32(r.number);
    else {
      out.I32(r.skipped1);
      out.I32(r.skipped2);
    }
    if (v220) {
      out.Vec(r.colour);
      out.Vec(r.position);
      out.Vec(r.target);
    } else {
      out.I32(r.positionPoint);
      out.I32(r.colourPoint);
    }
    out.I32(r.shadow);
    out.Float(r.brightness);
    out.Float(r.length);
    out.Float(r.innerAngle);
    out.Float(r.outerAngle);
    out.Float(r.spare);
    out.Float(r.innerDistance);
    out.Float(r.outerDistance);
    out.Float(r.falloff);
    // The last field is a parameter list from 2.20 on, and a target point index before that.
    if (v220)
      WriteParamList(out, r.params);
    else
      out.I32(r.targetPoint);
  }

  if (v220)
    for (const WStr& r : s.cameraSets) out.Str(r);

  for (const WCamera& r : s.cameras) {
    out.Str(r.name);
    if (v220) {
      out.I32(r.value);
      out.Str(r.secondName);
      out.Vec(r.position);
      out.Vec(r.target);
    } else {
      out.I32(r.positionPoint);
      out.I32(r.targetPoint);
    }
    out.Float(r.angle1);
    if (v220) {
      out.Float(r.angle2);
      out.I32(r.cameraSet);
    }
  }

  // Trailer.
  const auto counts = TrailerCounts(s);
  for (int i = 0; i < kSectionCount; ++i) {
    // Files before 2.20 skip these two counts, which leaves 13.
    if (!v220 && (i == kSecShaderC4d || i == kSecCameraSet)) continue;
    out.I32(counts[i]);
  }
  return bytes;
}

bool WriteBytesToFile(const std::vector<uint8_t>& bytes, const std::string& path) {
  // trunc replaces an earlier file; the result is false if opening or writing fails.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

bool WriteSceneFile(const SceneDesc& scene, const std::string& path) {
  return WriteBytesToFile(WriteScene(scene), path);
}

}  // namespace vtest
