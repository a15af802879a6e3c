/*
 * Reads a little-endian binary scene file into in-memory record tables, one table per section, for
 * the import. OpenSceneFile reads the header and the trailer's section counts and lists them on
 * the console. ReadSceneFile then reads the counts and the body again: ReadBody reserves memory
 * for the counted tables against a budget, then runs one read step per section in file order, and
 * each step allocates its table at its count, reads the records and ends with
 * CheckSectionBoundary. A failed primitive read marks the file's error, which the end of each
 * record or section turns into a status; element records are parsed from a scratch window rather
 * than value by value. FreeTables releases each table at the count it was allocated with, and
 * ValidateTables checks the cross-references of what was read.
 */
#include "VORPA_import_c4d_Loader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "c4d.h"
#include "krato_Console.h"
#include "VORPA_import_c4d_HostWrappers.h"
#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_Settings.h"
#include "VORPA_import_c4d_Status.h"
#include "VORPA_import_c4d_Tables.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#elif defined(__APPLE__)
#include <sys/sysctl.h>
#include <sys/types.h>
#else
#include <unistd.h>
#endif

// The scene file is little-endian; whole records are read with ReadBytes and taken as they are.
static_assert(std::endian::native == std::endian::little);

namespace {

// A text in the file: its byte count (an Int32), then the bytes.
constexpr Int64 kTextCountBytes = sizeof(Int32);

// Text buffers of the String reads: the long one in the header and with the long-string flag.
constexpr Int32 kLongTextBufferBytes = 1024;
// Short text buffer, used when the read is outside the header and longStrings is off; a text keeps
// at most 255 bytes plus its terminating zero.
constexpr Int32 kTextBufferBytes = 256;

// The Floats of an element's transform (see Loader::SetElementTransform).
constexpr Int32 kElementTransformFloats = 10;

// Frees the items of each of the list's recordCount records and then the record array; a list
// without records frees nothing.
void FreeParamList(XmlParamList& list) {
  if (list.records) {
    for (Int64 i = 0; i < list.recordCount; ++i) DeleteMem(list.records[i].items);
    DeleteMem(list.records);
  }
}

// Maps the file's light kind onto the host's light type; parallel and spot are mapped by name, and
// every other value, unknown ones included, becomes an omni light.
Int32 LightKindCode(Int32 fileKind) {
  if (fileKind == kFileLightKindParallel) return kLightTypeParallel;
  if (fileKind == kFileLightKindSpot) return kLightTypeSpot;
  return kLightTypeOmni;
}

// Text up to the first zero byte within n bytes.
String Utf8Text(const char* bytes, Int n) {
  // memchr looks for a zero only within the n bytes, so an unterminated block is taken whole; for
  // example the 8 bytes "2.50" followed by four zeros give a 4-byte String.
  String text;
  const void* zero = std::memchr(bytes, 0, static_cast<size_t>(n));
  text.SetCString(bytes, zero ? static_cast<const char*>(zero) - bytes : n, STRINGENCODING::UTF8);
  return text;
}

// Bytes of physical memory, or 0 where the system does not tell.
Int64 PhysicalMemory() {
#if defined(_WIN32)
  // On Windows GlobalMemoryStatusEx gives the total physical memory; the structure has to carry
  // its own size in dwLength, and a failed call gives 0.
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof(status);
  return GlobalMemoryStatusEx(&status) ? static_cast<Int64>(status.ullTotalPhys) : 0;
#elif defined(__APPLE__)
  // On Apple systems the hw.memsize sysctl gives the byte count as a 64-bit value; a failing call
  // gives 0.
  int64_t bytes = 0;
  size_t size = sizeof(bytes);
  return sysctlbyname("hw.memsize", &bytes, &size, nullptr, 0) == 0 ? bytes : 0;
#else
  // Elsewhere the count of physical pages times the page size; a failing or non-positive answer
  // gives 0, which ReaderMemoryBudget takes as unknown.
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<Int64>(pages) * static_cast<Int64>(pageSize);
#endif
}

}  // namespace

// The budget is half the physical memory, and the environment variable can only lower it. For
// example, with 16 GiB of physical memory the budget is 8 GiB; a variable of "2048" lowers it to
// 2048 MB, while "20000", "2048MB", "0" or "-5" leave it at 8 GiB.
Int64 ReaderMemoryBudget() {
  const Int64 physical = PhysicalMemory();
  // Without a physical size only the variable limits the tables.
  Int64 budget = physical > 0 ? physical / 2 : INT64_MAX;
  const char* limit = std::getenv(kMemoryLimitVariable);
  if (limit && *limit) {
    char* end = nullptr;
    // strtoll reports an out-of-range value only through errno, so errno is cleared first so that
    // an earlier error is not mistaken for one here.
    errno = 0;
    const long long megabytes = std::strtoll(limit, &end, 10);
    // The whole text must be digits (end reaches the terminator). The value is compared in
    // megabytes, against budget divided by kBytesPerMegabyte, so the multiplication below cannot
    // exceed the budget and cannot overflow.
    if (errno == 0 && *end == 0 && megabytes > 0 && megabytes < budget / kBytesPerMegabyte)
      budget = static_cast<Int64>(megabytes) * kBytesPerMegabyte;
  }
  return budget;
}

// ------------------------------------------------------------------------------------------------
// Construction and entry points.

Loader::Loader(const ImportSettings& importSettings, BaseFile* sceneFile, Int64 windowBytes)
    : settings(importSettings), file(sceneFile), windowBytes_(std::max<Int64>(windowBytes, 1)) {}

// Releases every table still held, with the same bookkeeping as ReleaseLoader.
Loader::~Loader() {
  FreeTables();
}

// A file counts as a scene file only when its name has the scene suffix and its first 7 bytes
// match the signature; a probe shorter than 7 bytes is refused before any comparison.
Bool Loader::IsSceneFile(const Filename& name, const void* probe, Int probeSize) {
  if (!probe || probeSize < 7) return false;
  return name.CheckSuffix(kSceneFileSuffix) && std::memcmp(probe, "VRPABIN", 7) == 0;
}

// Must run before ReadSceneFile: it sets version and bodyStart_, and ReadSectionCounts depends on
// both to find the trailer and to check the counts.
Int32 Loader::OpenSceneFile(const Filename& name) {
  sceneFile = name;
  if (!sceneFile.CheckSuffix(kSceneFileSuffix)) return kStatusNotSceneFile;
  length = file->GetLength();
  if (length <= 0) return kStatusEmptyFile;
  position = 0;
  file->Seek(0);
  const Int32 status = ReadHeader();
  // The file goes back to the start even when the header failed, so the next reader sees it
  // unread.
  file->Seek(0);
  if (status != 0) return status;
  return ReadSectionCounts(true);
}

// The counts are read again without the console listing; a count refusal stops the read before any
// table is allocated.
Int32 Loader::ReadSceneFile() {
  length = file->GetLength();
  if (length <= 0) return kStatusEmptyFile;
  StatusSetText(GeLoadString(IDS_STATUS_READCOUNTS));
  if (const Int32 status = ReadSectionCounts(false)) return status;
  StatusClear();
  StatusSetText(GeLoadString(IDS_STATUS_READFILE));
  const Int32 status = ReadBody();
  // A read that stopped before the Uvw section leaves its table with no records.
  if (uvwUnfitted_) FitUvwTable();
  // Runs whatever status ReadBody returned, so a read that stopped part-way still gets this step
  // on its geometry tables.
  ClearUnwrittenGeometry();
  StatusClear();
  return status;
}

// Closes the scene file before releasing the tables; the tables and header strings are released
// the same way as in the destructor.
void Loader::ReleaseLoader() {
  if (file) file->Close();
  FreeTables();
}

// Each table is released using allocated_, the count it was created with, not the count of records
// read, so records that were allocated but never filled are released too. Image blocks come from a
// zero-filled pointer array, so the entries of textures that were never read are null. A light's
// parameter list is freed before the light table itself.
void Loader::FreeTables() {
  if (imageBlocks) {
    for (Int64 k = 0; k < allocated_[SECTION_TEXTURE]; ++k) DeleteMem(imageBlocks[k]);
    DeleteMem(imageBlocks);
  }
  FreeRecordTable(shaders, allocated_[SECTION_SHADER]);
  FreeRecordTable(textures, allocated_[SECTION_TEXTURE]);
  FreeRecordTable(shaderInternals, allocated_[SECTION_SHADER_INTERNAL]);
  DeleteMem(engineInfo);
  if (shaderC4d) {
    for (Int64 j = 0; j < allocated_[SECTION_SHADER_C4D]; ++j) FreeParamList(shaderC4d[j]);
    DeleteMem(shaderC4d);
  }
  FreeRecordTable(classes, allocated_[SECTION_CLASS]);
  FreeRecordTable(stories, allocated_[SECTION_STORY]);
  FreeRecordTable(layers, allocated_[SECTION_LAYER]);
  FreeRecordTable(elements, allocated_[SECTION_ELEMENT]);
  DeleteMem(points);
  DeleteMem(normals);
  DeleteMem(uvws);
  DeleteMem(polygons);
  if (lights) {
    for (Int64 i = 0; i < allocated_[SECTION_LIGHT]; ++i) FreeParamList(lights[i].params);
    FreeRecordTable(lights, allocated_[SECTION_LIGHT]);
  }
  FreeRecordTable(cameraSets, allocated_[SECTION_CAMERA_SET]);
  FreeRecordTable(cameras, allocated_[SECTION_CAMERA]);
  DeleteMem(scratch_);
  scratchBytes_ = 0;
  // allocated_ goes back to 0, so the release loops of a later call run no iterations.
  for (Int64& n : allocated_) n = 0;
  ReleaseHeaderStrings();
}

// Empties the three header texts that ReadHeader fills.
void Loader::ReleaseHeaderStrings() {
  headerText2 = String();
  headerText1 = String();
  versionText = String();
}

// Checks the tables after a read. Every element's layer, class and story index lies within the
// records read. Every polygon has 3 or 4 corners, and its shader, element and point indices lie
// within their tables. The polygon counts summed over the elements, shaders, classes, stories and
// layers each equal polygonsWritten. For example, with 10 polygons written, elements counting 4
// and 6 pass, but shaders summing to 9 fail.
Bool Loader::ValidateTables() const {
  const auto inside = [](Int32 index, Int32 limit) { return index >= 0 && index < limit; };
  Int64 elementPolygons = 0, shaderPolygons = 0;
  Int64 classPolygons = 0, storyPolygons = 0, layerPolygons = 0;
  for (Int32 i = 0; i < elementsRead; ++i) {
    const ElementRecord& e = elements[i];
    if (!inside(e.layerIndex, layersRead) || !inside(e.classIndex, classesRead) ||
        !inside(e.storyIndex, storiesRead))
      return false;
    elementPolygons += e.polygonCount;
  }
  for (Int32 i = 0; i < shadersRead; ++i) shaderPolygons += shaders[i].polygonCount;
  for (Int32 i = 0; i < classesRead; ++i) classPolygons += classes[i].polygonCount;
  for (Int32 i = 0; i < storiesRead; ++i) storyPolygons += stories[i].polygonCount;
  for (Int32 i = 0; i < layersRead; ++i) layerPolygons += layers[i].polygonCount;
  // The written counts are checked against their capacities before the loops below walk uvws and
  // polygons up to those counts.
  if (uvwWritten > uvwCapacity || polygonsWritten > polygonCapacity) return false;
  // Only the Shader C4D lists of a Shader record are kept.
  if (shaderC4dKept < 0 || shaderC4dKept > shaderC4dRead || shaderC4dKept > shadersRead)
    return false;
  for (Int32 i = 0; i < uvwWritten; ++i)
    if (uvws[i].cornerCount != 3 && uvws[i].cornerCount != 4) return false;
  for (Int32 i = 0; i < polygonsWritten; ++i) {
    const PolygonRecord& p = polygons[i];
    if (p.cornerCount != 3 && p.cornerCount != 4) return false;
    if (!inside(p.shaderIndex, shadersRead) || !inside(p.elementIndex, elementsRead)) return false;
    // Only the corners in use are checked, so a triangle's fourth point slot is ignored.
    for (Int32 k = 0; k < p.cornerCount; ++k)
      if (!inside(p.points[k], pointsRead)) return false;
  }
  // Each grouping table has to account for every written polygon exactly once.
  for (const Int64 sum :
       {elementPolygons, shaderPolygons, classPolygons, storyPolygons, layerPolygons})
    if (sum != polygonsWritten) return false;
  // A light may name no element, a camera no set (-1).
  const auto insideOrNone = [&](Int32 index, Int32 limit) {
    return index == -1 || inside(index, limit);
  };
  for (Int32 i = 0; i < lightsRead; ++i)
    if (!insideOrNone(lights[i].elementIndex, elementsRead)) return false;
  for (Int32 i = 0; i < camerasRead; ++i)
    if (!insideOrNone(cameras[i].cameraSet, cameraSetsRead)) return false;
  return true;
}

// ------------------------------------------------------------------------------------------------
// Primitive reads.

Bool Loader::Fail(FILEERROR error) {
  // Marks the file and returns false, so "read || Fail(...)" both yields the failure and leaves it
  // in the file's error for a later FileStatus.
  file->SetError(error);
  return false;
}

// Like Fail, but returns the matching status for the section steps, which return Int32.
Int32 Loader::StopWith(FILEERROR error) {
  file->SetError(error);
  return ToStatus(error);
}

// Callers treat a nonzero result as the status to stop with.
Int32 Loader::FileStatus() const {
  return ToStatus(file->GetError());
}

// The primitive reads mark WRONG_VALUE on failure. Most record readers ignore the returned Bool
// and check FileStatus once after the whole record.
Bool Loader::ReadInt32(Int32& value) {
  return file->ReadInt32(&value) || Fail(FILEERROR::WRONG_VALUE);
}

Bool Loader::ReadUInt32(UInt32& value) {
  return file->ReadUInt32(&value) || Fail(FILEERROR::WRONG_VALUE);
}

// The width comes from the header's doublePrecision flag: 8 bytes are read as a Float64, and 4
// bytes as a Float32 that is then widened.
Bool Loader::ReadFloat(Float64& value) {
  if (doublePrecision) return file->ReadFloat64(&value) || Fail(FILEERROR::WRONG_VALUE);
  Float32 f;
  if (!file->ReadFloat32(&f)) return Fail(FILEERROR::WRONG_VALUE);
  value = f;
  return true;
}

Bool Loader::ReadBool(Bool& value) {
  return file->ReadBool(&value) || Fail(FILEERROR::WRONG_VALUE);
}

// The three components are taken in one ReadBytes, as raw little-endian values, which the
// static_assert on native byte order allows.
Bool Loader::ReadVector(Vector& value) {
  if (doublePrecision) {
    Float64 v[3];
    if (file->ReadBytes(v, sizeof(v)) != static_cast<Int>(sizeof(v)))
      return Fail(FILEERROR::WRONG_VALUE);
    value = Vector(v[0], v[1], v[2]);
    return true;
  }
  Float32 v[3];
  if (file->ReadBytes(v, sizeof(v)) != static_cast<Int>(sizeof(v)))
    return Fail(FILEERROR::WRONG_VALUE);
  value = Vector(v[0], v[1], v[2]);
  return true;
}

// The width of one Float in the file, as ReadFloat reads it; MinimumBodySize sizes records with
// it.
Int32 Loader::FloatSize() const {
  return doublePrecision ? 8 : 4;
}

// count must lie between 0 and the bytes left. The buffer keeps min(count, bufferSize - 1) bytes
// plus a zero. For example, with bufferSize 256 and count 300, 255 bytes are kept, a UTF-8
// sequence split at the cut is dropped, and the file seeks over the other 45. A short read marks
// WRONG_VALUE only when wrongValueOnShortRead is set; otherwise it returns false and leaves the
// file's error as it was.
Bool Loader::ReadCharacters(Int32 count, char* buffer, Int32 bufferSize,
                            Bool wrongValueOnShortRead) {
  if (count < 0 || count > BytesLeft()) return Fail(FILEERROR::WRONG_VALUE);
  const Int32 keep = std::min(count, bufferSize - 1);
  if (file->ReadBytes(buffer, keep) != keep)
    return wrongValueOnShortRead ? Fail(FILEERROR::WRONG_VALUE) : false;
  buffer[keep] = 0;
  // Over-long texts are cut between characters; the rest of their bytes is skipped.
  if (count > keep) DropSplitUtf8Sequence(buffer, keep);
  if (count > keep && !file->Seek(file->GetPosition() + (count - keep)))
    return Fail(FILEERROR::WRONG_VALUE);
  return true;
}

// The header and files with longStrings use the 1024-byte buffer, and all others the 256-byte one.
// A short read with the long buffer returns false without marking the file, so ReadHeader reports
// it as a short header.
Bool Loader::ReadString(String& value) {
  const Bool longBuffer = inHeader_ || longStrings;
  const Int32 bufferSize = longBuffer ? kLongTextBufferBytes : kTextBufferBytes;
  Int32 count = 0;
  if (!ReadInt32(count)) return false;
  // The buffer always has the long size, so either buffer size fits in it; strlen below ends the
  // String at the first zero byte.
  char buffer[kLongTextBufferBytes];
  if (!ReadCharacters(count, buffer, bufferSize, !longBuffer)) return false;
  value.SetCString(buffer, static_cast<Int>(std::strlen(buffer)), STRINGENCODING::UTF8);
  return true;
}

Bool Loader::ReadFixedString(char* field, Int32 fieldSize) {
  Int32 count = 0;
  const Bool read = ReadInt32(count) && ReadCharacters(count, field, fieldSize, true);
  // The field is handed on as a whole block (to the material helper library among others):
  // every byte after the text's end is zero, and a text that could not be read leaves it empty.
  const size_t used = read ? strnlen(field, static_cast<size_t>(fieldSize)) : 0;
  // Example: a 32-byte field holding "abc" gets 29 zero bytes after the text.
  std::memset(field + used, 0, static_cast<size_t>(fieldSize) - used);
  return read;
}

// Prints which record and field hold the out-of-range index, then stops the read with WRONG_VALUE.
Int32 Loader::RefuseIndex(const char* section, Int32 record, const char* field, Int32 index,
                          Int32 limit) {
  ConsolePrint("Error: %s record %d: %s %d is outside the %d records of its table", section, record,
               field, index, limit);
  return StopWith(FILEERROR::WRONG_VALUE);
}

// ------------------------------------------------------------------------------------------------
// Header and trailer.

Int32 Loader::ReadHeader() {
  // inHeader_ makes ReadString use the long buffer; it is reset after the lambda on every path.
  inHeader_ = true;
  // The magic and the header block are read without a check; a file that ends inside them fails at
  // the version read below.
  file->ReadBytes(magic, sizeof(magic));
  file->ReadBytes(headerBlock, sizeof(headerBlock));
  // The lambda gives every outcome of the header one exit, so inHeader_ is always reset and
  // bodyStart_ is set only on success.
  const Int32 status = [this]() -> Int32 {
    if (!ReadInt32(version)) return kStatusShortHeader;
    // Four older versions are recognised but refused, the six kSceneVersion constants go on, and
    // any other value stops as an unknown version; versionText is set in every case for the
    // messages.
    switch (version) {
      case 20000: versionText = "2.00"; return kStatusRefusedVersion;
      case 20001: versionText = "2.01"; return kStatusRefusedVersion;
      case 20005: versionText = "2.05"; return kStatusRefusedVersion;
      case 20006: versionText = "2.06"; return kStatusRefusedVersion;
      case kSceneVersion210: versionText = "2.10"; break;
      case kSceneVersion211: versionText = "2.11"; break;
      case kSceneVersion212: versionText = "2.12"; break;
      case kSceneVersion213: versionText = "2.13"; break;
      case kSceneVersion220: versionText = "2.20"; break;
      case kSceneVersion250: versionText = "2.50"; break;
      default: versionText = "Unknown"; return kStatusUnknownVersion;
    }
    if (!ReadString(headerText1) || !ReadString(headerText2)) return kStatusShortHeader;
    // From 2.13 on, an 8-byte version text follows and replaces the text set above; Utf8Text ends
    // it at the first zero byte.
    if (version >= kSceneVersion213) {
      char text[8];
      if (file->ReadBytes(text, sizeof(text)) != static_cast<Int>(sizeof(text)))
        return kStatusShortHeader;
      versionText = Utf8Text(text, sizeof(text));
    }
    // The header's flags come in a fixed order. doublePrecision is read first because
    // ReadFloat(unitFactor) depends on it.
    if (!ReadBool(doublePrecision) || !ReadBool(reservedFlag1) || !ReadBool(longStrings) ||
        !ReadInt32(fileUnit) || !ReadFloat(unitFactor) || !ReadBool(reservedFlag2))
      return kStatusShortHeader;
    if (version >= kSceneVersion211 && !ReadInt32(headerValue)) return kStatusShortHeader;
    return 0;
  }();
  inHeader_ = false;
  // bodyStart_ marks where the body begins; ReadSectionCounts measures the room for the records
  // from it.
  if (status == 0) bodyStart_ = file->GetPosition();
  return status;
}

// The fewest bytes the counted records can take, given the version and the Float width. For
// example, with 4-byte Floats 10 shaders need at least 10 × (12 + 12) = 240 bytes, and 1000 points
// need 12000; with 8-byte Floats the points need 24000. The products are Int64, so large counts do
// not overflow.
Int64 Loader::MinimumBodySize() const {
  const Int64 f = FloatSize();
  const Bool v220 = version >= kSceneVersion220;
  // Smallest record of each section, in trailer order.
  const Int64 minimum[SECTION_COUNT] = {
      12 + 3 * f,                             // Shader: name, number, kind, colour
      40,                                     // Texture: 32-byte name, path, size
      2,                                      // Shader Internal: the two part flags
      4,                                      // Shader C4D: list count
      version >= kSceneVersion212 ? 8 : 4,    // Class
      8 + 2 * f,                              // Story
      4,                                      // Layer
      version >= kSceneVersion250 ? 17 : 13,  // Element without transform
      3 * f,                                  // Point
      4,                                      // Uvw: corner count
      3 * f,                                  // Normal
      12,                                     // Polygon: shader, element, corner count
      v220 ? 24 + 17 * f : 32 + 8 * f,        // Light
      4,                                      // CameraSet
      v220 ? 16 + 8 * f : 12 + f,             // Camera
  };
  Int64 total = 0;
  for (Int32 s = 0; s < SECTION_COUNT; ++s)
    total += static_cast<Int64>(sectionCounts[s]) * minimum[s];
  return total;
}

// The trailer sits at length - TrailerSize(). Before 2.20 it has no Shader C4D or CameraSet count,
// and those two stay 0. The counts are then checked against the file's size, optionally listed,
// and the file goes back to its start.
Int32 Loader::ReadSectionCounts(Bool listing) {
  const Bool longTrailer = version >= kSceneVersion220;
  const Int32 trailer = TrailerSize();
  for (Int32& count : sectionCounts) count = 0;
  // A file shorter than its trailer is never positioned, so every count read below marks the file
  // and fails.
  const Bool positioned = length >= trailer && file->Seek(length - trailer);
  // The trailer holds the counts in section order; a 13-count file lacks two of them. A count that
  // cannot be read marks the file and stays 0.
  Bool readable = true;
  for (Int32 section = 0; section < SECTION_COUNT; ++section) {
    if (!longTrailer && (section == SECTION_SHADER_C4D || section == SECTION_CAMERA_SET)) continue;
    if (!positioned || !ReadInt32(sectionCounts[section])) {
      file->SetError(FILEERROR::WRONG_VALUE);
      readable = false;
    }
  }

  // Counts that the file cannot hold: negative ones, or more records than fit between the header
  // and the trailer even at each section's smallest record size.
  Bool plausible = readable;
  for (Int32 count : sectionCounts) plausible = plausible && count >= 0;
  // Example: a 1000-byte file with a 60-byte trailer and a body starting at 100 has 840 bytes of
  // room; counts whose smallest records need 900 bytes give kStatusBadSectionCounts.
  plausible = plausible && MinimumBodySize() <= length - trailer - bodyStart_;

  // The listing shows counts of a file that is read on, never those of one refused for them.
  if (listing && plausible) {
    static const char* const lines[SECTION_COUNT] = {
        "Loader: Shader cnt:               %d", "Loader: Texture cnt:              %d",
        "Loader: Shader Internal cnt:      %d", "Loader: Shader C4D cnt:           %d",
        "Loader: Class cnt:                %d", "Loader: Story cnt:                %d",
        "Loader: Layer cnt:                %d", "Loader: Element cnt:              %d",
        "Loader: Point cnt:                %d", "Loader: Uvw cnt:                  %d",
        "Loader: Normal cnt:               %d", "Loader: Polygon cnt:              %d",
        "Loader: Light cnt:                %d", "Loader: CameraSet cnt:            %d",
        "Loader: Camera cnt:               %d"};
    static const char* const rule = "-------------------------------------------------------";
    ConsolePrintString(String("Binary file version: ") + versionText);
    ConsolePrint("%s", rule);
    ConsolePrintString(String("Filename:  ") + sceneFile.GetString());
    ConsolePrint("%s", rule);
    for (Int32 s = 0; s < SECTION_COUNT; ++s) ConsolePrint(lines[s], sectionCounts[s]);
    ConsolePrint("%s", rule);
  }

  // The file goes back to its start on every path, so the next reader sees it unread.
  file->Seek(0);
  position = 0;
  return plausible ? 0 : kStatusBadSectionCounts;
}

// ------------------------------------------------------------------------------------------------
// Section checks.

Int32 Loader::CheckSectionBoundary() {
  // Checks the end of a section at the file's current position.
  return CheckSectionBoundary(file->GetPosition());
}

// The checks run in order: a file error first, then a user break, then a body that has run into
// the trailer. For progress, both values are halved until the total fits an Int32, which keeps
// their ratio. For example, a 6,000,000,000-byte file is halved twice, to 1,500,000,000.
Int32 Loader::CheckSectionBoundary(Int64 at) {
  if (const Int32 status = FileStatus()) return status;
  if (CheckUserBreak()) return ToStatus(FILEERROR::USERBREAK);
  // A body that runs into the trailer ends the read; the margin is the trailer of this version
  // (60 bytes from 2.20 on), so that a body short by a few bytes is not taken from the counts.
  position = at;
  if (position > length - TrailerSize()) return ToStatus(FILEERROR::FILEEND);
  // The host's progress takes Int32 values; large files are shown in units that fit.
  Int64 done = position, total = length;
  while (total > 0x7fffffff) {
    done >>= 1;
    total >>= 1;
  }
  SetProgress(static_cast<Int32>(done), static_cast<Int32>(total));
  return 0;
}

// ------------------------------------------------------------------------------------------------
// Body.

Int32 Loader::ReadBody() {
  // The header is read again from the start; any header failure here is reported as
  // kStatusUnknownVersion. The table bytes of all counts are reserved before any table is
  // allocated, against a budget taken afresh.
  position = 0;
  file->Seek(0);
  if (ReadHeader() != 0) return kStatusUnknownVersion;
  if (const Int32 status = FileStatus()) return status;
  budget_ = ReaderMemoryBudget();
  reserved_ = 0;
  if (const Int32 status = ReserveTables(SectionTableBytes())) return status;
  scale_ = settings.scale;
  uvScale_ = settings.uvScale;

  Float64 box[6] = {};
  // A failed Float read marks the file, and the CheckSectionBoundary below stops the read on it.
  for (Float64& b : box) ReadFloat(b);
  // The second and third axes are swapped, and the centre swaps them back. For example, a file box
  // from (0,0,0) to (2,4,6) at scale 1 gives boxMax (2,6,4) and sceneCentre (1,2,3).
  boxMin = Vector(box[0], box[2], box[1]) * scale_;
  boxMax = Vector(box[3], box[5], box[4]) * scale_;
  sceneCentre =
      Vector((boxMin.x + boxMax.x) * 0.5, (boxMin.z + boxMax.z) * 0.5, (boxMin.y + boxMax.y) * 0.5);
  if (const Int32 status = CheckSectionBoundary()) return status;

  ReadInt32(bodyValue);
  if (version >= kSceneVersion220) ReadInt32(materialMode);

  // The sections in file order; the Shader C4D and CameraSet sections exist from 2.20 on.
  using SectionStep = Int32 (Loader::*)();
  // The steps run in file order, and later steps depend on earlier ones. Shader C4D lists take the
  // shader names, elements check their indices against the layers, classes and stories read, and
  // lights and cameras before 2.20 look up points. ReadShaderC4d and ReadCameraSets return 0 at
  // once before 2.20.
  static constexpr SectionStep sections[] = {
      &Loader::ReadShaders,   &Loader::ReadTextures, &Loader::ReadShaderInternals,
      &Loader::ReadShaderC4d, &Loader::ReadClasses,  &Loader::ReadStories,
      &Loader::ReadLayers,    &Loader::ReadElements, &Loader::PrepareGeometry,
      &Loader::ReadPoints,    &Loader::ReadUvws,     &Loader::ReadNormals,
      &Loader::ReadPolygons,  &Loader::ReadLights,   &Loader::ReadCameraSets,
      &Loader::ReadCameras};
  for (const SectionStep step : sections)
    if (const Int32 status = (this->*step)()) return status;
  if (const Int32 status = FileStatus()) return status;
  // The trailer follows the last section: bytes left over mean that the counts do not describe
  // this body (a cut or damaged file whose last bytes only look like counts).
  if (file->GetPosition() != length - TrailerSize()) return StopWith(FILEERROR::WRONG_VALUE);
  return 0;
}

// Sums count × bytes per record, with negative counts taken as 0. Image blocks are reserved one by
// one in ReadTextures. For example, 100 shaders with 150 Shader C4D lists add 150
// EngineMaterialInfo records but only 100 XmlParamList entries.
Int64 Loader::SectionTableBytes() const {
  // Bytes in memory of one record of each section, in trailer order; a texture also takes the
  // pointer to its image block. A Shader C4D list takes its engine material record, and a list of a
  // Shader record its place in the list table (the lists beyond the Shader records are dropped).
  constexpr Int64 recordBytes[SECTION_COUNT] = {
      sizeof(ShaderRecord),
      sizeof(TextureRecord) + sizeof(UChar*),
      sizeof(ShaderInternalRecord),
      sizeof(EngineMaterialInfo),
      sizeof(ClassRecord),
      sizeof(StoryRecord),
      sizeof(LayerRecord),
      sizeof(ElementRecord),
      sizeof(Vector),
      0,  // Uvw: sized with the geometry (PrepareGeometry)
      sizeof(Vector),
      0,  // Polygon: sized with the geometry
      sizeof(LightRecord),
      sizeof(String),
      sizeof(CameraRecord),
  };
  Int64 total = 0;
  for (Int32 s = 0; s < SECTION_COUNT; ++s)
    total += std::max<Int64>(sectionCounts[s], 0) * recordBytes[s];
  const Int64 keptLists =
      std::min(sectionCounts[SECTION_SHADER_C4D], sectionCounts[SECTION_SHADER]);
  return total + std::max<Int64>(keptLists, 0) * static_cast<Int64>(sizeof(XmlParamList));
}

Int32 Loader::ReserveTables(Int64 bytes) {
  // Compares against what is left of the budget instead of adding first, so a large request is
  // refused without adding it to reserved_.
  if (bytes <= budget_ - reserved_) {
    reserved_ += bytes;
    return 0;
  }
  const Int64 needed = reserved_ + bytes;
  // The need is rounded up to whole megabytes. For example, a budget of 8192 MB with 8000 MB
  // reserved refuses a 300 MB request and prints 8300 MB against 8192 MB.
  ConsolePrint("Error: the tables of this scene would need %lld MB, the budget is %lld MB",
               static_cast<long long>((needed + kBytesPerMegabyte - 1) / kBytesPerMegabyte),
               static_cast<long long>(budget_ / kBytesPerMegabyte));
  return ToStatus(FILEERROR::OUTOFMEMORY);
}

// Allocates the table of a section at its checked count (nothing for 0).
template <class T>
Int32 Loader::AllocateSection(T*& table, Int32 section) {
  // A count of 0 or below leaves the table untouched. allocated_ is set only after a successful
  // allocation, so FreeTables releases exactly the tables that exist.
  const Int32 count = sectionCounts[section];
  if (count <= 0) return 0;
  table = NewRecordTable<T>(count);
  if (!table) return ToStatus(FILEERROR::OUTOFMEMORY);
  allocated_[section] = count;
  return 0;
}

// Each record is name, number, kind and three colour Floats. The file status is checked after each
// record, so shadersRead counts only whole records. Kinds 3, 2, 1 and 0 are tallied in
// shaderKindCounts slots 0 to 3, other kinds are not counted, and kind 1 also raises
// highestKind1Number. The polygon counters start at 0 for the geometry to fill.
Int32 Loader::ReadShaders() {
  if (const Int32 status = AllocateSection(shaders, SECTION_SHADER)) return status;
  for (Int32 i = 0; i < sectionCounts[SECTION_SHADER]; ++i) {
    ShaderRecord& r = shaders[i];
    ReadString(r.name);
    ReadInt32(r.number);
    ReadInt32(r.kind);
    ReadFloat(r.red);
    ReadFloat(r.green);
    ReadFloat(r.blue);
    if (const Int32 status = FileStatus()) return status;
    switch (r.kind) {
      case 3: ++shaderKindCounts[0]; break;
      case 2: ++shaderKindCounts[1]; break;
      case 1:
        ++shaderKindCounts[2];
        highestKind1Number = std::max(highestKind1Number, r.number);
        break;
      case 0: ++shaderKindCounts[3]; break;
      default: break;
    }
    r.polygonCount = 0;
    r.vertexRefCount = 0;
    ++shadersRead;
  }
  return CheckSectionBoundary();
}

Int32 Loader::ReadTextures() {
  const Int32 count = sectionCounts[SECTION_TEXTURE];
  if (count > 0) {
    if (const Int32 status = AllocateSection(textures, SECTION_TEXTURE)) return status;
    // The pointer array is zero-filled, so entries of textures that were never read stay null for
    // FreeTables.
    imageBlocks = NewMemClear(UChar*, count);
    if (!imageBlocks) return ToStatus(FILEERROR::OUTOFMEMORY);
  }
  for (Int32 i = 0; i < count; ++i) {
    TextureRecord& r = textures[i];
    char name[33];
    // The name is a fixed 32 bytes with no count before it, read into a 33-byte buffer; if this
    // read fails, r.name keeps its previous value and the file's status below decides.
    if (ReadCharacters(32, name, sizeof(name), !longStrings)) r.name = Utf8Text(name, 32);
    ReadString(r.path);
    ReadUInt32(r.size);
    if (const Int32 status = FileStatus()) return status;
    GetFileNameParts(Filename(r.path), r.fileName, r.stem);
    // size is a UInt32 and is compared as Int64. A block larger than the bytes left stops the read
    // with READ before any memory is reserved.
    if (static_cast<Int64>(r.size) > BytesLeft()) return StopWith(FILEERROR::READ);
    if (r.size > 0) {
      // Every image block counts against the same budget as the tables.
      if (const Int32 status = ReserveTables(r.size)) return status;
      imageBlocks[i] = NewMemClear(UChar, r.size);
      if (!imageBlocks[i]) return ToStatus(FILEERROR::OUTOFMEMORY);
      if (file->ReadBytes(imageBlocks[i], r.size) != static_cast<Int>(r.size))
        return StopWith(FILEERROR::READ);
    }
    ++texturesRead;
  }
  return CheckSectionBoundary();
}

// The texture part and the surface part are each present only when their flag is set. The angle is
// negated and converted to radians: a file angle of 90 gives -90 × kDegreesToRadians. flag3 and
// flag4 exist from 2.11 on.
Int32 Loader::ReadShaderInternals() {
  if (const Int32 status = AllocateSection(shaderInternals, SECTION_SHADER_INTERNAL)) return status;
  for (Int32 i = 0; i < sectionCounts[SECTION_SHADER_INTERNAL]; ++i) {
    ShaderInternalRecord& r = shaderInternals[i];
    ReadBool(r.hasTexture);
    if (r.hasTexture) {
      ReadString(r.textureName);
      Float64 angle = 0.0;
      ReadFloat(angle);
      r.angle = -angle * kDegreesToRadians;
      ReadFloat(r.size1);
      ReadFloat(r.size2);
      ReadBool(r.flag1);
      ReadBool(r.flag2);
      if (version >= kSceneVersion211) {
        ReadBool(r.flag3);
        ReadBool(r.flag4);
      }
    }
    ReadBool(r.hasSurface);
    if (r.hasSurface) {
      ReadFloat(r.value1);
      ReadFloat(r.value2);
      for (Float64& v : r.surface) ReadFloat(v);
    }
    if (const Int32 status = FileStatus()) return status;
    ++shaderInternalsRead;
  }
  return CheckSectionBoundary();
}

// engineInfo is zero-filled for all lists, but only min(count, shadersRead) lists are kept. For
// example, with 5 shaders and 7 lists, lists 0 to 4 are kept and the lists at positions 5 and 6
// are parsed into a temporary and freed; shaderC4dRead ends at 7 and shaderC4dKept at 5.
Int32 Loader::ReadShaderC4d() {
  if (version < kSceneVersion220) return 0;
  const Int32 count = sectionCounts[SECTION_SHADER_C4D];
  const Int32 kept = std::min(count, shadersRead);
  if (count > 0) {
    engineInfo = NewMemClear(EngineMaterialInfo, count);
    if (!engineInfo) return ToStatus(FILEERROR::OUTOFMEMORY);
  }
  if (kept > 0) {
    shaderC4d = NewRecordTable<XmlParamList>(kept);
    if (!shaderC4d) return ToStatus(FILEERROR::OUTOFMEMORY);
    allocated_[SECTION_SHADER_C4D] = kept;
  }
  for (Int32 j = 0; j < count; ++j) {
    if (j >= kept) {
      XmlParamList dropped{};
      const Int32 status = ReadParameterList(dropped);
      FreeParamList(dropped);
      if (status) return status;
      ++shaderC4dRead;
      continue;
    }
    XmlParamList& list = shaderC4d[j];
    if (const Int32 status = ReadParameterList(list)) return status;
    // A kept list takes the name of the shader at the same position, cut to its fixed field as
    // UTF-8, and the header value.
    shaders[j].name.GetCString(list.name, sizeof(list.name), STRINGENCODING::UTF8);
    list.headerValue = headerValue;
    ++shaderC4dRead;
    ++shaderC4dKept;
  }
  return CheckSectionBoundary();
}

Int32 Loader::ReadClasses() {
  if (const Int32 status = AllocateSection(classes, SECTION_CLASS)) return status;
  for (Int32 i = 0; i < sectionCounts[SECTION_CLASS]; ++i) {
    ClassRecord& r = classes[i];
    // Files before 2.12 have no class type; -1 stands for none.
    r.classType = -1;
    if (version >= kSceneVersion212) ReadInt32(r.classType);
    ReadString(r.name);
    if (const Int32 status = FileStatus()) return status;
    r.polygonCount = 0;
    r.vertexRefCount = 0;
    ++classesRead;
  }
  return CheckSectionBoundary();
}

Int32 Loader::ReadStories() {
  if (const Int32 status = AllocateSection(stories, SECTION_STORY)) return status;
  for (Int32 i = 0; i < sectionCounts[SECTION_STORY]; ++i) {
    StoryRecord& r = stories[i];
    // Each story record is a value, a name and two Floats.
    ReadInt32(r.value);
    ReadString(r.name);
    ReadFloat(r.value1);
    ReadFloat(r.value2);
    if (const Int32 status = FileStatus()) return status;
    r.polygonCount = 0;
    r.vertexRefCount = 0;
    ++storiesRead;
  }
  return CheckSectionBoundary();
}

Int32 Loader::ReadLayers() {
  if (const Int32 status = AllocateSection(layers, SECTION_LAYER)) return status;
  for (Int32 i = 0; i < sectionCounts[SECTION_LAYER]; ++i) {
    LayerRecord& r = layers[i];
    // A layer record is only its name.
    ReadString(r.name);
    if (const Int32 status = FileStatus()) return status;
    r.polygonCount = 0;
    r.vertexRefCount = 0;
    ++layersRead;
  }
  return CheckSectionBoundary();
}

// Elements are parsed from a scratch window of at least windowBytes_ that ends at the body's end.
// at follows the parse, while the file stands at the end of what the window has read, which is why
// CloseWindow has to bring the file back to at.
Int32 Loader::ReadElements() {
  if (const Int32 status = AllocateSection(elements, SECTION_ELEMENT)) return status;
  const Int32 count = sectionCounts[SECTION_ELEMENT];
  if (count <= 0) return CheckSectionBoundary();
  // The records are parsed in memory, as the geometry is.
  if (const Int32 status = EnsureScratch(windowBytes_)) return status;
  Int64 at = file->GetPosition();
  OpenWindow(length - TrailerSize());
  WindowView window = View();
  for (Int32 i = 0; i < count; ++i) {
    const Int32 status = doublePrecision ? ParseElement<Float64>(i, window, at)
                                         : ParseElement<Float32>(i, window, at);
    if (status != 0) return status;
    ++elementsRead;
  }
  if (const Int32 status = CloseWindow(at)) return status;
  return CheckSectionBoundary();
}

// The record layout is three Int32 indices, an instance name from 2.50 on, and the transform flag.
// With a transform there follow a name, ten Floats with a mirror byte after the sixth, an instance
// name for 2.11 to 2.20, and a flag from 2.20 on. F is the file's Float type.
template <class F>
Int32 Loader::ParseElement(Int32 i, WindowView& window, Int64& at) {
  ElementRecord& r = elements[i];
  const Int64 bodyEnd = length - TrailerSize();
  const Int32 textMost = (longStrings ? kLongTextBufferBytes : kTextBufferBytes) - 1;
  // A value the file does not hold ends the record with WRONG_VALUE.
  const auto take = [&](auto& value) -> Int32 {
    if (const Int32 status = Fill(window, at, sizeof(value))) return status;
    // memcpy copies the value whatever the alignment of the scratch bytes.
    std::memcpy(&value, window.At(at), sizeof(value));
    at += sizeof(value);
    return 0;
  };
  const auto flag = [&](Bool& value) -> Int32 {
    UChar c = 0;
    if (const Int32 status = take(c)) return status;
    value = c != 0;
    return 0;
  };
  // A text the window holds whole, with its count, is taken here; TakeText takes the others.
  const auto text = [&](String& value) -> Int32 {
    Int32 n = -1;
    // n stays -1 when the count itself is not inside the window, which sends the text to TakeText.
    if (window.end - at >= kTextCountBytes) std::memcpy(&n, window.At(at), sizeof(n));
    const Int64 textEnd = at + kTextCountBytes + n;
    if (n < 0 || textEnd > bodyEnd || textEnd > window.end) return TakeText(value, window, at);
    // The String ends at the first zero byte.
    value.SetCString(reinterpret_cast<const Char*>(window.At(at + kTextCountBytes)),
                     std::min(n, textMost), STRINGENCODING::UTF8);
    at = textEnd;
    return 0;
  };

  // Indices inside their tables pass without a call; the refusal of the others is said by
  // CheckElementIndices.
  Int32 layer = 0, klass = 0, story = 0;
  constexpr Int64 kIndexBytes = 3 * sizeof(Int32);
  if (const Int32 status = Fill(window, at, kIndexBytes)) return status;
  const UChar* const indices = window.At(at);
  std::memcpy(&layer, indices, sizeof(layer));
  std::memcpy(&klass, indices + 4, sizeof(klass));
  std::memcpy(&story, indices + 8, sizeof(story));
  at += kIndexBytes;
  r.layerIndex = layer;
  r.classIndex = klass;
  r.storyIndex = story;
  if (version >= kSceneVersion250) {
    if (const Int32 status = text(r.instanceName)) return status;
  }
  r.polygonCount = 0;
  r.vertexRefCount = 0;
  r.instanceGroup = -1;
  if (const Int32 status = flag(r.hasTransform)) return status;
  // The comparison is unsigned, so a negative index such as -1 becomes 0xFFFFFFFF and fails
  // against any limit with a single test.
  const auto inside = [](Int32 index, Int32 limit) {
    return static_cast<UInt32>(index) < static_cast<UInt32>(limit);
  };
  if (!inside(layer, layersRead) || !inside(klass, classesRead) || !inside(story, storiesRead)) {
    if (const Int32 status = CheckElementIndices(i, at)) return status;
  }
  // Only records without a transform get their flags from their class; this is safe because their
  // indices passed the check above.
  if (!r.hasTransform) {
    SetElementClassFlags(r);
    return 0;
  }

  if (const Int32 status = text(r.name)) return status;
  // The transform's Floats, with the mirror flag after the sixth.
  constexpr Int32 kFloatBytes = static_cast<Int32>(sizeof(F));
  constexpr Int64 kTransformBytes = kElementTransformFloats * kFloatBytes + 1;
  if (const Int32 status = Fill(window, at, kTransformBytes)) return status;
  const UChar* const floats = window.At(at);
  // Floats 0 to 5 sit at k × size, and later ones one byte further on, past the mirror byte. With
  // 4-byte Floats, float 6 starts at byte 25, the mirror byte is byte 24, and the block is 41
  // bytes.
  SetElementTransform(r, [floats](Int32 k) {
    F f;
    std::memcpy(&f, floats + k * kFloatBytes + (k < 6 ? 0 : 1), sizeof(f));
    return static_cast<Float64>(f);
  });
  r.mirror = floats[6 * kFloatBytes] != 0;
  at += kTransformBytes;
  if (version >= kSceneVersion211 && version <= kSceneVersion220) {
    if (const Int32 status = text(r.instanceName)) return status;
  }
  // A record with a transform gets flag true unless a file from 2.20 on gives its own; classFlag
  // and lightsFlag start false here, and ReadLights may later set lightsFlag.
  r.flag = true;
  if (version >= kSceneVersion220) {
    if (const Int32 status = flag(r.flag)) return status;
  }
  r.classFlag = false;
  r.lightsFlag = false;
  return 0;
}

// A text: its count, then as many bytes, of which the text buffer keeps all but its last byte (up
// to the first zero byte); the rest is skipped. A count below zero or beyond the body is refused.
Int32 Loader::TakeText(String& value, WindowView& window, Int64& at) {
  // The fast path needs the count to be in range and the kept bytes to be in the window. at moves
  // past all n bytes; if that lands beyond the window, TakeLongText with -1 realigns the window to
  // the new position.
  Int32 n = 0;
  if (const Int32 status = Fill(window, at, kTextCountBytes)) return status;
  std::memcpy(&n, window.At(at), sizeof(n));
  at += kTextCountBytes;
  const Int32 keep = std::min(n, (longStrings ? kLongTextBufferBytes : kTextBufferBytes) - 1);
  if (n < 0 || n > length - TrailerSize() - at || window.end - at < keep)
    return TakeLongText(value, n, window, at);
  value.SetCString(reinterpret_cast<const Char*>(window.At(at)), keep, STRINGENCODING::UTF8);
  at += n;
  return at <= window.end ? 0 : TakeLongText(value, -1, window, at);
}

// With n == -1, a gap of up to kSkipBySeek bytes is left for the next Fill to read through, and a
// longer gap is passed by a seek that empties the window. Otherwise the count is checked against
// the body's end, the kept bytes are filled (growing the window if needed), at moves past all n
// bytes, and the window is realigned.
Int32 Loader::TakeLongText(String& value, Int32 n, WindowView& window, Int64& at) {
  // Past the window after a text whose rest was skipped: a long stretch is passed by a seek.
  if (n == -1) {
    if (at - window.end <= kSkipBySeek) return 0;
    if (!SeekWindow(at)) return StopWith(FILEERROR::WRONG_VALUE);
    window = View();
    return 0;
  }
  if (n < 0 || n > std::max<Int64>(length - TrailerSize() - at, 0))
    return StopWith(FILEERROR::WRONG_VALUE);
  const Int32 keep = std::min(n, (longStrings ? kLongTextBufferBytes : kTextBufferBytes) - 1);
  if (const Int32 status = Fill(window, at, keep)) return status;
  value.SetCString(reinterpret_cast<const Char*>(window.At(at)), keep, STRINGENCODING::UTF8);
  at += n;
  return TakeLongText(value, -1, window, at);
}

// The indices are checked in the order layer, class, story, and only the first one out of range is
// reported.
Int32 Loader::CheckElementIndices(Int32 i, Int64 at) {
  const ElementRecord& r = elements[i];
  const auto refuse = [&](const char* field, Int32 index, Int32 limit) {
    // The file stands where the field reads would have stopped.
    if (file->GetPosition() != at) file->Seek(at);
    return RefuseIndex("Element", i, field, index, limit);
  };
  if (r.layerIndex < 0 || r.layerIndex >= layersRead)
    return refuse("layer index", r.layerIndex, layersRead);
  if (r.classIndex < 0 || r.classIndex >= classesRead)
    return refuse("class index", r.classIndex, classesRead);
  if (r.storyIndex < 0 || r.storyIndex >= storiesRead)
    return refuse("story index", r.storyIndex, storiesRead);
  return 0;
}

// v(0) to v(2) are a position with the second and third axes swapped, as in the scene box, v(3) is
// an angle in degrees, and the two size vectors take v(4), v(5), v(8) and v(6), v(7), v(9). For
// example, at scale 2 the Floats 1, 2, 3 give a position of (2, 6, 4).
template <class Get>
void Loader::SetElementTransform(ElementRecord& r, Get v) const {
  r.position = Vector(v(0), v(2), v(1)) * scale_;
  r.angle = v(3) * kDegreesToRadians;
  r.size1 = Vector(v(4), v(5), v(8)) * scale_;
  r.size2 = Vector(v(6), v(7), v(9)) * scale_;
}

// classIndex was checked by ParseElement before this is called. Window, door and skylight classes
// set classFlag, a lamp class sets lightsFlag, and flag is cleared.
void Loader::SetElementClassFlags(ElementRecord& r) const {
  const Int32 classType = classes[r.classIndex].classType;
  r.classFlag = classType == kClassTypeWindow || classType == kClassTypeDoor ||
                classType == kClassTypeSkylight;
  r.lightsFlag = classType == kClassTypeLamp;
  r.flag = false;
}

// ------------------------------------------------------------------------------------------------
// The read window over the element and geometry sections.

void Loader::OpenWindow(Int64 limit) {
  // The window starts empty at the file's current position, and limit is where reads stop ahead of
  // a record.
  windowStart_ = file->GetPosition();
  windowLength_ = 0;
  windowLimit_ = limit;
}

// The bytes from min(at, end) to the window's end are kept, and the window grows to cover at +
// need and normally windowBytes_. Example: window 1000 to 1500, at 1400, need 200, windowBytes_
// 4096, limit 10000: from is 1400, 100 bytes are kept, and size is 4096, so 100 bytes move to the
// front and 3996 are read. A need past the file's end returns with present false.
Int32 Loader::FillWindow(Int64 at, Int64 need, Bool& present) {
  present = false;
  // A request beyond the file's end is not an error here; present stays false, and the caller
  // decides.
  if (need > length - at) return 0;
  // The file stands at the window's end. A position past it (bytes a walk passed over) is reached
  // by reading the bytes between.
  const Int64 end = windowStart_ + windowLength_;
  const Int64 from = std::min(at, end);
  const Int64 kept = end - from;
  // The stretch ends at the limit, or at the file's end once a record runs past the limit.
  const Int64 stop = windowLimit_ >= at + need ? windowLimit_ : length;
  const Int64 size = std::max(at + need, std::min(from + windowBytes_, stop)) - from;
  if (size > scratchBytes_) {
    UChar* larger = NewMem(UChar, size);
    if (!larger) return ToStatus(FILEERROR::OUTOFMEMORY);
    // Only the kept bytes move to the larger buffer; the older bytes before from are dropped.
    std::memcpy(larger, scratch_ + (from - windowStart_), static_cast<size_t>(kept));
    DeleteMem(scratch_);
    scratch_ = larger;
    scratchBytes_ = size;
  } else if (kept > 0 && from > windowStart_) {
    // memmove, because the kept bytes and their new place may overlap.
    std::memmove(scratch_, scratch_ + (from - windowStart_), static_cast<size_t>(kept));
  }
  windowStart_ = from;
  windowLength_ = kept;
  // A read that comes back short leaves the file's error as it was: the bytes are missing, as for
  // a record that the file cuts off.
  const FILEERROR error = file->GetError();
  const Int more = static_cast<Int>(size - kept);
  const Int got = file->ReadBytes(scratch_ + kept, more);
  if (got != more) file->SetError(error);
  windowLength_ += std::max<Int>(got, 0);
  // present says whether the window now reaches at + need.
  present = from + windowLength_ - at >= need;
  return 0;
}

// Bytes the file does not hold end the read with WRONG_VALUE.
Int32 Loader::ReadIntoWindow(Int64 at, Int64 need) {
  Bool present = false;
  if (const Int32 status = FillWindow(at, need, present)) return status;
  return present ? 0 : StopWith(FILEERROR::WRONG_VALUE);
}

Int32 Loader::CloseWindow(Int64 at) {
  if (file->GetPosition() == at) return 0;
  // A stretch read past the section's end: the file goes back to the section's end.
  return file->Seek(at) ? 0 : FileStatus();
}

// The skip must stay within the body. Short skips only advance at, for the next fill to read
// through; longer ones seek and empty the window. It returns false on an out-of-range count or a
// failing seek.
Bool Loader::WalkSkip(Int64& at, Int64 count) {
  if (count < 0 || count > std::max<Int64>(length - TrailerSize() - at, 0)) return false;
  at += count;
  return count <= kSkipBySeek || SeekWindow(at);
}

// After the seek the window is empty and starts at the new position; a failed seek leaves the
// window as it was.
Bool Loader::SeekWindow(Int64 at) {
  if (!file->Seek(at)) return false;
  windowStart_ = at;
  windowLength_ = 0;
  return true;
}

// The old buffer is freed, not copied, so its contents are lost; it is called before a window is
// opened. The size is at least 1024 bytes, and a failed allocation leaves scratchBytes_ at 0.
Int32 Loader::EnsureScratch(Int64 bytes) {
  if (bytes <= scratchBytes_) return 0;
  DeleteMem(scratch_);
  scratchBytes_ = 0;
  const Int64 size = std::max<Int64>(bytes, 1024);
  scratch_ = NewMemClear(UChar, size);
  if (!scratch_) return ToStatus(FILEERROR::OUTOFMEMORY);
  scratchBytes_ = size;
  return 0;
}

// From 2.20 on a light carries its element, number, colour, position and target. Earlier files
// carry two skipped Int32 values, point indices for position and colour, and a target point after
// the shared fields, and those points are looked up in the points table. The lengths and distances
// are scaled and the angles converted to radians. Indices are checked only after the whole record
// has been read.
Int32 Loader::ReadLights() {
  if (const Int32 status = AllocateSection(lights, SECTION_LIGHT)) return status;
  const Bool v220 = version >= kSceneVersion220;
  for (Int32 i = 0; i < sectionCounts[SECTION_LIGHT]; ++i) {
    LightRecord& r = lights[i];
    r.elementIndex = -1;
    r.number = -1;
    r.instanceGroup = -1;
    Int32 positionPoint = 0, colourPoint = 0, targetPoint = 0;
    if (v220) ReadInt32(r.elementIndex);
    Int32 kind = 0;
    ReadInt32(kind);
    // An unknown file kind becomes an omni light rather than refusing the record.
    r.kind = LightKindCode(kind);
    ReadString(r.name);
    if (v220) {
      ReadInt32(r.number);
      ReadVector(r.colour);
      ReadVector(r.position);
      ReadVector(r.target);
      r.position *= scale_;
      r.target *= scale_;
    } else {
      Int32 skipped[2];
      ReadInt32(skipped[0]);
      ReadInt32(skipped[1]);
      ReadInt32(positionPoint);
      ReadInt32(colourPoint);
    }
    ReadInt32(r.shadowType);
    ReadFloat(r.brightness);
    ReadFloat(r.length);
    r.length *= scale_;
    Float64 inner = 0.0, outer = 0.0;
    ReadFloat(inner);
    ReadFloat(outer);
    r.innerAngle = inner * kDegreesToRadians;
    r.outerAngle = outer * kDegreesToRadians;
    ReadFloat(r.spare);
    ReadFloat(r.innerDistance);
    ReadFloat(r.outerDistance);
    r.innerDistance *= scale_;
    r.outerDistance *= scale_;
    ReadFloat(r.falloff);
    if (const Int32 status = FileStatus()) return status;
    if (v220) {
      if (const Int32 status = ReadParameterList(r.params)) return status;
    } else {
      ReadInt32(targetPoint);
      if (const Int32 status = FileStatus()) return status;
    }

    // -1 means the light belongs to no element; before 2.20 the index keeps that default.
    if (r.elementIndex < -1 || r.elementIndex >= elementsRead)
      return RefuseIndex("Light", i, "element index", r.elementIndex, elementsRead);
    if (!v220) {
      if (positionPoint < 0 || positionPoint >= pointsRead)
        return RefuseIndex("Light", i, "position point", positionPoint, pointsRead);
      if (colourPoint < 0 || colourPoint >= pointsRead)
        return RefuseIndex("Light", i, "colour point", colourPoint, pointsRead);
      if (targetPoint < 0 || targetPoint >= pointsRead)
        return RefuseIndex("Light", i, "target point", targetPoint, pointsRead);
      r.position = points[positionPoint];
      // The colour is stored in a point and is divided by scale_, unlike position and target.
      r.colour = points[colourPoint] / scale_;
      r.target = points[targetPoint];
    }
    // The element is marked as having lights, on top of what its class set.
    if (r.elementIndex >= 0) elements[r.elementIndex].lightsFlag = true;
    ++lightsRead;
  }
  return CheckSectionBoundary();
}

// Camera sets exist only from 2.20 on, and each record is a single text.
Int32 Loader::ReadCameraSets() {
  if (version < kSceneVersion220) return 0;
  if (const Int32 status = AllocateSection(cameraSets, SECTION_CAMERA_SET)) return status;
  for (Int32 i = 0; i < sectionCounts[SECTION_CAMERA_SET]; ++i) {
    ReadString(cameraSets[i]);
    if (const Int32 status = FileStatus()) return status;
    ++cameraSetsRead;
  }
  return CheckSectionBoundary();
}

// From 2.20 on a camera carries a value, a second name, scaled position and target vectors, a
// second angle and its camera set. Earlier files give point indices instead, and the set stays -1.
// Angles are converted from degrees to radians.
Int32 Loader::ReadCameras() {
  if (const Int32 status = AllocateSection(cameras, SECTION_CAMERA)) return status;
  const Bool v220 = version >= kSceneVersion220;
  for (Int32 i = 0; i < sectionCounts[SECTION_CAMERA]; ++i) {
    CameraRecord& r = cameras[i];
    ReadString(r.name);
    Int32 positionPoint = 0, targetPoint = 0;
    r.value = -1;
    r.cameraSet = -1;
    if (v220) {
      ReadInt32(r.value);
      ReadString(r.secondName);
      ReadVector(r.position);
      ReadVector(r.target);
      r.position *= scale_;
      r.target *= scale_;
    } else {
      ReadInt32(positionPoint);
      ReadInt32(targetPoint);
    }
    Float64 angle = 0.0;
    ReadFloat(angle);
    r.angle1 = angle * kDegreesToRadians;
    r.angle2 = 0.0;
    if (v220) {
      ReadFloat(angle);
      r.angle2 = angle * kDegreesToRadians;
      ReadInt32(r.cameraSet);
    }
    if (const Int32 status = FileStatus()) return status;
    if (v220) {
      // -1 means no set; any other index must lie within the camera sets read.
      if (r.cameraSet < -1 || r.cameraSet >= cameraSetsRead)
        return RefuseIndex("Camera", i, "camera set index", r.cameraSet, cameraSetsRead);
    } else {
      if (positionPoint < 0 || positionPoint >= pointsRead)
        return RefuseIndex("Camera", i, "position point", positionPoint, pointsRead);
      if (targetPoint < 0 || targetPoint >= pointsRead)
        return RefuseIndex("Camera", i, "target point", targetPoint, pointsRead);
      r.position = points[positionPoint];
      r.target = points[targetPoint];
    }
    ++camerasRead;
  }
  return CheckSectionBoundary();
}
