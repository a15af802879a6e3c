// Materials with their channels and shaders, texture tags, layers, and loading a document file.
//
// Headless behaviour:
// - A material is a node of its document's material list (BaseDocument::GetMaterialRoot). A
//   standard material (Mmaterial 5703, default name "Mat") has the channels CHANNEL_COLOR (0) to
//   CHANNEL_LAST (12); each channel keeps a container of its own, empty on a new material. Other
//   material types have no channels (GetChannel answers null). GetClone copies the channels.
// - Shaders are nodes below a material, or below another shader (InsertShader); they belong to
//   that node and are freed and cloned with it. A link to a shader is an ordinary weak link.
// - BaseMaterial::Update has nothing to render here; it answers at once.
// - A texture tag (Ttexture 5616) keeps its material as a link at TEXTURETAG_MATERIAL, and its
//   projection scale and rotation as vectors at TEXTURETAG_PROJECTION_SCALE and
//   TEXTURETAG_PROJECTION_ROTATION, all in its data container, so that they are saved with it. A
//   fresh tag reports the scale (1, 1, 1) and the rotation (0, 0, 0); the lengths (1002, 1003) and
//   the projection (1004) are plain parameters, independent of the scale.
// - A layer (Olayer) is a node of its document's layer list (BaseDocument::GetLayerObjectRoot);
//   layers may hold layers. Objects refer to their layer weakly (BaseObject::SetLayerObject).
// - Allocation faults: Fault::AllocNode with the type id as key for materials, shaders and layers;
//   Fault::AllocTag with "5616" for texture tags.
#pragma once

#include "c4d_general.h"
#include "c4d_nodes.h"
#include "c4d_types.h"

// Channels of a standard material.
constexpr Int32 CHANNEL_COLOR = 0;
constexpr Int32 CHANNEL_BUMP = 6;
constexpr Int32 CHANNEL_ALPHA = 7;
constexpr Int32 CHANNEL_LAST = 12;

// Where a texture tag keeps its material, projection scale and projection rotation.
constexpr Int32 TEXTURETAG_MATERIAL = 1010;
constexpr Int32 TEXTURETAG_PROJECTION_SCALE = 1900040;
constexpr Int32 TEXTURETAG_PROJECTION_ROTATION = 1900041;

class BaseShader;

// One channel of a material: a container of the channel's own settings.
class BaseChannel {
 public:
  BaseContainer GetData() const { return m_data; }
  void SetData(const BaseContainer& bc) { m_data = bc; }
  Int32 GetChannelId() const { return m_id; }

  explicit BaseChannel(Int32 id) : m_id(id) {}

 private:
  Int32 m_id;
  BaseContainer m_data;
};

class BaseMaterial : public BaseList2D {
 public:
  // A new material of the type with its default name, not inserted; null on an AllocNode fault.
  static BaseMaterial* Alloc(Int32 type);
  static void Free(BaseMaterial*& mat);

  BaseMaterial* GetNext() const { return static_cast<BaseMaterial*>(GeListNode::GetNext()); }
  BaseMaterial* GetPred() const { return static_cast<BaseMaterial*>(GeListNode::GetPred()); }

  // The channel, or null when the material has no channel of that id.
  BaseChannel* GetChannel(Int32 id);
  void Update(Bool preview, Bool rttm);

  // Inserts a shader below the material: after pred, or first when pred is null.
  void InsertShader(BaseShader* shader, BaseShader* pred = nullptr);
  BaseShader* GetFirstShader() const;

 protected:
  explicit BaseMaterial(Int32 type) : BaseList2D(type) {}
  friend struct vorpa::host::detail::AtomAccess;
};

class BaseShader : public BaseList2D {
 public:
  // A new shader of the type, not inserted; null on an AllocNode fault.
  static BaseShader* Alloc(Int32 type);
  static void Free(BaseShader*& shader);

  BaseShader* GetNext() const { return static_cast<BaseShader*>(GeListNode::GetNext()); }
  BaseShader* GetDown() const { return static_cast<BaseShader*>(GeListNode::GetDown()); }

  // Inserts a shader below this one: after pred, or first when pred is null.
  void InsertShader(BaseShader* shader, BaseShader* pred = nullptr);

 protected:
  explicit BaseShader(Int32 type) : BaseList2D(type) {}
  friend struct vorpa::host::detail::AtomAccess;
};

class TextureTag : public BaseTag {
 public:
  // A new texture tag, not attached to an object; null on an AllocTag fault.
  static TextureTag* Alloc();

  // The material (may be null: the tag then has none).
  void SetMaterial(BaseMaterial* mat);
  BaseMaterial* GetMaterial() const;

  Vector GetScale() const;
  void SetScale(const Vector& scale);
  Vector GetRot() const;
  void SetRot(const Vector& rotation);

 protected:
  explicit TextureTag(Int32 type) : BaseTag(type) {}
  friend struct vorpa::host::detail::AtomAccess;
};

class LayerObject : public BaseList2D {
 public:
  // A new layer named "Layer", not inserted; null on an AllocNode fault.
  static LayerObject* Alloc();
  static void Free(LayerObject*& layer);

  LayerObject* GetNext() const { return static_cast<LayerObject*>(GeListNode::GetNext()); }
  LayerObject* GetDown() const { return static_cast<LayerObject*>(GeListNode::GetDown()); }

 protected:
  explicit LayerObject(Int32 type) : BaseList2D(type) {}
  friend struct vorpa::host::detail::AtomAccess;
};

// Loads a document file of the host (see host_scene.h) into a new document that is not in the
// document list, named after the file and with the file's folder as its path. The filter keeps
// what it names: objects (SCENEFILTER::OBJECTS), materials (MATERIALS); what it leaves out is
// dropped. Null when the file cannot be read (Fault::FileOpen with the file's name as key) or is
// not a document file.
BaseDocument* LoadDocument(const Filename& name, SCENEFILTER loadflags,
                           BaseThread* thread = nullptr);
