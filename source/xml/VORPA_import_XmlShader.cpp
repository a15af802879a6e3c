// Host gradients from the shader roots of a light's channel tree.
#include "VORPA_import_XmlShader.h"

#include <utility>

#include "VORPA_import_c4d_HostWrappers.h"
#include "VORPA_import_XmlValue.h"
#include "krato_Console.h"
#include "krato_Vector.h"

namespace {

// The knot a knot root starts from.
GradientKnot DefaultKnot() {
  // Matches kFirstKnot: white, brightness 1, position 0, bias 0.5 and interpolation 2, which is
  // "SmoothKnot" in enum 101. ReadGradientKnot overwrites only the fields that a root supplies.
  GradientKnot knot;
  knot.col = Vector(1.0, 1.0, 1.0);
  knot.brightness = 1.0;
  knot.pos = 0.0;
  knot.bias = 0.5;
  knot.index = 0;
  knot.interpolation = 2;
  return knot;
}

// Keys arrive upper-cased from the mapper, so the callers pass upper-case names.
Bool KeyIs(const String& key, const char* name) {
  return StringsEqual(key, String(name));
}

// A String's text for a console line.
std::string Text(const String& text) {
  return text.GetUtf8();
}

// A real value into field; false when the value is of another type.
[[nodiscard]] Bool ReadReal(const GeData& value, Float64& field) {
  // On a type mismatch the field is left untouched, so the knot keeps its default value.
  if (value.GetType() != DA_REAL) return false;
  field = value.GetFloat();
  return true;
}

}  // namespace

// The source gives up its gradient and drops to kind none, so that only one destructor frees the
// gradient.
ShaderResult::ShaderResult(ShaderResult&& other) noexcept
    : name(std::move(other.name)), kind(other.kind), gradient(other.gradient) {
  other.kind = kShaderResultNone;
  other.gradient = nullptr;
}

ShaderResult& ShaderResult::operator=(ShaderResult&& other) noexcept {
  // Without this self check, the gradient would be freed and then adopted again.
  if (this == &other) return *this;
  // Frees the gradient held now before taking over the other one, so it does not leak.
  Gradient::Free(gradient);
  name = std::move(other.name);
  kind = other.kind;
  gradient = other.gradient;
  other.kind = kShaderResultNone;
  other.gradient = nullptr;
  return *this;
}

ShaderResult::~ShaderResult() {
  Gradient::Free(gradient);
}

ShaderBuilder::ShaderBuilder(XmlValueGetter* getter, krato_Map<String, ShaderRoot>* roots,
                             MapSetEntry* set)
    : valueGetter(getter), shaderRoots(roots), mapSet(set) {}

Bool ShaderBuilder::IsBuildableGradient(Int32 shaderId) {
  return shaderId == kShaderGradientBase || shaderId == kShaderGradientRgb ||
         shaderId == kShaderGradientPlain || shaderId == kShaderGradientWithAlpha;
}

Bool ShaderBuilder::IsGradientKnot(Int32 shaderId) {
  return shaderId == kShaderGradientKnotRgb || shaderId == kShaderGradientKnot;
}

// Returns null when no map was given or the key is absent.
const ShaderRoot* ShaderBuilder::FindShaderRoot(const String& key) const {
  if (!shaderRoots) return nullptr;
  const auto* node = shaderRoots->Find(key);
  return node ? &node->value : nullptr;
}

// The result has kind none when the root is missing, is not one of the four buildable gradient
// ids, or the allocation fails. Each case prints console lines first.
ShaderResult ShaderBuilder::CreateGradientShader(const String& key) {
  const ShaderRoot* root = FindShaderRoot(key);
  if (!root) {
    ConsolePrint("Error: Not found shader in tree: %s\n", Text(key).c_str());
    return ShaderResult(key, kShaderResultNone, nullptr);
  }
  if (!IsBuildableGradient(root->shaderId)) {
    ConsolePrint("Error: Shader without allocation: %s '%s'\n", Text(root->name).c_str(),
                 Text(key).c_str());
    return ShaderResult(key, kShaderResultNone, nullptr);
  }
  Gradient* gradient = Gradient::Alloc();
  if (!gradient) {
    krato_NoteRefusedAllocation();  // the light would go on without its gradient
    ConsolePrint("Error: Cannot allocate gradient shader: %s\n", Text(root->name).c_str());
    ConsolePrint("Error: Cannot create Gradient shader: %s\n", Text(key).c_str());
    return ShaderResult(key, kShaderResultNone, nullptr);
  }
  // The result owns the gradient while it is filled.
  ShaderResult result(key, kShaderResultGradient, gradient);
  // The result already owns the gradient, so the gradient is freed even when it is only partly
  // filled.
  BuildGradient(*root, gradient);
  return result;
}

Int32 ShaderBuilder::LinkShaderToParameter(BaseList2D* op, Int32 c4dId,
                                           const ShaderResult& result) {
  // A host id of 0 is reported but still passed to SetGradientParameter. The return value then
  // depends on that call.
  if (result.kind == kShaderResultGradient && result.gradient) {
    if (c4dId == 0) ConsolePrint("Error: Shader C4dId in null: '%s'\n", Text(result.name).c_str());
    return SetGradientParameter(op, c4dId, *result.gradient) ? 1 : 0;
  }
  ConsolePrint("Error: Cannot set shader: '%s'\n", Text(result.name).c_str());
  return 0;
}

void ShaderBuilder::BuildGradient(const ShaderRoot& root, Gradient* gradient) {
  FillGradient(root, gradient, false);
}

// Parameters with a host id are set directly. Enum names go through the map set first, and shader
// lists are rejected. Parameters without a host id are knot lists, an alpha reference or flags;
// anything else is reported. The alpha flag is true only when filling an alpha gradient.
void ShaderBuilder::FillGradient(const ShaderRoot& root, Gradient* gradient, Bool alpha) {
  if (root.inheritedParams.GetCount() > 0)
    ConsolePrint("Error: Parent parameters not allowed in Gradient: %s\n", Text(root.name).c_str());

  for (const auto& entry : root.ownParams) {
    const String& key = entry.key;
    const TreeParam& param = entry.value;
    if (param.c4dId != 0) {
      if (XmlValueGetter::IsEnumType(param.typeCode)) {
        // A missing value getter counts as "not found" (-1), the same as an unknown name.
        const Int32 number = valueGetter
                                 ? XmlValueGetter::GetEnumValue(*valueGetter->GetMapper(), *mapSet,
                                                                param.typeCode, param.value)
                                 : -1;
        if (number >= 0)
          gradient->SetData(param.c4dId, GeData(number));
        else
          ConsolePrint("Error: Not found enum value: %s_%s\n", Text(root.name).c_str(),
                       Text(key).c_str());
      } else if (!XmlValueGetter::IsShaderListType(param.typeCode)) {
        gradient->SetData(param.c4dId, param.value);
      } else {
        ConsolePrint("Error: Gradient not contain SubShader with id: %s_%s\n",
                     Text(root.name).c_str(), Text(key).c_str());
      }
    } else if ((param.typeCode == kShaderGradientKnotRgb ||
                param.typeCode == kShaderGradientKnot) &&
               KeyIs(key, "KNOTS")) {
      AddKnots(param.value, gradient);
    } else if (root.shaderId == kShaderGradientWithAlpha && KeyIs(key, "ALPHA")) {
      AddAlphaGradient(root, key, param.value, gradient, alpha);
    } else {
      CheckFlagParameter(root, param, key);
    }
  }
}

// A value that is not a string, or is empty, is skipped without a console line. For
// "LightGRRGBKnots1,LightGRRGBKnots2", two knot roots are read and inserted in that order.
void ShaderBuilder::AddKnots(const GeData& value, Gradient* gradient) {
  if (value.GetType() != DA_STRING) return;
  const String text = value.GetString();
  if (text.IsEmpty()) return;
  const StringVector keys = SplitString(text, String(","));
  for (UInt32 i = 0; i < keys.GetCount(); ++i) {
    // Keys that name no root are left out.
    if (const ShaderRoot* knot = FindShaderRoot(keys[i]))
      gradient->InsertKnot(ReadGradientKnot(*knot));
  }
}

void ShaderBuilder::AddAlphaGradient(const ShaderRoot& root, const String& key, const GeData& value,
                                     Gradient* gradient, Bool alpha) {
  if (value.GetType() != DA_STRING) return;
  const String text = value.GetString();
  // Only exactly one name is followed. "a,b" or an empty text is ignored without a console line.
  if (text.IsEmpty() || SplitString(text, String(",")).GetCount() != 1) return;
  // An alpha gradient has no alpha gradient of its own: a root whose alpha names itself, directly
  // or through another root, is not followed.
  Gradient* alphaGradient = alpha ? nullptr : gradient->GetAlphaGradient();
  if (!alphaGradient) {
    ConsolePrint("Error: Cannot create gradient alpha shader: %s_%s\n", Text(root.name).c_str(),
                 Text(key).c_str());
    return;
  }
  // If the named root is missing, the host's alpha gradient is left as it is.
  if (const ShaderRoot* alphaRoot = FindShaderRoot(text))
    FillGradient(*alphaRoot, alphaGradient, true);
}

void ShaderBuilder::CheckFlagParameter(const ShaderRoot& root, const TreeParam&,
                                       const String& key) {
  // These three flags need no host id on a kShaderWithFlags root. Any other parameter without an
  // id is reported.
  if (root.shaderId == kShaderWithFlags &&
      (KeyIs(key, "ALPHAONLY") || KeyIs(key, "MIRRORX") || KeyIs(key, "MIRRORY")))
    return;
  ConsolePrint("Error: parameter without ID: %s_%s\n", Text(root.name).c_str(), Text(key).c_str());
}

// A root that is not a knot yields the default knot. Otherwise COLOR, INTENSITY, POSITION and BIAS
// replace the defaults when their type fits, and each accepted one is counted.
GradientKnot ShaderBuilder::ReadGradientKnot(const ShaderRoot& root) {
  GradientKnot knot = DefaultKnot();
  if (!IsGradientKnot(root.shaderId)) {
    ConsolePrint("Error: ShaderRoot is not GradientKnot: %s\n", Text(root.name).c_str());
    return knot;
  }
  // Converted once, because several console lines may need it.
  const std::string name = Text(root.name);
  Int32 accepted = 0;
  for (const auto& entry : root.ownParams) {
    const String& key = entry.key;
    const GeData& value = entry.value.value;
    const std::string keyText = Text(key);
    if (KeyIs(key, "COLOR")) {
      if (value.GetType() == DA_VECTOR) {
        knot.col = value.GetVector();
        ++accepted;
      } else if (value.GetType() == DA_REAL) {
        const Float64 x = value.GetFloat();
        knot.col = Vector(x, x, x);
        ++accepted;
      } else {
        ConsolePrint("Error: Wrong Gradient Knot 'COLOR' data: %s_%s\n", name.c_str(),
                     keyText.c_str());
      }
    } else if (KeyIs(key, "INTENSITY")) {
      if (ReadReal(value, knot.brightness))
        ++accepted;
      else
        ConsolePrint("Error: Wrong Gradient Knot 'INTESITY' data: %s_%s\n", name.c_str(),
                     keyText.c_str());
    } else if (KeyIs(key, "POSITION")) {
      if (ReadReal(value, knot.pos))
        ++accepted;
      else
        ConsolePrint("Error: Wrong Gradient Knot 'POSITION' data: %s_%s\n", name.c_str(),
                     keyText.c_str());
    } else if (KeyIs(key, "BIAS")) {
      if (ReadReal(value, knot.bias))
        ++accepted;
      else
        ConsolePrint("Error: Wrong Gradient Knot 'BIAS' data: %s_%s\n", name.c_str(),
                     keyText.c_str());
    }
  }
  // If fewer than four fields were accepted, one console line is printed. The knot is still
  // returned with defaults in the missing places.
  if (accepted < 4)
    ConsolePrint("Error: Cannot found all Gradient Knot parameter: %s\n", name.c_str());
  return knot;
}
