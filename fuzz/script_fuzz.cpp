// Scripts and recordings (--script, --replay) are files from outside: any
// text must parse or be refused with a line number, never crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/script.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto script = app::parse_script(text, error);
  FUZZ_CHECK(script.has_value() || !error.empty());
  if (script)
    for (const app::ScriptEvent& e : script->events) FUZZ_CHECK(e.line >= 1);
  return 0;
}
