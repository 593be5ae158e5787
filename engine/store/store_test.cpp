#include "engine/store/store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <regex>

#include "engine/core/log.h"

namespace eng {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Floats compare by bits, so -0.0f and NaN are held to an exact round trip.
bool same(const Value& a, const Value& b) {
  if (a.index() != b.index()) return false;
  if (auto f = std::get_if<float>(&a))
    return std::bit_cast<std::uint32_t>(*f) == std::bit_cast<std::uint32_t>(std::get<float>(b));
  return a == b;
}

// What a typed get reports, or nothing when the key is absent.
std::optional<Value> read(const Store& store, std::string_view key) {
  auto type = store.type_of(key);
  if (!type) return std::nullopt;
  switch (*type) {
    case ValueType::integer:
      return store.get_int(key);
    case ValueType::real:
      return store.get_float(key);
    case ValueType::text:
      return store.get_text(key);
  }
  return std::nullopt;
}

void set(Store& store, std::string_view key, const Value& value) {
  if (auto i = std::get_if<std::int32_t>(&value)) store.set_int(key, *i);
  if (auto f = std::get_if<float>(&value)) store.set_float(key, *f);
  if (auto t = std::get_if<std::string>(&value)) store.set_text(key, *t);
}

// Rows on disk as another connection sees them.
int rows_on_disk(const fs::path& file) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*) FROM entries", -1, &s, nullptr);
  int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
  sqlite3_finalize(s);
  sqlite3_close(db);
  return n;
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
    dir_ = fs::temp_directory_path() /
           ("store_test-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
    fs::remove_all(dir_);
    log_.silence();
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<fs::path> broken_files() const {
    static const std::regex name(R"(store\.db\.broken-\d{8}-\d{6}(-\d+)?)");
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir_))
      if (std::regex_match(e.path().filename().string(), name)) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path dir_;
  fs::path file_ = "store.db";  // relative to dir_
  Log log_;
};

TEST_F(StoreTest, EveryKindOfValueSurvivesCloseAndReopen) {
  const std::vector<std::pair<std::string, Value>> cases = {
      {"zero", 0},
      {"negative", -42},
      {"int min", std::numeric_limits<std::int32_t>::min()},
      {"int max", std::numeric_limits<std::int32_t>::max()},
      {"tenth", 0.1f},
      {"negative zero", -0.0f},
      {"infinity", -std::numeric_limits<float>::infinity()},
      {"nan", std::numeric_limits<float>::quiet_NaN()},
      {"smallest", std::numeric_limits<float>::denorm_min()},
      {"chinese", std::string("小可爱")},
      {"empty", std::string()},
      {"separators", std::string("a|b\nc\r\n|")},
      {"sql value", std::string("'); DELETE FROM entries;--")},
      {"x'); DROP TABLE entries;--", 7},
      {"名字", std::string("值")},
      {"", 1},
  };
  const fs::path file = dir_ / "nested" / file_;
  {
    Store store = Store::open(file, log_);
    ASSERT_TRUE(store.on_disk());
    for (const auto& [key, value] : cases) set(store, key, value);
  }  // no flush: closing must save
  Store store = Store::open(file, log_);
  EXPECT_EQ(store.size(), cases.size());
  for (const auto& [key, value] : cases) {
    auto got = read(store, key);
    ASSERT_TRUE(got) << key;
    EXPECT_TRUE(same(*got, value)) << key;
  }
  EXPECT_FALSE(log_.contains("", LogLevel::warn));
}

TEST_F(StoreTest, TypedGetReturnsTheDefaultForAbsentKeysAndOtherTypes) {
  Store store = Store::memory(log_);
  store.set_int("i", 5);
  store.set_float("f", 1.5f);
  store.set_text("t", "x");
  for (const char* key : {"i", "f", "t", "absent"}) {
    std::string k = key;
    EXPECT_EQ(store.get_int(key, -9), k == "i" ? 5 : -9) << key;
    EXPECT_EQ(store.get_float(key, -9.0f), k == "f" ? 1.5f : -9.0f) << key;
    EXPECT_EQ(store.get_text(key, "d"), k == "t" ? "x" : "d") << key;
    EXPECT_EQ(store.has(key), k != "absent") << key;
  }
  EXPECT_EQ(store.type_of("f"), ValueType::real);
  EXPECT_EQ(store.type_of("absent"), std::nullopt);
}

TEST_F(StoreTest, SettingAnotherTypeReplacesTheValueOnDiskToo) {
  const fs::path file = dir_ / file_;
  {
    Store store = Store::open(file, log_);
    store.set_int("a", 1);
    store.set_int("b", 2);
    ASSERT_TRUE(store.end_frame());
    store.set_text("a", "one");  // replaces a row already on disk
    store.set_float("b", 2.5f);
    store.set_int("b", 3);  // replaced twice within one frame
    EXPECT_EQ(store.type_of("a"), ValueType::text);
    EXPECT_EQ(store.get_int("a", -1), -1);
  }
  Store store = Store::open(file, log_);
  EXPECT_EQ(store.type_of("a"), ValueType::text);
  EXPECT_EQ(store.get_text("a"), "one");
  EXPECT_EQ(store.type_of("b"), ValueType::integer);
  EXPECT_EQ(store.get_int("b"), 3);
}

TEST_F(StoreTest, RemovalsReachTheDisk) {
  const fs::path file = dir_ / file_;
  {
    Store store = Store::open(file, log_);
    for (const char* key : {"a", "b", "c", "d"}) store.set_int(key, 1);
    ASSERT_TRUE(store.end_frame());
    store.remove("b");
    store.remove("c");
    store.set_text("c", "back");  // removed and set again in one frame
    EXPECT_FALSE(store.has("b"));
    ASSERT_TRUE(store.end_frame());
  }
  {
    Store store = Store::open(file, log_);
    EXPECT_EQ(store.keys(), (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_EQ(store.get_text("c"), "back");
    store.remove_all();
    store.set_int("e", 5);  // set after remove_all in the same frame survives it
    EXPECT_EQ(store.keys(), std::vector<std::string>{"e"});
  }
  Store store = Store::open(file, log_);
  EXPECT_EQ(store.keys(), std::vector<std::string>{"e"});
}

TEST_F(StoreTest, DumpListsEntriesInKeyOrderWithTheirValues) {
  Store store = Store::memory(log_);
  store.set_text("b", "two");
  store.set_float("c", 3.0f);
  store.set_int("a", 1);
  std::vector<std::pair<std::string, Value>> seen;
  store.for_each([&](std::string_view k, const Value& v) { seen.emplace_back(k, v); });
  const std::vector<std::pair<std::string, Value>> expected = {
      {"a", 1}, {"b", std::string("two")}, {"c", 3.0f}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(store.keys(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(StoreTest, AFrameReachesTheDiskAtEndFrameAndNotBefore) {
  const fs::path file = dir_ / file_;
  Store store = Store::open(file, log_);
  for (int i = 0; i < 100; ++i) store.set_int(std::to_string(i), i);
  EXPECT_EQ(rows_on_disk(file), 0);
  ASSERT_TRUE(store.end_frame());
  EXPECT_EQ(rows_on_disk(file), 100);

  Store reader = Store::open(file, log_);
  EXPECT_EQ(reader.get_int("99"), 99);
}

TEST_F(StoreTest, ARefusedWriteIsLoggedKeptAndRetried) {
  const fs::path file = dir_ / file_;
  Store store = Store::open(file, log_);
  // Another connection holding the write lock refuses our frame's write.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  store.set_int("score", 10);
  EXPECT_FALSE(store.end_frame());
  EXPECT_TRUE(log_.contains("writing", LogLevel::error));
  EXPECT_EQ(store.get_int("score"), 10);

  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(store.end_frame());
  EXPECT_EQ(rows_on_disk(file), 1);
}

TEST_F(StoreTest, KillNineLeavesAValidPrefixOfTheFrames) {
  const fs::path file = dir_ / file_;
  fs::create_directories(dir_);
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> delay_us(0, 20000);
  int last = -1;
  for (int round = 0; round < 100; ++round) {
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      // Frame k adds key "k" and moves "last" to k; nothing else ever changes.
      Log log;
      log.silence();
      Store store = Store::open(file, log);
      for (int k = store.get_int("last", -1) + 1;; ++k) {
        store.set_int(std::to_string(k), k);
        store.set_int("last", k);
        store.end_frame();
      }
    }
    usleep(delay_us(rng));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child died on its own";

    Store store = Store::open(file, log_);
    ASSERT_TRUE(store.on_disk());
    ASSERT_FALSE(log_.contains("", LogLevel::error)) << log_.lines().back().text;
    // Exactly the keys of frames 0..L plus "last": the state after frame L.
    const int now = store.get_int("last", -1);
    ASSERT_GE(now, last) << "a frame seen on disk was lost";
    ASSERT_EQ(store.size(), now < 0 ? 0u : static_cast<size_t>(now) + 2);
    for (int k = 0; k <= now; ++k) ASSERT_EQ(store.get_int(std::to_string(k), -1), k) << k;
    last = now;
  }
  EXPECT_GT(last, 100) << "the children barely wrote; the test proved little";
  EXPECT_TRUE(broken_files().empty());
}

TEST_F(StoreTest, AnUnusableFileIsMovedAsideAndAFreshStoreStarts) {
  const fs::path file = dir_ / file_;
  fs::create_directories(dir_);
  auto real_database = [&](int values) {
    {
      Log quiet;
      quiet.silence();
      Store store = Store::open(file, quiet);
      for (int i = 0; i < values; ++i) store.set_text(std::to_string(i), std::string(100, 'v'));
    }
    std::string bytes = read_file(file);
    fs::remove(file);
    return bytes;
  };
  auto other_program = [&] {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE scores(name TEXT, points INTEGER)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::string bytes = read_file(file);
    fs::remove(file);
    return bytes;
  };
  const std::string garbage = "this is not a database\n" + std::string(5000, '\x5a');
  const std::string whole = real_database(2000);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"garbage", garbage},
      {"truncated database", whole.substr(0, whole.size() / 2)},
      {"database header only", whole.substr(0, 100)},
      {"another program's database", other_program()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    write_file(file, c.bytes);
    log_.clear();
    {
      Store store = Store::open(file, log_);
      EXPECT_TRUE(log_.contains("moved aside", LogLevel::error));
      ASSERT_TRUE(store.on_disk());
      EXPECT_EQ(store.size(), 0u);
      store.set_int("fresh", 1);
    }
    auto aside = broken_files();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_file(aside[0]), c.bytes);
    log_.clear();
    Store store = Store::open(file, log_);
    EXPECT_EQ(store.get_int("fresh"), 1);
    EXPECT_FALSE(log_.contains("", LogLevel::error));
  }
}

TEST_F(StoreTest, ASecondBrokenFileNeverOverwritesTheFirst) {
  const fs::path file = dir_ / file_;
  fs::create_directories(dir_);
  // The WAL of a broken file belongs to it and must not leak into the fresh one.
  write_file(file.string() + "-wal", "old wal");
  for (const char* bytes : {"first garbage", "second garbage"}) {
    write_file(file, bytes);
    Store store = Store::open(file, log_);
    EXPECT_TRUE(store.on_disk());
  }
  auto aside = broken_files();
  ASSERT_EQ(aside.size(), 2u);  // same second or not, two names
  std::vector<std::string> contents = {read_file(aside[0]), read_file(aside[1])};
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"first garbage", "second garbage"}));
  EXPECT_EQ(read_file(aside[0].string() + "-wal") + read_file(aside[1].string() + "-wal"),
            "old wal");
}

TEST_F(StoreTest, WithoutAWritableFolderTheStoreRunsInMemory) {
  fs::create_directories(dir_);
  write_file(dir_ / "plain", "a file where a folder should be");
  Store store = Store::open(dir_ / "plain" / file_, log_);
  EXPECT_FALSE(store.on_disk());
  EXPECT_TRUE(log_.contains("memory only", LogLevel::error));
  store.set_int("a", 1);
  EXPECT_TRUE(store.end_frame());
  EXPECT_EQ(store.get_int("a"), 1);
}

}  // namespace
}  // namespace eng
