// Lights of an import, with their parameter maps.
//
// Every light record of the scene becomes one light object (type 5102), with a target null and a
// target tag when its type aims at a target. A record with host parameters is written through its
// channel tree (LightData): enum names as numbers, gradients through the ShaderBuilder, the
// photometric file as a file of the texture folder. A record without them gets a plain light from
// its own type, colour, intensity, shadow, cone, falloff and distance values.
// Statuses: 0, 10016 (no lights group), 10020 (no light object), 10022 (empty resource string),
// 10023 (no target null), 10024 (no target tag), 10059 (type parameter not an integer), 14001
// (cancelled), and those of Attrib::AssignLayer and Attrib::AddSortTag.
#ifndef VORPA_IMPORT_C4D_LIGHT_H
#define VORPA_IMPORT_C4D_LIGHT_H

#include <memory>

#include "c4d.h"
#include "VORPA_import_XmlChannelTree.h"
#include "VORPA_import_c4d_LookupTables.h"
#include "VORPA_import_XmlMap.h"

struct BuildContext;
class Loader;
struct ImportSettings;
struct ImportRunState;
struct ElementRecord;
struct LightRecord;
class Attrib;
class XmlMapper;
class XmlValueGetter;

// Parameters of a light object.
constexpr Int32 kLightColor = 90000;
constexpr Int32 kLightIntensity = 90001;
constexpr Int32 kLightType = 90002;
constexpr Int32 kLightShadowType = 90003;
constexpr Int32 kLightInnerAngle = 90010;
constexpr Int32 kLightOuterAngle = 90011;
constexpr Int32 kLightLength = 90012;
constexpr Int32 kLightUseInner = 90018;
constexpr Int32 kLightPhotometricFile = 90036;
constexpr Int32 kLightPhotometricUse = 90042;
constexpr Int32 kLightUseFalloff = 70001;
constexpr Int32 kLightFalloff = 70004;
constexpr Int32 kLightInnerDistance = 70009;
constexpr Int32 kLightOuterDistance = 70027;
// The light type of a photometric light; the types the scene's lights have are in the records'
// header (an omni light shines without a target).
constexpr Int32 kLightTypePhotometric = 9;

class Light {
 public:
  // Builds the parameter maps and the value conversion from the settings as they stand now.
  explicit Light(const BuildContext& context);
  ~Light();
  Light(const Light&) = delete;
  Light& operator=(const Light&) = delete;

  // Builds every light of no instance group under the lights group null of the import root.
  [[nodiscard]] Int32 ImportLights();
  // Builds the lights of element e under parent (the element's object or null); a status.
  [[nodiscard]] Int32 CreateElementLights(BaseObject* parent, Int32 element, Bool master,
                                          const String& name);

  [[nodiscard]] Int32 CreateLight(BaseObject* parent, Int32 light, Int32 element,
                                  const String& name, Bool master);
  // Names, places, inserts and links one light object; frees it when it is not inserted.
  [[nodiscard]] Int32 SetupLight(BaseObject* op, Int32 light, Bool ownParameters,
                                 BaseObject* parent, Int32 element, const String& name,
                                 Bool master);
  // Puts op at point in the frame of element e (its position, angle and sizes).
  void PlaceLightAtElement(BaseObject* op, Int32 element, Bool master, const Vector& point);
  [[nodiscard]] Int32 AssignLightLayer(BaseObject* op, Int32 light);
  // The record's own values of a light without host parameters.
  void ApplyRecordParameters(BaseObject* op, Int32 light);

  const BuildContext& context;            // the run's context; not owned
  XmlMapper* mapper = nullptr;            // owned; null when it could not be made
  XmlValueGetter* valueGetter = nullptr;  // owned; null when it could not be made

 private:
  // The lights of each element, made on first use.
  ElementLightLists elementLights;
  // The element record of an index, or null (with a console line) for an index outside the table.
  const ElementRecord* Element(Int32 element) const;
  // The light record of an index, or null for an index outside the table.
  LightRecord* Record(Int32 light) const;
  // The name of the light object: an element's light carries its number after the given name.
  String ObjectName(const LightRecord& record, const String& name) const;
};

// The channel tree of one light with host parameters, and the light object written from it.
class LightData {
 public:
  LightData(XmlValueGetter* valueGetter, Attrib* attrib, XmlParamList* params, Int32 light);
  ~LightData();
  LightData(const LightData&) = delete;
  LightData& operator=(const LightData&) = delete;

  // Sorts the list's records into the groups; records of no use are left out.
  void CollectXmlParams(XmlParamList* params);
  // Builds the channels and shaders, then a light object with them (none when it cannot be made).
  void ApplyLightChannels();
  void ApplyLightParameters();

  XmlValueGetter* valueGetter;                      // borrowed
  std::unique_ptr<ChannelTreeBuilder> treeBuilder;  // null when it could not be made
  Attrib* attrib;                                   // borrowed
  XmlParamGroups groups;
  Int32 lightIndex = -1;
  MapSetEntry mapSet;
  Bool hasMapSet = false;
  String photometricFileName;
  Filename photometricFile;  // the file written for it, in the texture folder actually used
  Bool photometricUnwritten = false;  // the scene holds the file, but it could not be written
  ChannelTree tree;
  BaseObject* lightObject = nullptr;  // handed to the caller; never freed here
};

// True when a file name from the scene stays inside the folder it is joined to: not empty, no
// absolute path, no drive or device letter, no ".." component.
Bool IsConfinedFileName(const String& name);

#endif
