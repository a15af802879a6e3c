// Atoms, list nodes, objects, tags and documents.
//
// Every host object is one generic node record: type id, unique id, name, data container, place in
// a tree (parent, children, siblings), tags (objects), bits, plug-in data (NodeData), and an
// extension slot for typed data (geometry, channels ...). Typed classes such as a polygon object are
// thin views that add no data members.
//
// Links are weak: every atom has a unique id in the host's registry; freeing an atom unregisters it,
// so a link to it reads null.
//
// Trees: top-level objects, the tags of an object, the materials and layers of a document and the
// document list are the children of a GeListHead. GetUp() answers null at the top level.
// Free(x) removes x from its tree and frees it with everything below it (children and tags).
//
// Default names: "Null" (5140), "Polygon" (5100), "Light" (5102), "Camera" (5103), "Instance"
// (5126), "Mat" (5703), "Layer"; registered plug-in tags and nodes carry their registration name;
// other atoms are unnamed.
#pragma once

#include <vector>

#include "c4d_container.h"
#include "c4d_string.h"
#include "c4d_types.h"

class NodeData;
class GeListHead;
class BaseTag;
class BaseObject;
class BaseDocument;
class BaseDraw;
class BaseMaterial;
class AliasTrans;

namespace vorpa::host {
// Typed data attached to a node (geometry, material channels, ...), cloned with the node.
class NodeExtension {
 public:
  virtual ~NodeExtension() = default;
  virtual NodeExtension* Clone() const = 0;
};
namespace detail {
struct AtomAccess;
class NameIndex;
}  // namespace detail
}  // namespace vorpa::host

class C4DAtom {
 public:
  Int32 GetType() const { return m_type; }
  // True for the type id itself and for the base kinds Obase, Tbase, Mbase, Xbase, Lbase.
  Bool IsInstanceOf(Int32 id) const;
  // The base kind (Obase, Tbase, ...) or the type for other atoms.
  Int32 GetClassification() const;

  // One-level parameter access on the data container (Bool values are stored as Int32).
  Bool SetParameter(const DescID& id, const GeData& data,
                    DESCFLAGS_SET flags = DESCFLAGS_SET::NONE);
  Bool GetParameter(const DescID& id, GeData& data, DESCFLAGS_GET flags = DESCFLAGS_GET::NONE);

  // Sends a message to the atom (recorded; passed to its NodeData).
  Bool Message(Int32 type, void* data = nullptr);

  // A deep copy with new identities, not inserted anywhere.
  C4DAtom* GetClone(COPYFLAGS flags = COPYFLAGS::NONE, AliasTrans* trn = nullptr) const;

  // The host's unique id of this atom (what links refer to).
  UInt64 GetHostId() const { return m_hostId; }

  C4DAtom(const C4DAtom&) = delete;
  C4DAtom& operator=(const C4DAtom&) = delete;

 protected:
  explicit C4DAtom(Int32 type);
  virtual ~C4DAtom();

 private:
  friend struct vorpa::host::detail::AtomAccess;
  Int32 m_type;
  Int32 m_class = 0;  // the host's class of the record (object, tag, document ...)
  UInt64 m_hostId;
};

class GeListNode : public C4DAtom {
 public:
  GeListNode* GetNext() const { return m_next; }
  GeListNode* GetPred() const { return m_pred; }
  GeListNode* GetDown() const { return m_down; }
  GeListNode* GetDownLast() const { return m_downLast; }
  // The parent node, null at the top level of a list.
  GeListNode* GetUp() const;
  // The list head this node is in (walking up), or null.
  GeListHead* GetListHead() const;
  // The document this node belongs to, or null.
  BaseDocument* GetDocument() const;

  // Insertion (the node is removed from where it was first).
  void InsertBefore(GeListNode* bl);
  void InsertAfter(GeListNode* bl);
  void InsertUnder(GeListNode* parent);      // first child
  void InsertUnderLast(GeListNode* parent);  // last child
  // Detaches the node from its tree; its children stay with it.
  void Remove();

  Bool GetBit(Int32 mask) const { return (m_bits & mask) != 0; }
  void SetBit(Int32 mask) { m_bits |= mask; }
  void DelBit(Int32 mask) { m_bits &= ~mask; }
  void ToggleBit(Int32 mask) { m_bits ^= mask; }
  Int32 GetAllBits() const { return m_bits; }
  void SetAllBits(Int32 bits) { m_bits = bits; }

  // The plug-in data of a registered tag/node type, or null.
  NodeData* GetNodeData() const { return m_nodeData; }
  template <class T>
  T* GetNodeData() const {
    return static_cast<T*>(m_nodeData);
  }

  Bool IsListHead() const { return m_isHead; }

 protected:
  explicit GeListNode(Int32 type);
  ~GeListNode() override;

 private:
  friend struct vorpa::host::detail::AtomAccess;
  void Link(GeListNode* parent,
            GeListNode* pred);  // insert after pred under parent (pred null: first)
  GeListNode* m_up = nullptr;
  GeListNode* m_down = nullptr;
  GeListNode* m_downLast = nullptr;
  GeListNode* m_next = nullptr;
  GeListNode* m_pred = nullptr;
  NodeData* m_nodeData = nullptr;
  Int32 m_bits = 0;

 protected:
  Bool m_isHead = false;
};

class BaseList2D : public GeListNode {
 public:
  static void Free(BaseList2D*& bl);

  String GetName() const { return m_name; }
  // In a list that is indexed by name (a document's materials) the index follows the new name.
  void SetName(const String& name);

  BaseContainer* GetDataInstance() { return &m_data; }
  const BaseContainer* GetDataInstance() const { return &m_data; }
  BaseContainer GetData() const { return m_data; }
  void SetData(const BaseContainer& bc, Bool add = true) {
    if (add)
      m_data.MergeContainer(bc);
    else
      m_data = bc;
  }

  BaseList2D* GetNext() const { return static_cast<BaseList2D*>(GeListNode::GetNext()); }
  BaseList2D* GetPred() const { return static_cast<BaseList2D*>(GeListNode::GetPred()); }
  BaseList2D* GetDown() const { return static_cast<BaseList2D*>(GeListNode::GetDown()); }
  BaseList2D* GetUp() const { return static_cast<BaseList2D*>(GeListNode::GetUp()); }

  // Typed data slot (owned).
  vorpa::host::NodeExtension* GetExtension() const { return m_extension; }
  void SetExtension(vorpa::host::NodeExtension* ext);

 protected:
  explicit BaseList2D(Int32 type);
  ~BaseList2D() override;

 private:
  friend struct vorpa::host::detail::AtomAccess;
  String m_name;
  BaseContainer m_data;
  vorpa::host::NodeExtension* m_extension = nullptr;
};

// The head of a list of nodes (top-level objects, tags, materials, layers, documents).
class GeListHead : public BaseList2D {
 public:
  static GeListHead* Alloc();
  static void Free(GeListHead*& head);
  BaseList2D* GetFirst() const { return GetDown(); }
  BaseList2D* GetLast() const { return static_cast<BaseList2D*>(GetDownLast()); }
  void InsertFirst(GeListNode* bl) { bl->InsertUnder(this); }
  void InsertLast(GeListNode* bl) { bl->InsertUnderLast(this); }
  // What owns the list (an object for its tags, a document for its objects), or null.
  BaseList2D* GetOwner() const { return m_owner; }
  void SetOwner(BaseList2D* owner) { m_owner = owner; }
  void FlushAll();

 protected:
  GeListHead();
  ~GeListHead() override;

 private:
  friend struct vorpa::host::detail::AtomAccess;
  friend class BaseDocument;
  BaseList2D* m_owner = nullptr;
  // The top-level nodes by name, where the list keeps such an index (owned; null otherwise).
  vorpa::host::detail::NameIndex* m_nameIndex = nullptr;
};

class BaseTag : public BaseList2D {
 public:
  // A new tag of the type; a registered plug-in tag gets its data from its allocator and Init
  // (Init false: null). Null also when an AllocTag/AllocPluginData fault fires.
  static BaseTag* Alloc(Int32 type);
  static void Free(BaseTag*& tag);

  BaseObject* GetObject() const;
  BaseTag* GetNext() const { return static_cast<BaseTag*>(GeListNode::GetNext()); }
  BaseTag* GetPred() const { return static_cast<BaseTag*>(GeListNode::GetPred()); }

 protected:
  explicit BaseTag(Int32 type) : BaseList2D(type) {}
  friend struct vorpa::host::detail::AtomAccess;
};

class BaseObject : public BaseList2D {
 public:
  // A new object of the type with its default name; null when an AllocObject fault fires.
  static BaseObject* Alloc(Int32 type);
  static void Free(BaseObject*& op);

  BaseObject* GetNext() const { return static_cast<BaseObject*>(GeListNode::GetNext()); }
  BaseObject* GetPred() const { return static_cast<BaseObject*>(GeListNode::GetPred()); }
  BaseObject* GetDown() const { return static_cast<BaseObject*>(GeListNode::GetDown()); }
  BaseObject* GetDownLast() const { return static_cast<BaseObject*>(GeListNode::GetDownLast()); }
  BaseObject* GetUp() const { return static_cast<BaseObject*>(GeListNode::GetUp()); }

  Vector GetRelPos() const { return m_pos; }
  void SetRelPos(const Vector& v) { m_pos = v; }
  Vector GetRelRot() const { return m_rot; }
  void SetRelRot(const Vector& v) { m_rot = v; }
  Vector GetRelScale() const { return m_scale; }
  void SetRelScale(const Vector& v) { m_scale = v; }

  // Tags.
  BaseTag* GetFirstTag() const;
  BaseTag* GetLastTag() const;
  // The nr-th tag of the type (0 = first), or null.
  BaseTag* GetTag(Int32 type, Int32 nr = 0) const;
  // Allocates a tag and inserts it after pred (pred null: FIRST in the tag list).
  BaseTag* MakeTag(Int32 type, BaseTag* pred = nullptr);
  // Removes and frees the nr-th tag of the type.
  void KillTag(Int32 type, Int32 nr = 0);
  // Inserts tag after pred (pred null: first).
  void InsertTag(BaseTag* tag, BaseTag* pred = nullptr);
  GeListHead* GetTagHead() const { return m_tags; }

  // Editor and render visibility (MODE ON 0 / OFF 1 / UNDEF 2; new objects UNDEF).
  Int32 GetEditorMode() const { return m_editorMode; }
  void SetEditorMode(Int32 mode) { m_editorMode = mode; }
  Int32 GetRenderMode() const { return m_renderMode; }
  void SetRenderMode(Int32 mode) { m_renderMode = mode; }
  void SetEditorMode(MODE mode) { m_editorMode = static_cast<Int32>(mode); }
  void SetRenderMode(MODE mode) { m_renderMode = static_cast<Int32>(mode); }

  // Layer membership (weak: reads null once the layer is freed).
  void SetLayerObject(BaseList2D* layer);
  BaseList2D* GetLayerObject() const;

  // Gives the object a phong tag (Tphong, made first in the tag list when it has none) and sets
  // its switches; false when the tag cannot be made.
  Bool SetPhong(Bool on, Bool anglelimit, Float angle);

 protected:
  explicit BaseObject(Int32 type);
  ~BaseObject() override;

 private:
  friend struct vorpa::host::detail::AtomAccess;
  Vector m_pos;
  Vector m_rot;
  Vector m_scale{1.0, 1.0, 1.0};
  Int32 m_editorMode = static_cast<Int32>(MODE::UNDEF);
  Int32 m_renderMode = static_cast<Int32>(MODE::UNDEF);
  UInt64 m_layer = 0;
  GeListHead* m_tags = nullptr;
};

// A list of atoms (not owned).
class AtomArray {
 public:
  static AtomArray* Alloc() { return new AtomArray(); }
  static void Free(AtomArray*& a) {
    delete a;
    a = nullptr;
  }
  Int32 GetCount() const { return static_cast<Int32>(m_atoms.size()); }
  C4DAtom* GetIndex(Int32 i) const {
    return (i >= 0 && i < GetCount()) ? m_atoms[static_cast<std::size_t>(i)] : nullptr;
  }
  void Append(C4DAtom* a) { m_atoms.push_back(a); }
  void Flush() { m_atoms.clear(); }

 private:
  std::vector<C4DAtom*> m_atoms;
};

class BaseDocument : public BaseList2D {
 public:
  // A new empty document (not in the document list); null when an AllocDocument fault fires.
  static BaseDocument* Alloc();
  // Frees a document that is not in the list; a listed document is removed from the list first.
  static void Free(BaseDocument*& doc);

  BaseDocument* GetNext() const { return static_cast<BaseDocument*>(GeListNode::GetNext()); }
  BaseDocument* GetPred() const { return static_cast<BaseDocument*>(GeListNode::GetPred()); }

  // Objects.
  BaseObject* GetFirstObject() const;
  // pred null: op becomes the FIRST child of parent (the first top-level object when parent is
  // null); otherwise op is inserted after pred.
  void InsertObject(BaseObject* op, BaseObject* parent, BaseObject* pred = nullptr);
  GeListHead* GetObjectRoot() const { return m_objects; }
  // Selected objects (bit BIT_ACTIVE) in tree order; with GETACTIVEOBJECTFLAGS::NONE the selected
  // objects below a selected object are left out.
  void GetActiveObjects(AtomArray& selection, GETACTIVEOBJECTFLAGS flags) const;
  // Selects op: NEW clears every other selection first, ADD adds, SUB removes.
  void SetActiveObject(BaseObject* op, SELECTION mode = SELECTION::NEW);

  // Materials and layers (c4d_material.h).
  GeListHead* GetMaterialRoot() const { return m_materials; }
  // pred null: mat becomes the FIRST material; otherwise mat is inserted after pred.
  void InsertMaterial(BaseMaterial* mat, BaseMaterial* pred = nullptr);
  BaseMaterial* GetFirstMaterial() const;
  // The first material whose name equals name (the host's String equality), or null.
  BaseMaterial* SearchMaterial(const String& name) const;
  GeListHead* GetLayerObjectRoot() const { return m_layers; }
  // Views: the list of BaseDraw nodes of this document.
  GeListHead* GetViewRoot() const { return m_views; }
  BaseDraw* GetActiveBaseDraw() const;
  void ForceCreateBaseDraw();

  // Undo (recorded).
  Bool StartUndo();
  Bool EndUndo();
  Bool AddUndo(UNDOTYPE type, BaseList2D* atom);

  // Name and path.
  Filename GetDocumentName() const { return m_docName; }
  void SetDocumentName(const Filename& name) { m_docName = name; }
  Filename GetDocumentPath() const { return m_docPath; }
  void SetDocumentPath(const Filename& path) { m_docPath = path; }

  // Settings containers: DOCUMENTSETTINGS_DOCUMENT (2) holds DOCUMENT_DOCUNIT (2117) = unit scale
  // custom data (scale 1.0, unit CM on a new document). Other kinds answer null.
  BaseContainer* GetSettingsInstance(Int32 kind);

 protected:
  BaseDocument();
  ~BaseDocument() override;

 private:
  friend struct vorpa::host::detail::AtomAccess;
  GeListHead* m_objects = nullptr;
  GeListHead* m_materials = nullptr;
  GeListHead* m_layers = nullptr;
  GeListHead* m_views = nullptr;
  Filename m_docName;
  Filename m_docPath;
  BaseContainer m_settings;
};

// The document list (never empty while a host session runs).
BaseDocument* GetActiveDocument();
BaseDocument* GetFirstDocument();
// Adds the document to the list (no-op when it is listed already).
void InsertBaseDocument(BaseDocument* doc);
// Makes a listed document active (an unlisted document is inserted first).
void SetActiveDocument(BaseDocument* doc);
// Removes and frees a listed document; null or an unlisted document is a no-op. Killing the last
// document leaves a new empty active one.
void KillDocument(BaseDocument* doc);

// A node of a registered node plug-in type (allocator + Init), or a plain node; null on failure.
GeListNode* AllocListNode(Int32 type);
void FreeListNode(GeListNode*& node);
