// Host gradients from the shader roots of a light's channel tree.
//
// A light parameter whose type code marks a shader list names a ShaderRoot of the light's tree by
// its key (an instance number as text, or a default-set name). The builder turns a gradient root
// into a host gradient: the knots come from the knot roots that its "KNOTS" list names, an alpha
// gradient from the root that its "ALPHA" text names, and every other parameter with a host id is
// set on the gradient. Problems are console lines; nothing here stops an import.
#pragma once

#include "c4d.h"
#include "krato_Map.h"
#include "VORPA_import_XmlChannelTree.h"
#include "VORPA_import_XmlMap.h"

class XmlValueGetter;

// Shader ids of the roots the builder acts on.
constexpr Int32 kShaderGradientBase = 1001;
constexpr Int32 kShaderGradientRgb = 1002;
constexpr Int32 kShaderGradientKnotRgb = 1003;
constexpr Int32 kShaderGradientKnot = 1004;
constexpr Int32 kShaderGradientPlain = 1005;
constexpr Int32 kShaderGradientWithAlpha = 1006;  // may carry an alpha gradient
constexpr Int32 kShaderWithFlags = 1007;          // its flags need no host id

// What CreateGradientShader made.
constexpr Int32 kShaderResultNone = 0;
constexpr Int32 kShaderResultGradient = 2;

// The result owns its gradient and frees it with itself.
struct ShaderResult {
  ShaderResult() = default;
  ShaderResult(const String& shaderName, Int32 resultKind, Gradient* made)
      : name(shaderName), kind(resultKind), gradient(made) {}
  ShaderResult(ShaderResult&& other) noexcept;
  ShaderResult& operator=(ShaderResult&& other) noexcept;
  ShaderResult(const ShaderResult&) = delete;
  ShaderResult& operator=(const ShaderResult&) = delete;
  ~ShaderResult();

  String name;  // the key asked for
  Int32 kind = kShaderResultNone;
  Gradient* gradient = nullptr;  // kind kShaderResultGradient
};

class ShaderBuilder {
 public:
  // All three are borrowed from the light being built.
  ShaderBuilder(XmlValueGetter* valueGetter, krato_Map<String, ShaderRoot>* shaderRoots,
                MapSetEntry* mapSet);
  ShaderBuilder(const ShaderBuilder&) = delete;
  ShaderBuilder& operator=(const ShaderBuilder&) = delete;

  // The gradient of the root stored under key; kind none after a console line.
  ShaderResult CreateGradientShader(const String& key);
  // Stores the result's gradient at the parameter id of op: 1 when set, 0 when there is none.
  [[nodiscard]] Int32 LinkShaderToParameter(BaseList2D* op, Int32 c4dId,
                                            const ShaderResult& result);
  // Fills the gradient from the root; what it cannot take is told on the console.
  void BuildGradient(const ShaderRoot& root, Gradient* gradient);
  // The knot that a knot root describes; defaults for whatever it lacks.
  GradientKnot ReadGradientKnot(const ShaderRoot& root);
  // Reports a parameter without host id, unless it is a flag that needs none.
  void CheckFlagParameter(const ShaderRoot& root, const TreeParam& param, const String& key);
  const ShaderRoot* FindShaderRoot(const String& key) const;

  static Bool IsBuildableGradient(Int32 shaderId);
  static Bool IsGradientKnot(Int32 shaderId);

 private:
  // An alpha gradient is filled like a gradient, but its own "ALPHA" text is not followed.
  void FillGradient(const ShaderRoot& root, Gradient* gradient, Bool alpha);
  void AddKnots(const GeData& value, Gradient* gradient);
  void AddAlphaGradient(const ShaderRoot& root, const String& key, const GeData& value,
                        Gradient* gradient, Bool alpha);

  XmlValueGetter* valueGetter;
  krato_Map<String, ShaderRoot>* shaderRoots;
  MapSetEntry* mapSet;
};
