#include "engine/store/store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <unordered_map>

#include "engine/core/log.h"

namespace eng {

namespace fs = std::filesystem;

namespace {

// Floats keep their exact bits in `ival`: SQLite folds -0.0 into 0 and NaN into
// NULL, so a REAL column alone would not give back what was stored. `fval` is a
// copy for people reading the file in a SQL shell and is never loaded. Types
// are checked when loading rather than by a CHECK constraint, which made
// SQLite's REPLACE nearly three times slower.
constexpr const char* create_sql =
    "CREATE TABLE IF NOT EXISTS entries("
    " key TEXT PRIMARY KEY NOT NULL,"
    " type INTEGER NOT NULL,"
    " ival INTEGER,"
    " fval REAL,"
    " tval TEXT"
    ") WITHOUT ROWID";
constexpr const char* columns[] = {"key", "type", "ival", "fval", "tval"};

// end_frame runs inside a frame and will run again next frame, so it barely
// waits for a lock another process holds; flush may be the last chance.
constexpr int frame_busy_ms = 5;
constexpr int flush_busy_ms = 1000;
// While the file cannot be opened, end_frame tries it again this often
// (opening checks and reads the whole file); flush always tries.
constexpr int frames_between_reopens = 60;

// Why a file could not be used. Only a file SQLite itself calls damaged or
// not a database is `broken` and moved aside; a full disk, a read-only
// folder, a lock or any other I/O error says nothing about the file, which
// then stays where it is.
enum class Verdict { ok, trouble, broken };

struct Problem {
  Verdict verdict = Verdict::ok;
  std::string why;
};

bool damaged(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

Problem fail(sqlite3* db, int rc) {
  return {damaged(rc) ? Verdict::broken : Verdict::trouble,
          db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)};
}

// A failed commit that a checkpoint may cure: the WAL grew until the disk
// was full, and only moving its pages into the file lets it shrink again.
bool out_of_room(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_FULL || primary == SQLITE_IOERR;
}

// After these the connection is still sound and the next commit may work;
// after any other error it is closed and opened afresh later.
bool connection_survives(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_FULL;
}

std::string sibling(const fs::path& path, const char* suffix) {
  return path.string() + suffix;
}

bool present(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

std::string timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// "file:" address of `path` that opens it as a snapshot nobody changes:
// read without locks, shared memory or WAL, so it works on a full disk, in
// a read-only folder and past another program's lock.
std::string immutable_uri(const fs::path& path) {
  std::string uri = "file:";
  for (char c : fs::absolute(path).string()) {
    if (c == '%' || c == '?' || c == '#')
      uri += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    else
      uri += c;
  }
  return uri + "?immutable=1";
}

struct KeyHash {
  using is_transparent = void;
  size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};

using Rows = std::vector<std::pair<std::string, Value>>;

}  // namespace

struct Store::Impl {
  // A value, or the mark of a removal the file has not seen yet.
  struct Slot {
    Value value;
    bool present = true;
    bool dirty = false;
  };
  // Hashed, so a set costs the same at 10,000 keys as at 10; the sorted
  // views (keys, for_each) are made when asked for, which only dumps do.
  using Entries = std::unordered_map<std::string, Slot, KeyHash, std::equal_to<>>;
  using Entry = Entries::value_type;

  Log* log;
  fs::path path;
  // Changes are kept for the file. Off for a memory store, a store that
  // cannot have a folder, and one refused because its folder is in use.
  bool keeps_file = false;
  int folder_lock = -1;
  std::string refusal;

  sqlite3* db = nullptr;
  sqlite3_stmt* begin = nullptr;
  sqlite3_stmt* commit = nullptr;
  sqlite3_stmt* rollback = nullptr;
  sqlite3_stmt* upsert = nullptr;
  sqlite3_stmt* erase = nullptr;
  sqlite3_stmt* erase_all = nullptr;

  Entries entries;
  // Each changed slot once, in the order first changed; pointers into
  // `entries` stay valid until the slot is erased, which only a commit does.
  std::vector<Entry*> dirty;
  // A remove_all that the disk has not seen yet.
  bool wipe = false;
  // What the file holds is in memory (or there was no file). Until it is,
  // values set meanwhile do not override the file's once it can be read.
  bool read_file = false;
  // A problem is logged once at error level, not every frame after it.
  bool failing = false;
  int frames_to_reopen = 0;

  Impl(Log& l, fs::path p) : log(&l), path(std::move(p)) {}
  ~Impl() {
    if (keeps_file) write(flush_busy_ms, true);
    close();
    if (folder_lock >= 0) ::close(folder_lock);
  }

  void close() {
    for (sqlite3_stmt* s : {begin, commit, rollback, upsert, erase, erase_all}) sqlite3_finalize(s);
    begin = commit = rollback = upsert = erase = erase_all = nullptr;
    sqlite3_close(db);
    db = nullptr;
  }

  // ---- values in memory ------------------------------------------------------

  void mark(Entry& e) {
    if (!keeps_file || e.second.dirty) return;
    e.second.dirty = true;
    dirty.push_back(&e);
  }

  template <class T>
  void set(std::string_view key, T&& value) {
    auto it = entries.find(key);
    if (it == entries.end()) it = entries.emplace(std::string(key), Slot{.present = false}).first;
    Slot& s = it->second;
    s.present = true;
    s.value = std::forward<T>(value);
    mark(*it);
  }

  template <class T>
  const T* get(std::string_view key) const {
    auto it = entries.find(key);
    if (it == entries.end() || !it->second.present) return nullptr;
    return std::get_if<T>(&it->second.value);
  }

  const Slot* find(std::string_view key) const {
    auto it = entries.find(key);
    return it == entries.end() || !it->second.present ? nullptr : &it->second;
  }

  void remove(std::string_view key) {
    auto it = entries.find(key);
    if (it == entries.end() || !it->second.present) return;
    if (!keeps_file) {
      entries.erase(it);
      return;
    }
    it->second.present = false;
    it->second.value = 0;  // frees a text at once
    mark(*it);
  }

  void remove_all() {
    entries.clear();
    dirty.clear();
    wipe = keeps_file;
  }

  // Slots with a value.
  size_t count() const {
    return size_t(std::count_if(entries.begin(), entries.end(),
                                [](const Entry& e) { return e.second.present; }));
  }

  std::vector<const Entry*> sorted() const {
    std::vector<const Entry*> out;
    out.reserve(entries.size());
    for (const Entry& e : entries)
      if (e.second.present) out.push_back(&e);
    std::sort(out.begin(), out.end(),
              [](const Entry* a, const Entry* b) { return a->first < b->first; });
    return out;
  }

  // What was read at open becomes the values.
  void adopt(Rows&& rows) {
    entries.clear();
    entries.reserve(rows.size());
    for (auto& [key, value] : rows) entries.emplace(std::move(key), Slot{std::move(value)});
  }

  // The file came back: its values become the base again and the changes
  // made meanwhile go on top, unless the file could not be read before, in
  // which case what it holds wins (those changes were made without it).
  void merge(Rows&& rows) {
    Entries fresh;
    fresh.reserve(rows.size() + dirty.size());
    if (!wipe || !read_file)
      for (auto& [key, value] : rows) fresh.emplace(std::move(key), Slot{std::move(value)});
    size_t overridden = 0;
    for (Entry* e : dirty) {
      if (!read_file && fresh.contains(e->first)) {
        ++overridden;
        continue;
      }
      fresh.insert_or_assign(e->first, e->second);
    }
    if (overridden)
      log->warn("store: {} values set while {} could not be read gave way to the saved ones",
                overridden, path.string());
    if (!read_file) wipe = false;
    entries = std::move(fresh);
    dirty.clear();
    for (Entry& e : entries)
      if (e.second.dirty) dirty.push_back(&e);
    read_file = true;
  }

  // ---- the file --------------------------------------------------------------

  // Opens the file for writing, checks it without changing a byte, reads it
  // into `rows`, then sets it up. On failure the connection is closed and
  // the file left as found; `rows` keeps what was read before the failure.
  Problem connect(Rows& rows, int busy_ms) {
    rows.clear();
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) return abandon(fail(db, rc));
    sqlite3_busy_timeout(db, busy_ms);
    // Closing would otherwise checkpoint the WAL into a file we may still
    // want to move aside untouched.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    std::string result;
    rc = query("PRAGMA quick_check", &result);
    if (rc != SQLITE_OK) return abandon(fail(db, rc));
    if (result != "ok") return abandon({Verdict::broken, "integrity check: " + result});
    if (Problem p = read_rows(rows); p.verdict != Verdict::ok) return abandon(p);

    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    std::string mode;
    // NORMAL, not FULL: in WAL mode a commit that reached the OS survives the
    // death of the process, which is what we guard; only a power cut can lose
    // the last commits, and even then the file stays whole. FULL would add an
    // fsync to every frame.
    rc = query("PRAGMA journal_mode=WAL", &mode);
    if (rc == SQLITE_OK) rc = query("PRAGMA synchronous=NORMAL", nullptr);
    if (rc == SQLITE_OK) rc = query(create_sql, nullptr);
    if (rc != SQLITE_OK) return abandon(fail(db, rc));
    if (mode != "wal")
      log->warn("store: {} stays in journal mode '{}'; writes are still atomic", path.string(),
                mode);

    if (!prepare(&begin, "BEGIN IMMEDIATE") || !prepare(&commit, "COMMIT") ||
        !prepare(&rollback, "ROLLBACK") ||
        !prepare(&upsert,
                 "INSERT OR REPLACE INTO entries(key, type, ival, fval, tval) "
                 "VALUES (?1, ?2, ?3, ?4, ?5)") ||
        !prepare(&erase, "DELETE FROM entries WHERE key = ?1") ||
        !prepare(&erase_all, "DELETE FROM entries"))
      return abandon(fail(db, sqlite3_errcode(db)));
    // The file takes in every page the log holds while there is room, so a
    // disk that fills up later never needs the file to grow before the log
    // can shrink (see write).
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return {};
  }

  Problem abandon(Problem p) {
    close();
    return p;
  }

  // Reads what can be read when the file cannot be opened for writing:
  // first as a reader among others, then as a snapshot (see immutable_uri).
  // Nothing is written and the connection is closed again.
  bool read_copy(Rows& rows) {
    const std::string uri = immutable_uri(path);
    const struct {
      const char* name;
      int flags;
    } ways[] = {{path.c_str(), SQLITE_OPEN_READONLY},
                {uri.c_str(), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI}};
    for (const auto& way : ways) {
      rows.clear();
      int rc = sqlite3_open_v2(way.name, &db, way.flags, nullptr);
      bool ok = rc == SQLITE_OK && read_rows(rows).verdict == Verdict::ok;
      close();
      if (ok) return true;
    }
    rows.clear();
    return false;
  }

  // The rows of a file whose layout is ours; a new file has none. A row
  // that fails the load check is skipped and logged, the others kept.
  Problem read_rows(Rows& rows) {
    int objects = 0;
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema", -1, &s, nullptr);
    if (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) objects = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    if (rc != SQLITE_ROW) return fail(db, rc);
    if (objects == 0) return {};  // a new file

    std::vector<std::string> found;
    sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info('entries') ORDER BY cid", -1, &s,
                       nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
      found.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    if (!std::equal(found.begin(), found.end(), std::begin(columns), std::end(columns)))
      return {Verdict::broken, "not a store: no table entries with the expected columns"};

    rc = sqlite3_prepare_v2(db, "SELECT key, type, ival, tval FROM entries", -1, &s, nullptr);
    if (rc != SQLITE_OK) return fail(db, rc);
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      if (auto value = row_value(s))
        rows.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                                      sqlite3_column_bytes(s, 0)),
                          std::move(*value));
    }
    sqlite3_finalize(s);
    return rc == SQLITE_DONE ? Problem{} : fail(db, rc);
  }

  std::optional<Value> row_value(sqlite3_stmt* s) {
    int type = sqlite3_column_int(s, 1);
    sqlite3_int64 ival = sqlite3_column_int64(s, 2);
    bool text_key = sqlite3_column_type(s, 0) == SQLITE_TEXT;
    bool int_ok = sqlite3_column_type(s, 2) == SQLITE_INTEGER &&
                  ival >= std::numeric_limits<std::int32_t>::min() &&
                  ival <= std::numeric_limits<std::int32_t>::max();
    if (text_key && type == 0 && int_ok) return static_cast<std::int32_t>(ival);
    if (text_key && type == 1 && int_ok)
      return std::bit_cast<float>(static_cast<std::int32_t>(ival));
    if (text_key && type == 2 && sqlite3_column_type(s, 3) == SQLITE_TEXT)
      return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 3)),
                         sqlite3_column_bytes(s, 3));
    // The key as a text for the log, whatever it is.
    std::string key(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                    sqlite3_column_bytes(s, 0));
    log->warn("store: a row of {} that is not a value of ours was skipped (key '{}', type {})",
              path.string(), key, type);
    return std::nullopt;
  }

  // Runs `sql`, keeping the first column of its first row in `first` if given.
  int query(const char* sql, std::string* first) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    if (rc != SQLITE_OK) return rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
      if (first && first->empty())
        if (auto text = sqlite3_column_text(s, 0)) *first = reinterpret_cast<const char*>(text);
    sqlite3_finalize(s);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  }

  bool prepare(sqlite3_stmt** s, const char* sql) {
    return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, s, nullptr) == SQLITE_OK;
  }

  static int run(sqlite3_stmt* s) {
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    return rc;
  }

  int save(const Entry& e) {
    const std::string& key = e.first;
    if (!e.second.present) {
      sqlite3_bind_text(erase, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      return run(erase);
    }
    const Value& v = e.second.value;
    sqlite3_bind_text(upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int(upsert, 2, static_cast<int>(v.index()));
    sqlite3_bind_null(upsert, 3);
    sqlite3_bind_null(upsert, 4);
    sqlite3_bind_null(upsert, 5);
    if (auto i = std::get_if<std::int32_t>(&v)) {
      sqlite3_bind_int(upsert, 3, *i);
    } else if (auto f = std::get_if<float>(&v)) {
      sqlite3_bind_int(upsert, 3, std::bit_cast<std::int32_t>(*f));
      sqlite3_bind_double(upsert, 4, *f);
    } else {
      const auto& t = std::get<std::string>(v);
      sqlite3_bind_text(upsert, 5, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
    }
    return run(upsert);
  }

  // One transaction with every change; SQLITE_DONE when it committed.
  int transaction(int busy_ms) {
    sqlite3_busy_timeout(db, busy_ms);
    int rc = run(begin);
    if (rc == SQLITE_DONE && wipe) rc = run(erase_all);
    for (auto it = dirty.begin(); rc == SQLITE_DONE && it != dirty.end(); ++it) rc = save(**it);
    if (rc == SQLITE_DONE) rc = run(commit);
    if (rc != SQLITE_DONE) {
      rc = sqlite3_extended_errcode(db);
      if (!sqlite3_get_autocommit(db)) run(rollback);
    }
    return rc;
  }

  // Writes the changes, first reopening the file if it was lost (every
  // frames_between_reopens frames, or at once when `now`). False while
  // they cannot reach the file; they stay in memory for the next try.
  bool write(int busy_ms, bool now) {
    if (!keeps_file) return refusal.empty();
    if (!db) {
      if (!now && frames_to_reopen-- > 0) return false;
      frames_to_reopen = frames_between_reopens;
      if (!reopen(busy_ms)) return false;
    }
    if (dirty.empty() && !wipe) return recovered();
    int rc = transaction(busy_ms);
    if (rc != SQLITE_DONE && out_of_room(rc)) {
      // A WAL that filled the disk only shrinks once its pages are in the
      // file; then the same changes may well fit.
      sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
      rc = transaction(busy_ms);
    }
    if (rc != SQLITE_DONE) {
      trouble(fmt::format("writing failed ({})", sqlite3_errstr(rc)));
      if (!connection_survives(rc)) close();
      return false;
    }
    // Erasing a slot leaves the pointers to the others valid.
    for (Entry* e : dirty) {
      e->second.dirty = false;
      if (!e->second.present) entries.erase(entries.find(e->first));
    }
    dirty.clear();
    wipe = false;
    return recovered();
  }

  // Opens the lost file again and takes up its values (see merge). A file
  // found damaged now is moved aside and everything in memory goes into a
  // fresh one, since memory then holds the only good copy.
  bool reopen(int busy_ms) {
    Rows rows;
    Problem p = connect(rows, busy_ms);
    if (p.verdict == Verdict::broken && move_aside_logged(p.why) &&
        (p = connect(rows, busy_ms)).verdict == Verdict::ok) {
      for (Entry& e : entries) mark(e);
      read_file = true;
      return true;
    }
    if (p.verdict != Verdict::ok) {
      trouble(fmt::format("cannot open it ({})", p.why));
      return false;
    }
    merge(std::move(rows));
    return true;
  }

  void trouble(const std::string& what) {
    if (!failing)
      log->error("store: {}: {}; the {} values stay in memory and are saved when it works again",
                 path.string(), what, count());
    else
      log->debug("store: {}: still {}", path.string(), what);
    failing = true;
  }

  bool recovered() {
    if (failing) log->info("store: {} is saved to again", path.string());
    failing = false;
    return true;
  }

  // Renames the file (and its WAL, which belongs to it) to a free
  // "<name>.broken-<time>[-n]" name. The shared-memory index is only a cache.
  bool move_aside(std::string* aside, std::string* why) {
    std::string base = path.string() + ".broken-" + timestamp();
    *aside = base;
    for (int n = 2; present(*aside) || present(*aside + "-wal"); ++n)
      *aside = base + "-" + std::to_string(n);
    // The WAL goes first so that a failure leaves both files where they were.
    // Reading a WAL-mode file makes an empty WAL, which holds nothing to keep.
    std::error_code ec;
    const fs::path wal = sibling(path, "-wal");
    bool wal_moved = false;
    if (present(wal)) {
      if (fs::file_size(wal, ec) == 0 && !ec) {
        fs::remove(wal, ec);
      } else if (!ec) {
        fs::rename(wal, *aside + "-wal", ec);
        wal_moved = !ec;
      }
    }
    if (!ec) fs::rename(path, *aside, ec);
    if (ec) {
      *why = ec.message();
      std::error_code ignored;
      if (wal_moved) fs::rename(*aside + "-wal", wal, ignored);
      return false;
    }
    fs::remove(sibling(path, "-shm"), ec);
    return true;
  }

  bool move_aside_logged(const std::string& problem) {
    std::string aside, why;
    if (!move_aside(&aside, &why)) {
      trouble(fmt::format("it is unusable ({}) and cannot be moved aside ({})", problem, why));
      return false;
    }
    log->error("store: {} was unusable ({}); moved aside as {}, starting a fresh store",
               path.string(), problem, aside);
    return true;
  }

  // One store per folder: a second program (or a second store in this one)
  // on the same saved values would silently overwrite the other's progress.
  // The lock goes with the process, so a killed program never leaves it.
  // False only when another holds it; where locks do not work, no one is
  // kept out.
  bool lock_folder() {
    fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    folder_lock = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_lock < 0) return true;
    if (flock(folder_lock, LOCK_EX | LOCK_NB) == 0) return true;
    bool held = errno == EWOULDBLOCK;
    ::close(folder_lock);
    folder_lock = -1;
    if (held)
      refusal = fmt::format("the saved values in {} are in use by another running program",
                            folder.string());
    return !held;
  }
};

Store::Store(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Store::Store(Store&&) noexcept = default;
Store& Store::operator=(Store&&) noexcept = default;
Store::~Store() = default;

Store Store::memory(Log& log) {
  return Store(std::make_unique<Impl>(log, fs::path()));
}

Store Store::open(const fs::path& path, Log& log) {
  auto impl = std::make_unique<Impl>(log, path);
  const std::string name = path.string();
  std::error_code ec;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  if (ec) {
    log.error("store: cannot make the folder of {} ({}); values are kept in memory only", name,
              ec.message());
    return Store(std::move(impl));
  }

  Rows rows;
  if (!impl->lock_folder()) {
    log.error("store: {}; this store only reads them, so neither overwrites the other",
              impl->refusal);
    impl->read_copy(rows);
    impl->adopt(std::move(rows));
    return Store(std::move(impl));
  }
  impl->keeps_file = true;

  const bool existed = present(path);
  Problem p = impl->connect(rows, flush_busy_ms);
  if (p.verdict == Verdict::broken && existed && impl->move_aside_logged(p.why))
    p = impl->connect(rows, flush_busy_ms);
  if (p.verdict == Verdict::ok) {
    impl->adopt(std::move(rows));
    impl->read_file = true;
    log.debug("store: opened {} with {} values", name, impl->count());
    return Store(std::move(impl));
  }
  // Kept where it is, and used from memory until it can be written again.
  bool read = !rows.empty() || !present(path) || impl->read_copy(rows);
  impl->adopt(std::move(rows));
  impl->read_file = read;
  impl->trouble(fmt::format("cannot open it for saving ({}); {}", p.why,
                            read ? "going on with what it holds" : "nothing could be read"));
  return Store(std::move(impl));
}

void Store::set_int(std::string_view key, std::int32_t value) {
  impl_->set(key, value);
}
void Store::set_float(std::string_view key, float value) {
  impl_->set(key, value);
}
void Store::set_text(std::string_view key, std::string_view value) {
  impl_->set(key, std::string(value));
}

std::int32_t Store::get_int(std::string_view key, std::int32_t fallback) const {
  auto v = impl_->get<std::int32_t>(key);
  return v ? *v : fallback;
}
float Store::get_float(std::string_view key, float fallback) const {
  auto v = impl_->get<float>(key);
  return v ? *v : fallback;
}
std::string Store::get_text(std::string_view key, std::string_view fallback) const {
  auto v = impl_->get<std::string>(key);
  return v ? *v : std::string(fallback);
}

bool Store::has(std::string_view key) const {
  return impl_->find(key) != nullptr;
}

std::optional<ValueType> Store::type_of(std::string_view key) const {
  const Impl::Slot* s = impl_->find(key);
  if (!s) return std::nullopt;
  return static_cast<ValueType>(s->value.index());
}

void Store::remove(std::string_view key) {
  impl_->remove(key);
}

void Store::remove_all() {
  impl_->remove_all();
}

std::size_t Store::size() const {
  return impl_->count();
}

std::vector<std::string> Store::keys() const {
  std::vector<std::string> out;
  out.reserve(impl_->entries.size());
  for (const Impl::Entry* e : impl_->sorted()) out.push_back(e->first);
  return out;
}

void Store::for_each(const std::function<void(std::string_view, const Value&)>& fn) const {
  for (const Impl::Entry* e : impl_->sorted()) fn(e->first, e->second.value);
}

bool Store::end_frame() {
  return impl_->write(frame_busy_ms, false);
}
bool Store::flush() {
  return impl_->write(flush_busy_ms, true);
}

bool Store::on_disk() const {
  return impl_->db != nullptr;
}
const fs::path& Store::path() const {
  return impl_->path;
}
const std::string& Store::refusal() const {
  return impl_->refusal;
}

const char* to_string(ValueType type) {
  switch (type) {
    case ValueType::integer:
      return "int";
    case ValueType::real:
      return "float";
    case ValueType::text:
      return "text";
  }
  return "?";
}

}  // namespace eng
