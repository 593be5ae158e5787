// StateFields: what a component shows of itself in its node's entry of a
// state dump (the program's --dump-state), for checks from outside that
// need a value no node shows, such as the computer's difficulty. A
// component adds them in Component::state_fields, under names of its own.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace eng {

class StateFields {
 public:
  using Value = std::variant<bool, int64_t, double, std::string>;

  /// Adds a truth, a whole number, a number or a text.
  template <class T>
  void add(std::string name, const T& value) {
    if constexpr (std::is_same_v<T, bool>)
      fields_.emplace_back(std::move(name), value);
    else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
      fields_.emplace_back(std::move(name), static_cast<int64_t>(value));
    else if constexpr (std::is_floating_point_v<T>)
      fields_.emplace_back(std::move(name), static_cast<double>(value));
    else
      fields_.emplace_back(std::move(name), std::string(value));
  }

  const std::vector<std::pair<std::string, Value>>& fields() const { return fields_; }

 private:
  std::vector<std::pair<std::string, Value>> fields_;
};

}  // namespace eng
