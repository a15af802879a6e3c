// Engine materials through the material helper library: a shared library in the module's
// "melange" folder that reads the raw Shader C4D parameter lists and writes a host scene file with
// one material per shader (named by the shader index in decimal, grass variants by the index and
// "_grass"). The import loads that file as a document and copies materials out of it by name.
//
// The library's calling contract (plain functions looked up by name):
//   int GetDllVersion(void)                        262
//   int GetCompilerVersion(void), GetPlatform(void) 1929 and 64 (Windows build only)
//   int CreateMelangeMaterialFile(const char* materialFile, const char* textureFolder,
//                                 const XmlParamList* lists, long count, double combinedScale,
//                                 double documentUnitScale, long documentUnit)
//                                                  non-zero on success
// Both texts are UTF-8. The lists lie one after another in the raw layout of XmlParam.h for the
// build's platform; long is the platform's native long (32 bits on Windows, 64 bits elsewhere).
//
// The library is loaded only from the module's own folder: [module folder]/melange/
// "VORPA_melange_v" [helper version] and "_vc16_x64.dll" (Windows), ".dylib" (macOS) or ".so".
#ifndef VORPA_IMPORT_C4D_MATERIALFILESTEP_H
#define VORPA_IMPORT_C4D_MATERIALFILESTEP_H

#include "c4d.h"
#include "krato_Vector.h"

struct BuildContext;
class Loader;
struct ImportSettings;
struct ImportRunState;

// The helper versions whose material files an import makes, and what their libraries answer.
constexpr Int32 kMelangeHelperVersion = 22;
constexpr Int32 kMelangeDllVersion = 262;
constexpr Int32 kMelangeCompilerVersion = 1929;
constexpr Int32 kMelangePlatform = 64;
// The string resource that becomes part of a material file's name.
constexpr Int32 IDS_MATERIALFILE = 42000;

// The entry points of the library.
using MelangeGetIntFunc = int (*)();
using MelangeCreateFunc = int (*)(const char* materialFile, const char* textureFolder,
                                  const void* lists, long count, double combinedScale,
                                  double documentUnitScale, long documentUnit);

// One material file to make: one per helper version.
struct MaterialFileEntry {
  Int32 helperVersion;
  String versionSuffix;    // "_v" and the version
  String fileName;         // without folder and suffix
  Filename path;           // temporary folder, file name, suffix "c4d"
  Bool created;            // the library reported success for this file
  BaseDocument* document;  // owned: the file loaded as a document, or none
};

class MaterialFileStep {
 public:
  explicit MaterialFileStep(const BuildContext& context);
  ~MaterialFileStep();
  MaterialFileStep(const MaterialFileStep&) = delete;
  MaterialFileStep& operator=(const MaterialFileStep&) = delete;

  // Makes every material file through its library; true when one was made.
  [[nodiscard]] Bool CreateMaterialFiles();
  // Loads every made file as a document (materials only); true when one was loaded.
  [[nodiscard]] Bool LoadMaterialFiles();
  // A copy of the first material named name in the loaded files, not inserted anywhere, or none.
  BaseMaterial* CloneHelperMaterial(const String& name);
  // True when a loaded file holds a material named name.
  Bool HasHelperMaterial(const String& name) const;
  // Closes every loaded document, empties the list and removes the files' private folder.
  void ClearMaterialFiles();

  const BuildContext& context;  // the run's context; not owned
  Int32 entryCount = 0;
  krato_Vector<MaterialFileEntry*> entries;
  // The folder of this import's material files: made new for the import inside the host's
  // temporary folder, for this user only, and removed with the files when the import ends.
  Filename privateFolder;

 private:
  void AddEntry(Int32 helperVersion);
};

// Loads the library of one helper version, checks it, calls it once and unloads it again.
class MaterialLibraryLoader {
 public:
  MaterialLibraryLoader(const BuildContext& context, Int32 helperVersion);
  ~MaterialLibraryLoader();
  MaterialLibraryLoader(const MaterialLibraryLoader&) = delete;
  MaterialLibraryLoader& operator=(const MaterialLibraryLoader&) = delete;

  [[nodiscard]] Bool CreateMaterialFile(const Filename& materialFile, Float64 unitScale,
                                        Int32 unit);

  void* library = nullptr;      // the OS library handle
  const BuildContext& context;  // the run's context; not owned
  Int32 helperVersion;
  Filename libraryPath;

 private:
  [[nodiscard]] Bool OpenLibrary();
  [[nodiscard]] Bool CheckIdentity();
  void* Symbol(const char* name);
};

#endif
