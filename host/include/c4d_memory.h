// The host allocator. Every allocation can be made to fail by fault injection (see host_runtime.h):
//   NewObjClear<T>(args...)  Fault::NewObject, key = vorpa::host::TypeKey<T>(); the object's memory is
//                            zeroed before its constructor runs
//   NewMemClear(T, count)    Fault::NewMemory, key = vorpa::host::TypeKey<T>()
//   NewMem(T, count)         the same, without zeroing: for blocks whose every byte is written
//                            before it is read
//   NewArrayClear<T>(count)  Fault::NewMemory, key = vorpa::host::TypeKey<T>(); count
//                            value-initialised objects of any type (arrays of types that own memory)
// Each returns null when the fault fires or the system allocator fails.
// NewObjClear objects are freed with DeleteObj, NewMemClear and NewMem blocks with DeleteMem,
// NewArrayClear arrays with DeleteArray; each sets the pointer to null and accepts null.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <typeinfo>
#include <utility>

#include "c4d_types.h"

namespace vorpa::host {
enum class Fault : Int32 {
  RegisterPlugin = 1,    // key: the plug-in id
  AllocObject,           // BaseObject::Alloc; key: the object type id
  AllocTag,              // BaseTag::Alloc / MakeTag; key: the tag type id
  AllocPluginData,       // the plug-in allocator of a tag/node/loader; key: the plug-in id
  AllocDocument,         // BaseDocument::Alloc; key: ""
  AllocNode,             // AllocListNode, materials, shaders, layers; key: the type id
  NewObject,             // NewObjClear; key: TypeKey<T>()
  NewMemory,             // NewMemClear, NewArrayClear; key: TypeKey<T>()
  FileOpen,              // BaseFile::Open; key: the file name (last component)
  FileRead,              // a read from disk by BaseFile; key: the file name
  FileWrite,             // a write to disk by BaseFile; key: the file name
  FileSeek,              // BaseFile::Seek; key: the file name
  CreateDir,             // GeFCreateDir; key: the folder name (last component)
  MissingString,         // GeLoadString; key: the string id
  MissingImage,          // BaseBitmap::Init; key: the image file name
  MissingDescription,    // Description::LoadDescription; key: the plug-in id
  MissingDialog,         // dialog resources; key: the dialog id
  ModelingCommand,       // SendModelingCommand; key: the command id
  DescriptionParameter,  // Description::SetParameter; key: the parameter id
  AllocBitmap,           // BaseBitmap::Alloc; key: ""
  PointArray,            // PolygonObject::GetPointW answers null; key: the object's name
};
}  // namespace vorpa::host

namespace vorpa::host {
namespace detail {
// Answers true when an injected fault of this kind and key fires now (exported by the runtime).
Bool ShouldFail(Fault kind, const char* key);
// Counts a NewMem or NewMemClear block handed out (+1) or given back with DeleteMem (-1), for
// LiveMemBlocks (exported by the runtime).
void CountMemBlock(Int delta);
}  // namespace detail
// Key under which allocations of T are injected: the type's mangled name.
template <class T>
const char* TypeKey() {
  return typeid(T).name();
}
}  // namespace vorpa::host

template <class T, class... Args>
T* NewObjClear(Args&&... args) {
  if (vorpa::host::detail::ShouldFail(vorpa::host::Fault::NewObject, vorpa::host::TypeKey<T>()))
    return nullptr;
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
                "over-aligned types are not supported");
  void* memory = ::operator new(sizeof(T), std::nothrow);
  if (!memory) return nullptr;
  std::memset(memory, 0, sizeof(T));
  // A constructor that throws leaves nothing behind: its memory is given back.
  try {
    return ::new (memory) T(std::forward<Args>(args)...);
  } catch (...) {
    ::operator delete(memory, std::nothrow);
    throw;
  }
}

template <class T>
void DeleteObj(T*& p) {
  delete p;
  p = nullptr;
}

namespace vorpa::host::detail {
template <class T>
T* AllocMemClear(Int count) {
  static_assert(std::is_trivially_destructible_v<T>, "NewMemClear is for plain data");
  if (count < 0) return nullptr;
  if (ShouldFail(Fault::NewMemory, TypeKey<T>())) return nullptr;
  T* block =
      static_cast<T*>(std::calloc(count > 0 ? static_cast<std::size_t>(count) : 1, sizeof(T)));
  if (block) CountMemBlock(1);
  return block;
}
template <class T>
T* AllocMem(Int count) {
  static_assert(std::is_trivially_destructible_v<T>, "NewMem is for plain data");
  if (count < 0) return nullptr;
  if (ShouldFail(Fault::NewMemory, TypeKey<T>())) return nullptr;
  const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 1;
  if (n > SIZE_MAX / sizeof(T)) return nullptr;
  T* block = static_cast<T*>(std::malloc(n * sizeof(T)));
  if (block) CountMemBlock(1);
  return block;
}
}  // namespace vorpa::host::detail

// NewMemClear(T, count): count zeroed elements of the plain type T.
#define NewMemClear(T, count) (::vorpa::host::detail::AllocMemClear<T>(static_cast<Int>(count)))
// NewMem(T, count): count elements of the plain type T, not initialised.
#define NewMem(T, count) (::vorpa::host::detail::AllocMem<T>(static_cast<Int>(count)))

template <class T>
void DeleteMem(T*& p) {
  if (p == nullptr) return;
  std::free(const_cast<std::remove_const_t<T>*>(p));
  vorpa::host::detail::CountMemBlock(-1);
  p = nullptr;
}

template <class T>
T* NewArrayClear(Int count) {
  if (count < 0) return nullptr;
  if (vorpa::host::detail::ShouldFail(vorpa::host::Fault::NewMemory, vorpa::host::TypeKey<T>()))
    return nullptr;
  return new (std::nothrow) T[count > 0 ? static_cast<std::size_t>(count) : 1]();
}

template <class T>
void DeleteArray(T*& p) {
  delete[] p;
  p = nullptr;
}

// Reports that the module ran out of memory (recorded by the host).
void GeOutOfMemoryReport(const char* what = nullptr);
