// Digest: one 64-bit fingerprint of a running world, so two runs that
// should go alike can be compared in one number. It covers what decides how
// a run goes on: the scene, the clock, the random generator's next draw,
// every node's name, tag, activity, exact transform and text (but for the
// subtrees marked decor, which only draw), the stored values and the host
// calls. The program prints it with --verbose, and each
// game's golden test pins the digest its seeded scenario ends on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace eng {

class World;

/// 64-bit FNV-1a over bytes fed in order.
class Digest {
 public:
  void bytes(const void* p, size_t n);
  /// A text and a terminator, so "ab"+"c" differs from "a"+"bc".
  void text(std::string_view s);
  /// The object's bytes as they lie in memory (plain values only).
  template <class T>
  void pod(const T& v) {
    bytes(&v, sizeof v);
  }
  uint64_t value() const { return h_; }

 private:
  uint64_t h_ = 1469598103934665603ull;
};

/// The digest of `w` as it stands; reading it draws nothing and changes nothing.
uint64_t world_digest(World& w);
/// The same as 16 hex digits, as golden tests pin it and --verbose prints it.
std::string world_digest_hex(World& w);

}  // namespace eng
