// Small object trees for the tests of the cleaner and the sorter: objects made with the host's API
// and inserted as last children, tags, and a compact text of a tree to compare with.
#pragma once

#include <string>

#include "c4d.h"
#include "host_runtime.h"

namespace hierarchy_test {

// A new object of the type named name, as the last child of parent (parent null: at the end of
// the document's top level). A polygon object gets `points` points and one polygon per three.
inline BaseObject* Add(BaseDocument* doc, BaseObject* parent, Int32 type, const char* name,
                       Int32 points = 0) {
  BaseObject* op = nullptr;
  if (type == Opolygon)
    op = PolygonObject::Alloc(points, points / 3);
  else
    op = BaseObject::Alloc(type);
  if (op == nullptr) return nullptr;
  op->SetName(String(name));
  if (parent != nullptr)
    op->InsertUnderLast(parent);
  else
    doc->InsertObject(op, nullptr, static_cast<BaseObject*>(doc->GetObjectRoot()->GetLast()));
  return op;
}

inline BaseObject* Null(BaseDocument* doc, BaseObject* parent, const char* name) {
  return Add(doc, parent, Onull, name);
}

inline BaseTag* Tag(BaseObject* op, Int32 type) {
  return op->MakeTag(type);
}

// The tree below op as text: "name(child,child(grandchild))"; a name alone for no children.
inline std::string Shape(const BaseObject* op) {
  std::string text = op->GetName().GetUtf8();
  if (op->GetDown() == nullptr) return text;
  text += "(";
  for (const BaseObject* child = op->GetDown(); child != nullptr; child = child->GetNext()) {
    if (child != op->GetDown()) text += ",";
    text += Shape(child);
  }
  return text + ")";
}

// The document's top level as text: "a,b(c)".
inline std::string TopLevel(BaseDocument* doc) {
  std::string text;
  for (BaseObject* op = doc->GetFirstObject(); op != nullptr; op = op->GetNext()) {
    if (!text.empty()) text += ",";
    text += Shape(op);
  }
  return text;
}

// The undo steps recorded, as text: "start", "delete:Name", "change:Name", "new:Name", "end".
inline std::string UndoSteps() {
  std::string text;
  for (const vorpa::host::UndoStep& step : vorpa::host::Recorded().undo) {
    if (!text.empty()) text += " ";
    switch (step.kind) {
      case vorpa::host::UndoKind::Start: text += "start"; break;
      case vorpa::host::UndoKind::End: text += "end"; break;
      case vorpa::host::UndoKind::Add:
        text += step.type == UNDOTYPE::DELETEOBJ ? "delete:"
                : step.type == UNDOTYPE::CHANGE  ? "change:"
                : step.type == UNDOTYPE::NEWOBJ  ? "new:"
                                                 : "other:";
        text += step.name;
        break;
    }
  }
  return text;
}

}  // namespace hierarchy_test
