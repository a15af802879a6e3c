// Thin wrappers through which the module reaches the host for undo steps, binary files, the file
// dialog, the selected objects, message boxes, and the two services of long loops: CheckUserBreak
// (Esc with a confirmation) and SetProgress (a percentage in the status bar). Each wrapper fixes
// the host constants the module always uses; none keeps state.
#pragma once

#include "c4d.h"

// Undo steps (the caller has opened the undo group). Each answers the host's result; false without
// a document.
Bool AddUndoDelete(BaseDocument* doc, BaseList2D* op);  // before op is removed
Bool AddUndoNew(BaseDocument* doc, BaseList2D* op);     // after op was inserted
Bool AddUndoChange(BaseDocument* doc, BaseList2D* op);  // before op is changed

// Opens a binary file without an error dialog of the host, with little-endian reads and the type
// and creator codes 'C4DC' / 'C4D1'.
[[nodiscard]] Bool OpenFileRead(BaseFile* file, const Filename& name);
[[nodiscard]] Bool OpenFileWrite(BaseFile* file, const Filename& name);
// Moves to an absolute byte position.
[[nodiscard]] Bool FileSeek(BaseFile* file, Int64 position);
// The file's current FILEERROR value (0 when none).
[[nodiscard]] Int32 FileGetError(BaseFile* file);
// The host's file dialog for scenes; true when the user chose a file, which is then in name.
[[nodiscard]] Bool SelectFileToOpen(Filename& name, const String& title);

// The selected objects of doc without those below another selected object, in a new array that
// the caller frees; null without a document or when the array cannot be made.
AtomArray* SelectedObjects(BaseDocument* doc);
// True when doc has at least one selected object.
Bool HasSelectedObject(BaseDocument* doc);

// Message boxes with an OK button and a stop, exclamation or information icon.
void ErrorDialog(const String& text);
void WarningDialog(const String& text);
void InfoDialog(const String& text);

// Store a gradient (custom data 1000481) or a spline (custom data 1009060) under a one-level
// parameter id in the object's data container. Each answers the host's result; false without an
// object.
[[nodiscard]] Bool SetGradientParameter(BaseList2D* op, Int32 id, const Gradient& gradient);
[[nodiscard]] Bool SetSplineParameter(BaseList2D* op, Int32 id, const SplineData& spline);

// Host String keys of the module's indexes by name: hashed over every code point, equal when
// their code points are.
struct StringKeyHash {
  size_t operator()(const String& key) const;
};
struct StringKeyEqual {
  bool operator()(const String& a, const String& b) const { return a.Compare(b) == 0; }
};

// True when the user pressed Esc and confirmed the question of string 14000 with Yes.
[[nodiscard]] Bool CheckUserBreak();
// Shows done / total as a percentage (truncated) in the status bar. A total of 0 or less shows 0.
void SetProgress(Int32 done, Int32 total);
