// URL text helpers: percent-encoding, the names the network layer accepts
// inside an address, and a small parser for the parts the checks look at.
//
// Encoding works on UTF-8 bytes. Everything here is pure and never throws.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace eng {

/// Encodes one path segment or query value: letters, digits and "-._~" are
/// kept, every other byte becomes %XX (upper-case hex). "a b/图" ->
/// "a%20b%2F%E5%9B%BE".
std::string percent_encode(std::string_view text);

/// Encodes a whole address: characters a URI allows (unreserved and the
/// reserved ":/?#[]@!$&'()*+,;=") are kept, as is a "%" that already starts
/// a %XX triplet, so encoding twice changes nothing; every other byte
/// (space, non-ASCII, quotes, "<>\\^`{|}", a lone "%") becomes %XX.
std::string encode_uri(std::string_view uri);

/// True for [A-Za-z0-9_-]{1,64}: the only picture names put into an address,
/// so a name from a download can never change the path ("..", "/", "?").
bool is_safe_name(std::string_view name);

struct UrlParts {
  std::string scheme;  ///< lower-case, without ":"
  std::string userinfo;
  std::string host;  ///< lower-case; brackets kept for IPv6
  int port = -1;     ///< -1 when none is given
  std::string path;
  std::string query;  ///< without "?"
  std::string fragment;
  bool has_authority = false;  ///< "//" followed the scheme
};

/// Splits an absolute URL ("scheme:[//[userinfo@]host[:port]]path[?query][#fragment]").
/// Nullopt when there is no valid scheme, the port is not a number up to
/// 65535, or the text holds spaces, control bytes or backslashes (which
/// browsers read as "/", so a check on the parts would be fooled).
std::optional<UrlParts> parse_url(std::string_view url);

/// True for an IPv4 or IPv6 address (as text, no brackets) that stands for
/// a host on the internet; false for unspecified, loopback, private,
/// shared (carrier NAT), link-local, site-local, multicast and reserved
/// ones, for IPv4 inside IPv6 (mapped, compatible, NAT64) judged as IPv4,
/// and for a text that is no address.
bool is_public_address(std::string_view ip);

}  // namespace eng
