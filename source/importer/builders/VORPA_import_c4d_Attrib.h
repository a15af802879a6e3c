// Scene attributes: the shared structure every builder of an import hangs its content on. Group
// nulls found or made (with the marker tag), objects of a type, nulls at a position, the no-sort and
// no-update tags, hidden objects, document layers by name, and one material per scene shader,
// shared by name across objects and imports: plain (colour only), internal (textures on the colour,
// bump and alpha channels, surface parameters) or engine materials copied from the material file of
// the material helper library. Texture files of the scene are written once into the texture folder,
// which PrepareMaterials fixes before any object is built. Each texture of the scene has a file of
// its own there: a name that another texture took first, or that holds something other than a
// file, gives the next free name ("wood-2.jpg"); a file that was there before the import is kept.
//
// A material is always addressed by its scene shader index: the same index into the Shader,
// Shader Internal and Shader C4D tables and the EngineMaterialInfo table.
// Statuses: 0, 10028 (no texture tag), 10032 (no grass tag), 10033 (no layer root), 10034 (no
// layer), 10035 (no material for an object).
#ifndef VORPA_IMPORT_C4D_ATTRIB_H
#define VORPA_IMPORT_C4D_ATTRIB_H

#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "c4d.h"
#include "krato_Map.h"

#include "VORPA_import_c4d_HostWrappers.h"
#include "VORPA_import_c4d_Records.h"

struct BuildContext;
class Loader;
class MaterialFileStep;
struct ImportSettings;
struct ImportRunState;
struct ShaderInternalRecord;

// Names of the group nulls (string resources).
constexpr Int32 IDS_GROUP_LIGHTS = 13000;
constexpr Int32 IDS_GROUP_CAMERAS = 13001;
constexpr Int32 IDS_GROUP_OBJECTS = 13002;
constexpr Int32 IDS_GROUP_INSTANCES = 13003;
constexpr Int32 IDS_GROUP_MASTERS = 13004;
constexpr Int32 IDS_GROUP_TARGET = 13005;
constexpr Int32 IDS_GROUP_STORIES = 13006;
constexpr Int32 IDS_GROUP_CLASSES = 13007;
constexpr Int32 IDS_GROUP_ELEMENTLIGHT = 13008;

// How the materials of an import are made.
constexpr UInt32 kMaterialModePlain = 1;  // colour only
constexpr UInt32 kMaterialModeInternal =
    2;                                     // textures and surface from the Shader Internal records
constexpr UInt32 kMaterialModeEngine = 3;  // copies from the material helper library's file

// The grass tag of another plug-in and its material link.
constexpr Int32 ID_GRASS_TAG = 1028463;
constexpr Int32 GRASSTAG_MATERIAL = 2000;

class Attrib {
 public:
  explicit Attrib(const BuildContext& context);
  ~Attrib();
  Attrib(const Attrib&) = delete;
  Attrib& operator=(const Attrib&) = delete;

  // Group nulls and objects; a new one becomes the parent's first child (the document's first
  // object without a parent). None when it cannot be made. An update outside the objects pass
  // matches same-named siblings in the order the first import made them: each call takes the
  // earliest made null of the name that no earlier call of this import took.
  BaseObject* FindOrCreateNull(const String& name, BaseObject* parent);
  BaseObject* ReuseOrCreateNull(const String& name, BaseObject* parent);
  // The first direct child of parent that is a null named name, or none.
  BaseObject* FindChildNull(const String& name, BaseObject* parent);
  // Forgets the nulls and layers found by name so far; they are looked up in the document again
  // on next use. Called whenever the import removes, renames or moves objects other than through
  // the lookups above.
  void ForgetNamedObjects();
  // How often ForgetNamedObjects ran, so that another index of the document's objects can tell it
  // is to be made again.
  UInt64 forgetCount = 0;
  BaseObject* FindOrCreateObject(const String& name, BaseObject* parent, Int32 type,
                                 Bool addMarker);
  BaseObject* FindOrCreateNullAt(const String& name, BaseObject* parent, const Vector& position);
  // An update with undo records in its undo step an object it put into the document (as new) and,
  // once, an object of the document before it changes it, so that one undo gives the document
  // back. Other imports record only their root, which takes everything below it along.
  void RecordNewInUpdate(BaseObject* op);
  void RecordChangeInUpdate(BaseObject* op);
  // An update puts what it finds again where a new object would go, so that it gives the order of
  // a first import: when the object is first found, in front of the siblings this import put in
  // place before it (already there when it stands right in front of them). Where the import's sort
  // orders the children by name, a first import's order is the sort's when two or more of them
  // take part, so there the move waits for PlaceBeforeSorting. Nothing in a branch a no-update tag
  // protects is moved. marked: the import marks such an object when it makes it.
  void PlaceFound(BaseObject* op, Bool marked);
  // Notes op, which this update just put in front of its siblings.
  void NotePlaced(BaseObject* op);
  // Makes the moves that waited, where fewer than two children would take part in the sort of a
  // first import.
  void PlaceBeforeSorting();
  // The objects an update keeps as they are (protected cameras and lights): nothing of the same
  // type and name is built beside them under the same parent.
  void NoteKeptObjects(const std::vector<BaseObject*>& kept);
  Bool IsKeptObject(const BaseObject* parent, Int32 type, const String& name) const;

  // Marker tags and visibility.
  Bool HasUpdateTagInBranch(BaseObject* op);
  Bool HasUpdateTag(BaseObject* op);
  // Gives op the no-sort tag with the value (kept when it has one); 0, or 10031 when the tag
  // cannot be made.
  [[nodiscard]] Int32 AddSortTag(BaseObject* op, Bool value);
  [[nodiscard]] Int32 AddUpdateTag(BaseObject* op);
  void HideObject(BaseObject* op, Bool editorOff, Bool renderOff);
  [[nodiscard]] Int32 AssignLayer(BaseObject* op, const String& layerName);

  // Materials and textures.
  [[nodiscard]] Int32 PrepareMaterials();
  [[nodiscard]] Bool EnsureTextureFolder();
  [[nodiscard]] Int32 ApplyMaterial(BaseObject* op, Int32 shaderIndex);
  BaseMaterial* FindOrCreateMaterial(Int32 shaderIndex);
  [[nodiscard]] Int32 CreateTextureTag(BaseObject* op, Int32 shaderIndex, BaseMaterial* material);
  void ReadEngineParams(Int32 shaderIndex);
  // Writes the texture of the scene named textureName into the texture folder, unless a file of
  // its name is there already; extracted is the name of the file inside the folder. The same
  // texture asked for again answers the same file.
  [[nodiscard]] Bool ExtractTexture(const String& textureName, Filename& extracted);
  // The record index of the scene's texture that textureName names (its stored path or its file
  // name, letter case aside; the path first), or -1.
  Int32 FindTexture(const String& textureName);
  // Tells the user in a box, once per import, that a file a light names could not be written
  // (textureFailure: the file and the reason); nothing when that text is empty.
  void ReportLightFileFailure();
  [[nodiscard]] Bool ApplyTextureChannels(BaseMaterial* material, Int32 shaderIndex);
  void ApplySurfaceParameters(BaseMaterial* material, Int32 shaderIndex);

  // ---- fields ----
  MaterialFileStep* materialFiles;  // owned; none when it could not be allocated
  const BuildContext& context;      // the run's context; not owned
  UInt32 materialMode;
  Filename baseTextureFolder;  // the document's folder, or the scene file's when it has none
  Bool documentHadPath;
  Bool folderDecided;
  Bool folderUsable;
  Bool grassPluginPresent;
  // Texture files of this import: the file name each texture record was given (by record index),
  // and the names given out, upper-cased, so that no two textures share a file.
  krato_Map<Int32, Filename> placedTextures;
  krato_Map<String, Int32> takenTextureNames;
  // The texture records by upper-cased path and by upper-cased file name, the first record of each
  // key, made from the loader's records on first use.
  krato_Map<String, Int32> texturesByPath;
  krato_Map<String, Int32> texturesByName;
  Bool texturesIndexed = false;
  // Why the texture folder could not be used, in the system's words (set when that was last so).
  String folderFailure;
  // The last texture file that could not be written, with the system's reason ("Cannot write
  // texture file PATH: REASON"); empty when the last texture asked for was placed.
  String textureFailure;
  // The box of ReportLightFileFailure was shown in this import.
  Bool lightFileFailureShown = false;

 private:
  BaseDocument* Document() const;
  // The nulls FindOrCreateNull gave out in the grouped pass of this import (compared only).
  std::unordered_set<const BaseObject*> takenNulls;
  // The objects whose earlier data this update recorded in its undo step (compared only).
  std::unordered_set<const BaseObject*> recordedChanges;
  // The objects this update put in place, and for each parent (by host id) the foremost of them.
  std::unordered_set<const BaseObject*> placedObjects;
  std::unordered_map<UInt64, GeData> foremostPlaced;
  // The objects found again that a first import would have marked, and the moves that wait for
  // the sort: each object with the one it goes in front of.
  std::unordered_set<const BaseObject*> markedWhenNew;
  std::vector<std::pair<GeData, GeData>> waitingMoves;
  // The kept objects of NoteKeptObjects: their parent (compared only), type and name.
  std::set<std::tuple<const BaseObject*, Int32, std::string>> keptObjects;
  // A new object named name, inserted as parent's first child, with EventAdd, and with the
  // NewNullTag as its first tag when addMarker is set; none when either cannot be made.
  BaseObject* NewObject(const String& name, BaseObject* parent, Int32 type, Bool addMarker);
  // The Shader Internal record of a shader index, or none.
  const ShaderInternalRecord* InternalRecord(Int32 shaderIndex) const;
  // The engine material record of a shader index, or none.
  EngineMaterialInfo* EngineRecord(Int32 shaderIndex) const;
  // True when the shader index has a Shader C4D entry with host parameters.
  Bool HasHostParameters(Int32 shaderIndex) const;
  // Inserts a material as the document's first, with EventAdd.
  void InsertMaterial(BaseMaterial* material, const String& name);
  // The document's first material of the name in list order (what its search finds), or none.
  BaseMaterial* FindMaterial(const String& name);
  // Update, message 5 and the undo step of a material that is ready.
  void FinishMaterial(BaseMaterial* material);
  // Reads the engine parameters of a shader index once per import, and notes whether the library's
  // file holds its material: the same for a material made now and one found by name.
  void PrepareEngineRecord(Int32 shaderIndex);
  // Makes the texture indexes; false (with none) when memory ran out.
  Bool IndexTextures();
  // Gives texture record k a file in the texture folder: the file that is there, or a new one with
  // its bytes; false (with a console line) when neither can be had.
  [[nodiscard]] Bool PlaceTexture(Int32 k, Filename& extracted);

  // The children of one parent of one type that share a name, the last child first: an object the
  // import makes goes in front of its siblings, so it is appended, and so is a null that
  // FindOrCreateNull puts in front of the others of its name. Each is a link, which reads none once
  // the object is freed. Of the nulls found when the entry was made, those from untakenEnd on are
  // all taken by FindOrCreateNull; untakenMade holds those the import made since, as far as
  // FindOrCreateNull has not taken them. front is the null of the name that FindOrCreateNull took
  // or made last.
  struct SameNamedChildren {
    std::vector<GeData> children;
    size_t untakenEnd = 0;
    std::vector<GeData> untakenMade;
    GeData front;
  };
  using ChildrenByName =
      std::unordered_map<String, SameNamedChildren, StringKeyHash, StringKeyEqual>;
  // The children of a parent (by its host id, 0 for the top level) of one type.
  struct ChildrenKey {
    UInt64 parent;
    Int32 type;
    bool operator==(const ChildrenKey& other) const {
      return parent == other.parent && type == other.type;
    }
  };
  struct ChildrenKeyHash {
    size_t operator()(const ChildrenKey& key) const {
      return std::hash<UInt64>()(key.parent ^ (UInt64{static_cast<UInt32>(key.type)} << 40));
    }
  };
  static ChildrenKey KeyOf(BaseObject* parent, Int32 type) {
    return {parent ? parent->GetHostId() : 0, type};
  }
  // The children of parent of the type by name, made from its children on first use; none without
  // a document.
  ChildrenByName* ChildrenOfType(BaseObject* parent, Int32 type);
  // The object of an entry while it is still a child of parent of the type named name, else none.
  BaseObject* LiveChild(const GeData& link, BaseObject* parent, Int32 type,
                        const String& name) const;
  // The first child of parent of the type named name by the scan of its children, or the first
  // that FindOrCreateNull has not taken, when the index cannot answer.
  BaseObject* ScanChild(const String& name, BaseObject* parent, Int32 type, Bool untakenOnly);
  // The first child of parent of the type named name, or none.
  BaseObject* FirstChild(const String& name, BaseObject* parent, Int32 type);
  // The first null child of parent named name that FindOrCreateNull has not taken yet, or none.
  BaseObject* FirstUntakenChildNull(const String& name, BaseObject* parent);
  // FindOrCreateNull takes op: a found one goes in front of the null of its name taken before it,
  // as a new one would, so that same-named nulls are filled in the order the import made them.
  void TakeChildNull(BaseObject* op, const String& name, BaseObject* parent, Bool made);
  // Notes a null of parent that the import just moved in front of its siblings.
  void NoteFrontChildNull(BaseObject* op, const String& name, BaseObject* parent);
  // Notes an object the import just inserted as parent's first child.
  void NoteNewChild(BaseObject* op, BaseObject* parent);
  // The first layer named name at the top of the document's layer list, or none.
  LayerObject* FindLayer(const String& name, GeListHead* root);
  LayerObject* ScanLayer(const String& name, GeListHead* root) const;
  // Makes the index of the layers from the list under root.
  void IndexLayers(GeListHead* root);

  // The children of the parents and types asked for, of indexedChildrenDocument; and the first
  // layer of each name at the top of indexedLayerRoot's list.
  std::unordered_map<ChildrenKey, ChildrenByName, ChildrenKeyHash> childrenByParent;
  BaseDocument* indexedChildrenDocument = nullptr;
  std::unordered_map<String, GeData, StringKeyHash, StringKeyEqual> layersByName;
  UInt64 indexedLayerRoot = 0;

  // Makes the index of the document's materials from its list.
  [[nodiscard]] Bool IndexMaterials(BaseDocument* doc);

  // The document's materials by name (a link each, which reads none once the material is freed),
  // made from its list on first use and kept up by every insert of this import, so that finding a
  // material takes constant time however many there are.
  krato_Map<String, GeData> materialsByName;
  BaseDocument* indexedDocument = nullptr;  // the document the names were taken from
};

#endif
