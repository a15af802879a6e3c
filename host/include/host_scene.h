// The control API of the headless host for documents as a user handles them: File > Open and
// File > Merge through the registered scene loaders, and the host's own document file (JSON) with
// a printable object tree. Used by the host program and the tests.
//
// File > Open / Merge (OpenSceneFile):
//   0. A relative path is made absolute: loaders get the file's full path.
//   1. The first kProbeSize bytes of the file are read (fewer for a shorter file); a file that does
//      not open, or a path that is not a regular file (a folder, a FIFO, a device), ends with
//      FILEERROR::OPEN and a note that says what the path is.
//   2. The registered scene loaders are asked in registration order (Identify with the name and the
//      probe); the first that claims the file loads it. None: FILEERROR::UNKNOWN_VALUE.
//   3. Open: a new document D (not in the document list) named after the file (its last component)
//      with the file's folder as its path. Merge: D is the active document.
//   4. Load(node, name, D, flags) runs on a worker thread while the main thread runs the host's
//      main-thread jobs (loadOnWorker), or on the calling thread. Flags: OBJECTS | MATERIALS |
//      DIALOGSALLOWED | PROGRESSALLOWED, plus MERGESCENE (32) for a merge.
//   5. Open: the answer NONE inserts D into the document list and makes it active; USERBREAK (-8)
//      drops D silently (the loader put the scene elsewhere); any other answer drops D and records
//      a note. Merge never drops D. Links to a dropped D read null.
//   OpenSceneFile must be called on the main thread while a host session runs.
//
// Document file: a JSON object
//   {"format": "vorpa-host-document", "version": 1, "name": ..., "path": ...,
//    "settings": <container>, "layers": [...], "materials": [...], "objects": [...]}
// where an object is {"ref", "type", "name", "position", "rotation", "scale", "editorMode",
// "renderMode", "layer" (ref or null), "data": <container>, "tags": [...], "children": [...]} and
// a tag, material or layer is {"ref", "type", "name", "data"}. A polygon object also holds
// "points" (x, y, z of each point), "polygons" (the four corners of each polygon, point numbers)
// and, once the phong break command marked edges, "phongBreaks" (the edge bits of each polygon);
// a UVW tag holds "uvw" (u, v, w of the four corners of each polygon). These are flat lists of
// numbers, written on one line each. A corner that is not one of the object's points, phong
// breaks that are not one per polygon, or a UVW tag whose sets of corners are not one per polygon
// of its object (none on other objects) refuse the file, and such a document is not saved
// either. A material also lists the channels
// that hold data, "channels": [{"id", "data": <container>}]. A container is a list of entries
// {"id", "type", "value"} in stored order; type is one of "none", "int32", "int64", "float",
// "vector", "string", "filename", "container", "link" (value: the ref of an atom of the same
// document, or null) and "unitscale" ({"scale", "unit"}). A float (a value, a vector component or
// a unit scale) that is not a finite number is the text "nan", "inf" or "-inf". Other custom data
// is written as
// {"type": "custom", "value": <custom type id>} and skipped when read. Registered plug-in tags
// are made through their allocator (Init), then their data is replaced by the file's. Layers and
// shaders keep the nodes below them under "children" (layers in layers, shaders in shaders).
// A document file is outside input: a value of the wrong kind, a number out of its range or
// nesting deeper than kMaxFileNesting levels (objects, node children, container entries; the top
// level is 1) refuses the whole file. A document that nests deeper is not saved either.
#pragma once

#include <string>

#include "c4d.h"

namespace vorpa::host {

constexpr Int32 kProbeSize = 1024;

struct OpenOptions {
  bool merge = false;
  bool loadOnWorker = true;
};

struct OpenResult {
  FILEERROR error = FILEERROR::NONE;
  Int32 loaderId = 0;                // the loader that claimed the file, 0 when none did
  BaseDocument* document = nullptr;  // the active document afterwards
  std::string reason;  // why the file did not open (FILEERROR::OPEN), the system's words
};

OpenResult OpenSceneFile(const std::string& path, const OpenOptions& options = {});

// The claiming step of File > Open alone: the id of the registered scene loader that claims the file, or
// 0 with *error FILEERROR::OPEN (the file does not open; *reason says why) or UNKNOWN_VALUE (no
// loader claims it).
Int32 IdentifySceneFile(const std::string& path, FILEERROR* error = nullptr,
                        std::string* reason = nullptr);

// What the path names when that is not a regular file: "a folder", "a FIFO", "a device", "a
// socket"; "" for a regular file (also behind a symbolic link) and for a path that does not exist.
// A scene file is a regular file: File > Open refuses anything else without waiting on it, and the
// host program says so before it hands such a path to a command.
std::string NonRegularFileKind(const std::string& path);

// A temporary that a killed host left beside a file it replaces (documents, preferences) is removed
// by a later write into that folder only when it carries this system's mark, its process no longer
// exists and it is at least this old (by its modification time).
constexpr long kStaleTemporarySeconds = 3600;

// Writes the document as JSON beside the file and renames it over the file, so that a failed save
// leaves the old file whole. False (and *error: "cannot write <path>: <reason>") when the file
// cannot be written or the document nests deeper than a document file may hold.
bool SaveDocumentFile(BaseDocument* doc, const std::string& path, std::string* error = nullptr);
// The document file's text; "" (and *error) when the document nests too deep.
std::string DocumentToJson(BaseDocument* doc, int indent = 2, std::string* error = nullptr);
// Reads a document file into a new document (not inserted into the document list). Null (and
// *error) on a missing file, one that is not a regular file (never waiting on a FIFO) or malformed
// content.
BaseDocument* LoadDocumentFile(const std::string& path, std::string* error = nullptr);
BaseDocument* DocumentFromJson(const std::string& json, std::string* error = nullptr);

// Why a save that replaces only saved documents leaves the file at path alone: "" when nothing is
// there or when it is a document file of this host (one cut short after its start included);
// otherwise the reason: "it is a FIFO" (as NonRegularFileKind), "it is a link to nothing", "it
// cannot be read: <reason>" or "it is not a saved document" (a scene file, any other file).
std::string DocumentFileRefusal(const std::string& path);

// The object tree, one line per object: two blanks per level, the name, the type in parentheses
// and the tags in brackets; a polygon object adds its point and polygon counts, an instance the
// name of the object it links (or "none"), e.g. "  Walls (Polygon) [Phong, UVW] points=8
// polygons=6" and "  Copy (Instance) link="Walls"". The first line names the document:
// "Document: <name>".
std::string ObjectTree(BaseDocument* doc);

}  // namespace vorpa::host
