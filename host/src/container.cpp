// GeData and BaseContainer.
#include "c4d_container.h"

#include <new>

#include "c4d_nodes.h"
#include "host_runtime.h"

namespace {
// GetContainer returns by reference, so a function-local static gives it a lasting empty container
// to hand out when a GeData holds none.
const BaseContainer& EmptyContainer() {
  static const BaseContainer empty;
  return empty;
}
}  // namespace

Bool UnitScaleData::IsEqual(const CustomDataType& other) const {
  // The dynamic_cast makes data of any other custom type compare unequal instead of being read as
  // a unit scale.
  const auto* o = dynamic_cast<const UnitScaleData*>(&other);
  return o && o->m_scale == m_scale && o->m_unit == m_unit;
}

// ------------------------------------------------------------------------------------------------
// Spline

SplineData* SplineData::Alloc() {
  // When ShouldFail answers yes for NewObject of SplineData, Alloc returns null without
  // allocating, the same answer the nothrow new gives when memory runs out.
  if (vorpa::host::detail::ShouldFail(vorpa::host::Fault::NewObject,
                                      vorpa::host::TypeKey<SplineData>()))
    return nullptr;
  return new (std::nothrow) SplineData();
}

// The pointer is taken by reference and cleared, so the caller's variable is null after the free;
// delete on null does nothing.
void SplineData::Free(SplineData*& spline) {
  delete spline;
  spline = nullptr;
}

// ------------------------------------------------------------------------------------------------
// GeData

GeData::GeData(const BaseContainer& v)
    : m_type(DA_CONTAINER), m_value(std::make_shared<BaseContainer>(v)) {}

GeData::GeData(Int32 customType, const CustomDataType& data)
    : m_type(customType), m_value(std::unique_ptr<CustomDataType>(data.Clone())) {}

// Copies by variant index: 7 holds the container, 8 the link, 9 custom data, the rest plain values
// copied as they are. A container is shared with the source unless the source has lent a writable
// pointer to it through GetContainerInstance; then it is deep-copied, since writes through that
// pointer would otherwise show here. A null container becomes a fresh empty one.
GeData::GeData(const GeData& o) : m_type(o.m_type) {
  switch (o.m_value.index()) {
    case 7: {
      const auto& c = std::get<7>(o.m_value);
      if (!c)
        m_value = std::make_shared<BaseContainer>();
      else if (o.m_containerLent)
        m_value = std::make_shared<BaseContainer>(*c);
      else
        m_value = c;
      break;
    }
    case 9: {
      const auto& c = std::get<9>(o.m_value);
      // Custom data is cloned for each copy, so two GeData never own the same object.
      m_value = std::unique_ptr<CustomDataType>(c ? c->Clone() : nullptr);
      break;
    }
    case 0: m_value = std::monostate(); break;
    case 1: m_value = std::get<1>(o.m_value); break;
    case 2: m_value = std::get<2>(o.m_value); break;
    case 3: m_value = std::get<3>(o.m_value); break;
    case 4: m_value = std::get<4>(o.m_value); break;
    case 5: m_value = std::get<5>(o.m_value); break;
    case 6: m_value = std::get<6>(o.m_value); break;
    case 8: m_value = std::get<8>(o.m_value); break;
    default: break;
  }
}

// Building a copy first makes assignment follow the copy constructor's sharing and cloning rules;
// the copy is then moved in.
GeData& GeData::operator=(const GeData& o) {
  if (this != &o) {
    GeData copy(o);
    *this = std::move(copy);
  }
  return *this;
}

GeData::~GeData() = default;

// Stores the atom's host id rather than its pointer: GetLink looks the id up again on each read,
// and a null atom stores 0, which reads as no link.
GeData GeData::MakeLink(const C4DAtom* atom) {
  GeData d;
  d.m_type = DA_ALIASLINK;
  d.m_value = Link{atom ? atom->GetHostId() : 0};
  return d;
}

void GeData::SetNil() {
  m_type = DA_NIL;
  m_value = std::monostate();
}

// Converts between the numeric kinds: an Int64 is narrowed and a Float truncated toward zero, e.g.
// 2.9 gives 2 and -2.9 gives -2; any other kind gives 0.
Int32 GeData::GetInt32() const {
  if (auto p = std::get_if<Int32>(&m_value)) return *p;
  if (auto p = std::get_if<Int64>(&m_value)) return static_cast<Int32>(*p);
  if (auto p = std::get_if<Float>(&m_value)) return static_cast<Int32>(*p);
  return 0;
}

Int64 GeData::GetInt64() const {
  if (auto p = std::get_if<Int32>(&m_value)) return *p;
  if (auto p = std::get_if<Int64>(&m_value)) return *p;
  if (auto p = std::get_if<Float>(&m_value)) return static_cast<Int64>(*p);
  return 0;
}

Float GeData::GetFloat() const {
  if (auto p = std::get_if<Float>(&m_value)) return *p;
  if (auto p = std::get_if<Int32>(&m_value)) return *p;
  if (auto p = std::get_if<Int64>(&m_value)) return static_cast<Float>(*p);
  return 0.0;
}

Vector GeData::GetVector() const {
  if (auto p = std::get_if<Vector>(&m_value)) return *p;
  return Vector();
}

// A Filename reads as its text here and, in GetFilename, a text reads as a Filename, so the two
// kinds stand in for each other.
String GeData::GetString() const {
  if (auto p = std::get_if<String>(&m_value)) return *p;
  if (auto p = std::get_if<Filename>(&m_value)) return p->GetString();
  return String();
}

Filename GeData::GetFilename() const {
  if (auto p = std::get_if<Filename>(&m_value)) return *p;
  if (auto p = std::get_if<String>(&m_value)) return Filename(*p);
  return Filename();
}

const BaseContainer& GeData::GetContainer() const {
  if (auto p = std::get_if<std::shared_ptr<BaseContainer>>(&m_value))
    if (*p) return **p;
  return EmptyContainer();
}

// Copy on write: when another GeData shares the container, this one first takes its own copy, so
// writes through the returned pointer reach only this value. The lent flag then stays set, so
// later copies of this GeData deep-copy instead of sharing. Null when the value holds no
// container.
BaseContainer* GeData::GetContainerInstance() {
  auto p = std::get_if<std::shared_ptr<BaseContainer>>(&m_value);
  if (!p || !*p) return nullptr;
  if (p->use_count() > 1) *p = std::make_shared<BaseContainer>(**p);
  m_containerLent = true;
  return p->get();
}

void GeData::SetContainer(const BaseContainer& v) {
  *this = GeData(v);
}

// The document is not used: the id is resolved through FindAtom, id 0 is no link, and an atom that
// is not a BaseList2D reads as null through the dynamic_cast.
BaseList2D* GeData::GetLink(const BaseDocument* doc) const {
  (void)doc;
  if (auto p = std::get_if<Link>(&m_value)) {
    if (p->id == 0) return nullptr;
    return dynamic_cast<BaseList2D*>(vorpa::host::FindAtom(p->id));
  }
  return nullptr;
}

UInt64 GeData::GetLinkId() const {
  if (auto p = std::get_if<Link>(&m_value)) return p->id;
  return 0;
}

// Answers only when the stored type id equals the one asked for, so custom data of another type
// reads null.
const CustomDataType* GeData::GetCustomDataType(Int32 type) const {
  if (m_type != type) return nullptr;
  if (auto p = std::get_if<std::unique_ptr<CustomDataType>>(&m_value)) return p->get();
  return nullptr;
}

CustomDataType* GeData::GetCustomDataTypeWritable(Int32 type) {
  if (m_type != type) return nullptr;
  if (auto p = std::get_if<std::unique_ptr<CustomDataType>>(&m_value)) return p->get();
  return nullptr;
}

// Values of different type or variant kind are never equal. Containers are equal when they share
// one object or their contents match; links compare by host id; custom data is equal when both are
// null or IsEqual says so.
Bool GeData::operator==(const GeData& o) const {
  if (m_type != o.m_type || m_value.index() != o.m_value.index()) return false;
  switch (m_value.index()) {
    case 0: return true;
    case 1: return std::get<1>(m_value) == std::get<1>(o.m_value);
    case 2: return std::get<2>(m_value) == std::get<2>(o.m_value);
    case 3: return std::get<3>(m_value) == std::get<3>(o.m_value);
    case 4: return std::get<4>(m_value) == std::get<4>(o.m_value);
    case 5: return std::get<5>(m_value) == std::get<5>(o.m_value);
    case 6: return std::get<6>(m_value) == std::get<6>(o.m_value);
    case 7:
      return std::get<7>(m_value) == std::get<7>(o.m_value) || GetContainer() == o.GetContainer();
    case 8: return std::get<8>(m_value).id == std::get<8>(o.m_value).id;
    case 9: {
      const auto& a = std::get<9>(m_value);
      const auto& b = std::get<9>(o.m_value);
      if (!a || !b) return !a && !b;
      return a->IsEqual(*b);
    }
    default: return false;
  }
}

// ------------------------------------------------------------------------------------------------
// BaseContainer

BaseContainer::BaseContainer(const BaseContainer& o) : m_id(o.m_id), m_entries(o.m_entries) {}

// The source's cursor is reset, because it pointed into the entries that now belong to this
// container.
BaseContainer::BaseContainer(BaseContainer&& o) noexcept
    : m_id(o.m_id), m_entries(std::move(o.m_entries)) {
  o.ResetCursor();
}

BaseContainer& BaseContainer::operator=(const BaseContainer& o) {
  if (this != &o) {
    m_id = o.m_id;
    m_entries = o.m_entries;
    ResetCursor();
  }
  return *this;
}

BaseContainer& BaseContainer::operator=(BaseContainer&& o) noexcept {
  if (this != &o) {
    m_id = o.m_id;
    m_entries = std::move(o.m_entries);
    ResetCursor();
    o.ResetCursor();
  }
  return *this;
}

BaseContainer::~BaseContainer() = default;

void BaseContainer::FlushAll() {
  m_entries.clear();
  ResetCursor();
}

// Reaches the index-th entry by stepping. The cursor remembers the last index reached, so a loop
// over GetIndexData(0..n-1) steps once per call instead of from the start; a lower index starts
// again at begin. Any index out of range, negatives included, gives end().
BaseContainer::List::const_iterator BaseContainer::IterAt(Int32 index) const {
  if (index < 0 || index >= GetCount()) return m_entries.end();
  List::const_iterator it;
  Int32 at;
  if (m_cursorIndex >= 0 && m_cursorIndex <= index) {
    it = m_cursor;
    at = m_cursorIndex;
  } else {
    it = m_entries.begin();
    at = 0;
  }
  while (at < index) {
    ++it;
    ++at;
  }
  m_cursor = it;
  m_cursorIndex = index;
  return it;
}

// Erasing the empty range [cit, cit) removes nothing and returns a mutable iterator at the same
// place, turning the const lookup into a writable one.
BaseContainer::List::iterator BaseContainer::IterAt(Int32 index) {
  const auto cit = static_cast<const BaseContainer*>(this)->IterAt(index);
  return m_entries.erase(cit, cit);
}

BaseContainer::List::iterator BaseContainer::FindEntry(Int32 id) {
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
    if (it->id == id) return it;
  return m_entries.end();
}

BaseContainer::List::const_iterator BaseContainer::FindEntry(Int32 id) const {
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
    if (it->id == id) return it;
  return m_entries.end();
}

Int32 BaseContainer::GetIndexId(Int32 index) const {
  const auto it = IterAt(index);
  return it == m_entries.end() ? NOTOK : it->id;
}

const GeData* BaseContainer::GetIndexData(Int32 index) const {
  const auto it = IterAt(index);
  return it == m_entries.end() ? nullptr : &it->data;
}

GeData* BaseContainer::GetIndexData(Int32 index) {
  const auto it = IterAt(index);
  return it == m_entries.end() ? nullptr : &it->data;
}

Int32 BaseContainer::FindIndex(Int32 id) const {
  Int32 i = 0;
  for (const Entry& e : m_entries) {
    if (e.id == id) return i;
    ++i;
  }
  return NOTOK;
}

// Each erase resets the cursor, because its iterator may be the erased entry and the indices
// behind it shift down by one.
Bool BaseContainer::RemoveIndex(Int32 index) {
  const auto it = IterAt(index);
  if (it == m_entries.end()) return false;
  m_entries.erase(it);
  ResetCursor();
  return true;
}

const GeData* BaseContainer::GetDataPointer(Int32 id) const {
  const auto it = FindEntry(id);
  return it == m_entries.end() ? nullptr : &it->data;
}

GeData* BaseContainer::GetDataPointer(Int32 id) {
  const auto it = FindEntry(id);
  return it == m_entries.end() ? nullptr : &it->data;
}

GeData BaseContainer::GetData(Int32 id) const {
  const GeData* d = GetDataPointer(id);
  return d ? *d : GeData();
}

// An existing id keeps its place and takes the new value; an unknown id is appended. The address
// check skips assigning an entry to itself, as in c.SetData(7, *c.GetDataPointer(7)).
GeData* BaseContainer::SetData(Int32 id, const GeData& data) {
  const auto it = FindEntry(id);
  if (it != m_entries.end()) {
    if (&it->data != &data) it->data = data;
    return &it->data;
  }
  return InsertData(id, data);
}

// Appends without looking for the id, so an id can occur twice and lookups by id then see the
// first. Appending moves no earlier index, so the cursor is kept.
GeData* BaseContainer::InsertData(Int32 id, const GeData& data) {
  m_entries.push_back(Entry{id, data});
  return &m_entries.back().data;
}

// Places the entry right after the entry whose data is at after; a null after, or one not in this
// container, appends at the end.
GeData* BaseContainer::InsertDataAfter(Int32 id, const GeData& data, const GeData* after) {
  if (after) {
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
      if (&it->data == after) {
        auto pos = std::next(it);
        auto ins = m_entries.insert(pos, Entry{id, data});
        ResetCursor();
        return &ins->data;
      }
    }
  }
  return InsertData(id, data);
}

Bool BaseContainer::RemoveData(Int32 id) {
  const auto it = FindEntry(id);
  if (it == m_entries.end()) return false;
  m_entries.erase(it);
  ResetCursor();
  return true;
}

// Merging into itself does nothing; otherwise each source entry overwrites the same id here or is
// appended in source order.
void BaseContainer::MergeContainer(const BaseContainer& src) {
  if (&src == this) return;
  for (const Entry& e : src.m_entries) SetData(e.id, e.data);
}

// Only the numeric kinds convert; a string, vector or other kind gives def just as a missing id
// does.
Int32 BaseContainer::GetInt32(Int32 id, Int32 def) const {
  const GeData* d = GetDataPointer(id);
  if (!d) return def;
  const Int32 t = d->GetType();
  return (t == DA_LONG || t == DA_LLONG || t == DA_REAL) ? d->GetInt32() : def;
}

Int64 BaseContainer::GetInt64(Int32 id, Int64 def) const {
  const GeData* d = GetDataPointer(id);
  if (!d) return def;
  const Int32 t = d->GetType();
  return (t == DA_LONG || t == DA_LLONG || t == DA_REAL) ? d->GetInt64() : def;
}

// A Float counts as true when it is not zero, so 0.5 is true here although GetInt32 would give 0.
Bool BaseContainer::GetBool(Int32 id, Bool def) const {
  const GeData* d = GetDataPointer(id);
  if (!d) return def;
  const Int32 t = d->GetType();
  if (t == DA_LONG || t == DA_LLONG) return d->GetInt64() != 0;
  if (t == DA_REAL) return d->GetFloat() != 0.0;
  return def;
}

Float BaseContainer::GetFloat(Int32 id, Float def) const {
  const GeData* d = GetDataPointer(id);
  if (!d) return def;
  const Int32 t = d->GetType();
  return (t == DA_LONG || t == DA_LLONG || t == DA_REAL) ? d->GetFloat() : def;
}

Vector BaseContainer::GetVector(Int32 id, const Vector& def) const {
  const GeData* d = GetDataPointer(id);
  return (d && d->GetType() == DA_VECTOR) ? d->GetVector() : def;
}

String BaseContainer::GetString(Int32 id, const String& def) const {
  const GeData* d = GetDataPointer(id);
  return (d && (d->GetType() == DA_STRING || d->GetType() == DA_FILENAME)) ? d->GetString() : def;
}

Filename BaseContainer::GetFilename(Int32 id, const Filename& def) const {
  const GeData* d = GetDataPointer(id);
  return (d && (d->GetType() == DA_STRING || d->GetType() == DA_FILENAME)) ? d->GetFilename() : def;
}

// Returns a copy, so changes to it do not reach this container; GetContainerInstance writes in
// place.
BaseContainer BaseContainer::GetContainer(Int32 id) const {
  const GeData* d = GetDataPointer(id);
  return (d && d->GetType() == DA_CONTAINER) ? d->GetContainer() : BaseContainer();
}

// Unlike the const overload this does not check the entry's type; GeData::GetContainerInstance
// gives null for a value without a container.
BaseContainer* BaseContainer::GetContainerInstance(Int32 id) {
  GeData* d = GetDataPointer(id);
  return d ? d->GetContainerInstance() : nullptr;
}

const BaseContainer* BaseContainer::GetContainerInstance(Int32 id) const {
  const GeData* d = GetDataPointer(id);
  return (d && d->GetType() == DA_CONTAINER) ? &d->GetContainer() : nullptr;
}

BaseList2D* BaseContainer::GetLink(Int32 id, const BaseDocument* doc) const {
  const GeData* d = GetDataPointer(id);
  return d ? d->GetLink(doc) : nullptr;
}

const CustomDataType* BaseContainer::GetCustomDataType(Int32 id, Int32 type) const {
  const GeData* d = GetDataPointer(id);
  return d ? d->GetCustomDataType(type) : nullptr;
}

CustomDataType* BaseContainer::GetCustomDataTypeWritable(Int32 id, Int32 type) {
  GeData* d = GetDataPointer(id);
  return d ? d->GetCustomDataTypeWritable(type) : nullptr;
}

// Only the first level of the DescID is used; an empty DescID is refused.
Bool BaseContainer::SetParameter(const DescID& id, const GeData& data) {
  if (id.GetDepth() < 1) return false;
  SetData(id[0].id, data);
  return true;
}

Bool BaseContainer::GetParameter(const DescID& id, GeData& data) const {
  if (id.GetDepth() < 1) return false;
  const GeData* d = GetDataPointer(id[0].id);
  if (!d) return false;
  data = *d;
  return true;
}

// Equality also needs the same container id and the same entries in the same order; equal ids in
// another order compare unequal.
Bool BaseContainer::operator==(const BaseContainer& o) const {
  if (m_id != o.m_id || m_entries.size() != o.m_entries.size()) return false;
  auto a = m_entries.begin();
  auto b = o.m_entries.begin();
  for (; a != m_entries.end(); ++a, ++b)
    if (a->id != b->id || a->data != b->data) return false;
  return true;
}
