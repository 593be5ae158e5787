// The feed's XML is downloaded over plain HTTP: any bytes are read within
// the caps or refused with a reason, and the feed's paths select safely.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/net/xml.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  eng::XmlParse p = eng::parse_xml(text);
  FUZZ_CHECK(p.ok == p.error.empty());
  if (!p.ok) return 0;
  for (const char* path : {"/xml/app", "xml/appStart", "xml/appExit", "xml", "/", "xml//app"})
    for (const eng::XmlElement* e : p.document.select(path)) {
      FUZZ_CHECK(e != nullptr);
      (void)e->child_text("name");
      (void)e->child_text("link");
      (void)e->attribute("id");
      (void)e->select("icon");
    }
  return 0;
}
