#include "VORPA_import_c4d_Attrib.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "VORPA_import_c4d_BuildContext.h"
#include "VORPA_import_c4d_HostWrappers.h"
#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_Loader.h"
#include "VORPA_import_c4d_MaterialFileStep.h"
#include "VORPA_import_c4d_Settings.h"
#include "VORPA_import_c4d_Sorter.h"
#include "VORPA_import_c4d_Status.h"
#include "VORPA_import_c4d_Tables.h"
#include "VORPA_import_c4d_Tags.h"
#include "krato_Console.h"
#include "krato_File.h"

namespace {

// The texture folder's name inside the document's or the scene file's folder.
constexpr const char* TEXTURE_FOLDER_NAME = "tex";
// How many names a texture tries ("wood.jpg", "wood-2.jpg" ...) before it gives up.
constexpr Int32 kTextureNameTries = 1000;
// The earliest file version that stores its material mode.
constexpr Int32 kFirstMaterialModeVersion = 20199;

// The parameters of a Shader C4D entry that give its host version and texture sizes; at least
// kSizeNamesComplete distinct ones make the sizes complete.
constexpr const char* kSizeNames[] = {
    "C4D_VER_MAIN",       "C4D_VER_SUB",      "C4D_CHSIZE_HORSIZE",  "C4D_CHSIZE_VERSIZE",
    "C4D_CHSIZE_DEPSIZE", "C4D_CHSIZE_ANGLE", "C4D_CHSIZE_KEEPPROP", "C4D_CHSIZE_RANDORIG"};
constexpr Int32 kSizeNamesComplete = 7;

// The smallest value that counts as set: 1e-6 in single precision, compared as a double.
const Float64 kSmallValue = static_cast<Float64>(static_cast<Float32>(1e-6));

// Data of a material channel.
constexpr Int32 CHANNELDATA_COLOR = 1000;
constexpr Int32 CHANNELDATA_TEXTURE = 1002;
constexpr Int32 CHANNELDATA_TEXTURE_FOLDER = 1017;

// Parameters of the standard material; their meaning is the host's, the values written are fixed.
constexpr Int32 MATERIAL_STANDARD_SWITCH = 1134;  // 0 on every standard material
constexpr Int32 MATERIAL_BUMP_ON = 2007;
constexpr Int32 MATERIAL_BUMP_STRENGTH = 1009;
constexpr Int32 MATERIAL_BUMP_SHADER = 8006;
constexpr Int32 MATERIAL_ALPHA_ON = 2008;
constexpr Int32 MATERIAL_ALPHA_IMAGE = 1014;
constexpr Float64 kBumpStrength = 0.4;

// Parameters of the standard material that the surface values of a Shader Internal record switch
// on (set to 1) or fill. Most are named by the channel of the host's standard material they belong
// to (the switch of channel n is 2001 + n, as for bump and alpha above); the others by the surface
// value that fills or switches them.
constexpr Int32 MATERIAL_SURFACE5_SWITCH = 1002;
constexpr Int32 MATERIAL_SURFACE6_SWITCH = 1000;
constexpr Int32 MATERIAL_SURFACE7_SWITCH = 1001;
constexpr Int32 MATERIAL_SURFACE8_SPREAD = 1016;  // 1 - tan(surface value 8)
constexpr Int32 MATERIAL_SURFACE8_VALUE = 1017;
constexpr Int32 MATERIAL_LUMINANCE_ON = 2002;
constexpr Int32 MATERIAL_LUMINANCE_COLOR = 2300;
constexpr Int32 MATERIAL_LUMINANCE_BRIGHTNESS = 2301;
constexpr Int32 MATERIAL_TRANSPARENCY_ON = 2003;
constexpr Int32 MATERIAL_TRANSPARENCY_REFRACTION = 1005;
constexpr Int32 MATERIAL_TRANSPARENCY_COLOR = 2400;
constexpr Int32 MATERIAL_TRANSPARENCY_BRIGHTNESS = 2401;
constexpr Int32 MATERIAL_REFLECTION_ON = 2004;
constexpr Int32 MATERIAL_REFLECTION_COLOR = 2500;
constexpr Int32 MATERIAL_REFLECTION_BRIGHTNESS = 2501;
constexpr Int32 MATERIAL_SPECULAR_ON = 2009;
constexpr Int32 MATERIAL_SPECULAR_COLOR_ON = 2010;
constexpr Int32 MATERIAL_SPECULAR_COLOR = 3100;
// The refraction index every transparent surface gets.
constexpr Float64 kTransparentRefraction = 1.45;

// The shaders of a bump texture: a wrapper (Xfusion) holding a bitmap shader (Xbitmap).
constexpr Int32 FUSION_SHADER_SWITCH = 1005;
constexpr Int32 FUSION_SHADER_LINK = 1001;
constexpr Int32 BITMAP_SHADER_FILE = 1000;

// Parameters of a texture tag.
constexpr Int32 TEXTURETAG_LENGTH_X = 1002;
constexpr Int32 TEXTURETAG_LENGTH_Y = 1003;
constexpr Int32 TEXTURETAG_PROJECTION = 1004;

// A zero-terminated field of a parameter record as a String (at most size bytes).
String FieldText(const char* field, size_t size) {
  String text;
  text.SetCString(field, static_cast<Int>(strnlen(field, size)), STRINGENCODING::UTF8);
  return text;
}

// A number of a parameter record as an Int32: truncated, and limited to the Int32 range.
Int32 TruncatedInt32(Float64 value) {
  if (!std::isfinite(value)) return 0;
  if (value <= static_cast<Float64>(std::numeric_limits<Int32>::min()))
    return std::numeric_limits<Int32>::min();
  if (value >= static_cast<Float64>(std::numeric_limits<Int32>::max()))
    return std::numeric_limits<Int32>::max();
  return static_cast<Int32>(value);
}

// The last component of a path written by any system: the text after the last '/' or '\'.
String LastPathComponent(const String& path) {
  Int start = 0;
  for (Int i = 0; i < path.GetLength(); ++i)
    if (path[i] == '/' || path[i] == '\\') start = i + 1;
  return path.SubStr(start, path.GetLength() - start);
}

// A name of a texture file that stays one plain file inside the texture folder on this system.
Bool IsUsableTextureName(const String& name) {
  if (name.IsEmpty() || name == "." || name == "..") return false;
#if defined(_WIN32)
  if (IsWindowsReservedName(name.GetUtf8())) return false;
#endif
  return true;
}

// The n-th name of a texture file: "wood-2.jpg" for "wood.jpg" and 2 (the suffix stays last).
String NumberedName(const String& name, Int32 n) {
  Int dot = -1;
  for (Int i = 1; i < name.GetLength(); ++i)
    if (name[i] == '.') dot = i;
  const String number = String("-") + String::IntToString(n);
  if (dot < 0) return name + number;
  return name.SubStr(0, dot) + number + name.SubStr(dot, name.GetLength() - dot);
}

// The name itself when the file systems take it, else one shortened to their limit (the suffix and
// a distinct ending kept).
String FittedName(const String& name) {
  const std::string bytes = name.GetUtf8();
  const std::string fitted = FileNameWithin(bytes);
  if (fitted == bytes) return name;
  String text;
  text.SetCString(fitted.c_str(), -1, STRINGENCODING::UTF8);
  return text;
}

// A folder that is there or can be made, and that takes new files; else false with the reason.
[[nodiscard]] Bool FolderIsUsable(const Filename& folder, String& reason) {
  if (!GeFExist(folder, true)) {
    errno = 0;
    if (!GeFCreateDir(folder)) {
      // Something that is not a folder (a file, a link to none) holds the folder's name.
      if (errno == EEXIST)
        reason = String("the texture folder is not a folder");
      else
        reason = errno != 0 ? String(SystemErrorText(errno).c_str())
                            : String("the folder cannot be made");
      return false;
    }
  }
  int error = 0;
  if (FolderTakesNewFiles(folder.GetUtf8(), &error)) return true;
  reason = String(SystemErrorText(error).c_str());
  return false;
}

// The text of a texture file that could not be written.
String TextureFailureText(const Filename& target, const String& reason) {
  return String("Cannot write texture file ") + target.GetString() + ": " + reason;
}

void SetInt(BaseList2D* node, Int32 id, Int32 value) {
  node->SetParameter(DescID(id), GeData(value));
}

void SetReal(BaseList2D* node, Int32 id, Float64 value) {
  node->SetParameter(DescID(id), GeData(value));
}

}  // namespace

Attrib::Attrib(const BuildContext& buildContext)
    : materialFiles(nullptr),
      context(buildContext),
      materialMode(kMaterialModePlain),
      documentHadPath(false),
      folderDecided(false),
      folderUsable(false),
      grassPluginPresent(FindPlugin(ID_GRASS_TAG, PLUGINTYPE::TAG) != nullptr) {
  materialFiles = NewObjClear<MaterialFileStep>(context);
}

Attrib::~Attrib() {
  DeleteObj(materialFiles);
}

BaseDocument* Attrib::Document() const {
  return context.run ? context.run->document : nullptr;
}

// ------------------------------------------------------------------------------------------------
// Group nulls and objects.

BaseObject* Attrib::NewObject(const String& name, BaseObject* parent, Int32 type, Bool addMarker) {
  BaseDocument* doc = Document();
  if (!doc) return nullptr;
  BaseObject* op = BaseObject::Alloc(type);
  if (!op) return nullptr;
  op->SetName(name);
  doc->InsertObject(op, parent, nullptr);
  NoteNewChild(op, parent);
  RecordNewInUpdate(op);
  EventAdd();
  // The object stays in the document without its marker when the tag cannot be made.
  if (addMarker && !op->MakeTag(ID_VORPA_NEWNULLTAG)) return nullptr;
  return op;
}

Attrib::ChildrenByName* Attrib::ChildrenOfType(BaseObject* parent, Int32 type) {
  BaseDocument* doc = Document();
  if (!doc) return nullptr;
  if (indexedChildrenDocument != doc) {
    childrenByParent.clear();
    indexedChildrenDocument = doc;
  }
  auto [entry, made] = childrenByParent.try_emplace(KeyOf(parent, type));
  ChildrenByName& byName = entry->second;
  if (!made) return &byName;
  BaseObject* child = parent ? parent->GetDown() : doc->GetFirstObject();
  BaseObject* last = nullptr;
  for (; child; child = child->GetNext()) last = child;
  for (child = last; child; child = child->GetPred())
    if (child->GetType() == type)
      byName[child->GetName()].children.push_back(GeData::MakeLink(child));
  for (auto& entry : byName) entry.second.untakenEnd = entry.second.children.size();
  return &byName;
}

BaseObject* Attrib::LiveChild(const GeData& link, BaseObject* parent, Int32 type,
                              const String& name) const {
  BaseList2D* node = link.GetLink(indexedChildrenDocument);
  if (!node || node->GetType() != type) return nullptr;
  auto* op = static_cast<BaseObject*>(node);
  if (op->GetUp() != parent) return nullptr;
  if (!parent && op->GetDocument() != indexedChildrenDocument) return nullptr;
  return StringsEqual(op->GetName(), name) ? op : nullptr;
}

BaseObject* Attrib::ScanChild(const String& name, BaseObject* parent, Int32 type,
                              Bool untakenOnly) {
  BaseDocument* doc = Document();
  BaseObject* child = parent ? parent->GetDown() : (doc ? doc->GetFirstObject() : nullptr);
  for (; child; child = child->GetNext())
    if (child->GetType() == type && StringsEqual(child->GetName(), name) &&
        (!untakenOnly || takenNulls.count(child) == 0))
      return child;
  return nullptr;
}

void Attrib::NoteNewChild(BaseObject* op, BaseObject* parent) {
  if (indexedChildrenDocument != Document()) return;
  auto entry = childrenByParent.find(KeyOf(parent, op->GetType()));
  if (entry == childrenByParent.end()) return;
  SameNamedChildren& same = entry->second[op->GetName()];
  same.children.push_back(GeData::MakeLink(op));
  same.untakenMade.push_back(GeData::MakeLink(op));
}

void Attrib::ForgetNamedObjects() {
  childrenByParent.clear();
  indexedChildrenDocument = nullptr;
  layersByName.clear();
  indexedLayerRoot = 0;
  ++forgetCount;
}

BaseObject* Attrib::FirstChild(const String& name, BaseObject* parent, Int32 type) {
  // An entry that no longer answers (freed, renamed or moved by someone else) has the parent's
  // children read again, once; after that the scan answers.
  for (Int32 attempt = 0; attempt < 2; ++attempt) {
    ChildrenByName* byName = ChildrenOfType(parent, type);
    if (!byName) break;
    const auto named = byName->find(name);
    if (named == byName->end() || named->second.children.empty()) return nullptr;
    if (BaseObject* op = LiveChild(named->second.children.back(), parent, type, name)) return op;
    childrenByParent.erase(KeyOf(parent, type));
  }
  return ScanChild(name, parent, type, false);
}

BaseObject* Attrib::FindChildNull(const String& name, BaseObject* parent) {
  return FirstChild(name, parent, Onull);
}

BaseObject* Attrib::FirstUntakenChildNull(const String& name, BaseObject* parent) {
  for (Int32 attempt = 0; attempt < 2; ++attempt) {
    ChildrenByName* byName = ChildrenOfType(parent, Onull);
    if (!byName) break;
    const auto named = byName->find(name);
    if (named == byName->end()) return nullptr;
    SameNamedChildren& same = named->second;
    // What is taken stays taken, so the entries passed over are never looked at again. Those the
    // import made went in front of the others.
    while (!same.untakenMade.empty()) {
      BaseObject* made = LiveChild(same.untakenMade.back(), parent, Onull, name);
      if (made && takenNulls.count(made) == 0) return made;
      same.untakenMade.pop_back();
    }
    BaseObject* op = nullptr;
    for (; same.untakenEnd > 0; --same.untakenEnd) {
      op = LiveChild(same.children[same.untakenEnd - 1], parent, Onull, name);
      if (!op || takenNulls.count(op) == 0) break;
    }
    if (same.untakenEnd == 0) return nullptr;
    if (op) return op;
    childrenByParent.erase(KeyOf(parent, Onull));
  }
  return ScanChild(name, parent, Onull, true);
}

void Attrib::TakeChildNull(BaseObject* op, const String& name, BaseObject* parent, Bool made) {
  takenNulls.insert(op);
  ChildrenByName* byName = ChildrenOfType(parent, Onull);
  if (!byName) return;
  SameNamedChildren& same = (*byName)[name];
  BaseObject* front = made ? nullptr : LiveChild(same.front, parent, Onull, name);
  if (front && front != op) {
    op->InsertBefore(front);
    same.children.push_back(GeData::MakeLink(op));
  }
  same.front = GeData::MakeLink(op);
}

void Attrib::NoteFrontChildNull(BaseObject* op, const String& name, BaseObject* parent) {
  if (indexedChildrenDocument != Document()) return;
  auto entry = childrenByParent.find(KeyOf(parent, Onull));
  if (entry != childrenByParent.end()) entry->second[name].children.push_back(GeData::MakeLink(op));
}

void Attrib::RecordNewInUpdate(BaseObject* op) {
  NotePlaced(op);
  if (op && context.settings->undo && context.settings->mode == kImportModeUpdate)
    AddUndoNew(Document(), op);
}

void Attrib::NotePlaced(BaseObject* op) {
  if (!op || context.settings->mode != kImportModeUpdate) return;
  BaseObject* parent = op->GetUp();
  if (!parent) return;
  placedObjects.insert(op);
  foremostPlaced[parent->GetHostId()] = GeData::MakeLink(op);
}

void Attrib::PlaceFound(BaseObject* op, Bool marked) {
  if (!op || context.settings->mode != kImportModeUpdate || placedObjects.count(op) != 0) return;
  BaseObject* parent = op->GetUp();
  if (!parent) return;
  if (marked) markedWhenNew.insert(op);
  const auto foremost = foremostPlaced.find(parent->GetHostId());
  BaseList2D* node =
      foremost != foremostPlaced.end() ? foremost->second.GetLink(Document()) : nullptr;
  auto* before = static_cast<BaseObject*>(node);
  if (before && before != op && before->GetUp() == parent && before->GetPred() != op &&
      !HasUpdateTagInBranch(op)) {
    if (!context.settings->sort || KeepsChildren(parent)) {
      RecordChangeInUpdate(op);
      op->InsertBefore(before);
    } else if (context.settings->sortOnlyImported) {
      // Sorting every child by name leaves nothing to the order they were built in.
      waitingMoves.emplace_back(GeData::MakeLink(op), GeData::MakeLink(before));
    }
  }
  NotePlaced(op);
}

void Attrib::PlaceBeforeSorting() {
  BaseDocument* doc = Document();
  // For each parent (compared only), whether two or more of its children take part in the sort of
  // a first import: those it would have marked.
  std::unordered_map<const BaseObject*, Bool> sortedByParent;
  for (const auto& [moved, target] : waitingMoves) {
    auto* op = static_cast<BaseObject*>(moved.GetLink(doc));
    auto* before = static_cast<BaseObject*>(target.GetLink(doc));
    BaseObject* parent = op ? op->GetUp() : nullptr;
    if (!op || !before || !parent || before->GetUp() != parent) continue;
    auto [entry, made] = sortedByParent.try_emplace(parent, false);
    if (made) {
      Int32 sorted = 0;
      for (BaseObject* child = parent->GetDown(); child && sorted < 2; child = child->GetNext())
        if (!child->GetTag(ID_VORPA_SORTTAG) &&
            (child->GetTag(ID_VORPA_NEWNULLTAG) || markedWhenNew.count(child) != 0))
          ++sorted;
      entry->second = sorted >= 2;
    }
    if (entry->second) continue;
    RecordChangeInUpdate(op);
    op->InsertBefore(before);
  }
  waitingMoves.clear();
}

void Attrib::RecordChangeInUpdate(BaseObject* op) {
  if (!op || !context.settings->undo || context.settings->mode != kImportModeUpdate) return;
  if (recordedChanges.insert(op).second) AddUndoChange(Document(), op);
}

void Attrib::NoteKeptObjects(const std::vector<BaseObject*>& kept) {
  keptObjects.clear();
  for (const BaseObject* op : kept)
    keptObjects.emplace(op->GetUp(), op->GetType(), op->GetName().GetUtf8());
}

Bool Attrib::IsKeptObject(const BaseObject* parent, Int32 type, const String& name) const {
  return !keptObjects.empty() && keptObjects.count({parent, type, name.GetUtf8()}) != 0;
}

BaseObject* Attrib::ReuseOrCreateNull(const String& name, BaseObject* parent) {
  if (BaseObject* found = FindChildNull(name, parent)) {
    RecordChangeInUpdate(found);
    PlaceFound(found, true);
    return found;
  }
  return NewObject(name, parent, Onull, true);
}

BaseObject* Attrib::FindOrCreateNull(const String& name, BaseObject* parent) {
  if (context.run->objectsPass) return ReuseOrCreateNull(name, parent);
  if (context.settings->mode != kImportModeUpdate) return NewObject(name, parent, Onull, true);
  // The import's own null of a name is the first in child order: the user's of that name comes
  // after it.
  BaseObject* found = FirstUntakenChildNull(name, parent);
  const Bool made = found == nullptr;
  if (found)
    RecordChangeInUpdate(found);
  else
    found = NewObject(name, parent, Onull, true);
  if (found) TakeChildNull(found, name, parent, made);
  if (!made) PlaceFound(found, true);
  return found;
}

BaseObject* Attrib::FindOrCreateObject(const String& name, BaseObject* parent, Int32 type,
                                       Bool addMarker) {
  BaseDocument* doc = Document();
  if (doc && context.settings->mode == kImportModeUpdate) {
    if (BaseObject* found = FirstChild(name, parent, type)) {
      RecordChangeInUpdate(found);
      PlaceFound(found, addMarker);
      return found;
    }
  }
  return NewObject(name, parent, type, addMarker);
}

BaseObject* Attrib::FindOrCreateNullAt(const String& name, BaseObject* parent,
                                       const Vector& position) {
  // Lights and cameras that share a name each take a target of their own: the first null of the
  // name that no earlier one of this import took.
  BaseObject* op =
      context.settings->mode == kImportModeUpdate ? FirstUntakenChildNull(name, parent) : nullptr;
  // A target the user protected stays where the user put it.
  if (HasUpdateTag(op)) {
    takenNulls.insert(op);
    return op;
  }
  if (op) {
    // A target found again goes where a new one would go, in front of its siblings: the light or
    // camera that aims at it is inserted in front next, so an update keeps the first import's order.
    if (BaseDocument* doc = Document()) {
      RecordChangeInUpdate(op);
      doc->InsertObject(op, parent, nullptr);
      NoteFrontChildNull(op, name, parent);
      NotePlaced(op);
    }
  } else {
    op = NewObject(name, parent, Onull, false);
  }
  if (op && context.settings->mode == kImportModeUpdate) takenNulls.insert(op);
  if (!op) return nullptr;
  Vector local = position;
  if (context.settings->applyOffset && context.loader) local -= context.loader->sceneCentre;
  op->SetRelPos(local);
  return op;
}

// ------------------------------------------------------------------------------------------------
// Marker tags, visibility and layers.

Bool Attrib::HasUpdateTagInBranch(BaseObject* op) {
  if (context.settings->mode != kImportModeUpdate) return false;
  // The settings tag marks the importer's root: an UpdateTag there or above does not count.
  for (; op; op = op->GetUp()) {
    if (op->GetTag(ID_VORPA_TAG)) return false;
    if (op->GetTag(ID_VORPA_UPDATETAG)) return true;
  }
  return false;
}

Bool Attrib::HasUpdateTag(BaseObject* op) {
  return op && op->GetTag(ID_VORPA_UPDATETAG) != nullptr;
}

Int32 Attrib::AddSortTag(BaseObject* op, Bool value) {
  if (op->GetTag(ID_VORPA_SORTTAG)) return 0;
  BaseTag* tag = op->MakeTag(ID_VORPA_SORTTAG);
  if (tag == nullptr) return kStatusMarkerTagFailed;
  tag->GetDataInstance()->SetBool(SORTTAG_KEEP_CHILDREN, value);
  return 0;
}

Int32 Attrib::AddUpdateTag(BaseObject* op) {
  if (!op->GetTag(ID_VORPA_UPDATETAG)) op->MakeTag(ID_VORPA_UPDATETAG);
  return 0;
}

void Attrib::HideObject(BaseObject* op, Bool editorOff, Bool renderOff) {
  const Int32 off = static_cast<Int32>(MODE::OFF);
  if (editorOff && op->GetEditorMode() != off) op->SetEditorMode(MODE::OFF);
  if (renderOff && op->GetRenderMode() != off) op->SetRenderMode(MODE::OFF);
}

Int32 Attrib::AssignLayer(BaseObject* op, const String& layerName) {
  BaseDocument* doc = Document();
  GeListHead* root = doc ? doc->GetLayerObjectRoot() : nullptr;
  if (!root) return kStatusNoLayerRoot;
  LayerObject* layer = FindLayer(layerName, root);
  if (!layer) {
    layer = LayerObject::Alloc();
    if (!layer) return kStatusLayerFailed;
    layer->SetName(layerName);
    root->InsertFirst(layer);
    if (indexedLayerRoot == root->GetHostId()) layersByName[layerName] = GeData::MakeLink(layer);
    root->Message(MSG_UPDATE);
    EventAdd();
    if (context.settings->undo) AddUndoNew(doc, layer);
  }
  op->SetLayerObject(layer);
  return 0;
}

void Attrib::IndexLayers(GeListHead* root) {
  layersByName.clear();
  // The first of a name in the list is the one found.
  for (LayerObject* layer = static_cast<LayerObject*>(root->GetFirst()); layer;
       layer = layer->GetNext())
    layersByName.try_emplace(layer->GetName(), GeData::MakeLink(layer));
  indexedLayerRoot = root->GetHostId();
}

LayerObject* Attrib::ScanLayer(const String& name, GeListHead* root) const {
  LayerObject* layer = static_cast<LayerObject*>(root->GetFirst());
  for (; layer; layer = layer->GetNext())
    if (StringsEqual(layer->GetName(), name)) break;
  return layer;
}

LayerObject* Attrib::FindLayer(const String& name, GeListHead* root) {
  for (Int32 attempt = 0; attempt < 2; ++attempt) {
    if (indexedLayerRoot != root->GetHostId()) IndexLayers(root);
    const auto named = layersByName.find(name);
    if (named == layersByName.end()) return nullptr;
    BaseList2D* node = named->second.GetLink();
    if (node && node->GetType() == Olayer && node->GetUp() == nullptr &&
        node->GetListHead() == root && StringsEqual(node->GetName(), name))
      return static_cast<LayerObject*>(node);
    // A layer freed, moved or renamed by someone else: the list is read again.
    indexedLayerRoot = 0;
  }
  return ScanLayer(name, root);
}

// ------------------------------------------------------------------------------------------------
// The texture folder and the material mode.

Int32 Attrib::PrepareMaterials() {
  BaseDocument* doc = Document();
  const Filename documentFolder = doc ? doc->GetDocumentPath() : Filename();
  // The run starts from the folder the user chose; the default one lies beside the document.
  context.run->textureFolderInUse = context.settings->textureFolder;
  const String folderText = context.run->textureFolderInUse.GetString();
  const Bool defaultFolder = folderText.IsEmpty() || folderText == TEXTURE_FOLDER_NAME;
  if (documentFolder.IsEmpty()) {
    ConsolePrint("Not found previous texture path");
    baseTextureFolder = context.loader->sceneFile.GetDirectory();
  } else {
    documentHadPath = true;
    baseTextureFolder = documentFolder;
  }
  if (defaultFolder) context.run->textureFolderInUse = baseTextureFolder + TEXTURE_FOLDER_NAME;

  materialMode = kMaterialModePlain;
  const Bool internalsComplete = context.loader->shaderInternalsRead == context.loader->shadersRead;
  if (context.loader->version > kFirstMaterialModeVersion) {
    const Int32 fileMode = context.loader->materialMode;
    if (fileMode > 1 && internalsComplete) materialMode = kMaterialModeInternal;
    if (fileMode == static_cast<Int32>(kMaterialModeEngine) &&
        context.loader->shaderC4dRead == context.loader->shadersRead && materialFiles &&
        materialFiles->CreateMaterialFiles() && materialFiles->LoadMaterialFiles())
      materialMode = kMaterialModeEngine;
  } else if (internalsComplete) {
    materialMode = kMaterialModeInternal;
  }

  if (materialMode != kMaterialModePlain) {
    ConsolePrint(VORPA_DASH_LINE);
    ConsolePrint(materialMode == kMaterialModeInternal ? "Internal Engine Material Mode!"
                                                       : "C4D Engine Material Mode!");
    ConsolePrint(VORPA_DASH_LINE);
  }
  ConsolePrintString(String("Project texture path:") + context.run->textureFolderInUse.GetString());
  return 0;
}

Bool Attrib::EnsureTextureFolder() {
  if (folderDecided) return folderUsable;
  // A folder that cannot be written counts as one that cannot be made. Temporaries that killed
  // imports left in the folder go before the first texture is written there.
  if (FolderIsUsable(context.run->textureFolderInUse, folderFailure)) {
    folderUsable = folderDecided = true;
    RemoveStaleTemporaries(context.run->textureFolderInUse.GetUtf8());
    return true;
  }
  context.run->textureFolderInUse = baseTextureFolder + TEXTURE_FOLDER_NAME;
  ConsolePrintString(String("Texture Location Changed:") +
                     context.run->textureFolderInUse.GetString());
  if (FolderIsUsable(context.run->textureFolderInUse, folderFailure)) {
    folderUsable = folderDecided = true;
    RemoveStaleTemporaries(context.run->textureFolderInUse.GetUtf8());
    return true;
  }
  ConsolePrintString(String("Error: Cannot write into the texture folder: ") +
                     context.run->textureFolderInUse.GetString());
  return false;
}

void Attrib::ReportLightFileFailure() {
  if (lightFileFailureShown || textureFailure.IsEmpty()) return;
  lightFileFailureShown = true;
  WarningDialog(textureFailure);
}

Bool Attrib::ExtractTexture(const String& textureName, Filename& extracted) {
  const Int32 found = FindTexture(textureName);
  if (found < 0) return false;

  // The same texture asked for again (by its path or its file name) is the same file.
  if (const auto* placed = placedTextures.Find(found)) {
    extracted = placed->value;
    return true;
  }
  return PlaceTexture(found, extracted);
}

Int32 Attrib::FindTexture(const String& textureName) {
  if (!context.loader || !context.loader->textures) return -1;
  const String wanted = textureName.ToUpper();
  if (!texturesIndexed) texturesIndexed = IndexTextures();
  if (texturesIndexed) {
    if (const auto* byPath = texturesByPath.Find(wanted)) return byPath->value;
    if (const auto* byName = texturesByName.Find(wanted)) return byName->value;
    return -1;
  }
  for (Int32 k = 0; k < context.loader->texturesRead; ++k)
    if (context.loader->textures[k].path.ToUpper() == wanted) return k;
  for (Int32 k = 0; k < context.loader->texturesRead; ++k)
    if (context.loader->textures[k].fileName.ToUpper() == wanted) return k;
  return -1;
}

Bool Attrib::IndexTextures() {
  for (Int32 k = 0; k < context.loader->texturesRead; ++k) {
    const TextureRecord& texture = context.loader->textures[k];
    Bool created = false;
    auto* byPath = texturesByPath.FindOrInsert(texture.path.ToUpper(), created);
    if (byPath && created) byPath->value = k;
    auto* byName =
        byPath ? texturesByName.FindOrInsert(texture.fileName.ToUpper(), created) : nullptr;
    if (byName && created) byName->value = k;
    if (!byName) {
      texturesByPath.Clear();
      texturesByName.Clear();
      return false;
    }
  }
  return true;
}

Bool Attrib::PlaceTexture(Int32 k, Filename& extracted) {
  const TextureRecord& texture = context.loader->textures[k];
  // The stored path comes from the file: only its last component names the file, and the file
  // lies in the texture folder, which is fixed before the file's name there is chosen.
  const String name = LastPathComponent(texture.path);
  if (!IsUsableTextureName(name)) {
    ConsolePrintString(String("Error: Texture file name refused: ") + texture.path);
    return false;
  }
  if (!EnsureTextureFolder()) {
    textureFailure =
        TextureFailureText(context.run->textureFolderInUse + FittedName(name), folderFailure);
    return false;
  }

  // Names another texture of this import took are passed over; the number to try next for a name
  // is kept with it.
  const String key = name.ToUpper();
  const auto* next = takenTextureNames.Find(key);
  Int32 n = next ? next->value : 1;
  for (Int32 tries = 0; tries < kTextureNameTries; ++tries, ++n) {
    const String candidate = FittedName(n == 1 ? name : NumberedName(name, n));
    const String candidateKey = candidate.ToUpper();
    if (takenTextureNames.Find(candidateKey)) continue;
    const Filename target = context.run->textureFolderInUse + candidate;
    const std::string path = target.GetUtf8();
    // Whatever is at the name already is never opened for writing.
    int error = 0;
    FileEntryKind entry = FileEntryAt(path, &error);
    if (entry == FileEntryKind::kMissing) {
      const UChar* bytes = context.loader->imageBlocks ? context.loader->imageBlocks[k] : nullptr;
      const NewFileResult written = WriteNewFile(path, bytes, texture.size, &error);
      if (written == NewFileResult::kFailed)
        entry = FileEntryKind::kUnknown;
      else
        entry =
            written == NewFileResult::kWritten ? FileEntryKind::kFile : FileEntryAt(path, &error);
    }
    if (entry == FileEntryKind::kUnknown) {
      textureFailure = TextureFailureText(target, String(SystemErrorText(error).c_str()));
      ConsolePrintString(String("Error: ") + textureFailure);
      return false;
    }
    if (entry != FileEntryKind::kFile) {
      ConsolePrintString(String("Warning: Not a file, left alone: ") + target.GetString());
      continue;
    }
    // A file that was there before the import is the texture as it is.
    if (!takenTextureNames.Set(candidateKey, 2) || !takenTextureNames.Set(key, n + 1) ||
        !placedTextures.Set(k, Filename(candidate)))
      return false;
    extracted = Filename(candidate);
    return true;
  }
  ConsolePrintString(String("Error: No free name for texture file: ") + name);
  return false;
}

// ------------------------------------------------------------------------------------------------
// Materials.

const ShaderInternalRecord* Attrib::InternalRecord(Int32 i) const {
  if (!context.loader->shaderInternals || i < 0 || i >= context.loader->shaderInternalsRead)
    return nullptr;
  return &context.loader->shaderInternals[i];
}

EngineMaterialInfo* Attrib::EngineRecord(Int32 i) const {
  if (!context.loader->engineInfo || i < 0 || i >= context.loader->shaderC4dRead) return nullptr;
  return &context.loader->engineInfo[i];
}

Bool Attrib::HasHostParameters(Int32 i) const {
  return EngineRecord(i) && context.loader->shaderC4d && i < context.loader->shaderC4dKept &&
         context.loader->shaderC4d[i].hostParameterCount != 0;
}

void Attrib::InsertMaterial(BaseMaterial* material, const String& name) {
  material->SetName(name);
  Document()->InsertMaterial(material, nullptr);
  // The new first material is the one its name finds from now on; an index that cannot take it is
  // made again from the list at the next search.
  if (indexedDocument == Document()) {
    GeData link;
    link.SetLink(material);
    if (!materialsByName.Set(name, link)) indexedDocument = nullptr;
  }
  EventAdd();
}

Bool Attrib::IndexMaterials(BaseDocument* doc) {
  materialsByName.Clear();
  indexedDocument = nullptr;
  for (BaseMaterial* mat = doc->GetFirstMaterial(); mat; mat = mat->GetNext()) {
    // The first of a name in the list is the one found.
    Bool created = false;
    auto* node = materialsByName.FindOrInsert(mat->GetName(), created);
    if (!node) {
      materialsByName.Clear();
      return false;
    }
    if (created) node->value.SetLink(mat);
  }
  indexedDocument = doc;
  return true;
}

BaseMaterial* Attrib::FindMaterial(const String& name) {
  BaseDocument* doc = Document();
  if (!doc) return nullptr;
  // Without the whole index the host's search answers.
  if (indexedDocument != doc && !IndexMaterials(doc)) return doc->SearchMaterial(name);
  const auto* node = materialsByName.Find(name);
  if (!node) return nullptr;
  auto* mat = static_cast<BaseMaterial*>(node->value.GetLink(doc));
  if (mat && mat->GetDocument() == doc && mat->GetName() == name) return mat;
  // A material of the index was freed, moved or renamed by someone else: the list is read again.
  if (!IndexMaterials(doc)) return doc->SearchMaterial(name);
  node = materialsByName.Find(name);
  return node ? static_cast<BaseMaterial*>(node->value.GetLink(doc)) : nullptr;
}

void Attrib::FinishMaterial(BaseMaterial* material) {
  material->Update(true, true);
  material->Message(MSG_UPDATE);
  if (context.settings->undo) AddUndoNew(Document(), material);
}

void Attrib::PrepareEngineRecord(Int32 i) {
  EngineMaterialInfo* info = EngineRecord(i);
  if (!info || info->paramsRead) return;
  ReadEngineParams(i);
  info->fromLibraryFile = materialFiles && materialFiles->HasHelperMaterial(String::IntToString(i));
}

void Attrib::ReadEngineParams(Int32 i) {
  EngineMaterialInfo* info = EngineRecord(i);
  if (!info || !context.loader->shaderC4d || i >= context.loader->shaderC4dKept) return;
  const XmlParamList& list = context.loader->shaderC4d[i];
  info->grass = false;
  info->sizesComplete = false;
  info->paramsRead = true;
  // One bit per size name found: a name given twice counts once.
  UInt32 found = 0;
  for (Int64 k = 0; list.records && k < list.recordCount; ++k) {
    const XmlParam& r = list.records[k];
    if (r.valueKind == 0 || !r.hostParameter) continue;
    const String name = FieldText(r.fullName, sizeof(r.fullName));
    if (r.shaderInstanceId != 0) {
      // Parameters of the material's shaders: only their image files are of use here.
      if (name == "C4D_SHIMAGE_FILE" && r.valueKind == 2) {
        const String value = FieldText(r.textValue, sizeof(r.textValue));
        Filename extracted;
        if (!ExtractTexture(value, extracted))
          ConsolePrintString(String("Warning: Extract texture failed: ") + value);
      }
      continue;
    }
    if (name == "C4D_CHGRA_STATE") {
      if (r.valueKind == 1) info->grass = std::fabs(r.numberValue) > kSmallValue;
      continue;
    }
    Int32 which = -1;
    for (Int32 j = 0; j < static_cast<Int32>(std::size(kSizeNames)) && which < 0; ++j)
      if (name == kSizeNames[j]) which = j;
    if (which < 0) continue;
    const Float64 v = r.numberValue;
    const Float64 unitFactor = context.run->sceneScale / context.settings->scale;
    switch (which) {
      case 0: info->hostMainVersion = TruncatedInt32(v); break;
      case 1: info->hostSubVersion = TruncatedInt32(v); break;
      case 2: info->horizontalSize = v * unitFactor; break;
      case 3: info->verticalSize = v * unitFactor; break;
      case 4: info->depthSize = v * unitFactor; break;
      case 5: info->textureAngle = v * kDegreesToRadians; break;
      case 6: info->keepProportions = std::fabs(v) > kSmallValue; break;
      default: info->randomOrigin = std::fabs(v) > kSmallValue; break;
    }
    found |= 1u << which;
  }
  info->sizesComplete = std::popcount(found) >= kSizeNamesComplete;
}

BaseMaterial* Attrib::FindOrCreateMaterial(Int32 i) {
  textureFailure = String();
  if (!context.run->makeMaterials) return nullptr;
  BaseDocument* doc = Document();
  if (!doc || !context.loader->shaders || i < 0 || i >= context.loader->shadersRead) return nullptr;
  const ShaderRecord& shader = context.loader->shaders[i];
  // A material found by name gives its texture tag the same sizes as one made now.
  if (materialMode == kMaterialModeEngine && HasHostParameters(i)) PrepareEngineRecord(i);
  // Materials are shared by name across objects and across imports into the same document.
  if (BaseMaterial* found = FindMaterial(shader.name)) return found;

  if (materialMode == kMaterialModeEngine && HasHostParameters(i)) {
    EngineMaterialInfo* info = EngineRecord(i);
    BaseMaterial* copy = materialFiles->CloneHelperMaterial(String::IntToString(i));
    info->fromLibraryFile = copy != nullptr;
    if (copy) {
      InsertMaterial(copy, shader.name);
      FinishMaterial(copy);
      return copy;
    }
    ConsolePrint("Warning: Import C4D material failed, use internal material");
  }

  BaseMaterial* material = BaseMaterial::Alloc(Mmaterial);
  if (!material) return nullptr;
  InsertMaterial(material, shader.name);
  BaseChannel* colour = material->GetChannel(CHANNEL_COLOR);
  if (!colour) return nullptr;
  BaseContainer data = colour->GetData();
  data.SetVector(CHANNELDATA_COLOR, Vector(shader.red, shader.green, shader.blue));
  colour->SetData(data);
  SetInt(material, MATERIAL_STANDARD_SWITCH, 0);

  if (materialMode != kMaterialModePlain) {
    const ShaderInternalRecord* internal = InternalRecord(i);
    // Only a texture of this material that could not be written explains its failure.
    textureFailure = String();
    if (internal && internal->hasTexture && context.settings->importTextures &&
        !ApplyTextureChannels(material, i))
      return nullptr;
    if (internal && internal->hasSurface) ApplySurfaceParameters(material, i);
  }
  FinishMaterial(material);
  return material;
}

Bool Attrib::ApplyTextureChannels(BaseMaterial* material, Int32 i) {
  const ShaderInternalRecord* internal = InternalRecord(i);
  if (!internal) return false;
  ConsolePrintString(String("Material Use texture: ") + internal->textureName);
  Filename extracted;
  if (!ExtractTexture(internal->textureName, extracted)) return false;

  // A texture channel names the texture file and the folder it lies in.
  auto textureChannel = [&](BaseChannel* channel) {
    BaseContainer data = channel->GetData();
    data.SetString(CHANNELDATA_TEXTURE, extracted.GetString());
    data.SetFilename(CHANNELDATA_TEXTURE_FOLDER, context.run->textureFolderInUse);
    channel->SetData(data);
  };
  BaseChannel* colour = material->GetChannel(CHANNEL_COLOR);
  if (!colour) return false;
  textureChannel(colour);

  if (internal->flag1) {
    BaseChannel* bump = material->GetChannel(CHANNEL_BUMP);
    if (!bump) return false;
    const BaseContainer bumpData = bump->GetData();
    SetInt(material, MATERIAL_BUMP_ON, 1);
    BaseShader* fusion = BaseShader::Alloc(Xfusion);
    BaseShader* bitmap = BaseShader::Alloc(Xbitmap);
    if (!fusion || !bitmap) {
      BaseShader::Free(fusion);
      BaseShader::Free(bitmap);
      return false;
    }
    bitmap->GetDataInstance()->SetFilename(BITMAP_SHADER_FILE,
                                           context.run->textureFolderInUse + extracted);
    SetInt(fusion, FUSION_SHADER_SWITCH, 1);
    fusion->GetDataInstance()->SetLink(FUSION_SHADER_LINK, bitmap);
    fusion->InsertShader(bitmap);
    EventAdd();
    material->GetDataInstance()->SetLink(MATERIAL_BUMP_SHADER, fusion);
    material->InsertShader(fusion);
    bump->SetData(bumpData);
    const Float64 light = internal->surface[8] + internal->surface[9] + internal->surface[10];
    SetReal(material, MATERIAL_BUMP_STRENGTH, light > 0.5 ? -kBumpStrength : kBumpStrength);
  }

  if (internal->flag2) {
    BaseChannel* alpha = material->GetChannel(CHANNEL_ALPHA);
    if (!alpha) return false;
    SetInt(material, MATERIAL_ALPHA_ON, internal->value1 > kSmallValue ? 1 : 0);
    textureChannel(alpha);
    SetInt(material, MATERIAL_ALPHA_IMAGE, 1);
  }
  return true;
}

void Attrib::ApplySurfaceParameters(BaseMaterial* material, Int32 i) {
  const ShaderInternalRecord* internal = InternalRecord(i);
  if (!internal) return;
  // Surface value n of the record (counted from 1).
  auto sv = [internal](Int32 n) { return internal->surface[n - 1]; };
  auto set = [material](Int32 id) { SetInt(material, id, 1); };
  BaseContainer* data = material->GetDataInstance();
  const ShaderRecord& shader = context.loader->shaders[i];
  const Vector light(sv(9), sv(10), sv(11));

  if (sv(5) > 0.0) set(MATERIAL_SURFACE5_SWITCH);
  if (sv(6) > 0.0) set(MATERIAL_SURFACE6_SWITCH);
  if (sv(7) > 0.0) set(MATERIAL_SURFACE7_SWITCH);
  if (sv(1) > 0.0) set(MATERIAL_LUMINANCE_ON);
  data->SetVector(MATERIAL_LUMINANCE_COLOR, Vector(sv(2), sv(3), sv(4)));
  data->SetFloat(MATERIAL_LUMINANCE_BRIGHTNESS, sv(1));
  if (internal->value1 > 0.0) {
    set(MATERIAL_TRANSPARENCY_ON);
    data->SetFloat(MATERIAL_TRANSPARENCY_REFRACTION, kTransparentRefraction);
  }
  data->SetVector(MATERIAL_TRANSPARENCY_COLOR, Vector(shader.red, shader.green, shader.blue));
  data->SetFloat(MATERIAL_TRANSPARENCY_BRIGHTNESS, internal->value1);
  const Bool reflection = sv(8) > 0.0 && sv(7) > 0.0 && (sv(8) >= sv(7) || sv(8) > 0.5);
  if (reflection) set(MATERIAL_REFLECTION_ON);
  data->SetFloat(MATERIAL_REFLECTION_BRIGHTNESS, sv(8) / 3.0);
  data->SetVector(MATERIAL_REFLECTION_COLOR, light);
  set(MATERIAL_SPECULAR_ON);
  data->SetFloat(MATERIAL_SURFACE8_SPREAD, 1.0 - std::tan(sv(8)));
  data->SetFloat(MATERIAL_SURFACE8_VALUE, sv(8));
  if (!reflection) set(MATERIAL_SPECULAR_COLOR_ON);
  data->SetVector(MATERIAL_SPECULAR_COLOR, light);
}

// ------------------------------------------------------------------------------------------------
// Materials on objects.

Int32 Attrib::ApplyMaterial(BaseObject* op, Int32 i) {
  if (op->GetTag(Ttexture)) return 0;
  BaseMaterial* material = FindOrCreateMaterial(i);
  if (!material) return kStatusNoMaterial;

  if (materialMode == kMaterialModeEngine && HasHostParameters(i) && EngineRecord(i)->grass &&
      grassPluginPresent) {
    // A grass material goes on through its "_grass" copy, or the object gets none.
    material = nullptr;
    BaseMaterial* grass =
        materialFiles->CloneHelperMaterial(String::IntToString(i) + String("_grass"));
    if (grass) {
      InsertMaterial(grass, context.loader->shaders[i].name);
      FinishMaterial(grass);
      BaseTag* tag = BaseTag::Alloc(ID_GRASS_TAG);
      if (!tag) return kStatusGrassTagFailed;
      tag->GetDataInstance()->SetLink(GRASSTAG_MATERIAL, grass);
      op->InsertTag(tag, op->GetLastTag());
      EventAdd();
      material = grass;
    }
  }
  return CreateTextureTag(op, i, material);
}

Int32 Attrib::CreateTextureTag(BaseObject* op, Int32 i, BaseMaterial* material) {
  TextureTag* tag = TextureTag::Alloc();
  if (!tag) return kStatusTextureTagFailed;

  if (context.run->makeMaterials) {
    tag->SetMaterial(material);
    const EngineMaterialInfo* info = EngineRecord(i);
    const Bool fromLibrary = info && info->fromLibraryFile;
    const ShaderInternalRecord* internal = InternalRecord(i);
    if ((materialMode == kMaterialModeInternal ||
         (materialMode == kMaterialModeEngine && !fromLibrary)) &&
        internal && internal->hasTexture) {
      // Flags 3 and 4 mirror the texture.
      const Float64 lengthX = (internal->flag3 ? -1.0 : 1.0) * internal->size1;
      const Float64 lengthY = (internal->flag4 ? -1.0 : 1.0) * internal->size2;
      SetReal(tag, TEXTURETAG_LENGTH_X, lengthX);
      SetReal(tag, TEXTURETAG_LENGTH_Y, lengthY);
      // A texture length of 0 leaves its scale as it is rather than dividing by it.
      const Float64 divisorX = lengthX * context.settings->scale;
      const Float64 divisorY = lengthY * context.settings->scale;
      Vector scale = tag->GetScale();
      if (divisorX != 0.0) {
        scale.x /= divisorX;
        scale.y /= divisorX;
      }
      if (divisorY != 0.0) scale.z /= divisorY;
      tag->SetScale(scale);
      tag->SetRot(Vector(0.0, 0.0, -internal->angle));
    }
    if (materialMode == kMaterialModeEngine && fromLibrary && info->sizesComplete) {
      const Vector scale = tag->GetScale();
      SetReal(tag, TEXTURETAG_LENGTH_X, info->horizontalSize / scale.x);
      SetReal(tag, TEXTURETAG_LENGTH_Y, info->verticalSize / scale.z);
      tag->SetRot(Vector(0.0, 0.0, info->textureAngle));
    }
  }
  SetInt(tag, TEXTURETAG_PROJECTION, context.settings->projection);
  op->InsertTag(tag, op->GetLastTag());
  EventAdd();
  return 0;
}
