// The scene reader's parameter lists: reading the lists of the Shader C4D entries and lights into
// XmlParamList records, and taking their names apart.
#include "VORPA_import_c4d_Loader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "c4d.h"
#include "krato_Console.h"
#include "VORPA_import_c4d_XmlParam.h"

namespace {

// Smallest parameter record: the name's byte count and the value kind.
constexpr Int64 kMinParamRecord = 8;

// Writes a String as UTF-8 into a 64-byte name field (at most 63 bytes and a terminator).
void StoreNamePart(const String& part, char (&field)[64]) {
  part.GetCString(field, sizeof(field), STRINGENCODING::UTF8);
}

}  // namespace

Int32 Loader::ReadParameterList(XmlParamList& list) {
  Int32 count = 0;
  if (!ReadInt32(count)) return FileStatus();
  if (!Fits(count, kMinParamRecord)) return StopWith(FILEERROR::WRONG_VALUE);
  if (count == 0) return FileStatus();

  if (const Int32 status = ReserveTables(static_cast<Int64>(count) * sizeof(XmlParam)))
    return status;
  list.records = NewMemClear(XmlParam, count);
  if (!list.records) return static_cast<Int32>(FILEERROR::OUTOFMEMORY);
  list.recordCount = count;

  for (Int32 i = 0; i < count; ++i) {
    // A failed read ends the list: what follows would be read out of step.
    if (const Int32 status = FileStatus()) return status;
    XmlParam& r = list.records[i];
    // The name's field keeps its first 63 bytes; the rest of the field stays zero.
    char name[256];
    if (!ReadFixedString(name, sizeof(name))) return FileStatus();
    std::memcpy(r.name, name, sizeof(r.name) - 1);
    String nameText;
    nameText.SetCString(name, static_cast<Int>(std::strlen(name)), STRINGENCODING::UTF8);
    if (ParseParameterName(nameText, r)) ++list.hostParameterCount;

    Int32 kind = 0;
    if (!ReadInt32(kind)) return FileStatus();
    r.valueKind = kind;
    if (kind == 0) continue;
    if (kind == 1) {
      ReadFloat(r.numberValue);
      continue;
    }
    if (kind == 2) {
      ReadFixedString(r.textValue, sizeof(r.textValue));
      continue;
    }

    Int32 rows = 0, columns = 0;
    ReadInt32(rows);
    ReadInt32(columns);
    if (const Int32 status = FileStatus()) return status;
    const Int64 cells = static_cast<Int64>(rows) * std::max<Int32>(columns, 1);
    // Every cell takes at least a Text count (kind 4) or one Float.
    if (rows < 0 || columns < 0 || !Fits(cells, kind == 4 ? 4 : FloatSize()))
      return StopWith(FILEERROR::WRONG_VALUE);
    r.rows = rows;
    r.columns = columns;
    if (cells == 0) continue;
    if (const Int32 status = ReserveTables(cells * static_cast<Int64>(sizeof(ParameterItem))))
      return status;
    r.items = NewMemClear(ParameterItem, cells);
    if (!r.items) return static_cast<Int32>(FILEERROR::OUTOFMEMORY);
    for (Int64 c = 0; c < cells; ++c) {
      const Bool ok = kind == 4 ? ReadFixedString(r.items[c].text, sizeof(r.items[c].text))
                                : ReadFloat(r.items[c].number);
      if (!ok) return FileStatus();
    }
  }
  return FileStatus();
}

Bool Loader::ParseParameterName(const String& name, XmlParam& record) {
  struct NameParts {
    char prefix[64];
    char groupName[64];
    char shortName[64];
    char fullName[64];
    long shaderInstanceId;
    Int32 hostParameter;
  } parts = {};

  std::vector<String> items;
  SplitStringInto(name, String("_"), items);
  const size_t count = items.size();
  if ((count != 3 && count != 4) || !StringsEqual(items[0], String("C4D"))) return false;

  parts.hostParameter = 1;
  const String prefix = items[0].ToUpper();
  const String group = items[1].ToUpper();
  const String shortName = items[2].ToUpper();
  StoreNamePart(prefix, parts.prefix);
  StoreNamePart(group, parts.groupName);
  StoreNamePart(shortName, parts.shortName);
  StoreNamePart(prefix + "_" + group + "_" + shortName, parts.fullName);
  if (count == 4) parts.shaderInstanceId = std::strtol(items[3].GetUtf8().c_str(), nullptr, 10);

  std::memcpy(record.prefix, parts.prefix, sizeof(parts.prefix));
  std::memcpy(record.groupName, parts.groupName, sizeof(parts.groupName));
  std::memcpy(record.shortName, parts.shortName, sizeof(parts.shortName));
  std::memcpy(record.fullName, parts.fullName, sizeof(parts.fullName));
  record.shaderInstanceId = parts.shaderInstanceId;
  record.hostParameter = parts.hostParameter;
  return true;
}
