/*
 * Escapes text for use in addresses, splits an address into its parts, and decides whether a
 * numeric address lies on the public internet. The three jobs share small byte tests but no state,
 * and each works on its arguments alone. parse_url does no unescaping, so the parts hold the text
 * as it was given, apart from the lower-cased scheme and host. is_public_address takes numeric
 * text and looks up no names.
 */
#include "engine/net/url.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

namespace eng {

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

// Spelled out as ASCII ranges so that the locale has no say and bytes of multi-byte UTF-8
// characters do not count as letters.
bool is_alnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool is_unreserved(unsigned char c) {
  return is_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
// "%" is not in this list, so encode_uri has to decide about it separately.
bool is_reserved(unsigned char c) {
  return std::string_view(":/?#[]@!$&'()*+,;=").find(static_cast<char>(c)) !=
         std::string_view::npos;
}
bool is_hex(unsigned char c) {
  return std::isxdigit(c) != 0;
}

// Each half of the byte picks one digit: 0xE5 gives 14 and 5, so "%E5".
void append_escaped(std::string& out, unsigned char c) {
  out += '%';
  out += hex_digits[c >> 4];
  out += hex_digits[c & 15];
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::string percent_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (is_unreserved(c))
      out += static_cast<char>(c);
    else
      append_escaped(out, c);
  }
  return out;
}

std::string encode_uri(std::string_view uri) {
  std::string out;
  out.reserve(uri.size());
  for (size_t i = 0; i < uri.size(); ++i) {
    auto c = static_cast<unsigned char>(uri[i]);
    // The bound keeps both look-ahead reads inside the text. In "100%" nothing follows, so the
    // sign becomes "%25". In "%20" just the sign is copied here; its two digits pass as unreserved
    // characters on the next turns.
    bool triplet = c == '%' && i + 2 < uri.size() && is_hex(uri[i + 1]) && is_hex(uri[i + 2]);
    if (is_unreserved(c) || is_reserved(c) || triplet)
      out += static_cast<char>(c);
    else
      append_escaped(out, c);
  }
  return out;
}

bool is_safe_name(std::string_view name) {
  // The length test comes first because all_of is true for an empty range.
  if (name.empty() || name.size() > 64) return false;
  return std::all_of(name.begin(), name.end(),
                     [](unsigned char c) { return is_alnum(c) || c == '_' || c == '-'; });
}

// Cuts the text from the left up to the authority, then from the right: fragment before query, and
// what remains is the path. A failure at any point returns nullopt, not a half-filled result.
std::optional<UrlParts> parse_url(std::string_view url) {
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f || c == '\\') return std::nullopt;

  UrlParts p;
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view scheme = url.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return std::nullopt;
  for (unsigned char c : scheme)
    if (!is_alnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  p.scheme = lower(scheme);
  std::string_view rest = url.substr(colon + 1);

  if (rest.starts_with("//")) {
    p.has_authority = true;
    rest.remove_prefix(2);
    size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    // The delimiter stays at the front of `rest`, since the steps below need to see "?" or "#".
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
      p.userinfo = std::string(authority.substr(0, at));
      authority.remove_prefix(at + 1);
    }
    // The port follows the last ":" outside IPv6 brackets.
    size_t port_colon = authority.rfind(':');
    // In "[::1]" the last colon comes before the bracket and belongs to the address; in "[::1]:80"
    // it comes after and starts the port.
    size_t bracket = authority.rfind(']');
    if (port_colon != std::string_view::npos &&
        (bracket == std::string_view::npos || port_colon > bracket)) {
      std::string_view digits = authority.substr(port_colon + 1);
      authority = authority.substr(0, port_colon);
      // "host:" with nothing after the colon is accepted and leaves the port at -1.
      if (!digits.empty()) {
        // Five digits reach at most 99999, so the sum below cannot overflow an int before the
        // range check.
        if (digits.size() > 5) return std::nullopt;
        int port = 0;
        for (unsigned char c : digits) {
          if (!std::isdigit(c)) return std::nullopt;
          port = port * 10 + (c - '0');
        }
        if (port > 65535) return std::nullopt;
        p.port = port;
      }
    }
    p.host = lower(authority);
  }

  // The fragment goes first because it may itself hold a "?": "/a#b?c" has the fragment "b?c" and
  // no query.
  size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    p.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    p.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  p.path = std::string(rest);
  return p;
}

namespace {

bool public_v4(const uint8_t* a) {
  // The first octet becomes the highest byte, which is the form the table below uses.
  const uint32_t ip = uint32_t(a[0]) << 24 | uint32_t(a[1]) << 16 | uint32_t(a[2]) << 8 | a[3];
  struct Block {
    uint32_t base;
    int bits;
  };
  // `bits` is the prefix length and must be from 1 to 32, as 0 would shift a 32-bit value by 32.
  static constexpr Block closed[] = {
      {0x00000000, 8},   // 0/8 "this network" (0.0.0.0 reaches this host)
      {0x0A000000, 8},   // 10/8 private
      {0x64400000, 10},  // 100.64/10 shared by carrier NAT
      {0x7F000000, 8},   // 127/8 loopback
      {0xA9FE0000, 16},  // 169.254/16 link-local
      {0xAC100000, 12},  // 172.16/12 private
      {0xC0A80000, 16},  // 192.168/16 private
      {0xE0000000, 3},   // 224/4 multicast and 240/4 reserved
  };
  for (const Block& b : closed)
    if ((ip ^ b.base) >> (32 - b.bits) == 0) return false;
  return true;
}

}  // namespace

bool is_public_address(std::string_view ip) {
  // inet_pton needs a terminated string, which a string_view does not promise.
  std::string text(ip);
  std::array<uint8_t, 16> a{};
  if (inet_pton(AF_INET, text.c_str(), a.data()) == 1) return public_v4(a.data());
  if (inet_pton(AF_INET6, text.c_str(), a.data()) != 1) return false;
  // Tests the half-open byte range from `from` up to but not including `to`.
  auto zeros = [&](int from, int to) {
    return std::all_of(a.begin() + from, a.begin() + to, [](uint8_t b) { return b == 0; });
  };
  // IPv4 carried inside: ::ffff:a.b.c.d, ::a.b.c.d and 64:ff9b::a.b.c.d.
  if (zeros(0, 10) && a[10] == 0xff && a[11] == 0xff) return public_v4(&a[12]);
  if (zeros(0, 12)) return !zeros(12, 15) && public_v4(&a[12]);  // not :: nor ::1
  if (a[0] == 0x00 && a[1] == 0x64 && a[2] == 0xff && a[3] == 0x9b && zeros(4, 12))
    return public_v4(&a[12]);
  // The mask ignores the lowest bit, so a first byte of 0xfc or 0xfd matches.
  if ((a[0] & 0xfe) == 0xfc) return false;                  // fc00::/7 unique local
  if (a[0] == 0xfe && (a[1] & 0x80) == 0x80) return false;  // fe80::/10 link, fec0::/10 site
  if (a[0] == 0xff) return false;                           // ff00::/8 multicast
  return true;
}

}  // namespace eng
