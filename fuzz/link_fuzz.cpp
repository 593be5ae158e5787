// Links come from the feed: only a store page with an app id, or an https
// link to an allow-listed store host, is ever let through; the URL helpers
// keep their promises on any text.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/net/open_url.h"
#include "engine/net/url.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view url(reinterpret_cast<const char*>(data), size);
  eng::UrlCheck c = eng::check_url(url);
  switch (c.kind) {
    case eng::UrlKind::store_page:
      FUZZ_CHECK(url.starts_with("market://details?"));
      FUZZ_CHECK(!c.app_id.empty());
      break;
    case eng::UrlKind::web: {
      auto parts = eng::parse_url(url);
      FUZZ_CHECK(parts && parts->scheme == "https" && parts->host == "play.google.com");
      FUZZ_CHECK(parts->userinfo.empty() && (parts->port == -1 || parts->port == 443));
      break;
    }
    case eng::UrlKind::refused:
      FUZZ_CHECK(!c.reason.empty());
      break;
  }
  std::string once = eng::encode_uri(url);
  FUZZ_CHECK(eng::encode_uri(once) == once);
  std::string part = eng::percent_encode(url);
  for (size_t i = 0; i < part.size(); ++i)
    if (part[i] == '%')
      FUZZ_CHECK(i + 2 < part.size() && std::isxdigit(static_cast<unsigned char>(part[i + 1])) &&
                 std::isxdigit(static_cast<unsigned char>(part[i + 2])));
    else
      FUZZ_CHECK(std::isalnum(static_cast<unsigned char>(part[i])) ||
                 std::string_view("-._~").find(part[i]) != std::string_view::npos);
  if (eng::is_safe_name(url)) FUZZ_CHECK(part == url);
  (void)eng::is_public_address(url);
  return 0;
}
