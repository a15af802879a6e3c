// A tiny module for the host's own tests: it reports what the host asks of it on the console
// ("fake <name>: ..."), so that tests can see the order of the host's calls into modules.
#include <cstdint>
#include <cstdio>
#include <string>

#include "c4d.h"

namespace {

constexpr Int32 kCommandId = 1990101;
constexpr Int32 kMessagePluginId = 1990102;
constexpr Int32 kTagId = 1990103;
constexpr Int32 kPostEventMessage =
    1990110;  // plug-in message: post core message (data = Int32* id)
constexpr Int32 kReportPathMessage = 1990111;  // plug-in message: print GeGetPluginPath()
constexpr Int32 kReportStringMessage =
    1990112;                               // plug-in message: print GeLoadString(*(Int32*)data)
constexpr Int32 kCoreBroadcast = 1990120;  // core message answered by a broadcast of 1990121
constexpr Int32 kBroadcastAnswer = 1990121;

std::string Name() {
  const String folder = GeGetPluginPath().GetFileString();
  return folder.IsEmpty() ? std::string("?") : folder.GetUtf8();
}

void Say(const std::string& text) {
  const std::string line = "fake " + Name() + ": " + text;
  ApplicationOutputLine(line.c_str(), "fake_module", __LINE__);
}

class FakeCommand : public CommandData {
 public:
  Bool Execute(BaseDocument* doc) override {
    Say(std::string("execute begin ") + (doc ? "with document" : "without document"));
    SpecialEventAdd(kCoreBroadcast, 7, 8);
    Say("execute end");
    return true;
  }
};

class FakeMessages : public MessageData {
 public:
  Bool CoreMessage(Int32 id, const BaseContainer& bc) override {
    Say("core " + std::to_string(id) + " " + std::to_string(bc.GetInt64(BFM_CORE_PAR1)) + " " +
        std::to_string(bc.GetInt64(BFM_CORE_PAR2)));
    if (id == kCoreBroadcast) GePluginMessage(kBroadcastAnswer, nullptr);
    return true;
  }
};

class FakeTag : public TagData {
 public:
  Bool Init(GeListNode* node) override {
    static_cast<BaseList2D*>(node)->GetDataInstance()->SetBool(1000, true);
    return true;
  }
  static NodeData* Alloc() { return NewObjClear<FakeTag>(); }
};

}  // namespace

Bool PluginStart() {
  Say("start");
  if (!RegisterTagPlugin(kTagId, "Fake Tag", 0, FakeTag::Alloc, "tfaketag", nullptr, 0)) {
    Say("tag refused");
    return false;
  }
  if (!RegisterCommandPlugin(kCommandId, "Fake Command", 0, nullptr, "help",
                             NewObjClear<FakeCommand>())) {
    Say("command refused");
    return false;
  }
  if (!RegisterMessagePlugin(kMessagePluginId, "", 0, NewObjClear<FakeMessages>())) {
    Say("message plug-in refused");
    return false;
  }
  return true;
}

void PluginEnd() {
  Say("end");
}

Bool PluginMessage(Int32 id, void* data) {
  switch (id) {
    case 0:
      Say("message 0");
      if (data) *static_cast<Int32*>(data) = 777;
      return true;
    case 1: Say("message 1"); return g_resource.Init();
    case kPostEventMessage: SpecialEventAdd(data ? *static_cast<Int32*>(data) : 0); return true;
    case kReportPathMessage: Say("path " + GeGetPluginPath().GetUtf8()); return true;
    case kReportStringMessage:
      Say("string " + GeLoadString(data ? *static_cast<Int32*>(data) : 0).GetUtf8());
      return true;
    default: Say("message " + std::to_string(id)); return id == 1001188 || id == kBroadcastAnswer;
  }
}
