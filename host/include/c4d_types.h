// Basic types, the vector type and the host's enumerations and constants.
//
// Conventions of the host layer:
// - Bool parameters are stored in containers as Int32 (GeData type 15); reading them back as Bool
//   tests for non-zero.
// - Enumerations that the host combines as flags get |, & and ~ operators.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

using Int16 = std::int16_t;
using UInt16 = std::uint16_t;
using Int32 = std::int32_t;
using UInt32 = std::uint32_t;
using Int64 = std::int64_t;
using UInt64 = std::uint64_t;
using Int = Int64;
using UInt = UInt64;
using Float32 = float;
using Float64 = double;
using Float = Float64;
using Bool = bool;
using Char = char;
using UChar = unsigned char;
using Utf32Char = char32_t;

constexpr Int32 NOTOK = -1;

#define VORPA_FLAG_ENUM(E)                                             \
  constexpr E operator|(E a, E b) {                                    \
    return static_cast<E>(static_cast<std::underlying_type_t<E>>(a) |  \
                          static_cast<std::underlying_type_t<E>>(b));  \
  }                                                                    \
  constexpr E operator&(E a, E b) {                                    \
    return static_cast<E>(static_cast<std::underlying_type_t<E>>(a) &  \
                          static_cast<std::underlying_type_t<E>>(b));  \
  }                                                                    \
  constexpr E operator~(E a) {                                         \
    return static_cast<E>(~static_cast<std::underlying_type_t<E>>(a)); \
  }                                                                    \
  constexpr E& operator|=(E& a, E b) {                                 \
    return a = a | b;                                                  \
  }                                                                    \
  constexpr E& operator&=(E& a, E b) {                                 \
    return a = a & b;                                                  \
  }                                                                    \
  constexpr Bool operator!(E a) {                                      \
    return static_cast<std::underlying_type_t<E>>(a) == 0;             \
  }

// ------------------------------------------------------------------------------------------------
// Vector: three 64-bit components.
struct Vector {
  Float64 x = 0.0, y = 0.0, z = 0.0;

  constexpr Vector() = default;
  constexpr explicit Vector(Float64 v) : x(v), y(v), z(v) {}
  constexpr Vector(Float64 ax, Float64 ay, Float64 az) : x(ax), y(ay), z(az) {}

  constexpr Vector operator+(const Vector& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vector operator-(const Vector& o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vector operator-() const { return {-x, -y, -z}; }
  constexpr Vector operator*(Float64 s) const { return {x * s, y * s, z * s}; }
  constexpr Vector operator/(Float64 s) const { return {x / s, y / s, z / s}; }
  constexpr Vector& operator+=(const Vector& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  constexpr Vector& operator-=(const Vector& o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  constexpr Vector& operator*=(Float64 s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  constexpr Vector& operator/=(Float64 s) {
    x /= s;
    y /= s;
    z /= s;
    return *this;
  }
  constexpr Bool operator==(const Vector& o) const { return x == o.x && y == o.y && z == o.z; }
  constexpr Bool operator!=(const Vector& o) const { return !(*this == o); }

  Float64 GetLength() const { return std::sqrt(x * x + y * y + z * z); }
  constexpr Float64 GetSquaredLength() const { return x * x + y * y + z * z; }
  Vector GetNormalized() const {
    const Float64 l = GetLength();
    return l > 0.0 ? *this / l : Vector();
  }
};
constexpr Vector operator*(Float64 s, const Vector& v) {
  return v * s;
}
constexpr Float64 Dot(const Vector& a, const Vector& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
constexpr Vector Cross(const Vector& a, const Vector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// ------------------------------------------------------------------------------------------------
// Enumerations with the host's values.

enum class FILEERROR : Int32 {
  NONE = 0,
  OPEN = -1,
  CLOSE = -2,
  READ = -3,
  WRITE = -4,
  SEEK = -5,
  INVALID = -6,
  OUTOFMEMORY = -7,
  USERBREAK = -8,
  WRONG_VALUE = -100,
  CHUNK_NUMBER = -102,
  VALUE_NO_CHUNK = -103,
  FILEEND = -104,
  UNKNOWN_VALUE = -105,
};

// Message box flags: the button set in the low 3 bits, the icon above.
enum class GEMB : Int32 {
  OK = 0,
  OKCANCEL = 1,
  ABORTRETRYIGNORE = 2,
  YESNOCANCEL = 3,
  YESNO = 4,
  RETRYCANCEL = 5,
  ICONSTOP = 16,
  ICONQUESTION = 32,
  ICONEXCLAMATION = 48,
  ICONASTERISK = 64,
  MULTILINE = 128,
};
VORPA_FLAG_ENUM(GEMB)

enum class GEMB_R : Int32 {
  UNDEFINED = 0,
  V_OK = 1,
  V_CANCEL = 2,
  V_ABORT = 3,
  V_RETRY = 4,
  V_IGNORE = 5,
  V_YES = 6,
  V_NO = 7,
};

enum class UNDOTYPE : Int32 {
  NONE = 0,
  CHANGE = 40,
  CHANGE_NOCHILDREN = 41,
  CHANGE_SMALL = 42,
  CHANGE_SELECTION = 43,
  NEWOBJ = 44,
  DELETEOBJ = 45,
  ACTIVATE = 46,
  DEACTIVATE = 47,
  BITS = 48,
};

enum class PLUGINTYPE : Int32 {
  ANY = 0,
  SHADER = 1,
  MATERIAL = 2,
  COMMAND = 4,
  OBJECT = 5,
  TAG = 6,
  BITMAPFILTER = 7,
  NODE = 11,
  SCENELOADER = 15,
  SCENESAVER = 16,
  COREMESSAGE = 17,
};

enum class VERSIONTYPE : Int32 {
  UNKNOWN = 0,
  LITE = 1,
  BENCHMARK = 2,
  UPDATER_EX = 3,
  TEAMRENDER_CLIENT = 4,
  TEAMRENDER_SERVER = 5,
  CINEMA4D = 10,
  COMMANDLINE = 11,
  CINEWARE = 12,
  CPYTHON = 14,
  CPYTHON3 = 15,
};

enum class FILEOPEN : Int32 {
  NONE = 0,
  READ = 1,
  WRITE = 2,
  READWRITE = 3,
  APPEND = 4,
};

enum class FILEDIALOG : Int32 {
  NONE = 0,
  ANY = 1,
  IGNOREOPEN = 2,
};

enum class BYTEORDER : Int32 {
  V_MOTOROLA = 1,
  V_INTEL = 2,
};

enum class FILESEEK : Int32 {
  START = 0,
  RELATIVE_ = 2,
};

enum class FILESELECTTYPE : Int32 {
  ANYTHING = 0,
  IMAGES = 1,
  SCENES = 2,
  BODYPAINT = 3,
};

enum class FILESELECT : Int32 {
  LOAD = 0,
  SAVE = 1,
  DIRECTORY = 2,
};

enum class STRINGENCODING : Int32 {
  XBIT = 0,     // 8 bit: code points above 255 become '?'
  BIT7 = 2,     // 7-bit ASCII: code points above 127 become '?'
  BIT7HEX = 3,  // 7-bit ASCII; other code points are written and read as \uXXXX escapes
  UTF8 = 4,
};

enum class STRINGCOMPARISON : Int32 {
  MEMORY = 0,           // code point order (the plain comparison)
  UNICODE_LETTERS = 1,  // code point order, case-insensitive for ASCII and Latin-1
  UNICODE_NUMBERS = 2,  // code point order, but runs of digits compare as numbers ("a2" < "a10")
};

enum class COMPARERESULT : Int32 {
  LESS = -1,
  EQUAL = 0,
  GREATER = 1,
};

enum class ICONFLAG : Int32 {
  NONE = 0,
  COPY = 1,
  OVERWRITE = 2,
};
VORPA_FLAG_ENUM(ICONFLAG)

enum class IMAGERESULT : Int32 {
  OK = 1,
  NOTEXISTING = -1,
  WRONGTYPE = 2,
  OUTOFMEMORY = 3,
  FILEERROR = 4,
  FILESTRUCTURE = 5,
  MISC_ERROR = 6,
  PARAM_ERROR = 7,
};

enum class EXECUTIONRESULT : Int32 {
  OK = 0,
  USERBREAK = 1,
  OUTOFMEMORY = 2,
};

enum class EXECUTIONFLAGS : Int32 {
  NONE = 0,
  ANIMATION = 2,
  EXPRESSION = 4,
};
VORPA_FLAG_ENUM(EXECUTIONFLAGS)

enum class SCENEFILTER : Int32 {
  NONE = 0,
  OBJECTS = 1,
  MATERIALS = 2,
  DIALOGSALLOWED = 4,
  PROGRESSALLOWED = 8,
  MERGESCENE = 32,
  NONEWMARKERS = 64,
};
VORPA_FLAG_ENUM(SCENEFILTER)

enum class DOCUMENT_UNIT : Int32 {
  UNDEFINED = 0,
  KM = 1,
  M = 2,
  CM = 3,
  MM = 4,
  MICRO = 5,
  NM = 6,
  MILE = 7,
  YARD = 8,
  FOOT = 9,
  INCH = 10,
};

enum class DRAWFLAGS : Int32 {
  NONE = 0,
  NO_THREAD = 1,
  NO_ANIMATION = 2,
  ONLY_ACTIVE_VIEW = 4,
  FORCEFULLREDRAW = 8,
};
VORPA_FLAG_ENUM(DRAWFLAGS)

enum class DESCFLAGS_DESC : Int32 {
  NONE = 0,
  RESOLVEMULTIPLEDATA = 1,
  LOADED = 2,
  RECURSIONLOCK = 4,
};
VORPA_FLAG_ENUM(DESCFLAGS_DESC)

enum class DESCFLAGS_GET : Int32 {
  NONE = 0,
  PARAM_GET = 2,
};
VORPA_FLAG_ENUM(DESCFLAGS_GET)

enum class DESCFLAGS_SET : Int32 {
  NONE = 0,
  PARAM_SET = 2,
  USERINTERACTION = 4,
};
VORPA_FLAG_ENUM(DESCFLAGS_SET)

enum class DESCFLAGS_ENABLE : Int32 {
  NONE = 0,
};

enum class COPYFLAGS : Int32 {
  NONE = 0,
  NO_HIERARCHY = 4,
  NO_ANIMATION = 8,
  NO_BITS = 16,
  NO_BRANCHES = 32,
};
VORPA_FLAG_ENUM(COPYFLAGS)

// Which selected objects GetActiveObjects lists. NONE lists a selected object's selected
// descendants not at all ("without children"); CHILDREN lists every selected object.
enum class GETACTIVEOBJECTFLAGS : Int32 {
  NONE = 0,
  CHILDREN = 1,
  SELECTIONORDER = 2,
};
VORPA_FLAG_ENUM(GETACTIVEOBJECTFLAGS)

enum class SELECTION : Int32 {
  NEW = 0,
  ADD = 1,
  SUB = 2,
};

// Editor and render visibility of an object.
enum class MODE : Int32 {
  ON = 0,
  OFF = 1,
  UNDEF = 2,
};

enum class EVENT : Int32 {
  NONE = 0,
  FORCEREDRAW = 1,
  ANIMATE = 2,
  NOEXPRESSION = 4,
};
VORPA_FLAG_ENUM(EVENT)

enum class USERAREAFLAGS : Int32 {
  NONE = 0,
  TABSTOP = 1,
  HANDLEFOCUS = 2,
  COREMESSAGE = 4,
};
VORPA_FLAG_ENUM(USERAREAFLAGS)

enum class MODELINGCOMMANDMODE : Int32 {
  ALL = 0,
  POINTSELECTION = 1,
  POLYGONSELECTION = 2,
  EDGESELECTION = 3,
};

enum class MODELINGCOMMANDFLAGS : Int32 {
  NONE = 0,
  CREATEUNDO = 1,
};
VORPA_FLAG_ENUM(MODELINGCOMMANDFLAGS)

// ------------------------------------------------------------------------------------------------
// Numeric constants.

// c4d_main actions and the smallest host API version a module accepts.
constexpr Int32 C4DPL_INIT_SYS = 1;
constexpr Int32 C4DPL_INIT = 2;
constexpr Int32 C4DPL_END = 3;
constexpr Int32 C4DPL_QUERY = 4;         // a question the host asks every module
constexpr Int32 C4DPL_QUERY_ANSWER = 5;  // what a module answers to it
constexpr Int32 C4DPL_MESSAGE = 6;
constexpr Int32 C4DPL_STARTACTIVITY = 0;    // plug-in message 0: ask the module's load priority
constexpr Int32 C4DPL_INIT_RESOURCES = 1;   // plug-in message 1: load the module's resources
constexpr Int32 C4DPL_BUILDMENU = 1001188;  // plug-in message: menus are being built
constexpr Int32 C4D_MINIMUM_API_VERSION = 2024900;
constexpr Int32 C4D_HOST_API_VERSION = 2025000;

// Plug-in info flags and command states.
constexpr Int32 CMD_ENABLED = 0x40000000;
constexpr Int32 CMD_DISABLED = 0;

// Messages to atoms.
constexpr Int32 MSG_UPDATE = 5;
constexpr Int32 MSG_POINTS_CHANGED = 7;

// Input devices and channels.
constexpr Int32 BFM_INPUT_KEYBOARD = 1801812322;  // 'keyb'
constexpr Int32 BFM_INPUT_CHANNEL = 1768973153;   // 'ipca'
constexpr Int32 KEY_ESC = 61723;

// Mouse pointers.
constexpr Int32 MOUSE_NORMAL = 2;
constexpr Int32 MOUSE_BUSY = 3;

// Core-message container keys (the two parameters of SpecialEventAdd).
constexpr Int32 BFM_CORE_ID = 1;
constexpr Int32 BFM_CORE_PAR1 = 2;
constexpr Int32 BFM_CORE_PAR2 = 3;

// Path kinds of GeGetC4DPath.
constexpr Int32 C4D_PATH_PREFS = 1;         // per-user writable folder
constexpr Int32 C4D_PATH_STARTUPWRITE = 9;  // temporary folder root

// File type and creator codes used when opening files.
constexpr Int32 FILE_TYPE_C4DC = 1127498819;
constexpr Int32 FILE_CREATOR_C4D1 = 1127498801;

// GeData types. Bool values are stored as DA_LONG. Custom data reports its custom type id.
constexpr Int32 DA_NIL = 0;
constexpr Int32 DA_LONG = 15;
constexpr Int32 DA_LLONG = 16;
constexpr Int32 DA_REAL = 19;
constexpr Int32 DA_VECTOR = 23;
constexpr Int32 DA_STRING = 130;
constexpr Int32 DA_FILENAME = 131;
constexpr Int32 DA_CONTAINER = 132;
constexpr Int32 DA_ALIASLINK = 133;

// Description data types (for description entries).
constexpr Int32 DTYPE_NONE = 0;
constexpr Int32 DTYPE_GROUP = 1;
constexpr Int32 DTYPE_STATICTEXT = 12;
constexpr Int32 DTYPE_LONG = DA_LONG;
constexpr Int32 DTYPE_REAL = DA_REAL;
constexpr Int32 DTYPE_VECTOR = DA_VECTOR;
constexpr Int32 DTYPE_STRING = DA_STRING;
constexpr Int32 DTYPE_FILENAME = DA_FILENAME;
constexpr Int32 DESC_NAME = 1;  // description entry: the shown name

// Custom data types.
constexpr Int32 CUSTOMDATATYPE_GRADIENT = 1000481;
constexpr Int32 CUSTOMDATATYPE_GRADIENT_LIBRARY = 1000480;
constexpr Int32 CUSTOMDATATYPE_SPLINE = 1009060;
constexpr Int32 CUSTOMDATATYPE_UNITSCALE = 200000275;

// Custom GUIs.
constexpr Int32 CUSTOMGUI_LINKBOX = 1009180;
constexpr Int32 CUSTOMGUI_TREEVIEW = 1000475;

// Object, tag and material type ids.
constexpr Int32 Opolygon = 5100;
constexpr Int32 Olight = 5102;
constexpr Int32 Ocamera = 5103;
constexpr Int32 Oinstance = 5126;
constexpr Int32 Onull = 5140;
constexpr Int32 Olayer = 1900010;
constexpr Int32 Tpoint = 5600;
constexpr Int32 Tpolygon = 5604;
constexpr Int32 Tphong = 1900020;
constexpr Int32 Ttexture = 5616;
constexpr Int32 Tuvw = 5671;
constexpr Int32 Ttargetexpression = 5676;
constexpr Int32 Mmaterial = 5703;
constexpr Int32 Xbitmap = 5833;
constexpr Int32 Xfusion = 1011128;
// Base classes for IsInstanceOf.
constexpr Int32 Obase = 1900001;
constexpr Int32 Tbase = 1900002;
constexpr Int32 Mbase = 1900003;
constexpr Int32 Xbase = 1900004;
constexpr Int32 Lbase = 1900005;
// The document and the view.
constexpr Int32 Tdocument = 1900030;
constexpr Int32 Dbasedraw = 1900031;
// Settings instance kinds of a document.
constexpr Int32 DOCUMENTSETTINGS_DOCUMENT = 2;
constexpr Int32 DOCUMENT_DOCUNIT = 2117;

// Node bits (GetBit/SetBit/DelBit take a mask).
constexpr Int32 BIT_ACTIVE = 1 << 1;
constexpr Int32 BIT_OPEN = 1 << 2;
constexpr Int32 BIT_BIT5 = 1 << 5;  // free for plug-in use (the instance tree's row selection)
