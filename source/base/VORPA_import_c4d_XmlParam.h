// Parameter records of the scene file: one XmlParam per parameter, counted in an XmlParamList per
// Shader C4D entry or light. The Loader fills them (ReadParameterList, ParseParameterName); the light
// and material builders read them; the list array of the Shader C4D entries is handed as raw memory
// to the material helper library, so the layout below is a binary contract per platform:
//
//   Windows x64 (long has 32 bits): XmlParam 616 bytes, XmlParamList 2072 bytes
//   LP64 (Linux, macOS; 64 bits):   XmlParam 632 bytes, XmlParamList 2080 bytes
//
// The shader instance id, rows, columns and the two counts of a list have the native long width. Both
// layouts are instantiated and checked below on every build; the one in use is the one of `long`.
#pragma once

#include <cstddef>
#include <cstdint>

// One table cell of a parameter: a text (table of texts) or a number (table of numbers).
struct ParameterItem {
  char text[256];  // zero-terminated UTF-8
  double number;
};

template <typename NativeLong>
struct XmlParamLayout {
  char name[64];                // the name as read, zero-terminated (at most 63 bytes)
  char prefix[64];              // first "_" item, upper case ("C4D" for a host parameter)
  char groupName[64];           // second item, upper case
  char shortName[64];           // third item, upper case
  char fullName[64];            // prefix "_" group name "_" short name
  NativeLong shaderInstanceId;  // fourth item as a number, 0 with three items
  int32_t hostParameter;        // 1 when the name parsed as a host parameter name
  alignas(
      NativeLong) int32_t valueKind;  // 0 none, 1 number, 2 text, 4 table of texts, else numbers
  NativeLong rows;
  NativeLong columns;
  alignas(8) char textValue[256];  // kind 2
  double numberValue;              // kind 1
  ParameterItem* items;            // other kinds: rows x max(columns, 1) cells, row-major; or null
};

template <typename NativeLong, typename Param>
struct XmlParamListLayout {
  int32_t headerValue;  // the scene file's header value (Shader C4D lists only)
  char name[2048];      // the Shader record's name (Shader C4D lists only)
  NativeLong hostParameterCount;
  NativeLong recordCount;
  Param* records;  // recordCount records in one block, or null
};

struct XmlParam : XmlParamLayout<long> {};

struct XmlParamList : XmlParamListLayout<long, XmlParam> {};

namespace xmlparam_layout_check {
using WinParam = XmlParamLayout<int32_t>;
using Lp64Param = XmlParamLayout<int64_t>;
using WinList = XmlParamListLayout<int32_t, WinParam>;
using Lp64List = XmlParamListLayout<int64_t, Lp64Param>;

static_assert(sizeof(ParameterItem) == 264 && offsetof(ParameterItem, number) == 256);

static_assert(offsetof(WinParam, prefix) == 64 && offsetof(WinParam, groupName) == 128);
static_assert(offsetof(WinParam, shortName) == 192 && offsetof(WinParam, fullName) == 256);
static_assert(offsetof(WinParam, shaderInstanceId) == 320 &&
              offsetof(WinParam, hostParameter) == 324);
static_assert(offsetof(WinParam, valueKind) == 328 && offsetof(WinParam, rows) == 332);
static_assert(offsetof(WinParam, columns) == 336 && offsetof(WinParam, textValue) == 344);
static_assert(offsetof(WinParam, numberValue) == 600 && offsetof(WinParam, items) == 608);
static_assert(sizeof(WinParam) == 616);

static_assert(offsetof(Lp64Param, shaderInstanceId) == 320 &&
              offsetof(Lp64Param, hostParameter) == 328);
static_assert(offsetof(Lp64Param, valueKind) == 336 && offsetof(Lp64Param, rows) == 344);
static_assert(offsetof(Lp64Param, columns) == 352 && offsetof(Lp64Param, textValue) == 360);
static_assert(offsetof(Lp64Param, numberValue) == 616 && offsetof(Lp64Param, items) == 624);
static_assert(sizeof(Lp64Param) == 632);

static_assert(offsetof(WinList, name) == 4 && offsetof(WinList, hostParameterCount) == 2052);
static_assert(offsetof(WinList, recordCount) == 2056 && offsetof(WinList, records) == 2064);
static_assert(sizeof(WinList) == 2072);

static_assert(offsetof(Lp64List, name) == 4 && offsetof(Lp64List, hostParameterCount) == 2056);
static_assert(offsetof(Lp64List, recordCount) == 2064 && offsetof(Lp64List, records) == 2072);
static_assert(sizeof(Lp64List) == 2080);
}  // namespace xmlparam_layout_check

// The layout of this build: the Windows one under _WIN64, the LP64 one elsewhere.
#if defined(_WIN64)
static_assert(sizeof(XmlParam) == 616 && sizeof(XmlParamList) == 2072);
#else
static_assert(sizeof(XmlParam) == 632 && sizeof(XmlParamList) == 2080);
#endif
static_assert(sizeof(XmlParam) == sizeof(XmlParamLayout<long>) &&
              sizeof(XmlParamList) == sizeof(XmlParamListLayout<long, XmlParam>));
