/*
 * Checks the address helpers and the opener built on them, mostly with tables of an input and its
 * expected outcome. The encoding, name, parsing and address tests call pure functions. The opener
 * tests need a World: one records what would be opened, the other starts a real script and reads
 * back the arguments it received. Accepted and refused neighbours stand side by side in the
 * tables, so a rule that grows too wide or too narrow fails a row.
 */
#include "engine/net/url.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/core/world.h"
#include "engine/net/open_url.h"

namespace eng {
namespace {

// Reserved characters are escaped here too, since inside a component they are data. "图标" is two
// characters of three UTF-8 bytes each, hence six triplets.
TEST(PercentEncoding, ComponentsKeepOnlyUnreservedCharacters) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"star_jump-2", "star_jump-2"},
      {"my icon", "my%20icon"},
      {"图标", "%E5%9B%BE%E6%A0%87"},
      {"a/b?c#d&e=f", "a%2Fb%3Fc%23d%26e%3Df"},
      {"../x", "..%2Fx"},
      {"-._~", "-._~"},
      {"100%", "100%25"},
      {"a+b", "a%2Bb"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(percent_encode(c.in), c.out) << c.in;
}

TEST(PercentEncoding, WholeAddressesKeepReservedCharactersAndEncodeOnce) {
  // The base holds nothing that needs escaping, so any difference in a row comes from its tail.
  const std::string base = "http://127.0.0.1:8787/content/CrossPromotionKestrel/Android/icons/";
  struct Case {
    std::string in, out;
  } cases[] = {
      {base + "my icon.png", base + "my%20icon.png"},
      {base + "星河.png", base + "%E6%98%9F%E6%B2%B3.png"},
      {base + "a?b=c&d=e#f", base + "a?b=c&d=e#f"},
      {base + "[x]@!$'()*+,;=:", base + "[x]@!$'()*+,;=:"},
      {base + "my%20icon.png", base + "my%20icon.png"},
      {base + "100%.png", base + "100%25.png"},
      {base + "a\"<>\\^`{|}.png", base + "a%22%3C%3E%5C%5E%60%7B%7C%7D.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(encode_uri(c.in), c.out);
    // Encoding the expected output again must leave it alone, which shows that its triplets are
    // not escaped a second time.
    EXPECT_EQ(encode_uri(c.out), c.out);
  }
}

TEST(SafeNames, OnlyShortNamesOfLettersDigitsDashAndUnderscore) {
  for (std::string_view ok : {"a", "star_jump-2", "ABC123"}) EXPECT_TRUE(is_safe_name(ok)) << ok;
  // 64 characters is the longest name allowed; the 65 below is the first length refused.
  EXPECT_TRUE(is_safe_name(std::string(64, 'a')));
  // "%41" would decode to a plain letter but is refused, as names are judged by the characters
  // they hold.
  for (std::string_view bad : {"", "my icon", "星河", "..", "a/b", "a?b", "a#b", "a.png", "%41"})
    EXPECT_FALSE(is_safe_name(bad)) << bad;
  EXPECT_FALSE(is_safe_name(std::string(65, 'a')));
}

TEST(ParseUrl, SplitsTheParts) {
  auto p = parse_url("HTTPS://user@Play.Google.com:8443/store/apps?id=a.b#top");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->scheme, "https");
  EXPECT_EQ(p->userinfo, "user");
  EXPECT_EQ(p->host, "play.google.com");
  EXPECT_EQ(p->port, 8443);
  EXPECT_EQ(p->path, "/store/apps");
  EXPECT_EQ(p->query, "id=a.b");
  EXPECT_EQ(p->fragment, "top");

  // Whatever stands between "//" and "?" is the host, so "details" is not a path, and the path
  // here is empty.
  auto m = parse_url("market://details?id=com.x");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->host, "details");
  EXPECT_EQ(m->query, "id=com.x");
  auto v6 = parse_url("http://[::1]:80/");
  ASSERT_TRUE(v6);
  EXPECT_EQ(v6->host, "[::1]");
  EXPECT_EQ(v6->port, 80);

  // The rows fail at different steps: no colon, an empty scheme, a digit in front, a port past the
  // range, a letter in the port, and a space or backslash found by the first scan. 99999 has five
  // digits, so it passes the length test and fails the range test.
  for (std::string_view bad :
       {"", "no-scheme", "://x", "1http://x", "http://x:99999/", "http://x:8a/", "http://a b/",
        "https://evil.example\\@play.google.com/"})
    EXPECT_FALSE(parse_url(bad)) << bad;
}

// Puts each link through check_url and then through the opener, which must agree on its kind. Many
// refused rows carry the allowed host name somewhere other than the host: as userinfo, in the
// path, or as the front of a longer name.
TEST(UrlOpener, OnlyStorePagesAndAllowListedHttpsLinksAreOpened) {
  struct Case {
    std::string_view url;
    UrlKind kind;
    // Left out by rows that are not store pages, for which the check must give an empty id.
    std::string_view app_id = "";
  } cases[] = {
      {"market://details?id=com.arcade7.demo.star", UrlKind::store_page, "com.arcade7.demo.star"},
      {"market://details?id=abc", UrlKind::store_page, "abc"},
      {"market://details?hl=zh&id=a_b-c", UrlKind::store_page, "a_b-c"},
      {"market://details?id=", UrlKind::refused},
      {"market://details?hl=zh", UrlKind::refused},
      {"market://details?", UrlKind::refused},
      {"market://details?id=a b", UrlKind::refused},
      {"market://details?id=a;rm", UrlKind::refused},
      {"market://details?id=a%20b", UrlKind::refused},
      {"market://details?id=a#x", UrlKind::refused},
      {"market://search?q=x", UrlKind::refused},
      {"https://play.google.com/store/apps/details?id=a.b", UrlKind::web},
      {"https://PLAY.google.com", UrlKind::web},
      {"https://play.google.com:443/store", UrlKind::web},
      {"https://play.google.com:8443/store", UrlKind::refused},
      {"https://play.google.com.evil.example/", UrlKind::refused},
      {"https://play.google.com@evil.example/", UrlKind::refused},
      {"https://evil.example\\@play.google.com/", UrlKind::refused},
      {"https://evil.example/play.google.com", UrlKind::refused},
      {"https://play.google.com/a b", UrlKind::refused},
      {"http://play.google.com/store", UrlKind::refused},
      {"javascript:alert(1)", UrlKind::refused},
      {"file:///etc/passwd", UrlKind::refused},
      {"intent://details?id=a#Intent;scheme=market;end", UrlKind::refused},
      {"", UrlKind::refused},
  };
  World w;
  w.log().silence();
  // With spawning off, the outcome is read from the return value, the opened() record, the handler
  // and the log.
  UrlOpener opener(w, {.spawn = false});
  std::vector<std::string> store_pages;
  // The id arrives as a view, so it is copied into a string that outlives the call.
  opener.set_store_page_handler(
      [&](std::string_view id, std::string_view) { store_pages.emplace_back(id); });
  std::vector<std::string> expected_pages;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    UrlCheck check = check_url(c.url);
    EXPECT_EQ(check.kind, c.kind);
    EXPECT_EQ(check.app_id, c.app_id);
    // A reason must be present exactly when the link is refused.
    EXPECT_EQ(check.reason.empty(), c.kind != UrlKind::refused);
    EXPECT_EQ(opener.open(c.url), c.kind != UrlKind::refused);
    // Refused links are recorded as well, so the newest entry belongs to this row whatever its
    // kind.
    EXPECT_EQ(opener.opened().back().url, c.url);
    EXPECT_EQ(opener.opened().back().kind, c.kind);
    if (c.kind == UrlKind::store_page) expected_pages.emplace_back(c.app_id);
    if (c.kind == UrlKind::refused) {
      EXPECT_TRUE(w.log().contains(std::string("link refused: ") + std::string(c.url)));
    }
  }
  // Comparing whole lists shows that the handler ran once for each store page, in order, and for
  // no other row.
  EXPECT_EQ(store_pages, expected_pages);
  EXPECT_EQ(opener.opened().size(), std::size(cases));
}

TEST(UrlOpener, TheProgramGetsTheLinkAsItsOneArgumentWithNoShellBetween) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's directory.
  fs::path dir = fs::temp_directory_path() / ("open_url_test-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::path script = dir / "fake-open", out = dir / "args", pwned = dir / "pwned";
  // The script writes the argument count and then each argument on its own line. It fills a
  // temporary name and renames it, so the wait below cannot see `out` while it is half written.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << out.string()
                        << ".tmp\"\nmv \"" << out.string() << ".tmp\" \"" << out.string() << "\"\n";
  // Without the execute permission the script could not be started as a program.
  fs::permissions(script, fs::perms::owner_all);

  World w;
  w.log().silence();
  UrlOpener opener(w, {.program = script.string()});
  // Would run a command if a shell ever saw it; $IFS stands in for a space.
  std::string link = "https://play.google.com/store?id=a.b;$(touch$IFS" + pwned.string() + ")&y='";
  // The link has to pass the check first; a refused one would never reach the program, and the
  // test would prove nothing about how it is started.
  ASSERT_EQ(check_url(link).kind, UrlKind::web);
  ASSERT_TRUE(opener.open(link));

  // The program runs on its own time, so this polls for at most 500 * 10 ms, five seconds, and
  // stops as soon as the file appears.
  for (int i = 0; i < 500 && !fs::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(out);
  std::string count, arg;
  std::getline(in, count);
  std::getline(in, arg);
  EXPECT_EQ(count, "1");
  // A shell would have cut the link at ";" and expanded "$(...)"; an exact match shows that
  // neither happened.
  EXPECT_EQ(arg, link);
  // This file would exist if the command inside the link had been run.
  EXPECT_FALSE(fs::exists(pwned));
  w.step(0.1f);
  fs::remove_all(dir);
}

TEST(Addresses, OnlyHostsOnTheInternetArePublic) {
  struct Case {
    const char* ip;
    bool is_public;
  } cases[] = {
      {"93.184.216.34", true},
      {"8.8.8.8", true},
      {"2606:4700::1111", true},
      {"172.32.0.1", true},  // just past the private 172.16/12
      {"100.128.0.1", true},
      {"127.0.0.1", false},
      {"127.255.255.254", false},
      {"0.0.0.0", false},
      {"10.1.2.3", false},
      {"172.16.0.1", false},
      {"172.31.255.255", false},
      {"192.168.1.1", false},
      {"169.254.169.254", false},  // where clouds answer with their secrets
      {"100.64.0.1", false},
      {"224.0.0.1", false},
      {"255.255.255.255", false},
      {"::1", false},
      {"::", false},
      {"fe80::1", false},
      {"fd00::1", false},
      {"fc00::1", false},
      {"ff02::1", false},
      {"::ffff:127.0.0.1", false},
      {"::ffff:10.0.0.1", false},
      {"::ffff:8.8.8.8", true},
      {"64:ff9b::192.168.0.1", false},
      {"::10.0.0.1", false},
      {"localhost", false},
      {"", false},
      {"1.2.3", false},
      {"[::1]", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_public_address(c.ip), c.is_public) << c.ip;
}

}  // namespace
}  // namespace eng
