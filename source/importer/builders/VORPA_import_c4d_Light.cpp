/*
 * Turns the scene's light records into light objects under the import root or under element
 * objects. ImportLights and CreateElementLights pick records and names, and CreateLight chooses
 * the build path. A record with host parameters and a working value getter goes through LightData:
 * its parameter records are sorted into a channel tree and written, with the photometric file
 * resolved through Attrib. Otherwise a plain light is filled from the record's own values.
 * SetupLight then places the light, adds its target null and tag, inserts it and assigns its
 * layer. IsConfinedFileName screens file names from the scene before any parameter can use them.
 */
#include "VORPA_import_c4d_Light.h"

#include <cmath>

#include "VORPA_import_c4d_Attrib.h"
#include "VORPA_import_c4d_BuildContext.h"
#include "VORPA_import_c4d_HostWrappers.h"
#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_Loader.h"
#include "VORPA_import_c4d_Placement.h"
#include "VORPA_import_c4d_Settings.h"
#include "VORPA_import_c4d_Status.h"
#include "VORPA_import_XmlShader.h"
#include "VORPA_import_XmlValue.h"
#include "krato_Console.h"
#include "krato_File.h"
#include "krato_Vector.h"

namespace {

// Records that name the host version a parameter list was written for.
constexpr const char* kXmlVersionMainParam = "C4D_VER_MAIN";
constexpr const char* kXmlVersionSubParam = "C4D_VER_SUB";

// UTF-8 copy for the printf-style console calls, which need a char pointer that lives through the
// call.
std::string Text(const String& text) {
  return text.GetUtf8();
}

// Sets a top-level parameter by its plain id, without set flags.
void SetParam(BaseList2D* op, Int32 id, const GeData& value) {
  op->SetParameter(DescID(DescLevel(id)), value, DESCFLAGS_SET::NONE);
}

// Sets a real parameter of the record's own values; a value that is not a finite number leaves the
// light's default, with a warning naming the light and the parameter.
void SetRealParam(BaseObject* op, Int32 id, const char* name, Float64 value) {
  if (std::isfinite(value)) {
    SetParam(op, id, GeData(value));
    return;
  }
  ConsolePrint("Warning: Light '%s': %s is not a finite number, its default is kept\n",
               op->GetName().GetUtf8().c_str(), name);
}

// The only two parameters whose text value names a file; CollectXmlParams confines just these.
Bool IsFileNameParam(const String& fullName) {
  return StringsEqual(fullName, String(kXmlPhotometricFileParam)) ||
         StringsEqual(fullName, String(kXmlImageFileParam));
}

}  // namespace

// Splits the name into components at '/' or '\' and checks each one. For example, "maps/../x.ies"
// fails at the component between the two separators, "C:x" fails on the colon, and "maps/x.ies"
// passes.
Bool IsConfinedFileName(const String& name) {
  const Int length = name.GetLength();
  if (length == 0) return false;
  if (name[0] == '/' || name[0] == '\\') return false;
  Int start = 0;
  // Runs to i == length so that the last component, which has no separator after it, is checked
  // too.
  for (Int i = 0; i <= length; ++i) {
    if (i < length && name[i] == ':') return false;
    if (i == length || name[i] == '/' || name[i] == '\\') {
      // Only a component of exactly two dots is refused; "..x" or "x.." pass.
      if (i - start == 2 && name[start] == '.' && name[start + 1] == '.') return false;
#if defined(_WIN32)
      // A device name or a name Windows would change is no file of the folder.
      const Bool dot = i - start == 1 && name[start] == '.';
      // A lone "." is left out of the reserved-name check, and so is the empty component that
      // "a//b" gives (i == start).
      if (i > start && !dot && IsWindowsReservedName(name.SubStr(start, i - start).GetUtf8()))
        return false;
#endif
      // The next component starts after the separator.
      start = i + 1;
    }
  }
  return true;
}

// ------------------------------------------------------------------------------------------------
// Light

Light::Light(const BuildContext& buildContext) : context(buildContext) {
  // The settings and the run carry their initial texture folder and scale here: the options dialog
  // runs later.
  if (context.settings == nullptr || context.run == nullptr) return;
  // Both are made once, from the scene scale and texture folder as they stand now. When either is
  // missing, CreateLight always builds plain lights from the record values.
  mapper = NewObjClear<XmlMapper>(context.run->sceneScale);
  valueGetter =
      NewObjClear<XmlValueGetter>(mapper, context.run->sceneScale, context.settings->textureFolder);
}

Light::~Light() {
  // The value getter was built with the mapper, so it is deleted first.
  DeleteObj(valueGetter);
  DeleteObj(mapper);
}

const ElementRecord* Light::Element(Int32 element) const {
  // A negative index means no element and is not reported; only an index past the table prints an
  // error.
  if (element < 0) return nullptr;
  if (!context.loader || !context.loader->elements || element >= context.loader->elementsRead) {
    ConsolePrint("Error: Light element index out of range: %d\n", element);
    return nullptr;
  }
  return &context.loader->elements[element];
}

LightRecord* Light::Record(Int32 light) const {
  if (!context.loader || !context.loader->lights || light < 0 ||
      light >= context.loader->lightsRead)
    return nullptr;
  return &context.loader->lights[light];
}

// Returns 0 and builds nothing when lights are off or the run has no light records.
Int32 Light::ImportLights() {
  if (!context.settings || !context.run || !context.loader || !context.attrib) return 0;
  if (!context.settings->importLights || context.loader->lightsRead <= 0 || !context.loader->lights)
    return 0;

  StatusSetText(GeLoadString(IDS_STATUS_LIGHTS));
  const String groupName = GeLoadString(IDS_GROUP_LIGHTS);
  if (groupName.IsEmpty()) return kStatusEmptyResourceString;
  BaseObject* group = context.attrib->FindOrCreateNull(groupName, context.run->importRoot);
  if (!group) return kStatusLightsGroupFailed;
  // An update keeps a lights group that carries the no-update tag as it is.
  if (context.attrib->HasUpdateTag(group)) return 0;
  if (const Int32 status = context.attrib->AddSortTag(group, true)) return status;

  const Int32 count = context.loader->lightsRead;
  // k counts up for the progress bar while c walks the records from the last one down. With count
  // 3, k = 0 builds record 2 and k = 2 builds record 0.
  for (Int32 k = 0; k < count; ++k) {
    const Int32 c = count - 1 - k;
    const LightRecord& record = context.loader->lights[c];
    // Records that belong to an instance group are skipped here.
    if (record.instanceGroup == -1) {
      String name = record.name;
      // The name is the record name plus the separator and number, such as "Lamp" and 4 giving
      // "Lamp", separator, "4". A valid element replaces that whole name with the element's name.
      if (record.number >= 0)
        name = name + context.run->separator + String::IntToString(record.number);
      if (const ElementRecord* element = Element(record.elementIndex)) name = element->name;
      if (const Int32 status = CreateLight(group, c, -1, name, false)) return status;
      // The user break is checked only after a light is made, not for skipped records.
      if (CheckUserBreak()) return kStatusCancelled;
    }
    SetProgress(k, count);
  }
  StatusSetText(String());
  StatusClear();
  return 0;
}

Int32 Light::CreateElementLights(BaseObject* parent, Int32 element, Bool master,
                                 const String& name) {
  if (!context.settings || !context.run || !context.loader || !context.attrib ||
      !context.loader->lights)
    return 0;
  const ElementRecord* record = Element(element);
  // Elements without the lights flag are passed over without scanning any record.
  if (!record || !record->lightsFlag) return 0;
  const String lightName = name + context.run->separator + GeLoadString(IDS_GROUP_ELEMENTLIGHT);
  // The element's lights, the last record first; read from every light when the lists cannot be
  // made.
  if (!elementLights.IsBuiltFrom(context.loader) && elementLights.Build(context.loader) != 0) {
    for (Int32 c = context.loader->lightsRead - 1; c >= 0; --c) {
      if (context.loader->lights[c].elementIndex != element) continue;
      if (const Int32 status = CreateLight(parent, c, element, lightName, master)) return status;
    }
    return 0;
  }
  Int32 count = 0;
  const Int32* own = elementLights.Of(element, count);
  // The element's own list is walked backwards to keep the last-record-first order.
  for (Int32 k = count - 1; k >= 0; --k)
    if (const Int32 status = CreateLight(parent, own[k], element, lightName, master)) return status;
  return 0;
}

String Light::ObjectName(const LightRecord& record, const String& name) const {
  // Only element lights get their number here, because ImportLights has already added it to
  // scene-level names.
  if (record.elementIndex >= 0 && record.number >= 0)
    return name + context.run->separator + String::IntToString(record.number);
  return name;
}

Int32 Light::CreateLight(BaseObject* parent, Int32 c, Int32 e, const String& name, Bool master) {
  // A missing record, or a parent that carries the no-update tag, gives 0 and no light.
  if (!Record(c) || context.attrib->HasUpdateTag(parent)) return 0;
  // A light the user protected stays as it is, with its target, and has no second beside it.
  if (context.attrib->IsKeptObject(parent, Olight, ObjectName(*Record(c), name))) return 0;
  ConsolePrint(VORPA_DASH_LINE);
  ConsolePrintString(String("Create Light: ") + name + String("  Isbase: ") +
                     String(master ? "1" : "0") + String("  Element index ") +
                     String::IntToString(c));

  LightRecord& record = *Record(c);
  // Without its maps and value conversion the light is built from the record's own values.
  if (record.params.hostParameterCount != 0 && valueGetter && valueGetter->GetMapper()) {
    BaseObject* made = nullptr;
    {
      // A message about the same record or shader comes once per light, with a count of repeats.
      const ConsoleRepeatFilter repeats;
      LightData data(valueGetter, context.attrib, &record.params, c);
      if (data.treeBuilder) data.treeBuilder->SetLightName(name);
      // Without a map set, made stays null and the plain light below is built instead.
      if (data.hasMapSet) {
        data.ApplyLightChannels();
        made = data.lightObject;
      }
    }
    // own is false: the type comes from the built object and the record values are not applied
    // over the channels.
    if (made) return SetupLight(made, c, false, parent, e, name, master);
  }
  BaseObject* op = BaseObject::Alloc(Olight);
  if (!op) return kStatusLightAllocFailed;
  return SetupLight(op, c, true, parent, e, name, master);
}

Int32 Light::SetupLight(BaseObject* op, Int32 c, Bool own, BaseObject* parent, Int32 e,
                        const String& name, Bool master) {
  // Frees the light when a step before its insertion fails.
  auto refuse = [&op](Int32 status) {
    BaseObject::Free(op);
    return status;
  };
  if (!op) return kStatusLightAllocFailed;
  if (!Record(c)) return refuse(kStatusLightAllocFailed);
  const LightRecord& record = *Record(c);

  // A plain light takes its type from the record; a built one reads its type back from the object.
  Int32 type = record.kind;
  if (!own) {
    Int32 photometric = 0;
    GeData value;
    if (op->GetParameter(DescID(DescLevel(kLightPhotometricUse)), value, DESCFLAGS_GET::NONE) &&
        value.GetType() == DA_LONG)
      photometric = value.GetInt32();
    GeData typeValue;
    if (!op->GetParameter(DescID(DescLevel(kLightType)), typeValue, DESCFLAGS_GET::NONE) ||
        typeValue.GetType() != DA_LONG)
      return refuse(kStatusLightTypeNotInteger);
    type = typeValue.GetInt32();
    // The photometric switch forces the photometric type, so such a light gets a target as well.
    if (photometric != 0) {
      SetParam(op, kLightType, GeData(kLightTypePhotometric));
      type = kLightTypePhotometric;
    }
  }

  const Vector target = record.target;
  Vector position = record.position;
  // Only scene-level lights are shifted by the scene centre; element lights are placed in their
  // element's frame below.
  if (e < 0 && context.settings->applyOffset) position -= context.loader->sceneCentre;

  const String objectName = ObjectName(record, name);

  BaseObject* targetNull = nullptr;
  // Omni lights get no target null and no target tag.
  if (type != kLightTypeOmni) {
    const String targetName = objectName + context.run->separator + GeLoadString(IDS_GROUP_TARGET);
    // An existing null of that name under parent is reused rather than duplicated.
    targetNull = context.attrib->FindOrCreateNullAt(targetName, parent, target);
    if (!targetNull) return refuse(kStatusTargetNullFailed);
    if (e >= 0) PlaceLightAtElement(targetNull, e, master, target);
    if (const Int32 status = AssignLightLayer(targetNull, c)) return refuse(status);
  }

  op->SetName(objectName);
  op->SetRelPos(position);
  if (e >= 0) PlaceLightAtElement(op, e, master, position);
  // Record values are applied after SetName so that SetRealParam warnings name the light.
  if (own) ApplyRecordParameters(op, c);

  BaseDocument* doc = context.run->document;
  if (!doc) return refuse(kStatusLightAllocFailed);
  doc->InsertObject(op, parent, nullptr);
  // Registered as new in this update only after insertion.
  context.attrib->RecordNewInUpdate(op);
  EventAdd();

  // The layer is assigned after insertion; a failure here leaves the light in the document.
  if (const Int32 status = AssignLightLayer(op, c)) return status;
  if (type != kLightTypeOmni) {
    BaseTag* tag = op->MakeTag(Ttargetexpression);
    if (!tag) return kStatusTargetTagFailed;
    // The tag aims the light at the target null made above, which exists whenever the type is not
    // omni.
    tag->GetDataInstance()->SetLink(TARGETEXPRESSIONTAG_LINK, targetNull);
  }
  return 0;
}

void Light::PlaceLightAtElement(BaseObject* op, Int32 e, Bool master, const Vector& point) {
  const ElementRecord* element = Element(e);
  if (!element) return;
  // Converts the scene point into the element frame of the master or of the instance, and sets it
  // as the relative position.
  op->SetRelPos(ElementFrame(*element, master).ToLocal(point));
}

Int32 Light::AssignLightLayer(BaseObject* op, Int32 c) {
  // Nothing happens unless layers group the scene. An out-of-range layer is reported but still
  // gives 0, and an empty layer name assigns no layer.
  if (!context.settings->groupByLayer || !Record(c)) return 0;
  const ElementRecord* element = Element(Record(c)->elementIndex);
  if (!element) return 0;
  const Int32 layer = element->layerIndex;
  if (layer < 0 || layer >= context.loader->layersRead || !context.loader->layers) {
    ConsolePrint("Error: Light layer index out of range: %d\n", layer);
    return 0;
  }
  const String& layerName = context.loader->layers[layer].name;
  if (layerName.IsEmpty()) return 0;
  return context.attrib->AssignLayer(op, layerName);
}

void Light::ApplyRecordParameters(BaseObject* op, Int32 c) {
  if (!Record(c)) return;
  const LightRecord& record = *Record(c);
  SetParam(op, kLightType, GeData(record.kind));
  const Vector& colour = record.colour;
  // The colour is set only when all three components are finite.
  if (std::isfinite(colour.x) && std::isfinite(colour.y) && std::isfinite(colour.z))
    SetParam(op, kLightColor, GeData(colour));
  else
    ConsolePrint("Warning: Light '%s': colour is not a finite number, its default is kept\n",
                 op->GetName().GetUtf8().c_str());
  SetRealParam(op, kLightIntensity, "intensity", record.brightness);
  SetParam(op, kLightShadowType, GeData(record.shadowType));
  // Cone, length and falloff apply only to lights with a target; an omni light only has its
  // falloff switch turned on.
  if (record.kind != kLightTypeOmni) {
    SetParam(op, kLightUseInner, GeData(Int32(1)));
    SetRealParam(op, kLightInnerAngle, "inner angle", record.innerAngle);
    SetRealParam(op, kLightLength, "light length", record.length);
    SetRealParam(op, kLightOuterAngle, "outer angle", record.outerAngle);
    SetParam(op, kLightUseFalloff, GeData(Int32(1)));
    SetRealParam(op, kLightFalloff, "falloff", record.falloff);
  } else {
    SetParam(op, kLightUseFalloff, GeData(Int32(1)));
  }
  // Both distances are written for every type.
  SetRealParam(op, kLightInnerDistance, "inner distance", record.innerDistance);
  SetRealParam(op, kLightOuterDistance, "outer distance", record.outerDistance);
}

// ------------------------------------------------------------------------------------------------
// LightData

LightData::LightData(XmlValueGetter* getter, Attrib* a, XmlParamList* params, Int32 light)
    : valueGetter(getter), attrib(a) {
  ConsolePrint("Process light: %d\n", light);
  // Built with the address of groups, which the later calls fill and read.
  treeBuilder.reset(NewObjClear<ChannelTreeBuilder>(valueGetter, &groups));
  // Without its builder the light falls back to the record's own values: the import is not whole.
  if (!treeBuilder) krato_NoteRefusedAllocation();
  // Must run before the photometric lookup below, because it sets photometricFileName.
  CollectXmlParams(params);
  lightIndex = light;
  mapSet = MapSetEntry(String(kXmlDefaultMapSet));
  Filename extracted;
  if (photometricFileName.IsPopulated() && attrib && attrib->context.run) {
    // Clears the previous failure text so that a report speaks only of this file.
    attrib->textureFailure = String();
    // A written file is named by the folder actually in use plus its extracted name. A file the
    // scene holds but that could not be written marks the light as naming none. A name the scene
    // does not hold sets neither.
    if (attrib->ExtractTexture(photometricFileName, extracted)) {
      photometricFile = attrib->context.run->textureFolderInUse + extracted;
    } else if (attrib->FindTexture(photometricFileName) >= 0) {
      // The scene holds the file but it could not be written: the light names no file.
      photometricUnwritten = true;
      attrib->ReportLightFileFailure();
    }
  }
  // Both a map set name and the tree builder are needed; without either, CreateLight builds a
  // plain light.
  hasMapSet = mapSet.name.IsPopulated() && treeBuilder != nullptr;
  if (treeBuilder) treeBuilder->SetMapSetName(mapSet.name);
}

LightData::~LightData() {
  // The builder goes first, since it was made with the address of groups.
  treeBuilder.reset();
  tree.shaderRoots.Clear();
  tree.channels.Clear();
  groups.byGroupName.Clear();
  groups.byInstanceId.Clear();
}

void LightData::CollectXmlParams(XmlParamList* params) {
  if (!params || !treeBuilder || !params->records || params->recordCount <= 0) return;
  for (long i = 0; i < params->recordCount; ++i) {
    XmlParam* record = &params->records[i];
    const String fullName = XmlRecordText(record->fullName);
    // Records with no value or no host parameter are reported and never reach the builder.
    if (record->valueKind == kXmlValueNone || record->hostParameter == 0) {
      ConsolePrint("Warning: Parameter not valid: %s\n", Text(fullName).c_str());
      continue;
    }
    // A file named by the scene lies in the texture folder, or is not used.
    if (IsFileNameParam(fullName) && record->valueKind == kXmlValueText) {
      const String fileName = XmlRecordText(record->textValue);
      // An empty name names no file: the parameter keeps its default.
      if (fileName.IsEmpty()) continue;
      if (!IsConfinedFileName(fileName)) {
        ConsolePrint("Error: File name outside the texture folder refused: %s '%s'\n",
                     Text(fullName).c_str(), Text(fileName).c_str());
        continue;
      }
    }
    // Shader records are sorted by instance id and skip the version and photometric checks below.
    if (record->shaderInstanceId != 0) {
      treeBuilder->AddByInstanceId(record);
      continue;
    }
    // Version records carry no light parameter and are dropped.
    if (StringsEqual(fullName, String(kXmlVersionMainParam)) ||
        StringsEqual(fullName, String(kXmlVersionSubParam)))
      continue;
    treeBuilder->AddByGroupName(record);
    if (StringsEqual(fullName, String(kXmlPhotometricFileParam)) &&
        record->valueKind == kXmlValueText)
      photometricFileName = XmlRecordText(record->textValue);
  }
}

void LightData::ApplyLightChannels() {
  if (!treeBuilder) return;
  // Every group goes into the default tree before any channel is filled, so the fill sees all of
  // them.
  for (const auto& group : groups.byGroupName) treeBuilder->AddToDefaultTree(tree, group.key);
  for (auto& channel : tree.channels) treeBuilder->FillChannel(tree, channel.value);
  // The object is allocated after the tree is built; when allocation fails, lightObject stays null
  // and CreateLight falls back to a plain light.
  lightObject = BaseObject::Alloc(Olight);
  if (!lightObject) {
    ConsolePrint("Error: cannot allocate LightObject: %d\n", lightIndex);
    return;
  }
  ApplyLightParameters();
}

void LightData::ApplyLightParameters() {
  ShaderBuilder shaders(valueGetter, &tree.shaderRoots, &mapSet);
  for (const auto& channel : tree.channels) {
    const std::string k = Text(channel.key);
    for (const auto& entry : channel.value.params) {
      const std::string p = Text(entry.key);
      const TreeParam& param = entry.value;
      // Parameters without a host id are reported and skipped.
      if (param.c4dId == 0) {
        ConsolePrint("Error: parameter without ID: %s_%s\n", k.c_str(), p.c_str());
        continue;
      }
      // A photometric file that could not be written is named nowhere.
      if (photometricUnwritten && param.c4dId == kLightPhotometricFile) continue;
      if (param.value.GetType() != DA_STRING) {
        SetParam(lightObject, param.c4dId, param.value);
        continue;
      }
      const String text = param.value.GetString();
      // Enum names become numbers through the mapper and map set; a negative result means the name
      // was not found.
      if (XmlValueGetter::IsEnumType(param.typeCode)) {
        const Int32 number = XmlValueGetter::GetEnumValue(*valueGetter->GetMapper(), mapSet,
                                                          param.typeCode, param.value);
        if (number >= 0)
          SetParam(lightObject, param.c4dId, GeData(number));
        else
          ConsolePrint("Error: Not found enum value: %s_%s\n", k.c_str(), p.c_str());
      } else if (XmlValueGetter::IsShaderListType(param.typeCode)) {
        // The value must name exactly one root shader: "a" makes one gradient shader, while "a,b"
        // gives two keys and an error.
        const StringVector keys = SplitString(text, String(","));
        if (keys.GetCount() == 1) {
          const ShaderResult result = shaders.CreateGradientShader(keys[0]);
          if (shaders.LinkShaderToParameter(lightObject, param.c4dId, result) == 0)
            ConsolePrint("Error: Cannot set shader: %s_%s %s\n", k.c_str(), p.c_str(),
                         Text(keys[0]).c_str());
        } else {
          ConsolePrint("Error: Wrong root shader count: %s_%s %u\n", k.c_str(), p.c_str(),
                       static_cast<unsigned>(keys.GetCount()));
        }
      } else if (XmlValueGetter::IsFileParameter(entry.key, param)) {
        SetParam(lightObject, param.c4dId, GeData(Filename(text)));
      } else {
        ConsolePrint("Error: Unknown string parameter: %s_%s %s\n", k.c_str(), p.c_str(),
                     Text(text).c_str());
      }
    }
  }
  // The photometric file is named as it was written: its folder and its name there.
  if (photometricFile.IsPopulated())
    SetParam(lightObject, kLightPhotometricFile, GeData(photometricFile));
}
