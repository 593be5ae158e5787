// UTF-8, the encoding of every text the games show and store.
#pragma once

#include <string>
#include <string_view>

namespace eng {

/// Decodes UTF-8; invalid bytes, overlong forms and surrogates become U+FFFD.
std::u32string utf8_to_u32(std::string_view utf8);

}  // namespace eng
