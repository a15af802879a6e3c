// GeData, custom data, BaseContainer, DescLevel and DescID.
//
// GeData types (GetType()):
//   DA_NIL 0        empty
//   DA_LONG 15      Int32; Bool values are stored as Int32 0/1
//   DA_LLONG 16     Int64
//   DA_REAL 19      Float
//   DA_VECTOR 23    Vector
//   DA_STRING 130   String
//   DA_FILENAME 131 Filename
//   DA_CONTAINER 132 BaseContainer (a deep copy)
//   DA_ALIASLINK 133 link to an atom; weak: reads null once the atom is freed
//   custom data     the custom data type id (gradient 1000481, spline 1009060, unit scale 200000275)
//
// BaseContainer keeps its entries in insertion order and allows duplicate ids (InsertData).
// SetData replaces the FIRST entry with the id in place (position kept) or appends.
// InsertDataAfter(id, data, after): `after` is an entry pointer of this container; a pointer that
// is not one of this container's entries (or null) appends at the end.
// RemoveData(id) removes the first entry with the id.
// Entry pointers (GetDataPointer, GetIndexData, the results of Set/Insert) stay valid until that
// entry is removed or the container is assigned/cleared; other insertions never move entries.
// Typed getters return the default for a missing entry or an entry of another kind; numbers
// convert between Int32, Int64 and Float (Float to integer truncates), String and Filename convert
// into each other.
#pragma once

#include <cstring>
#include <list>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "c4d_string.h"
#include "c4d_types.h"

class C4DAtom;
class BaseList2D;
class BaseDocument;
class BaseContainer;

// Base of every custom data type stored in GeData.
class CustomDataType {
 public:
  virtual ~CustomDataType() = default;
  virtual CustomDataType* Clone() const = 0;
  virtual Int32 GetCustomDataTypeId() const = 0;
  virtual Bool IsEqual(const CustomDataType& other) const { return this == &other; }
};

// Unit scale of a document (custom data type 200000275).
class UnitScaleData : public CustomDataType {
 public:
  UnitScaleData() = default;
  UnitScaleData(Float scale, DOCUMENT_UNIT unit) : m_scale(scale), m_unit(unit) {}
  CustomDataType* Clone() const override { return new UnitScaleData(*this); }
  Int32 GetCustomDataTypeId() const override { return CUSTOMDATATYPE_UNITSCALE; }
  Bool IsEqual(const CustomDataType& other) const override;
  void GetUnitScale(Float& scale, DOCUMENT_UNIT& unit) const {
    scale = m_scale;
    unit = m_unit;
  }
  void SetUnitScale(Float scale, DOCUMENT_UNIT unit) {
    m_scale = scale;
    m_unit = unit;
  }

 private:
  Float m_scale = 1.0;
  DOCUMENT_UNIT m_unit = DOCUMENT_UNIT::CM;
};

class GeData {
 public:
  GeData() = default;
  GeData(Int32 v) : m_type(DA_LONG), m_value(v) {}  // NOLINT
  template <class B, std::enable_if_t<std::is_same_v<B, bool>, int> = 0>
  GeData(B v) : m_type(DA_LONG), m_value(Int32(v ? 1 : 0)) {}       // NOLINT: Bool stored as Int32
  GeData(Int64 v) : m_type(DA_LLONG), m_value(v) {}                 // NOLINT
  GeData(Float v) : m_type(DA_REAL), m_value(v) {}                  // NOLINT
  GeData(const Vector& v) : m_type(DA_VECTOR), m_value(v) {}        // NOLINT
  GeData(const String& v) : m_type(DA_STRING), m_value(v) {}        // NOLINT
  GeData(const char* v) : m_type(DA_STRING), m_value(String(v)) {}  // NOLINT
  GeData(const Filename& v) : m_type(DA_FILENAME), m_value(v) {}    // NOLINT
  GeData(const BaseContainer& v);                                   // NOLINT
  GeData(Int32 customType, const CustomDataType& data);
  GeData(const GeData& o);
  GeData(GeData&& o) noexcept = default;
  GeData& operator=(const GeData& o);
  GeData& operator=(GeData&& o) noexcept = default;
  ~GeData();

  // A link to an atom (null gives an empty link, still of type DA_ALIASLINK).
  static GeData MakeLink(const C4DAtom* atom);

  Int32 GetType() const { return m_type; }
  Bool IsEmpty() const { return m_type == DA_NIL; }
  void SetNil();

  Int32 GetInt32() const;
  Int64 GetInt64() const;
  Bool GetBool() const { return GetInt64() != 0; }
  Float GetFloat() const;
  Vector GetVector() const;
  String GetString() const;
  Filename GetFilename() const;
  // The container, or an empty one when this is not a container.
  const BaseContainer& GetContainer() const;
  // The container to change in place, or null when this is not a container.
  BaseContainer* GetContainerInstance();
  // The linked atom, or null when empty, freed, or not a link.
  BaseList2D* GetLink(const BaseDocument* doc = nullptr) const;
  UInt64 GetLinkId() const;
  // The custom data when it is of that type, else null.
  const CustomDataType* GetCustomDataType(Int32 type) const;
  CustomDataType* GetCustomDataTypeWritable(Int32 type);

  void SetInt32(Int32 v) { *this = GeData(v); }
  void SetFloat(Float v) { *this = GeData(v); }
  void SetVector(const Vector& v) { *this = GeData(v); }
  void SetString(const String& v) { *this = GeData(v); }
  void SetFilename(const Filename& v) { *this = GeData(v); }
  void SetContainer(const BaseContainer& v);
  void SetLink(const C4DAtom* atom) { *this = MakeLink(atom); }
  void SetCustomDataType(Int32 type, const CustomDataType& data) { *this = GeData(type, data); }

  Bool operator==(const GeData& o) const;
  Bool operator!=(const GeData& o) const { return !(*this == o); }

 private:
  struct Link {
    UInt64 id = 0;
  };
  // A container value is shared between copies until one of them is changed through
  // GetContainerInstance, which first gives that copy a container of its own. Once a writable
  // pointer is out, copies of this value copy the container instead of sharing it. Copying a
  // container that holds many containers so costs one step per entry, not per nested entry.
  using Value = std::variant<std::monostate, Int32, Int64, Float, Vector, String, Filename,
                             std::shared_ptr<BaseContainer>, Link, std::unique_ptr<CustomDataType>>;
  Int32 m_type = DA_NIL;
  Value m_value;
  bool m_containerLent = false;
};

// A spline curve (custom data type 1009060). The module only passes splines through, so the
// headless host keeps no points.
class SplineData : public CustomDataType {
 public:
  static SplineData* Alloc();
  static void Free(SplineData*& spline);
  CustomDataType* Clone() const override { return new SplineData(*this); }
  Int32 GetCustomDataTypeId() const override { return CUSTOMDATATYPE_SPLINE; }
  Bool IsEqual(const CustomDataType& other) const override {
    return dynamic_cast<const SplineData*>(&other);
  }
};

class DescLevel {
 public:
  DescLevel() = default;
  DescLevel(Int32 id, Int32 dtype = 0, Int32 creator = 0)
      : id(id), dtype(dtype), creator(creator) {}  // NOLINT
  Bool operator==(const DescLevel& o) const { return id == o.id; }
  Bool operator!=(const DescLevel& o) const { return id != o.id; }

  Int32 id = 0;
  Int32 dtype = 0;
  Int32 creator = 0;
};

// A parameter id of up to three levels. Parameter access of the host layer uses the first level.
class DescID {
 public:
  DescID() = default;
  explicit DescID(Int32 id) : m_depth(1) { m_levels[0] = DescLevel(id); }
  DescID(const DescLevel& a) : m_depth(1) { m_levels[0] = a; }  // NOLINT
  DescID(const DescLevel& a, const DescLevel& b) : m_depth(2) {
    m_levels[0] = a;
    m_levels[1] = b;
  }
  DescID(const DescLevel& a, const DescLevel& b, const DescLevel& c) : m_depth(3) {
    m_levels[0] = a;
    m_levels[1] = b;
    m_levels[2] = c;
  }
  Int32 GetDepth() const { return m_depth; }
  const DescLevel& operator[](Int32 i) const { return m_levels[(i >= 0 && i < 3) ? i : 0]; }
  void PushId(const DescLevel& l) {
    if (m_depth < 3) m_levels[m_depth++] = l;
  }
  Bool operator==(const DescID& o) const {
    if (m_depth != o.m_depth) return false;
    for (Int32 i = 0; i < m_depth; ++i)
      if (m_levels[i] != o.m_levels[i]) return false;
    return true;
  }
  Bool operator!=(const DescID& o) const { return !(*this == o); }

 private:
  DescLevel m_levels[3];
  Int32 m_depth = 0;
};

class BaseContainer {
 public:
  explicit BaseContainer(Int32 id = 0) : m_id(id) {}
  BaseContainer(const BaseContainer& o);
  BaseContainer(BaseContainer&& o) noexcept;
  BaseContainer& operator=(const BaseContainer& o);
  BaseContainer& operator=(BaseContainer&& o) noexcept;
  ~BaseContainer();

  Int32 GetId() const { return m_id; }
  void SetId(Int32 id) { m_id = id; }

  Int32 GetCount() const { return static_cast<Int32>(m_entries.size()); }
  void FlushAll();

  // Entries in stored order: GetIndexId answers NOTOK past the end, GetIndexData null.
  Int32 GetIndexId(Int32 index) const;
  const GeData* GetIndexData(Int32 index) const;
  GeData* GetIndexData(Int32 index);
  // Index of the first entry with the id, or NOTOK.
  Int32 FindIndex(Int32 id) const;
  Bool RemoveIndex(Int32 index);

  // Generic access.
  const GeData* GetDataPointer(Int32 id) const;
  GeData* GetDataPointer(Int32 id);
  GeData GetData(Int32 id) const;
  GeData* SetData(Int32 id, const GeData& data);
  GeData* InsertData(Int32 id, const GeData& data);
  GeData* InsertDataAfter(Int32 id, const GeData& data, const GeData* after);
  Bool RemoveData(Int32 id);
  // Sets every entry of src in this container (SetData per entry).
  void MergeContainer(const BaseContainer& src);
  void CopyTo(BaseContainer* dest) const {
    if (dest) *dest = *this;
  }
  BaseContainer GetClone() const { return *this; }

  // Typed access.
  Int32 GetInt32(Int32 id, Int32 def = 0) const;
  Int64 GetInt64(Int32 id, Int64 def = 0) const;
  Bool GetBool(Int32 id, Bool def = false) const;
  Float GetFloat(Int32 id, Float def = 0.0) const;
  Vector GetVector(Int32 id, const Vector& def = Vector()) const;
  String GetString(Int32 id, const String& def = String()) const;
  Filename GetFilename(Int32 id, const Filename& def = Filename()) const;
  // A copy of the sub-container (empty when missing).
  BaseContainer GetContainer(Int32 id) const;
  // The stored sub-container itself, or null.
  BaseContainer* GetContainerInstance(Int32 id);
  const BaseContainer* GetContainerInstance(Int32 id) const;
  // The linked atom, null when missing or freed.
  BaseList2D* GetLink(Int32 id, const BaseDocument* doc = nullptr) const;
  const CustomDataType* GetCustomDataType(Int32 id, Int32 type) const;
  CustomDataType* GetCustomDataTypeWritable(Int32 id, Int32 type);

  void SetInt32(Int32 id, Int32 v) { SetData(id, GeData(v)); }
  void SetInt64(Int32 id, Int64 v) { SetData(id, GeData(v)); }
  void SetBool(Int32 id, Bool v) { SetData(id, GeData(Int32(v ? 1 : 0))); }
  void SetFloat(Int32 id, Float v) { SetData(id, GeData(v)); }
  void SetVector(Int32 id, const Vector& v) { SetData(id, GeData(v)); }
  void SetString(Int32 id, const String& v) { SetData(id, GeData(v)); }
  void SetFilename(Int32 id, const Filename& v) { SetData(id, GeData(v)); }
  void SetContainer(Int32 id, const BaseContainer& v) { SetData(id, GeData(v)); }
  void SetLink(Int32 id, const C4DAtom* atom) { SetData(id, GeData::MakeLink(atom)); }

  // One-level parameter access: the first level of the id names the entry.
  Bool SetParameter(const DescID& id, const GeData& data);
  Bool GetParameter(const DescID& id, GeData& data) const;

  Bool operator==(const BaseContainer& o) const;
  Bool operator!=(const BaseContainer& o) const { return !(*this == o); }

 private:
  struct Entry {
    Int32 id;
    GeData data;
  };
  using List = std::list<Entry>;
  List::const_iterator IterAt(Int32 index) const;
  List::iterator IterAt(Int32 index);
  List::iterator FindEntry(Int32 id);
  List::const_iterator FindEntry(Int32 id) const;
  void ResetCursor() const { m_cursorIndex = -1; }

  Int32 m_id = 0;
  List m_entries;
  // Cursor of the last index walk, so that walking by index is linear.
  mutable Int32 m_cursorIndex = -1;
  mutable List::const_iterator m_cursor;
};
