/*
 * Writes helper material files through a helper library loaded at run time, loads them back as
 * documents, and hands out clones of their materials by name. The step keeps a list of entries,
 * one per helper version, and the constructor adds one entry. CreateMaterialFiles makes a private
 * temporary folder and, for each entry, has a MaterialLibraryLoader open the library, check its
 * identity and write the file; LoadMaterialFiles then reads the materials of each created file,
 * and CloneHelperMaterial and HasHelperMaterial search the loaded documents in entry order.
 * ClearMaterialFiles, also run by the destructor, frees the documents and entries and deletes the
 * private folder with everything in it.
 */
#include "VORPA_import_c4d_MaterialFileStep.h"

#if defined(_WIN64)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstring>

#include "VORPA_import_c4d_BuildContext.h"
#include "VORPA_import_c4d_Loader.h"
#include "VORPA_import_c4d_Settings.h"
#include "krato_Console.h"
#include "krato_File.h"

namespace {

// The start of the name of an import's private folder for its material files inside the host's
// temporary folder (a unique ending follows), and the files' suffix.
constexpr const char* TEMP_FOLDER_NAME = "VorpaTempFolder-";
constexpr const char* MATERIAL_FILE_SUFFIX = ".c4d";
// The library's folder inside the module's folder, and its file name around the helper version.
constexpr const char* LIBRARY_FOLDER_NAME = "melange";
// The library's file name is prefix, helper version, then the platform's suffix; for version 3 on
// Windows it reads VORPA_melange_v3_vc16_x64.dll.
constexpr const char* LIBRARY_NAME_PREFIX = "VORPA_melange_v";
#if defined(_WIN64)
constexpr const char* LIBRARY_NAME_SUFFIX = "_vc16_x64.dll";
#elif defined(__APPLE__)
constexpr const char* LIBRARY_NAME_SUFFIX = ".dylib";
#else
constexpr const char* LIBRARY_NAME_SUFFIX = ".so";
#endif

// UTF-8 text of a file name for the OS and the library; freed with DeleteMem.
Char* Utf8Copy(const Filename& name) {
  // The copy is allocated by the String call, and each caller frees it.
  return name.GetString().GetCStringCopy(STRINGENCODING::UTF8);
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// MaterialFileStep

MaterialFileStep::MaterialFileStep(const BuildContext& buildContext) : context(buildContext) {
  AddEntry(kMelangeHelperVersion);
}

MaterialFileStep::~MaterialFileStep() {
  ClearMaterialFiles();
}

void MaterialFileStep::AddEntry(Int32 helperVersion) {
  // An entry that cannot be allocated or appended is left out, and entryCount follows only the
  // appended entries.
  MaterialFileEntry* entry = NewObjClear<MaterialFileEntry>();
  if (!entry) return;
  entry->helperVersion = helperVersion;
  if (!entries.Append(entry)) {
    DeleteObj(entry);
    return;
  }
  entryCount = static_cast<Int32>(entries.GetCount());
}

Bool MaterialFileStep::CreateMaterialFiles() {
  // The settings, the run and the loader are all needed, so without them nothing is written.
  if (!context.settings || !context.run || !context.loader) return false;
  // Without the host's temporary folder there is no place for the files (never the working folder).
  const Filename temporary = GeGetC4DPath(C4D_PATH_STARTUPWRITE);
  if (temporary.IsEmpty()) return false;
  // A folder of this import's own, which no one else can enter or have planted anything in.
  if (privateFolder.IsEmpty()) {
    // The private folder is made once per step and reused by later calls until ClearMaterialFiles
    // removes it.
    int error = 0;
    const std::string made = MakePrivateFolder(temporary.GetUtf8(), TEMP_FOLDER_NAME, &error);
    // An empty result means the folder could not be made, with the system error code left in
    // error.
    if (made.empty()) {
      ConsolePrintString(
          String("Error: Cannot make the temporary folder for engine materials in ") +
          temporary.GetString() + ": " + String(SystemErrorText(error).c_str()));
      return false;
    }
    String text;
    // A length of -1 takes the whole UTF-8 text.
    text.SetCString(made.c_str(), -1, STRINGENCODING::UTF8);
    privateFolder = Filename(text);
  }
  const Filename folder = privateFolder;

  BaseDocument* doc = context.run->document;
  BaseContainer* documentSettings =
      doc ? doc->GetSettingsInstance(DOCUMENTSETTINGS_DOCUMENT) : nullptr;
  const auto* units = documentSettings
                          ? static_cast<const UnitScaleData*>(documentSettings->GetCustomDataType(
                                DOCUMENT_DOCUNIT, CUSTOMDATATYPE_UNITSCALE))
                          : nullptr;
  // The files are written in the document's unit, so no document or no unit data fails the whole
  // step.
  if (!units) return false;
  Float64 unitScale = 1.0;
  DOCUMENT_UNIT unit = DOCUMENT_UNIT::CM;
  units->GetUnitScale(unitScale, unit);

  // Only the scene's file name is used, without its suffix, as the stem of every material file.
  Filename stem = context.loader->sceneFile.GetFile();
  stem.ClearSuffix();
  const String common = stem.GetString() + "_Vorpa_" + GeLoadString(IDS_MATERIALFILE);

  Bool any = false;
  for (UInt32 k = 0; k < entries.GetCount(); ++k) {
    MaterialFileEntry& entry = *entries[k];
    // Example: scene Tower.dat with helper version 3 gives the text Tower_Vorpa_, then the
    // IDS_MATERIALFILE string, then _v3, before .c4d is added.
    entry.versionSuffix = String("_v") + String::IntToString(entry.helperVersion);
    // The suffix is appended: a scene name with a dot of its own keeps its whole name. A name
    // longer than the file systems take is shortened as texture names are.
    const std::string whole = (common + entry.versionSuffix).GetUtf8();
    const std::string fitted = FileNameWithin(whole + MATERIAL_FILE_SUFFIX);
    // The stored name takes the fitted text less the byte length of the suffix.
    entry.fileName.SetCString(fitted.c_str(),
                              static_cast<Int>(fitted.size() - std::strlen(MATERIAL_FILE_SUFFIX)),
                              STRINGENCODING::UTF8);
    entry.path = folder + (entry.fileName + MATERIAL_FILE_SUFFIX);
    // A fresh loader per entry means each library is opened for one file and closed again at
    // DeleteObj.
    MaterialLibraryLoader* library =
        NewObjClear<MaterialLibraryLoader>(context, entry.helperVersion);
    const Bool created =
        library && library->CreateMaterialFile(entry.path, unitScale, static_cast<Int32>(unit));
    DeleteObj(library);
    ConsolePrint("CreateMaterialFile: %s", created ? "success" : "failed");
    entry.created = created;
    // The step succeeds if any entry's file was written, while each entry records its own result.
    any = any || created;
  }
  return any;
}

Bool MaterialFileStep::LoadMaterialFiles() {
  Bool any = false;
  for (UInt32 k = 0; k < entries.GetCount(); ++k) {
    MaterialFileEntry& entry = *entries[k];
    // A document from an earlier call is freed first, so a repeated call replaces it.
    BaseDocument::Free(entry.document);
    // Only entries whose file was written and is still a regular file are loaded.
    if (!entry.created || FileEntryAt(entry.path.GetUtf8()) != FileEntryKind::kFile) continue;
    // Only the materials are read from the file.
    entry.document = LoadDocument(entry.path, SCENEFILTER::MATERIALS);
    any = any || entry.document != nullptr;
  }
  return any;
}

BaseMaterial* MaterialFileStep::CloneHelperMaterial(const String& name) {
  for (UInt32 k = 0; k < entries.GetCount(); ++k) {
    MaterialFileEntry& entry = *entries[k];
    if (!entry.created || !entry.document) continue;
    BaseMaterial* found = entry.document->SearchMaterial(name);
    if (!found) continue;
    // The first entry holding the name supplies the clone, which the caller then owns; if cloning
    // fails, later entries are tried.
    if (C4DAtom* copy = found->GetClone(COPYFLAGS::NONE)) return static_cast<BaseMaterial*>(copy);
  }
  ConsolePrintString(String("Warning: Material Idx ") + name + " not found in melange materials");
  return nullptr;
}

Bool MaterialFileStep::HasHelperMaterial(const String& name) const {
  for (UInt32 k = 0; k < entries.GetCount(); ++k) {
    const MaterialFileEntry& entry = *entries[k];
    if (entry.created && entry.document && entry.document->SearchMaterial(name)) return true;
  }
  return false;
}

void MaterialFileStep::ClearMaterialFiles() {
  for (UInt32 k = 0; k < entries.GetCount(); ++k) {
    BaseDocument::Free(entries[k]->document);
    DeleteObj(entries[k]);
  }
  entries.Clear();
  entryCount = 0;
  // The folder tree goes with its files, and the cleared name makes the next CreateMaterialFiles
  // make a new folder.
  if (privateFolder.IsPopulated()) RemoveFolderTree(privateFolder.GetUtf8());
  privateFolder = Filename();
}

// ------------------------------------------------------------------------------------------------
// MaterialLibraryLoader

MaterialLibraryLoader::MaterialLibraryLoader(const BuildContext& buildContext, Int32 version)
    : context(buildContext), helperVersion(version) {
  // Only the module's own folder is searched; without it there is no library to load.
  const Filename moduleFolder = GeGetPluginPath();
  // Without the module's folder the library path stays empty, and CreateMaterialFile then reports
  // it.
  if (moduleFolder.IsPopulated()) {
    const String name =
        String(LIBRARY_NAME_PREFIX) + String::IntToString(version) + LIBRARY_NAME_SUFFIX;
#if defined(_WIN64)
    // On Windows the path is joined with backslashes; elsewhere Filename's operator+ adds the
    // separators.
    libraryPath = Filename(moduleFolder.GetString() + "\\" + LIBRARY_FOLDER_NAME + "\\" + name);
#else
    libraryPath = moduleFolder + LIBRARY_FOLDER_NAME + name;
#endif
  }
  ConsolePrint("Dll path: %s", libraryPath.GetUtf8().c_str());
}

MaterialLibraryLoader::~MaterialLibraryLoader() {
  // The handle is released when the loader is destroyed, which CreateMaterialFiles does after each
  // file.
  if (library) {
#if defined(_WIN64)
    FreeLibrary(static_cast<HMODULE>(library));
#else
    dlclose(library);
#endif
    library = nullptr;
  }
}

void* MaterialLibraryLoader::Symbol(const char* name) {
#if defined(_WIN64)
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
  return dlsym(library, name);
#endif
}

Bool MaterialLibraryLoader::OpenLibrary() {
  const std::string path = libraryPath.GetUtf8();
#if defined(_WIN64)
  // The path goes to the system in wide characters, so that a folder outside the ANSI code page loads.
  const std::wstring widePath = WideFromUtf8(path);
  // A path that cannot be converted to wide characters counts as a failed load.
  library = widePath.empty() ? nullptr : reinterpret_cast<void*>(LoadLibraryW(widePath.c_str()));
  if (!library) {
    ConsolePrint("Vorpa failed to load DLL: [%s] [%d]", path.c_str(),
                 static_cast<int>(GetLastError()));
    return false;
  }
#else
  dlerror();  // an error of an earlier call must not count for this one
  library = dlopen(path.c_str(), RTLD_LAZY);
  const char* error = dlerror();
  // A null handle or a pending error message both count as failure.
  if (!library || error) {
    ConsolePrint("Vorpa failed to load Dylib: [%s]", error ? error : "");
    return false;
  }
  ConsolePrint("Dylib loaded: %s", path.c_str());
#endif
  return true;
}

Bool MaterialLibraryLoader::CheckIdentity() {
#if defined(_WIN64)
  // On Windows three exported integers must each match the value built into this module; the first
  // that is missing or different stops the check.
  const struct {
    const char* symbol;
    int expected;
    const char* missing;
    const char* different;
  } checks[] = {
      {"GetDllVersion", kMelangeDllVersion, "Vorpa failed to get dll version: [%d]",
       "Different DLL version"},
      {"GetCompilerVersion", kMelangeCompilerVersion, "Vorpa failed to get compiler version: [%d]",
       "Different Compiler version"},
      {"GetPlatform", kMelangePlatform, "Vorpa failed to get platform: [%d]",
       "Different Platform version"},
  };
  for (const auto& check : checks) {
    auto get = reinterpret_cast<MelangeGetIntFunc>(Symbol(check.symbol));
    if (!get) {
      ConsolePrint(check.missing, static_cast<int>(GetLastError()));
      return false;
    }
    if (get() != check.expected) {
      ConsolePrint("%s", check.different);
      return false;
    }
  }
#else
  // Elsewhere only the library version is checked, and the error message is cleared first so that
  // a stale one is not reported.
  dlerror();
  auto get = reinterpret_cast<MelangeGetIntFunc>(Symbol("GetDllVersion"));
  if (!get) {
    const char* error = dlerror();
    ConsolePrint("Vorpa failed to get dll version: [%s]", error ? error : "");
    return false;
  }
  if (get() != kMelangeDllVersion) {
    ConsolePrint("Different DLL version");
    return false;
  }
#endif
  return true;
}

Bool MaterialLibraryLoader::CreateMaterialFile(const Filename& materialFile, Float64 unitScale,
                                               Int32 unit) {
  // The checks run in order: a path, an existing file, an open library, a matching identity, then
  // the creation entry point.
  if (libraryPath.IsEmpty()) {
    ConsolePrint("Error: Dll Location is empty");
    return false;
  }
  if (!GeFExist(libraryPath)) {
    ConsolePrint("Error: Dll file not exist");
    return false;
  }
  // A library already open in this loader is not opened again.
  if (!library && !OpenLibrary()) return false;
  if (!CheckIdentity()) return false;

  auto create = reinterpret_cast<MelangeCreateFunc>(Symbol("CreateMelangeMaterialFile"));
  if (!create) {
#if defined(_WIN64)
    ConsolePrint("Vorpa failed to get Create Materials: [%d]", static_cast<int>(GetLastError()));
#endif
    return false;
  }
  Char* file = Utf8Copy(materialFile);
  Char* textures = Utf8Copy(context.run->textureFolderInUse);
  int result = 0;
  // If either UTF-8 copy fails, result stays 0 and the call counts as failed.
  if (file && textures) {
    // The lists kept, which after a whole read with as many lists as Shader records are all of the
    // file's Shader C4D entries.
    result = create(file, textures, context.loader->shaderC4d,
                    static_cast<long>(context.loader->shaderC4dKept), context.run->sceneScale,
                    unitScale, static_cast<long>(unit));
  }
  DeleteMem(file);
  DeleteMem(textures);
  // The library reports success with any nonzero result.
  if (result == 0) {
    ConsolePrint("Vorpa failed to Create Melange Materials");
    return false;
  }
  return true;
}
