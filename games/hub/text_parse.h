// Strict readers for the texts that come from outside the program: host
// answers and stored array pieces. Each gives nothing rather than a guess,
// so a garbled text is dropped instead of being half-read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hub {

/// "true" or "false" in any letter case, nothing around them.
std::optional<bool> parse_truth(std::string_view text);
/// A decimal integer with an optional sign that fits in 32 bits; no blanks.
std::optional<int32_t> parse_int32(std::string_view text);
/// A decimal or exponent number as to_text(float) writes it ("1.5", "-2e-05", "inf").
std::optional<float> parse_float(std::string_view text);
/// The shortest text that reads back as exactly `value`.
std::string to_text(float value);

}  // namespace hub
