// The generic node record: atoms, list nodes, objects, tags, documents and the document list.
#include <mutex>
#include <unordered_map>

#include "runtime_internal.h"

namespace vorpa::host {
namespace detail {

namespace {
// Maps each live atom's host id to the atom, under one mutex. next starts at 1, so RegisterAtom
// never hands out id 0, which TakeHostId refuses and GetLayerObject and m_layer treat as no link.
struct Registry {
  std::mutex mutex;
  std::unordered_map<UInt64, C4DAtom*> atoms;
  UInt64 next = 1;
};
// The registry is created on the heap and never deleted, so its map and mutex outlive static
// destruction; atoms destroyed late in process exit can still unregister.
Registry& Reg() {
  static Registry* r = new Registry();  // lives for the whole process
  return *r;
}

// Default name that BaseObject::Alloc gives a new object; any type not listed here is named
// Object.
String DefaultObjectName(Int32 type) {
  switch (type) {
    case Onull: return String("Null");
    case Opolygon: return String("Polygon");
    case Olight: return String("Light");
    case Ocamera: return String("Camera");
    case Oinstance: return String("Instance");
    default: return String("Object");
  }
}

// Walks up from candidate through RawUp and is true when node is candidate itself or lies above
// it. The insert methods use it to refuse moves that would put a node inside its own subtree. A
// null candidate gives false.
bool IsSelfOrAncestor(const GeListNode* node, const GeListNode* candidate) {
  for (const GeListNode* n = candidate; n; n = AtomAccess::RawUp(n))
    if (n == node) return true;
  return false;
}
}  // namespace

// Called from the C4DAtom constructor: each atom takes the next counter value under the lock and
// is entered in the map.
UInt64 RegisterAtom(C4DAtom* atom) {
  Registry& r = Reg();
  std::lock_guard lock(r.mutex);
  const UInt64 id = r.next++;
  r.atoms.emplace(id, atom);
  return id;
}

// Called from ~C4DAtom; erasing an id that is not in the map does nothing.
void UnregisterAtom(UInt64 id) {
  Registry& r = Reg();
  std::lock_guard lock(r.mutex);
  r.atoms.erase(id);
}

namespace {
// Factory tables under one mutex: classes is keyed by class number, objects and tags by type.
struct Factories {
  std::mutex mutex;
  std::unordered_map<Int32, AtomAccess::NodeFactory> classes;
  std::unordered_map<Int32, AtomAccess::ObjectFactory> objects;
  std::unordered_map<Int32, AtomAccess::TagFactory> tags;
};
Factories& Fac() {
  static Factories* f = new Factories();
  return *f;
}
// Looks the key up under the factory mutex and returns null when nothing is registered; each
// caller then falls back to constructing the plain base type.
template <class Map>
typename Map::mapped_type FindFactory(const Map& map, Int32 key) {
  std::lock_guard lock(Fac().mutex);
  auto it = map.find(key);
  return it == map.end() ? nullptr : it->second;
}
}  // namespace

// Assigning through operator[] means a later registration for the same key replaces the earlier
// one; the same holds for the two methods below.
void AtomAccess::RegisterClassFactory(Int32 cls, NodeFactory factory) {
  std::lock_guard lock(Fac().mutex);
  Fac().classes[cls] = factory;
}

void AtomAccess::RegisterObjectFactory(Int32 type, ObjectFactory factory) {
  std::lock_guard lock(Fac().mutex);
  Fac().objects[type] = factory;
}

void AtomAccess::RegisterTagFactory(Int32 type, TagFactory factory) {
  std::lock_guard lock(Fac().mutex);
  Fac().tags[type] = factory;
}

// Builds the object through its factory, or as a plain BaseObject, then sets its class and gives
// it a tag head that it owns. Objects built here therefore start with m_tags set, which
// GetFirstTag and InsertTag check for.
BaseObject* AtomAccess::NewObject(Int32 type) {
  const ObjectFactory f = FindFactory(Fac().objects, type);
  BaseObject* op = f ? f(type) : new BaseObject(type);
  op->m_class = kClassObject;
  op->m_tags = NewHead();
  op->m_tags->SetOwner(op);
  return op;
}

BaseTag* AtomAccess::NewTag(Int32 type) {
  const TagFactory f = FindFactory(Fac().tags, type);
  BaseTag* tag = f ? f(type) : new BaseTag(type);
  tag->m_class = kClassTag;
  return tag;
}

// The class is set after construction, so cls wins over whatever the factory or the constructor
// put in m_class.
BaseList2D* AtomAccess::NewNode(Int32 type, Int32 cls) {
  const NodeFactory f = FindFactory(Fac().classes, cls);
  BaseList2D* node = f ? f(type) : new BaseList2D(type);
  node->m_class = cls;
  return node;
}

// The BaseDocument constructor creates the four list heads; only the class is set here.
BaseDocument* AtomAccess::NewDocument() {
  auto* doc = new BaseDocument();
  doc->m_class = kClassDocument;
  return doc;
}

GeListHead* AtomAccess::NewHead() {
  auto* head = new GeListHead();
  head->m_class = kClassHead;
  return head;
}

// Tears a node down in a fixed order. It is unlinked first, which clears parent and sibling
// pointers and the name index. Each owned head pointer is nulled before that head is destroyed, so
// the destructors that run later find nothing left to free. A document also has its undo dropped
// and, under the state lock, stops being the active document. Children go next, and each Destroy
// unlinks a child, so m_down moves on. Plug-in data gets Free while the node still exists, then
// the node is deleted.
void AtomAccess::Destroy(GeListNode* node) {
  if (!node) return;
  node->Remove();
  if (node->m_class == kClassObject) {
    auto* op = static_cast<BaseObject*>(node);
    GeListHead* tags = op->m_tags;
    op->m_tags = nullptr;
    Destroy(tags);
  } else if (node->m_class == kClassDocument) {
    auto* doc = static_cast<BaseDocument*>(node);
    for (GeListHead** head : {&doc->m_objects, &doc->m_materials, &doc->m_layers, &doc->m_views}) {
      GeListHead* h = *head;
      *head = nullptr;
      Destroy(h);
    }
    DropUndo(doc);
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (s.active == doc) s.active = nullptr;
  }
  while (node->m_down) Destroy(node->m_down);
  if (NodeData* data = node->m_nodeData) {
    data->Free(node);
    node->m_nodeData = nullptr;
    delete data;
  }
  delete node;
}

namespace {
// Points each alias link whose target's host id is a key in copies at that target's copy, and
// recurses into nested containers. Links to atoms outside the copied set are left as they are.
void RemapContainer(BaseContainer& bc, const AtomAccess::CopyMap& copies) {
  for (Int32 i = 0; i < bc.GetCount(); ++i) {
    GeData* d = bc.GetIndexData(i);
    if (!d) continue;
    if (d->GetType() == DA_ALIASLINK) {
      auto it = copies.find(d->GetLinkId());
      if (it != copies.end()) d->SetLink(it->second);
    } else if (d->GetType() == DA_CONTAINER) {
      if (BaseContainer* sub = d->GetContainerInstance()) RemapContainer(*sub, copies);
    }
  }
}
}  // namespace

// Walks node, its later siblings and everything below them. An object's layer id is swapped for
// the copied layer's host id, and its tags are walked too. A document also walks its objects,
// materials and layers heads, but not its views.
void AtomAccess::RemapLinks(GeListNode* node, const CopyMap& copies) {
  for (; node; node = node->m_next) {
    auto* list = static_cast<BaseList2D*>(node);
    RemapContainer(list->m_data, copies);
    if (node->m_class == kClassObject) {
      auto* op = static_cast<BaseObject*>(node);
      auto it = copies.find(op->m_layer);
      if (it != copies.end()) op->m_layer = it->second->GetHostId();
      if (op->m_tags) RemapLinks(op->m_tags->m_down, copies);
    } else if (node->m_class == kClassDocument) {
      auto* doc = static_cast<BaseDocument*>(node);
      for (GeListHead* head : {doc->m_objects, doc->m_materials, doc->m_layers})
        RemapLinks(head->m_down, copies);
    }
    RemapLinks(node->m_down, copies);
  }
}

// Moves an atom to a chosen host id. Asking for the id it already holds succeeds with no change.
// Id 0, or an id held by another atom, is refused. Example: an atom with id 5 asking for a free 9
// has 5 erased and 9 entered.
bool AtomAccess::TakeHostId(C4DAtom* atom, UInt64 id) {
  Registry& r = Reg();
  std::lock_guard lock(r.mutex);
  if (atom->m_hostId == id) return true;
  if (id == 0 || r.atoms.count(id) != 0) return false;
  r.atoms.erase(atom->m_hostId);
  atom->m_hostId = id;
  r.atoms.emplace(id, atom);
  return true;
}

// The layer is copied as a host id, not as a pointer.
void AtomAccess::CopyPlacement(BaseObject* dst, const BaseObject* src) {
  dst->m_pos = src->m_pos;
  dst->m_rot = src->m_rot;
  dst->m_scale = src->m_scale;
  dst->m_editorMode = src->m_editorMode;
  dst->m_renderMode = src->m_renderMode;
  dst->m_layer = src->m_layer;
}

// Container, name, bits and placement are copied. The extensions are swapped, so live's old
// extension goes away with the snapshot. Live's tags are destroyed, and the snapshot's tags are
// moved, not copied, under live's tag head. InsertUnderLast unlinks each tag from the snapshot,
// which ends the loop and leaves the snapshot with no tags.
void AtomAccess::TakeOwnData(BaseObject* live, BaseObject* snapshot) {
  live->SetName(snapshot->m_name);
  live->m_data = snapshot->m_data;
  std::swap(live->m_extension, snapshot->m_extension);
  live->m_bits = snapshot->m_bits;
  CopyPlacement(live, snapshot);
  if (!live->m_tags || !snapshot->m_tags) return;
  while (live->m_tags->m_down) Destroy(live->m_tags->m_down);
  while (GeListNode* tag = snapshot->m_tags->m_down) tag->InsertUnderLast(live->m_tags);
}

// CloneTree fills copies with source host id → copy. After that, links inside the new tree are
// pointed at the copies, so links into the copied set follow the copy.
C4DAtom* AtomAccess::Clone(const C4DAtom* src, COPYFLAGS flags) {
  CopyMap copies;
  C4DAtom* dst = CloneTree(src, flags, copies);
  // The copy is not in a list yet: the walk covers it and what lies below it.
  if (auto* node = dynamic_cast<GeListNode*>(dst)) RemapLinks(node, copies);
  return dst;
}

// Copies one node and, recursively, what it owns. On a plug-in failure the partial copy is
// destroyed and null is returned. A child or tag that fails to copy is skipped, and its siblings
// are still copied. Atoms that are not list nodes give null.
C4DAtom* AtomAccess::CloneTree(const C4DAtom* src, COPYFLAGS flags, CopyMap& copies) {
  const auto* srcNode = dynamic_cast<const GeListNode*>(src);
  if (!srcNode) return nullptr;
  BaseList2D* dst = nullptr;
  const Int32 type = src->GetType();
  switch (src->m_class) {
    case kClassObject: dst = NewObject(type); break;
    case kClassTag: dst = NewTag(type); break;
    case kClassDocument: dst = NewDocument(); break;
    case kClassHead: dst = NewHead(); break;
    default: dst = NewNode(type, src->m_class); break;
  }
  const auto* srcList = static_cast<const BaseList2D*>(srcNode);
  // Plug-in data: a fresh instance, initialised, then given the source's data.
  if (srcNode->m_nodeData) {
    // failed marks a failed allocation. Null data without failed means the type has no plug-in,
    // and the copy goes on without plug-in data.
    bool registered = false, failed = false;
    String name;
    NodeData* data = AllocPluginData(type, PLUGINTYPE::ANY, &registered, &failed, &name);
    if (failed) {
      Destroy(dst);
      return nullptr;
    }
    if (data) {
      // The data is attached before Init, so the Destroy on a refused Init or CopyTo also frees
      // it.
      AttachData(dst, data);
      ScopedModuleCall call(PluginOwner(type));
      if (!data->Init(dst) || !srcNode->m_nodeData->CopyTo(data, const_cast<GeListNode*>(srcNode),
                                                           dst, flags, nullptr)) {
        Destroy(dst);
        return nullptr;
      }
    }
  }
  // The key is the source's host id, which RemapLinks and RemapContainer look up.
  copies[src->m_hostId] = dst;
  dst->m_name = srcList->m_name;
  dst->m_data = srcList->m_data;
  // With NO_BITS the copy keeps the bits it was constructed with.
  if (!(flags & COPYFLAGS::NO_BITS)) dst->m_bits = srcNode->m_bits;
  // The extension is cloned, so source and copy each own and delete their own.
  if (srcList->m_extension) dst->SetExtension(srcList->m_extension->Clone());
  if (src->m_class == kClassObject) {
    const auto* so = static_cast<const BaseObject*>(srcList);
    auto* d = static_cast<BaseObject*>(dst);
    CopyPlacement(d, so);
    for (GeListNode* t = so->m_tags ? so->m_tags->m_down : nullptr; t; t = t->m_next) {
      auto* tc = static_cast<GeListNode*>(CloneTree(t, flags, copies));
      if (tc) tc->InsertUnderLast(d->m_tags);
    }
  } else if (src->m_class == kClassDocument) {
    const auto* sd = static_cast<const BaseDocument*>(srcList);
    auto* d = static_cast<BaseDocument*>(dst);
    d->m_docName = sd->m_docName;
    d->m_docPath = sd->m_docPath;
    d->m_settings = sd->m_settings;
    const std::pair<GeListHead*, GeListHead*> heads[] = {{sd->m_objects, d->m_objects},
                                                         {sd->m_materials, d->m_materials},
                                                         {sd->m_layers, d->m_layers}};
    for (const auto& [from, to] : heads)
      for (GeListNode* c = from->m_down; c; c = c->m_next) {
        // NO_HIERARCHY is cleared here, so objects inside a copied document keep their children.
        // The views head is not copied.
        auto* cc = static_cast<GeListNode*>(CloneTree(c, flags & ~COPYFLAGS::NO_HIERARCHY, copies));
        if (cc) cc->InsertUnderLast(to);
      }
  }
  // Documents are skipped because their contents live in the heads copied above, not under m_down.
  if (!(flags & COPYFLAGS::NO_HIERARCHY) && src->m_class != kClassDocument) {
    for (GeListNode* c = srcNode->m_down; c; c = c->m_next) {
      auto* cc = static_cast<GeListNode*>(CloneTree(c, flags, copies));
      if (cc) cc->InsertUnderLast(dst);
    }
  }
  return dst;
}

// Allocates plug-in data, builds the node with make, moves the data into the node, names the node
// after a registered plug-in, and runs Init. If make yields null, the unique_ptr frees the data.
// Once the data is attached the node owns it, so a refused Init destroys the node and the data
// with it.
BaseList2D* NewPluginNode(Int32 type, PLUGINTYPE kind, const std::function<BaseList2D*()>& make) {
  bool registered = false, failed = false;
  String name;
  // The plug-in's data, and then the node that holds it, are freed when a later step is refused an
  // allocation.
  std::unique_ptr<NodeData> data(AllocPluginData(type, kind, &registered, &failed, &name));
  if (failed) return nullptr;
  std::unique_ptr<BaseList2D, void (*)(BaseList2D*)> node(
      make(), [](BaseList2D* made) { AtomAccess::Destroy(made); });
  if (!node) return nullptr;
  NodeData* attached = data.get();
  if (attached) AtomAccess::AttachData(node.get(), data.release());
  if (registered) node->SetName(name);
  if (attached) {
    ScopedModuleCall call(PluginOwner(type));
    if (!attached->Init(node.get())) return nullptr;
  }
  return node.release();
}

// Makes sure a document list head exists, that it holds at least one document, and that one is
// active; the first document becomes active when none is set.
void EnsureDocuments() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (!s.documents) s.documents = AtomAccess::NewHead();
  if (!s.documents->GetFirst()) {
    BaseDocument* doc = AtomAccess::NewDocument();
    doc->InsertUnderLast(s.documents);
  }
  if (!s.active) s.active = static_cast<BaseDocument*>(s.documents->GetFirst());
}

// The list is detached under the lock but destroyed outside it, because Destroy on a document
// locks the same mutex again.
void FreeDocuments() {
  State& s = S();
  GeListHead* head = nullptr;
  {
    std::lock_guard lock(s.mutex);
    head = s.documents;
    s.documents = nullptr;
    s.active = nullptr;
  }
  AtomAccess::Destroy(head);
}

}  // namespace detail

// Unknown ids, and 0, give null.
C4DAtom* FindAtom(UInt64 hostId) {
  auto& r = detail::Reg();
  std::lock_guard lock(r.mutex);
  auto it = r.atoms.find(hostId);
  return it == r.atoms.end() ? nullptr : it->second;
}

// Number of atoms constructed and not yet destroyed; TakeHostId swaps keep this number the same.
size_t LiveAtoms() {
  auto& r = detail::Reg();
  std::lock_guard lock(r.mutex);
  return r.atoms.size();
}

}  // namespace vorpa::host

namespace vorpa::host::detail {

namespace {
// The name index of the list that node is a top-level node of, or null.
NameIndex* IndexOfList(const GeListNode* parent) {
  // Only the direct children of a list head can be indexed; a head without an index also gives
  // null.
  if (!parent || !parent->IsListHead()) return nullptr;
  return AtomAccess::NameIndexOf(static_cast<const GeListHead*>(parent));
}
}  // namespace

}  // namespace vorpa::host::detail

using vorpa::host::detail::AtomAccess;
using vorpa::host::detail::kClassDocument;
using vorpa::host::detail::kClassHead;
using vorpa::host::detail::kClassObject;
using vorpa::host::detail::kClassTag;
using vorpa::host::detail::S;

// ------------------------------------------------------------------------------------------------
// C4DAtom

C4DAtom::C4DAtom(Int32 type) : m_type(type), m_hostId(vorpa::host::detail::RegisterAtom(this)) {}

C4DAtom::~C4DAtom() {
  vorpa::host::detail::UnregisterAtom(m_hostId);
}

// Matches the atom's own type or its class's base id; for example, a tag of type T matches both T
// and Tbase.
Bool C4DAtom::IsInstanceOf(Int32 id) const {
  return id == m_type || id == GetClassification();
}

// Classes not listed return the type, so IsInstanceOf then compares only against the type.
Int32 C4DAtom::GetClassification() const {
  switch (m_class) {
    case kClassObject: return Obase;
    case kClassTag: return Tbase;
    case vorpa::host::detail::kClassMaterial: return Mbase;
    case vorpa::host::detail::kClassShader: return Xbase;
    case vorpa::host::detail::kClassLayer: return Lbase;
    default: return m_type;
  }
}

// Only BaseList2D nodes store parameters, in their data container; flags are ignored.
Bool C4DAtom::SetParameter(const DescID& id, const GeData& data, DESCFLAGS_SET flags) {
  (void)flags;
  auto* bl = dynamic_cast<BaseList2D*>(this);
  return bl && bl->GetDataInstance()->SetParameter(id, data);
}

// On a miss, data is cleared to nil before false is returned.
Bool C4DAtom::GetParameter(const DescID& id, GeData& data, DESCFLAGS_GET flags) {
  (void)flags;
  auto* bl = dynamic_cast<BaseList2D*>(this);
  if (bl && bl->GetDataInstance()->GetParameter(id, data)) return true;
  data.SetNil();
  return false;
}

// Every message is recorded; it is then passed to the plug-in data inside its module scope, or
// answered true when the node has none.
Bool C4DAtom::Message(Int32 type, void* data) {
  vorpa::host::detail::RecordMessage(this, type);
  auto* node = dynamic_cast<GeListNode*>(this);
  if (node && node->GetNodeData()) {
    vorpa::host::ScopedModuleCall call(vorpa::host::detail::PluginOwner(m_type));
    return node->GetNodeData()->Message(node, type, data);
  }
  return true;
}

// trn is not used; links are remapped only within the copy.
C4DAtom* C4DAtom::GetClone(COPYFLAGS flags, AliasTrans* trn) const {
  (void)trn;
  return AtomAccess::Clone(this, flags);
}

// ------------------------------------------------------------------------------------------------
// GeListNode

GeListNode::GeListNode(Int32 type) : C4DAtom(type) {}

// Covers nodes deleted without Destroy. After Destroy, m_down and m_nodeData are already null, so
// only Remove does anything.
GeListNode::~GeListNode() {
  // Teardown of children and plug-in data happens in AtomAccess::Destroy; here only what is left.
  Remove();
  while (m_down) AtomAccess::Destroy(m_down);
  if (m_nodeData) {
    m_nodeData->Free(this);
    delete m_nodeData;
    m_nodeData = nullptr;
  }
}

// A list head as parent is hidden, so top-level nodes report no parent.
GeListNode* GeListNode::GetUp() const {
  return (m_up && !m_up->m_isHead) ? m_up : nullptr;
}

// Climbs to the first node whose parent is a head and returns that head.
GeListHead* GeListNode::GetListHead() const {
  for (const GeListNode* n = this; n; n = n->m_up)
    if (n->m_up && n->m_up->m_isHead) return static_cast<GeListHead*>(n->m_up);
  return nullptr;
}

// Climbs parents and jumps from each head to its owner, for example tag → tag head → object →
// objects head → document. Null when the chain ends without a document.
BaseDocument* GeListNode::GetDocument() const {
  const GeListNode* n = this;
  while (n) {
    if (AtomAccess::GetClass(n) == kClassDocument)
      return static_cast<BaseDocument*>(const_cast<GeListNode*>(n));
    if (!n->m_up) return nullptr;
    if (n->m_up->m_isHead) {
      n = static_cast<GeListHead*>(n->m_up)->GetOwner();
      continue;
    }
    n = n->m_up;
  }
  return nullptr;
}

// Expects an unlinked node, since every caller runs Remove first. A null pred inserts at the front
// of parent. The parent's last-child pointer follows when the node ends up last. The name index is
// updated before the pointers.
void GeListNode::Link(GeListNode* parent, GeListNode* pred) {
  if (auto* index = vorpa::host::detail::IndexOfList(parent))
    index->Add(static_cast<BaseList2D*>(this));
  m_up = parent;
  m_pred = pred;
  if (pred) {
    m_next = pred->m_next;
    pred->m_next = this;
  } else {
    m_next = parent ? parent->m_down : nullptr;
    if (parent) parent->m_down = this;
  }
  if (m_next)
    m_next->m_pred = this;
  else if (parent)
    parent->m_downLast = this;
}

// When bl has neither a predecessor nor a parent, only the two sibling pointers are set, and this
// node becomes an unparented sibling in front of bl.
void GeListNode::InsertBefore(GeListNode* bl) {
  if (!bl || bl == this || vorpa::host::detail::IsSelfOrAncestor(this, bl->m_up)) return;
  Remove();
  GeListNode* parent = bl->m_up;
  if (bl->m_pred) {
    Link(parent, bl->m_pred);
  } else if (parent) {
    Link(parent, nullptr);
  } else {
    m_next = bl;
    bl->m_pred = this;
  }
}

void GeListNode::InsertAfter(GeListNode* bl) {
  if (!bl || bl == this || vorpa::host::detail::IsSelfOrAncestor(this, bl->m_up)) return;
  Remove();
  Link(bl->m_up, bl);
}

// The node becomes the first child; InsertUnderLast below appends it through m_downLast.
void GeListNode::InsertUnder(GeListNode* parent) {
  if (!parent || vorpa::host::detail::IsSelfOrAncestor(this, parent)) return;
  Remove();
  Link(parent, nullptr);
}

void GeListNode::InsertUnderLast(GeListNode* parent) {
  if (!parent || vorpa::host::detail::IsSelfOrAncestor(this, parent)) return;
  Remove();
  Link(parent, parent->m_downLast);
}

// Leaves the name index, then patches the neighbours and the parent's first and last child
// pointers. On a node that is already unlinked every branch is skipped.
void GeListNode::Remove() {
  if (auto* index = vorpa::host::detail::IndexOfList(m_up))
    index->Erase(static_cast<BaseList2D*>(this));
  if (m_pred)
    m_pred->m_next = m_next;
  else if (m_up && m_up->m_down == this)
    m_up->m_down = m_next;
  if (m_next)
    m_next->m_pred = m_pred;
  else if (m_up && m_up->m_downLast == this)
    m_up->m_downLast = m_pred;
  m_up = m_next = m_pred = nullptr;
}

// ------------------------------------------------------------------------------------------------
// BaseList2D, GeListHead

BaseList2D::BaseList2D(Int32 type) : GeListNode(type) {}

BaseList2D::~BaseList2D() {
  delete m_extension;
}

// Takes ownership of ext. Passing the current extension does nothing, so it is not deleted; null
// deletes and clears it.
void BaseList2D::SetExtension(vorpa::host::NodeExtension* ext) {
  if (ext == m_extension) return;
  delete m_extension;
  m_extension = ext;
}

// Documents go through BaseDocument::Free, so a listed document is removed from the document list
// with its active-document handling.
void BaseList2D::Free(BaseList2D*& bl) {
  if (!bl) return;
  if (AtomAccess::GetClass(bl) == kClassDocument) {
    auto* doc = static_cast<BaseDocument*>(bl);
    BaseDocument::Free(doc);
  } else {
    AtomAccess::Destroy(bl);
  }
  bl = nullptr;
}

// Heads use type 0; m_isHead is what GetUp, GetListHead and GetDocument test.
GeListHead::GeListHead() : BaseList2D(0) {
  m_isHead = true;
}
GeListHead::~GeListHead() {
  delete m_nameIndex;
}

// The name index is keyed on names, so the node leaves it before the change and rejoins after;
// otherwise the index would keep the old name.
void BaseList2D::SetName(const String& name) {
  auto* index = vorpa::host::detail::IndexOfList(AtomAccess::RawUp(this));
  if (index) index->Erase(this);
  m_name = name;
  if (index) index->Add(this);
}

GeListHead* GeListHead::Alloc() {
  return AtomAccess::NewHead();
}

void GeListHead::Free(GeListHead*& head) {
  AtomAccess::Destroy(head);
  head = nullptr;
}

// Destroys every child; the head itself stays.
void GeListHead::FlushAll() {
  while (GetDown()) AtomAccess::Destroy(GetDown());
}

// ------------------------------------------------------------------------------------------------
// BaseTag

BaseTag* BaseTag::Alloc(Int32 type) {
  // When the AllocTag fault fires for this type, allocation is refused with null.
  if (vorpa::host::detail::FaultFires(vorpa::host::Fault::AllocTag, std::to_string(type)))
    return nullptr;
  return static_cast<BaseTag*>(vorpa::host::detail::NewPluginNode(type, PLUGINTYPE::TAG, [type] {
    return static_cast<BaseList2D*>(AtomAccess::NewTag(type));
  }));
}

void BaseTag::Free(BaseTag*& tag) {
  AtomAccess::Destroy(tag);
  tag = nullptr;
}

// Non-null only when the tag sits directly under a head whose owner is an object.
BaseObject* BaseTag::GetObject() const {
  GeListHead* head = GetListHead();
  if (!head || head != AtomAccess::RawUp(this)) return nullptr;
  BaseList2D* owner = head->GetOwner();
  return (owner && AtomAccess::GetClass(owner) == kClassObject) ? static_cast<BaseObject*>(owner)
                                                                : nullptr;
}

// ------------------------------------------------------------------------------------------------
// BaseObject

BaseObject::BaseObject(Int32 type) : BaseList2D(type) {}
BaseObject::~BaseObject() {
  if (m_tags) AtomAccess::Destroy(m_tags);
}

// Unless the AllocObject fault fires, builds the object and names it by type; lights also get two
// container values set to 0.
BaseObject* BaseObject::Alloc(Int32 type) {
  if (vorpa::host::detail::FaultFires(vorpa::host::Fault::AllocObject, std::to_string(type)))
    return nullptr;
  BaseObject* op = AtomAccess::NewObject(type);
  op->SetName(vorpa::host::detail::DefaultObjectName(type));
  if (type == Olight) {
    // Light parameters the host reads back: type and photometric switch.
    op->GetDataInstance()->SetInt32(90002, 0);
    op->GetDataInstance()->SetInt32(90042, 0);
  }
  return op;
}

void BaseObject::Free(BaseObject*& op) {
  AtomAccess::Destroy(op);
  op = nullptr;
}

BaseTag* BaseObject::GetFirstTag() const {
  return m_tags ? static_cast<BaseTag*>(m_tags->GetFirst()) : nullptr;
}
BaseTag* BaseObject::GetLastTag() const {
  return m_tags ? static_cast<BaseTag*>(m_tags->GetLast()) : nullptr;
}

// nr counts matches of type: 0 is the first such tag, 1 the second.
BaseTag* BaseObject::GetTag(Int32 type, Int32 nr) const {
  for (BaseTag* t = GetFirstTag(); t; t = t->GetNext())
    if (t->GetType() == type && nr-- == 0) return t;
  return nullptr;
}

// Null when allocation fails; otherwise the new tag is inserted as InsertTag places it.
BaseTag* BaseObject::MakeTag(Int32 type, BaseTag* pred) {
  BaseTag* tag = BaseTag::Alloc(type);
  if (!tag) return nullptr;
  InsertTag(tag, pred);
  return tag;
}

void BaseObject::KillTag(Int32 type, Int32 nr) {
  BaseTag* tag = GetTag(type, nr);
  if (tag) BaseTag::Free(tag);
}

// The tag goes after pred only when pred belongs to this object; otherwise it becomes the first
// tag.
void BaseObject::InsertTag(BaseTag* tag, BaseTag* pred) {
  if (!tag || !m_tags) return;
  if (pred && pred != tag && pred->GetObject() == this)
    tag->InsertAfter(pred);
  else
    tag->InsertUnder(m_tags);
}

// Stored as a host id; null stores 0.
void BaseObject::SetLayerObject(BaseList2D* layer) {
  m_layer = layer ? layer->GetHostId() : 0;
}

// Looked up by id, so a layer that has been destroyed gives null.
BaseList2D* BaseObject::GetLayerObject() const {
  return m_layer ? dynamic_cast<BaseList2D*>(vorpa::host::FindAtom(m_layer)) : nullptr;
}

// ------------------------------------------------------------------------------------------------
// BaseDocument

BaseDocument::BaseDocument() : BaseList2D(Tdocument) {
  // The document owns four heads; SetOwner lets GetDocument climb from their contents.
  for (GeListHead** head : {&m_objects, &m_materials, &m_layers, &m_views}) {
    *head = AtomAccess::NewHead();
    (*head)->SetOwner(this);
  }
  // Materials are searched by name.
  m_materials->m_nameIndex = new vorpa::host::detail::NameIndex();
  // New documents start with a unit scale of 1.0 in centimetres.
  m_settings.SetData(DOCUMENT_DOCUNIT,
                     GeData(CUSTOMDATATYPE_UNITSCALE, UnitScaleData(1.0, DOCUMENT_UNIT::CM)));
}

// Destroy nulls these heads first, so this only frees heads on a direct delete.
BaseDocument::~BaseDocument() {
  for (GeListHead* head : {m_objects, m_materials, m_layers, m_views})
    if (head) AtomAccess::Destroy(head);
}

BaseDocument* BaseDocument::Alloc() {
  if (vorpa::host::detail::FaultFires(vorpa::host::Fault::AllocDocument, std::string()))
    return nullptr;
  return AtomAccess::NewDocument();
}

// Membership is read under the lock, which is released before KillDocument or Destroy, since both
// take it again.
void BaseDocument::Free(BaseDocument*& doc) {
  if (!doc) return;
  auto& s = S();
  bool listed = false;
  {
    std::lock_guard lock(s.mutex);
    listed = s.documents && AtomAccess::RawUp(doc) == s.documents;
  }
  if (listed)
    KillDocument(doc);
  else
    AtomAccess::Destroy(doc);
  doc = nullptr;
}

BaseObject* BaseDocument::GetFirstObject() const {
  return static_cast<BaseObject*>(m_objects->GetFirst());
}

// pred wins over parent, and parent over the top level; a pred equal to op is ignored.
void BaseDocument::InsertObject(BaseObject* op, BaseObject* parent, BaseObject* pred) {
  if (!op) return;
  if (pred && pred != op)
    op->InsertAfter(pred);
  else if (parent)
    op->InsertUnder(parent);
  else
    op->InsertUnder(m_objects);
}

namespace {
// An active object's children are visited only with CHILDREN; inactive objects are always
// descended into. Example: active A with active child B gives only A unless CHILDREN is set.
void CollectActive(BaseObject* op, AtomArray& selection, GETACTIVEOBJECTFLAGS flags) {
  for (; op; op = op->GetNext()) {
    const bool active = op->GetBit(BIT_ACTIVE);
    if (active) selection.Append(op);
    if (!active || !!(flags & GETACTIVEOBJECTFLAGS::CHILDREN))
      CollectActive(op->GetDown(), selection, flags);
  }
}
void ClearActive(BaseObject* op) {
  for (; op; op = op->GetNext()) {
    op->DelBit(BIT_ACTIVE);
    ClearActive(op->GetDown());
  }
}
}  // namespace

// The array is emptied first, then filled in tree order.
void BaseDocument::GetActiveObjects(AtomArray& selection, GETACTIVEOBJECTFLAGS flags) const {
  selection.Flush();
  CollectActive(GetFirstObject(), selection, flags);
}

// NEW clears the whole tree before setting op; SUB clears op only; any other mode adds op. A null
// op with NEW just clears.
void BaseDocument::SetActiveObject(BaseObject* op, SELECTION mode) {
  if (mode == SELECTION::NEW) ClearActive(GetFirstObject());
  if (!op) return;
  if (mode == SELECTION::SUB)
    op->DelBit(BIT_ACTIVE);
  else
    op->SetBit(BIT_ACTIVE);
}

// Each undo call is recorded, then forwarded to the document's undo state.
Bool BaseDocument::StartUndo() {
  vorpa::host::detail::RecordUndo(vorpa::host::UndoKind::Start, UNDOTYPE::NONE, nullptr, this);
  return vorpa::host::detail::OpenUndoStep(this);
}

Bool BaseDocument::EndUndo() {
  vorpa::host::detail::RecordUndo(vorpa::host::UndoKind::End, UNDOTYPE::NONE, nullptr, this);
  return vorpa::host::detail::CloseUndoStep(this);
}

Bool BaseDocument::AddUndo(UNDOTYPE type, BaseList2D* atom) {
  vorpa::host::detail::RecordUndo(vorpa::host::UndoKind::Add, type, atom, this);
  return vorpa::host::detail::KeepUndoRecord(this, type, atom);
}

// Only the document kind has a container; other kinds give null.
BaseContainer* BaseDocument::GetSettingsInstance(Int32 kind) {
  return kind == DOCUMENTSETTINGS_DOCUMENT ? &m_settings : nullptr;
}

// ------------------------------------------------------------------------------------------------
// Document list

BaseDocument* GetActiveDocument() {
  // EnsureDocuments runs first, so an empty list gains a document that becomes active.
  vorpa::host::detail::EnsureDocuments();
  std::lock_guard lock(S().mutex);
  return S().active;
}

BaseDocument* GetFirstDocument() {
  vorpa::host::detail::EnsureDocuments();
  std::lock_guard lock(S().mutex);
  return static_cast<BaseDocument*>(S().documents->GetFirst());
}

// A document already in the list is not moved; others are appended.
void InsertBaseDocument(BaseDocument* doc) {
  if (!doc) return;
  vorpa::host::detail::EnsureDocuments();
  auto& s = S();
  std::lock_guard lock(s.mutex);
  if (AtomAccess::RawUp(doc) != s.documents) doc->InsertUnderLast(s.documents);
}

// The document is listed first, then made active under a separate lock, because InsertBaseDocument
// takes the lock itself.
void SetActiveDocument(BaseDocument* doc) {
  if (!doc) return;
  InsertBaseDocument(doc);
  std::lock_guard lock(S().mutex);
  S().active = doc;
}

// Documents not in the list are ignored. If the killed document is active, its predecessor takes
// over, else its successor, else null. Example: list A, B, C with B active makes A active. The
// destroy runs outside the lock, and EnsureDocuments then refills an empty list and sets an active
// document.
void KillDocument(BaseDocument* doc) {
  if (!doc) return;
  auto& s = S();
  {
    std::lock_guard lock(s.mutex);
    if (!s.documents || AtomAccess::RawUp(doc) != s.documents) return;
    if (s.active == doc) {
      BaseDocument* other = doc->GetPred() ? doc->GetPred() : doc->GetNext();
      s.active = other;
    }
  }
  AtomAccess::Destroy(doc);
  vorpa::host::detail::EnsureDocuments();
}

// Unless the AllocNode fault fires, builds a plain list node with plug-in data through
// NewPluginNode.
GeListNode* AllocListNode(Int32 type) {
  if (vorpa::host::detail::FaultFires(vorpa::host::Fault::AllocNode, std::to_string(type)))
    return nullptr;
  return vorpa::host::detail::NewPluginNode(type, PLUGINTYPE::NODE, [type] {
    return AtomAccess::NewNode(type, vorpa::host::detail::kClassNode);
  });
}

void FreeListNode(GeListNode*& node) {
  AtomAccess::Destroy(node);
  node = nullptr;
}
