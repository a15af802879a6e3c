// Materials with their channels and shaders, texture tags and layers.
#include <map>
#include <string>

#include "runtime_internal.h"

namespace vorpa::host::detail {
namespace {

// The channels of a standard material, by channel id.
class MaterialChannels : public NodeExtension {
 public:
  // Makes one BaseChannel for each id from CHANNEL_COLOR through CHANNEL_LAST inclusive, so
  // GetChannel finds each of those ids and answers null for any other.
  MaterialChannels() {
    for (Int32 id = CHANNEL_COLOR; id <= CHANNEL_LAST; ++id) channels.emplace(id, BaseChannel(id));
  }
  // Copying the object copies the map, so a cloned material gets channels of its own rather than
  // sharing the original's.
  NodeExtension* Clone() const override { return new MaterialChannels(*this); }

  std::map<Int32, BaseChannel> channels;
};

// Every material, shader, layer and texture tag is allocated as its own class.
const bool kMaterialFactories = [] {
  // Only type Mmaterial gets the channel extension; other material types are built without one,
  // and GetChannel answers null for them.
  AtomAccess::RegisterClassFactory(kClassMaterial, [](Int32 type) -> BaseList2D* {
    BaseMaterial* mat = AtomAccess::Construct<BaseMaterial>(type);
    if (type == Mmaterial) mat->SetExtension(new MaterialChannels());
    return mat;
  });
  AtomAccess::RegisterClassFactory(kClassShader, [](Int32 type) -> BaseList2D* {
    return AtomAccess::Construct<BaseShader>(type);
  });
  AtomAccess::RegisterClassFactory(kClassLayer, [](Int32 type) -> BaseList2D* {
    return AtomAccess::Construct<LayerObject>(type);
  });
  AtomAccess::RegisterTagFactory(
      Ttexture, [](Int32 type) -> BaseTag* { return AtomAccess::Construct<TextureTag>(type); });
  // The value is never read; initializing this constant is what runs the four registrations, once,
  // during static initialization.
  return true;
}();

BaseList2D* NewNodeOfClass(Int32 type, Int32 cls) {
  // When the AllocNode fault fires for this type (matched by the type number as text), the answer
  // is null, and the Alloc functions below pass that null on.
  if (FaultFires(Fault::AllocNode, std::to_string(type))) return nullptr;
  return AtomAccess::NewNode(type, cls);
}

// Inserts node below parent, after pred when pred is one of parent's children, else first.
void InsertBelow(GeListNode* node, GeListNode* parent, GeListNode* pred) {
  // A null node or parent leaves everything as it is.
  if (!node || !parent) return;
  // pred counts only when it is not node itself and lies directly under parent; a pred under
  // another parent puts node first under parent instead.
  if (pred && pred != node && AtomAccess::RawUp(pred) == parent)
    node->InsertAfter(pred);
  else
    node->InsertUnder(parent);
}

}  // namespace
}  // namespace vorpa::host::detail

using vorpa::host::detail::AtomAccess;
using vorpa::host::detail::kClassLayer;
using vorpa::host::detail::kClassMaterial;
using vorpa::host::detail::kClassShader;

// ------------------------------------------------------------------------------------------------
// BaseMaterial, BaseShader

BaseMaterial* BaseMaterial::Alloc(Int32 type) {
  // Alloc(Mmaterial) gives a material named "Mat" that has channels; other material types keep
  // their default name.
  BaseList2D* node = vorpa::host::detail::NewNodeOfClass(type, kClassMaterial);
  if (!node) return nullptr;
  if (type == Mmaterial) node->SetName(String("Mat"));
  return static_cast<BaseMaterial*>(node);
}

void BaseMaterial::Free(BaseMaterial*& mat) {
  // The caller's pointer is set to null, so it cannot be used again after the node is destroyed.
  AtomAccess::Destroy(mat);
  mat = nullptr;
}

BaseChannel* BaseMaterial::GetChannel(Int32 id) {
  // The cast answers null when there is no extension, or when the extension is of another kind.
  auto* set = dynamic_cast<vorpa::host::detail::MaterialChannels*>(GetExtension());
  if (!set) return nullptr;
  auto it = set->channels.find(id);
  // The pointer refers into the map and stays valid for as long as the material keeps this
  // extension.
  return it == set->channels.end() ? nullptr : &it->second;
}

// Both flags are ignored, and the call does nothing.
void BaseMaterial::Update(Bool preview, Bool rttm) {
  (void)preview;
  (void)rttm;
}

void BaseMaterial::InsertShader(BaseShader* shader, BaseShader* pred) {
  // Shaders hang below the material as its children, ordered by pred as InsertBelow describes.
  vorpa::host::detail::InsertBelow(shader, this, pred);
}

BaseShader* BaseMaterial::GetFirstShader() const {
  // The static cast takes the material's first child to be a shader, as InsertShader puts them
  // there.
  return static_cast<BaseShader*>(GeListNode::GetDown());
}

BaseShader* BaseShader::Alloc(Int32 type) {
  return static_cast<BaseShader*>(vorpa::host::detail::NewNodeOfClass(type, kClassShader));
}

void BaseShader::Free(BaseShader*& shader) {
  AtomAccess::Destroy(shader);
  shader = nullptr;
}

void BaseShader::InsertShader(BaseShader* shader, BaseShader* pred) {
  vorpa::host::detail::InsertBelow(shader, this, pred);
}

// ------------------------------------------------------------------------------------------------
// TextureTag

TextureTag* TextureTag::Alloc() {
  // Ttexture is the tag type whose factory, registered above, constructs a TextureTag.
  return static_cast<TextureTag*>(BaseTag::Alloc(Ttexture));
}

void TextureTag::SetMaterial(BaseMaterial* mat) {
  GetDataInstance()->SetLink(TEXTURETAG_MATERIAL, mat);
}

BaseMaterial* TextureTag::GetMaterial() const {
  BaseList2D* linked = GetDataInstance()->GetLink(TEXTURETAG_MATERIAL);
  // The link can name a node of any class; a missing link or one to a non-material answers null,
  // which is what makes the static cast below hold.
  if (!linked || AtomAccess::GetClass(linked) != kClassMaterial) return nullptr;
  return static_cast<BaseMaterial*>(linked);
}

Vector TextureTag::GetScale() const {
  // An unset scale reads as (1, 1, 1), while an unset rotation takes GetVector's own default.
  return GetDataInstance()->GetVector(TEXTURETAG_PROJECTION_SCALE, Vector(1.0, 1.0, 1.0));
}

void TextureTag::SetScale(const Vector& scale) {
  GetDataInstance()->SetVector(TEXTURETAG_PROJECTION_SCALE, scale);
}

Vector TextureTag::GetRot() const {
  return GetDataInstance()->GetVector(TEXTURETAG_PROJECTION_ROTATION);
}

void TextureTag::SetRot(const Vector& rotation) {
  GetDataInstance()->SetVector(TEXTURETAG_PROJECTION_ROTATION, rotation);
}

// ------------------------------------------------------------------------------------------------
// LayerObject

LayerObject* LayerObject::Alloc() {
  BaseList2D* node = vorpa::host::detail::NewNodeOfClass(Olayer, kClassLayer);
  if (!node) return nullptr;
  // Every layer starts named "Layer", whereas only Mmaterial materials get a default name.
  node->SetName(String("Layer"));
  return static_cast<LayerObject*>(node);
}

void LayerObject::Free(LayerObject*& layer) {
  AtomAccess::Destroy(layer);
  layer = nullptr;
}

// ------------------------------------------------------------------------------------------------
// The materials of a document

void BaseDocument::InsertMaterial(BaseMaterial* mat, BaseMaterial* pred) {
  // The document's materials are the children of m_materials, so a pred taken from another
  // document puts mat first.
  vorpa::host::detail::InsertBelow(mat, m_materials, pred);
}

BaseMaterial* BaseDocument::GetFirstMaterial() const {
  return static_cast<BaseMaterial*>(m_materials->GetFirst());
}

BaseMaterial* BaseDocument::SearchMaterial(const String& name) const {
  // When the list has a name index, its lookup is the answer; otherwise the first material in list
  // order whose name matches exactly.
  if (const auto* index = vorpa::host::detail::AtomAccess::NameIndexOf(m_materials))
    return static_cast<BaseMaterial*>(index->First(m_materials, name));
  for (BaseMaterial* mat = GetFirstMaterial(); mat; mat = mat->GetNext())
    if (mat->GetName() == name) return mat;
  return nullptr;
}
