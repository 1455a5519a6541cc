// Fuzz target for the headless runner's key-script reader: whatever bytes arrive, the reader
// either returns well-formed script items or throws KeyScriptError with a message. Any other
// exception, a crash, or an item outside its documented range is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/headless/key_script.h"

namespace {

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "key_script_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  try {
    for (const fd::ScriptItem& item : fd::ParseKeyScript(json)) {
      if (item.kind == fd::ScriptItem::Kind::kIdle) {
        if (item.idlePolls < 0 || item.idlePolls > fd::kMaxIdleFrames * fd::kPollsPerIdleFrame ||
            item.idlePolls % fd::kPollsPerIdleFrame != 0) {
          Finding("idle item out of range");
        }
      } else if (item.kind == fd::ScriptItem::Kind::kKey) {
        const fd::KeyPress& key = item.key;
        const bool character = key.code != 0 && key.scan == 0 && !key.isBreak;
        const bool extended = key.code == 0 && key.scan != 0 && !key.isBreak;
        const bool breakKey = key.code == 0 && key.scan == 0 && key.isBreak;
        if (!character && !extended && !breakKey) Finding("key item that is no key press");
      } else if (item.kind == fd::ScriptItem::Kind::kAwait) {
        if (item.awaitScreen != fd::ScreenKind::kText &&
            item.awaitScreen != fd::ScreenKind::kGraphics) {
          Finding("await item for no screen");
        }
      } else {
        Finding("item of no known kind");
      }
    }
  } catch (const fd::KeyScriptError& error) {
    if (std::string_view(error.what()).empty()) Finding("error without a message");
  }
  return 0;
}
