/*
 * Tests Store against real SQLite files: round trips, frame commits, refused writes, killed
 * processes, broken files, full or locked disks and a second opener. Many tests write in an inner
 * scope, so that the store's destructor saves and closes the file, then reopen it and compare.
 * Plain SQLite connections and raw bytes also read, lock or alter the file, so the checks don't
 * rest on Store alone. The fixture gives each test a folder path of its own and a silenced log,
 * which the tests search for errors and warnings.
 */
#include "engine/store/store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <regex>

#include "engine/core/log.h"

namespace eng {
namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as an empty string. The test with two broken files relies on
// this when it joins two "-wal" files of which only one need exist.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces what the file held. The temporary stream closes at the end of the statement, so the
// bytes are written out before a store opens the file.
void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Floats compare by bits, so -0.0f and NaN are held to an exact round trip.
bool same(const Value& a, const Value& b) {
  // Integer 1 and float 1.0f differ here by type alone. The check also keeps the std::get below
  // from throwing on a mismatched b.
  if (a.index() != b.index()) return false;
  if (auto f = std::get_if<float>(&a))
    return std::bit_cast<std::uint32_t>(*f) == std::bit_cast<std::uint32_t>(std::get<float>(b));
  return a == b;
}

// What a typed get reports, or nothing when the key is absent.
std::optional<Value> read(const Store& store, std::string_view key) {
  // The type is asked first because a typed get alone can't tell an absent key from one that
  // stores the default.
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

// A Value holds one alternative at a time, so at most one of these setters runs.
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
  // A missing file or table leaves no statement to step, which gives -1 and so stays distinct from
  // an existing table with 0 rows.
  int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
  sqlite3_finalize(s);
  sqlite3_close(db);
  return n;
}

// Runs `body` on a store of its own on `file` in a child process, which
// ends with it; the parent gets the child's id (-1 when none was made).
template <class Body>
pid_t in_child(const fs::path& file, Body body) {
  // The store is opened after the fork, since an SQLite connection must not be carried across one.
  // A body may also end the child itself with its own exit code, or run until it is killed.
  pid_t child = fork();
  if (child == 0) {
    Log log;
    log.silence();
    Store store = Store::open(file, log);
    body(store);
    // _exit runs no destructors and flushes no inherited stdio buffers, so the child neither tears
    // down the parent's test objects nor prints its output twice.
    _exit(0);
  }
  return child;
}

int errors_logged(const Log& log) {
  return static_cast<int>(
      std::count_if(log.lines().begin(), log.lines().end(),
                    [](const LogLine& l) { return l.level == LogLevel::error; }));
}

// A folder on a filesystem of its own, small enough to fill at once: a tmpfs
// in a private mount namespace where the machine allows one (as root, or
// through an unprivileged user namespace). Elsewhere a file-size limit on
// this process stands in: every write that would grow a file then fails, as
// on a disk without a free block, and "read-only" is the same refusal.
class SmallDisk {
 public:
  explicit SmallDisk(fs::path dir) : dir_(std::move(dir)) {
    fs::create_directories(dir_);
    // The order matters: the folder must exist to be a mount point, and without a private
    // namespace no mount is tried, so the tmpfs can't land in the mount table the rest of the
    // machine uses.
    mounted_ = private_mounts() && mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=1m") == 0;
    signal(SIGXFSZ, SIG_IGN);  // a refused write fails with EFBIG instead of killing us
  }
  ~SmallDisk() {
    // A lazy unmount works even while files are still open. The disk is a local of the test body,
    // so this runs before TearDown, which could not delete a folder that is still a mount point.
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  bool real() const { return mounted_; }

  /// No more than `room` bytes left.
  void fill(off_t room = 0) {
    // Here `room` caps the size of each file rather than the space left on the whole disk.
    if (!mounted_) return limit_writes(room);
    int fd = ::open((dir_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    static const std::string block(4096, 'f');
    off_t size = 0;
    // Writes until the disk refuses. Short writes are added as they come, so `size` is the
    // filler's exact length.
    for (ssize_t n; (n = ::write(fd, block.data(), block.size())) > 0;) size += n;
    // Cutting the filler's end gives the room back: fill(64 * 1024) frees 65536 bytes, sixteen of
    // the blocks written above. The max keeps the length from going negative when less than `room`
    // was free to begin with.
    ASSERT_EQ(ftruncate(fd, std::max<off_t>(0, size - room)), 0);
    ::close(fd);
  }
  void free() {
    if (!mounted_) return limit_writes(-1);
    fs::remove(dir_ / "filler");
  }
  void read_only(bool on) {
    if (!mounted_) return limit_writes(on ? 0 : -1);
    // A remount keeps the files and only switches the flags. The kernel refuses the switch to
    // read-only while a file is open for writing, so it has to come before a store opens.
    ASSERT_EQ(mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | (on ? MS_RDONLY : 0), "size=1m"),
              0);
  }

 private:
  // Tries a mount namespace directly, which takes privileges, then one inside a new user
  // namespace. False sends SmallDisk to the file-size limit.
  static bool private_mounts() {
    if (unshare(CLONE_NEWNS) != 0) {
      // Read before the switch: inside a new user namespace without a map, both calls would report
      // the overflow id instead.
      uid_t uid = getuid();
      gid_t gid = getgid();
      if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
      auto put = [](const char* file, const std::string& text) { std::ofstream(file) << text; };
      // An unprivileged process may write gid_map only after setgroups is denied, so this line
      // comes first. Each map line reads inside id, outside id, count: for user 1000 it is "0 1000
      // 1", which makes that user root inside the namespace only.
      put("/proc/self/setgroups", "deny");
      put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
      put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    // A new mount namespace starts as a copy whose shared mounts still pass changes on. Marking
    // the whole tree private keeps the tmpfs from showing up outside this process's namespace.
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }
  // Files may not grow past `bytes` (-1: no limit).
  static void limit_writes(off_t bytes) {
    rlimit r{};
    getrlimit(RLIMIT_FSIZE, &r);
    // Only the soft limit moves. The hard limit stays as it was, so even an unprivileged process
    // can raise the soft one back to it with -1.
    r.rlim_cur = bytes < 0 ? r.rlim_max : static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &r);
  }

  fs::path dir_;
  // Set once in the constructor. fill, free and read_only pick the mount or the file-size limit by
  // it, and the destructor unmounts only if it is true.
  bool mounted_ = false;
};

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
    // The process id separates test runs going on at the same time, the serial number separates
    // the tests within one run.
    dir_ = fs::temp_directory_path() /
           ("store_test-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
    // Clears what an earlier process with the same id may have left. The folder is not created
    // here: tests that put files there before opening a store create it themselves.
    fs::remove_all(dir_);
    log_.silence();
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<fs::path> broken_files() const {
    // The whole name has to match, so "store.db.broken-12345678-123456-1" counts, while the same
    // name followed by "-wal" does not.
    static const std::regex name(R"(store\.db\.broken-\d{8}-\d{6}(-\d+)?)");
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir_))
      if (std::regex_match(e.path().filename().string(), name)) out.push_back(e.path());
    // Directory order is unspecified; sorting gives callers a stable one.
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path dir_;
  fs::path file_ = "store.db";  // relative to dir_
  Log log_;
};

TEST_F(StoreTest, EveryKindOfValueSurvivesCloseAndReopen) {
  // Keys get the same hard cases as values: quotes, text beyond ASCII and the empty key. The
  // SQL-like entries would break a statement that pasted them in instead of binding them.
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
  // Neither the folder nor its parent exists yet, so opening has to create both.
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
    // Plain == would fail the NaN case, which is unequal to itself, and would let -0.0f come back
    // as 0.0f.
    EXPECT_TRUE(same(*got, value)) << key;
  }
  EXPECT_FALSE(log_.contains("", LogLevel::warn));
}

// Each of the four keys goes through all three getters. The defaults differ from the stored
// values, so a conversion would show: reading "i" as a float must give -9.0f, not 5.0f.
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
    // The integer is gone rather than hidden behind the text, so get_int falls back to its
    // default.
    EXPECT_EQ(store.get_int("a", -1), -1);
  }
  // The second round of sets had no end_frame; closing the store saved it. For "b", set to a float
  // and then to 3, the last set wins.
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
    // "b" has to vanish from the file, while "c" must end as a text and not as a deleted row,
    // though both were removed after reaching the disk.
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
    // No end_frame follows, so closing the store has to save both the clearing and the new "e".
    store.remove_all();
    store.set_int("e", 5);  // set after remove_all in the same frame survives it
    EXPECT_EQ(store.keys(), std::vector<std::string>{"e"});
  }
  Store store = Store::open(file, log_);
  EXPECT_EQ(store.keys(), std::vector<std::string>{"e"});
}

TEST_F(StoreTest, DumpListsEntriesInKeyOrderWithTheirValues) {
  Store store = Store::memory(log_);
  // Set out of key order, so that insertion order can't pass for key order.
  store.set_text("b", "two");
  store.set_float("c", 3.0f);
  store.set_int("a", 1);
  std::vector<std::pair<std::string, Value>> seen;
  // emplace_back copies key and value, so `seen` holds nothing that points into the store.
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
  // 0 and not -1: opening has already created the table, but none of the 100 sets is visible to
  // another connection yet.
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
  // BEGIN IMMEDIATE takes the write lock at once, without waiting for a first write.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  store.set_int("score", 10);
  EXPECT_FALSE(store.end_frame());
  EXPECT_TRUE(log_.contains("writing", LogLevel::error));
  EXPECT_EQ(store.get_int("score"), 10);

  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // Nothing was set since the refusal, so the row that appears can only come from the change the
  // store kept.
  EXPECT_TRUE(store.end_frame());
  EXPECT_EQ(rows_on_disk(file), 1);
}

TEST_F(StoreTest, KillNineLeavesAValidPrefixOfTheFrames) {
  const fs::path file = dir_ / file_;
  fs::create_directories(dir_);
  // The fixed seed repeats the same delays in every run; where in a frame the kill lands still
  // depends on scheduling.
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> delay_us(0, 20000);
  int last = -1;
  for (int round = 0; round < 100; ++round) {
    // Frame k adds key "k" and moves "last" to k; nothing else ever changes.
    pid_t child = in_child(file, [](Store& store) {
      // Goes on from what survived: if "last" is 41 on disk, the next frame is 42. With no "last"
      // yet, the default -1 makes the first frame 0.
      for (int k = store.get_int("last", -1) + 1;; ++k) {
        store.set_int(std::to_string(k), k);
        store.set_int("last", k);
        store.end_frame();
      }
    });
    ASSERT_NE(child, -1);
    // Up to 20 ms, so that a kill can land before the first frame as well as in the middle of a
    // later one.
    usleep(delay_us(rng));
    kill(child, SIGKILL);
    int status = 0;
    // The child must be gone before the parent opens the file, or the parent's store would be
    // refused as a second one. The parent's own store closes at the end of the round, before the
    // next child opens.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child died on its own";

    Store store = Store::open(file, log_);
    ASSERT_TRUE(store.on_disk());
    ASSERT_FALSE(log_.contains("", LogLevel::error)) << log_.lines().back().text;
    // Exactly the keys of frames 0..L plus "last": the state after frame L.
    const int now = store.get_int("last", -1);
    ASSERT_GE(now, last) << "a frame seen on disk was lost";
    // After frame 2 the store holds "0", "1", "2" and "last": 2 + 2 = 4 entries. A child killed
    // before its first commit leaves none.
    ASSERT_EQ(store.size(), now < 0 ? 0u : static_cast<size_t>(now) + 2);
    for (int k = 0; k <= now; ++k) ASSERT_EQ(store.get_int(std::to_string(k), -1), k) << k;
    last = now;
  }
  // Without this, children killed before they wrote anything would pass every check above.
  EXPECT_GT(last, 100) << "the children barely wrote; the test proved little";
  EXPECT_TRUE(broken_files().empty());
}

TEST_F(StoreTest, AnUnusableFileIsMovedAsideAndAFreshStoreStarts) {
  const fs::path file = dir_ / file_;
  fs::create_directories(dir_);
  // Returns the bytes of a store with `values` rows and removes the file. They are read after the
  // inner scope has closed the store, so the main file holds the rows by itself.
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
  // A sound SQLite file without the entries table: being a valid database is not enough to be
  // taken as a store.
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
  // 2000 texts of 100 bytes are at least 200000 bytes, so half the file lacks many pages, and its
  // first 100 bytes are just the SQLite header.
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
    // Moving aside must keep the broken bytes as they were, so that nothing in them is lost for a
    // later rescue.
    auto aside = broken_files();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_file(aside[0]), c.bytes);
    // Cleared so that the last check sees only the second opening, which has to accept the fresh
    // file without another error.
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
  // Each pass closes its fresh store, then the next write_file replaces that whole file with new
  // garbage, so the second opening has a broken file of its own to move.
  for (const char* bytes : {"first garbage", "second garbage"}) {
    write_file(file, bytes);
    Store store = Store::open(file, log_);
    EXPECT_TRUE(store.on_disk());
  }
  auto aside = broken_files();
  ASSERT_EQ(aside.size(), 2u);  // same second or not, two names
  std::vector<std::string> contents = {read_file(aside[0]), read_file(aside[1])};
  // The contents are sorted because the order of the file names need not tell which garbage came
  // first.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"first garbage", "second garbage"}));
  // Joined, the two reads show that the old WAL lies beside one of the broken files, whichever of
  // them sorts first.
  EXPECT_EQ(read_file(aside[0].string() + "-wal") + read_file(aside[1].string() + "-wal"),
            "old wal");
}

TEST_F(StoreTest, WithoutAWritableFolderTheStoreRunsInMemory) {
  fs::create_directories(dir_);
  // A plain file as parent folder stops even root, whom permission bits would not.
  write_file(dir_ / "plain", "a file where a folder should be");
  Store store = Store::open(dir_ / "plain" / file_, log_);
  EXPECT_FALSE(store.on_disk());
  EXPECT_TRUE(log_.contains("memory only", LogLevel::error));
  store.set_int("a", 1);
  // A memory store reports success although nothing reaches a disk, unlike a store whose file
  // refuses the write.
  EXPECT_TRUE(store.end_frame());
  EXPECT_EQ(store.get_int("a"), 1);
}

// What a failing machine does to the store's file, and how it ends.
struct Trouble {
  const char* name;
  bool at_start;  // already there when the store opens; else it comes mid-run
  // `end` undoes what `begin` did. Both work on the disk and the connection of the running test,
  // so the cases run one after the other.
  std::function<void()> begin, end;
};

TEST_F(StoreTest, NoTroubleOfTheMachineCostsASavedValue) {
  SmallDisk disk(dir_);
  const fs::path file = dir_ / file_;
  sqlite3* other = nullptr;
  // ASSERT_* needs a function returning void, and a failure leaves only this lambda, not the test.
  auto lock_out = [&] {
    // Another program holding the file alone: not even reading gets through.
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // Row x is never committed: let_go rolls it back, so the store under test doesn't find it
    // later.
    ASSERT_EQ(sqlite3_exec(other,
                           "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;"
                           "INSERT OR REPLACE INTO entries(key, type, ival) VALUES ('x', 0, 1)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
  };
  auto let_go = [&] {
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
  };
  const Trouble cases[] = {
      {"disk full at start-up", true, [&] { disk.fill(); }, [&] { disk.free(); }},
      {"disk fills during the run", false, [&] { disk.fill(); }, [&] { disk.free(); }},
      {"read-only folder", true, [&] { disk.read_only(true); }, [&] { disk.read_only(false); }},
      {"file locked by another program", true, lock_out, let_go},
  };
  for (const Trouble& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the folder instead of removing it, because it may be the mount point of the small
    // disk.
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    {
      Store store = Store::open(file, log_);
      store.set_int("Coin", 12345);
      store.set_text("GWBName", "小可爱");
    }
    // The log must start empty here, since the errors are counted below.
    log_.clear();
    if (c.at_start) c.begin();
    {
      Store store = Store::open(file, log_);
      if (!c.at_start) c.begin();
      // The player goes on with what was saved, and plays on meanwhile.
      EXPECT_EQ(store.get_int("Coin"), 12345);
      EXPECT_EQ(store.get_text("GWBName"), "小可爱");
      store.set_int("Coin", 12346);
      store.set_int("MMP", 20);
      int saved = 0;
      // Each end_frame adds 1 if it saved. All 150 must fail, yet leave a single error line
      // between them instead of one per frame.
      for (int frame = 0; frame < 150; ++frame) saved += store.end_frame();
      EXPECT_EQ(saved, 0);
      EXPECT_EQ(errors_logged(log_), 1) << "said once, at error level";
      EXPECT_TRUE(fs::exists(file));
      EXPECT_TRUE(broken_files().empty()) << "a sound file was moved aside";

      c.end();
      bool later = false;
      // The store gets up to 100 frames to recover, as the first one after the trouble need not
      // succeed. No value is set again, so a success writes what was kept in memory.
      for (int frame = 0; frame < 100 && !later; ++frame) later = store.end_frame();
      EXPECT_TRUE(later) << "the values never reached the file";
      // This holds also for the cases where the trouble was there before the store opened.
      EXPECT_TRUE(store.on_disk());
    }
    log_.clear();
    Store store = Store::open(file, log_);
    EXPECT_EQ(store.get_int("Coin"), 12346);
    EXPECT_EQ(store.get_int("MMP"), 20);
    EXPECT_EQ(store.get_text("GWBName"), "小可爱");
    EXPECT_EQ(errors_logged(log_), 0);
  }
}

TEST_F(StoreTest, ANearlyFullDiskKeepsSavingEveryFrame) {
  SmallDisk disk(dir_);
  const fs::path file = dir_ / file_;
  {
    Store store = Store::open(file, log_);
    store.set_int("Coin", -1);
    ASSERT_TRUE(store.end_frame());
    // Room for some frames of the write-ahead log, far from a thousand.
    disk.fill(64 * 1024);
    int failed = 0;
    // 1000 frames of 600 bytes carry 600000 bytes of text, about nine times the 65536 bytes of
    // room, so the saves fit only if the space of the log is used again.
    for (int frame = 0; frame < 1000; ++frame) {
      store.set_int("Coin", frame);
      // The letter moves on with each frame, so neighbouring frames never hold the same text and
      // each one has something to write.
      store.set_text("GWBName", std::string(600, static_cast<char>('a' + frame % 26)));
      failed += !store.end_frame();
    }
    EXPECT_EQ(failed, 0);
  }
  Store store = Store::open(file, log_);
  EXPECT_EQ(store.get_int("Coin"), 999);
  EXPECT_EQ(errors_logged(log_), 0);
}

TEST_F(StoreTest, ABadRowIsSkippedAndLoggedAndTheGoodOnesStay) {
  const fs::path file = dir_ / file_;
  // Types 0, 1 and 2 are integer, float and text. 4294967296 is 2 to the power 32 and would turn
  // into 0 if cut to 32 bits, so it must be refused rather than narrowed.
  const struct {
    const char* name;
    const char* row;  // the values of one row of entries(key, type, ival, fval, tval)
  } cases[] = {
      {"integer beyond 32 bits", "('bad', 0, 4294967296, NULL, NULL)"},
      {"unknown type", "('bad', 7, 1, NULL, NULL)"},
      {"text type without a text", "('bad', 2, 5, NULL, NULL)"},
      {"float type holding a text", "('bad', 1, 'x', NULL, NULL)"},
      {"key that is not a text", "(x'00ff', 0, 1, NULL, NULL)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    {
      Store store = Store::open(file, log_);
      store.set_int("Coin", 12345);
      store.set_text("GWBName", "小可爱");
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // Inserted through a plain connection while no store is open, because the typed setters have
    // no way to write such rows.
    ASSERT_EQ(sqlite3_exec(db, (std::string("INSERT INTO entries VALUES ") + c.row).c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    log_.clear();
    Store store = Store::open(file, log_);
    EXPECT_TRUE(store.on_disk());
    EXPECT_EQ(store.size(), 2u);
    EXPECT_EQ(store.get_int("Coin"), 12345);
    EXPECT_EQ(store.get_text("GWBName"), "小可爱");
    EXPECT_TRUE(log_.contains("skipped", LogLevel::warn));
    // One bad row doesn't condemn the file: it stays in place, and the store can still save to it.
    EXPECT_TRUE(broken_files().empty());
    store.set_int("Coin", 1);
    EXPECT_TRUE(store.end_frame());
  }
}

TEST_F(StoreTest, ASecondStoreOnTheSameFolderOnlyReadsAndSaysWhy) {
  const fs::path file = dir_ / file_;
  Store first = Store::open(file, log_);
  EXPECT_TRUE(first.refusal().empty());
  first.set_int("Coin", 12345);
  ASSERT_TRUE(first.end_frame());

  // Another process and another store in this one are refused alike.
  pid_t child = in_child(file, [](Store& second) {
    // The child answers through its exit code, since a failed expectation there would not reach
    // the parent. This exit comes before the _exit(0) in in_child.
    _exit(!second.refusal().empty() && second.get_int("Coin") == 12345 ? 0 : 1);
  });
  ASSERT_NE(child, -1);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  {
    Store second = Store::open(file, log_);
    EXPECT_NE(second.refusal().find("in use"), std::string::npos) << second.refusal();
    EXPECT_TRUE(log_.contains("in use", LogLevel::error));
    EXPECT_EQ(second.get_int("Coin"), 12345);
    second.set_int("Coin", 1);
    EXPECT_FALSE(second.end_frame());
  }
  // The first store has to go on saving after the refused one has closed.
  first.set_int("MMP", 20);
  ASSERT_TRUE(first.end_frame());
  first = Store::memory(log_);  // closes the first store
  // Once the first store is closed the file can be opened for writing again. Coin is still 12345,
  // so the 1 set in the refused store never got through.
  Store again = Store::open(file, log_);
  EXPECT_TRUE(again.refusal().empty());
  EXPECT_EQ(again.get_int("Coin"), 12345);
  EXPECT_EQ(again.get_int("MMP"), 20);
}

}  // namespace
}  // namespace eng
