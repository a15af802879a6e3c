// A stand-in for the material helper library, for the engine-material tests. It has the library's
// entry points, reads the raw parameter lists in the LP64 layout (described here on its own, so that
// a fault in the module's layout shows), and writes a host document file (JSON) holding one
// material per list named by the list's index, and an "<index>_grass" material for every list that
// asks for grass (a "C4D_CHGRA_STATE" number above 0). A list whose name starts with "NoEngine" gets
// no material at all.
//
// Every material's data shows what the library was handed (STANDIN_* ids below), so that tests can
// check the arguments and the layout. Variants are built with:
//   STANDIN_DLL_VERSION=n     GetDllVersion answers n (262 otherwise)
//   STANDIN_WITHOUT_CREATE    no CreateMelangeMaterialFile
//   STANDIN_CREATE_RESULT=0   CreateMelangeMaterialFile fails without writing
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#ifndef STANDIN_DLL_VERSION
#define STANDIN_DLL_VERSION 262
#endif

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Item {
  char text[256];
  double number;
};

struct Param {
  char name[64];
  char prefix[64];
  char groupName[64];
  char shortName[64];
  char fullName[64];
  int64_t shaderInstanceId;
  int32_t hostParameter;
  int32_t padding1;
  int32_t valueKind;
  int32_t padding2;
  int64_t rows;
  int64_t columns;
  char textValue[256];
  double numberValue;
  Item* items;
};

struct List {
  int32_t headerValue;
  char name[2048];
  int64_t hostParameterCount;
  int64_t recordCount;
  Param* records;
};

static_assert(offsetof(Param, shaderInstanceId) == 320 && offsetof(Param, hostParameter) == 328);
static_assert(offsetof(Param, valueKind) == 336 && offsetof(Param, rows) == 344);
static_assert(offsetof(Param, textValue) == 360 && offsetof(Param, numberValue) == 616);
static_assert(offsetof(Param, items) == 624 && sizeof(Param) == 632);
static_assert(offsetof(List, hostParameterCount) == 2056 && offsetof(List, records) == 2072);
static_assert(sizeof(List) == 2080);

// Ids of what a material shows of the call.
enum : int {
  STANDIN_LIST_NAME = 990001,        // the list's name (the Shader record's name)
  STANDIN_RECORD_COUNT = 990002,     // records of the list
  STANDIN_HOST_PARAMETERS = 990003,  // the list's count of host parameters
  STANDIN_COMBINED_SCALE = 990004,
  STANDIN_UNIT_SCALE = 990005,
  STANDIN_UNIT = 990006,
  STANDIN_TEXTURE_FOLDER = 990007,
  STANDIN_LIST_COUNT = 990008,    // the count argument
  STANDIN_FIRST_NUMBER = 990009,  // the number of the list's first number record
};

std::string Text(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

[[maybe_unused]] nlohmann::ordered_json Entry(int id, const char* type,
                                              nlohmann::ordered_json value) {
  return {{"id", id}, {"type", type}, {"value", std::move(value)}};
}

[[maybe_unused]] bool AsksForGrass(const List& list) {
  for (int64_t k = 0; list.records && k < list.recordCount; ++k) {
    const Param& p = list.records[k];
    if (p.valueKind == 1 && Text(p.fullName, sizeof(p.fullName)) == "C4D_CHGRA_STATE" &&
        p.numberValue > 0.0)
      return true;
  }
  return false;
}

}  // namespace

STANDIN_EXPORT int GetDllVersion() {
  return STANDIN_DLL_VERSION;
}

#ifndef STANDIN_WITHOUT_CREATE
STANDIN_EXPORT int CreateMelangeMaterialFile(const char* materialFile, const char* textureFolder,
                                             const List* lists, long count, double combinedScale,
                                             double unitScale, long unit) {
#if defined(STANDIN_CREATE_RESULT)
  (void)materialFile, (void)textureFolder, (void)lists, (void)count, (void)combinedScale;
  (void)unitScale, (void)unit;
  return STANDIN_CREATE_RESULT;
#else
  if (!materialFile || !textureFolder || count < 0 || (count > 0 && !lists)) return 0;
  nlohmann::ordered_json materials = nlohmann::ordered_json::array();
  int ref = 1;
  for (long i = 0; i < count; ++i) {
    const List& list = lists[i];
    double firstNumber = 0.0;
    for (int64_t k = 0; list.records && k < list.recordCount; ++k)
      if (list.records[k].valueKind == 1) {
        firstNumber = list.records[k].numberValue;
        break;
      }
    nlohmann::ordered_json data = nlohmann::ordered_json::array(
        {Entry(STANDIN_LIST_NAME, "string", Text(list.name, sizeof(list.name))),
         Entry(STANDIN_RECORD_COUNT, "int64", list.recordCount),
         Entry(STANDIN_HOST_PARAMETERS, "int64", list.hostParameterCount),
         Entry(STANDIN_COMBINED_SCALE, "float", combinedScale),
         Entry(STANDIN_UNIT_SCALE, "float", unitScale), Entry(STANDIN_UNIT, "int64", unit),
         Entry(STANDIN_TEXTURE_FOLDER, "string", textureFolder),
         Entry(STANDIN_LIST_COUNT, "int64", count),
         Entry(STANDIN_FIRST_NUMBER, "float", firstNumber)});
    if (Text(list.name, sizeof(list.name)).rfind("NoEngine", 0) == 0) continue;
    const std::string name = std::to_string(i);
    materials.push_back({{"ref", ref++}, {"type", 5703}, {"name", name}, {"data", data}});
    if (AsksForGrass(list))
      materials.push_back(
          {{"ref", ref++}, {"type", 5703}, {"name", name + "_grass"}, {"data", data}});
  }
  const nlohmann::ordered_json document = {{"format", "vorpa-host-document"},
                                           {"version", 1},
                                           {"materials", materials},
                                           {"objects", nlohmann::ordered_json::array()}};
  std::ofstream out(materialFile, std::ios::binary | std::ios::trunc);
  out << document.dump(2) << "\n";
  out.close();
  return out ? 1 : 0;
#endif
}
#endif
