#include "engine/store/store.h"

#include <sqlite3.h>

#include <bit>
#include <ctime>
#include <limits>
#include <map>
#include <set>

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

// Why a file could not be used: a lock held by someone else leaves the file
// alone; anything else means the file is not one we can trust.
enum class Verdict { ok, locked, broken };

struct Problem {
  Verdict verdict = Verdict::ok;
  std::string why;
};

Problem fail(sqlite3* db, int rc) {
  bool locked = rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
  return {locked ? Verdict::locked : Verdict::broken, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)};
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

}  // namespace

struct Store::Impl {
  Log* log;
  fs::path path;
  sqlite3* db = nullptr;
  sqlite3_stmt* begin = nullptr;
  sqlite3_stmt* commit = nullptr;
  sqlite3_stmt* rollback = nullptr;
  sqlite3_stmt* upsert = nullptr;
  sqlite3_stmt* erase = nullptr;
  sqlite3_stmt* erase_all = nullptr;

  std::map<std::string, Value, std::less<>> entries;
  // Keys changed since the last write; a dirty key absent from `entries` is a
  // removal. `wipe` stands for a remove_all that the disk has not seen yet.
  std::set<std::string, std::less<>> dirty;
  bool wipe = false;
  // A refused write is logged once at error level, not every frame after it.
  bool failing = false;

  Impl(Log& l, fs::path p) : log(&l), path(std::move(p)) {}
  ~Impl() {
    write(flush_busy_ms);
    close();
  }

  void close() {
    for (sqlite3_stmt* s : {begin, commit, rollback, upsert, erase, erase_all}) sqlite3_finalize(s);
    begin = commit = rollback = upsert = erase = erase_all = nullptr;
    sqlite3_close(db);
    db = nullptr;
  }

  void mark(std::string_view key) {
    if (!db) return;
    if (dirty.find(key) == dirty.end()) dirty.emplace(key);
  }

  template <class T>
  void set(std::string_view key, T&& value) {
    auto it = entries.find(key);
    if (it == entries.end())
      entries.emplace(std::string(key), std::forward<T>(value));
    else
      it->second = std::forward<T>(value);
    mark(key);
  }

  template <class T>
  const T* get(std::string_view key) const {
    auto it = entries.find(key);
    return it == entries.end() ? nullptr : std::get_if<T>(&it->second);
  }

  // Opens the file, checks it without changing a byte, then sets it up and
  // loads it. On failure the connection is closed and the file left as found.
  Problem connect() {
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) return abandon(fail(db, rc));
    sqlite3_busy_timeout(db, flush_busy_ms);
    // Closing would otherwise checkpoint the WAL into a file we may still
    // want to move aside untouched.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    if (Problem p = check(); p.verdict != Verdict::ok) return abandon(p);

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
    return {};
  }

  Problem abandon(Problem p) {
    close();
    entries.clear();
    return p;
  }

  Problem check() {
    std::string result;
    int rc = query("PRAGMA quick_check", &result);
    if (rc != SQLITE_OK) return fail(db, rc);
    if (result != "ok") return {Verdict::broken, "integrity check: " + result};

    int objects = 0;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema", -1, &s, nullptr);
    if (sqlite3_step(s) == SQLITE_ROW) objects = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    if (objects == 0) return {};  // a new file

    std::vector<std::string> found;
    sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info('entries') ORDER BY cid", -1, &s,
                       nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
      found.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    if (!std::equal(found.begin(), found.end(), std::begin(columns), std::end(columns)))
      return {Verdict::broken, "not a store: no table entries with the expected columns"};
    return load();
  }

  Problem load() {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT key, type, ival, tval FROM entries", -1, &s, nullptr);
    if (rc != SQLITE_OK) return fail(db, rc);
    Problem p;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      std::string key(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                      sqlite3_column_bytes(s, 0));
      int type = sqlite3_column_int(s, 1);
      sqlite3_int64 ival = sqlite3_column_int64(s, 2);
      bool int_ok = sqlite3_column_type(s, 2) == SQLITE_INTEGER &&
                    ival >= std::numeric_limits<std::int32_t>::min() &&
                    ival <= std::numeric_limits<std::int32_t>::max();
      if (type == 0 && int_ok) {
        entries.emplace(std::move(key), static_cast<std::int32_t>(ival));
      } else if (type == 1 && int_ok) {
        entries.emplace(std::move(key), std::bit_cast<float>(static_cast<std::int32_t>(ival)));
      } else if (type == 2 && sqlite3_column_type(s, 3) == SQLITE_TEXT) {
        entries.emplace(std::move(key),
                        std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 3)),
                                    sqlite3_column_bytes(s, 3)));
      } else {
        p = {Verdict::broken, "bad value under key '" + key + "'"};
        break;
      }
    }
    if (p.verdict == Verdict::ok && rc != SQLITE_DONE) p = fail(db, rc);
    sqlite3_finalize(s);
    return p;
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

  int save(const std::string& key) {
    auto it = entries.find(key);
    if (it == entries.end()) {
      sqlite3_bind_text(erase, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      return run(erase);
    }
    const Value& v = it->second;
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

  bool write(int busy_ms) {
    if (!db || (dirty.empty() && !wipe)) return true;
    sqlite3_busy_timeout(db, busy_ms);
    int rc = run(begin);
    if (rc == SQLITE_DONE && wipe) rc = run(erase_all);
    for (auto it = dirty.begin(); rc == SQLITE_DONE && it != dirty.end(); ++it) rc = save(*it);
    if (rc == SQLITE_DONE) rc = run(commit);
    if (rc != SQLITE_DONE) {
      std::string why = sqlite3_errmsg(db);
      if (!sqlite3_get_autocommit(db)) run(rollback);
      if (!failing)
        log->error("store: writing {} failed ({}); {} changes kept in memory for the next try",
                   path.string(), why, dirty.size() + (wipe ? 1 : 0));
      else
        log->debug("store: writing {} still fails ({})", path.string(), why);
      failing = true;
      return false;
    }
    dirty.clear();
    wipe = false;
    if (failing) log->info("store: writing {} works again", path.string());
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

  const bool existed = present(path);
  Problem p = impl->connect();
  if (p.verdict == Verdict::ok) {
    log.debug("store: opened {} with {} values", name, impl->entries.size());
    return Store(std::move(impl));
  }
  if (!existed || p.verdict == Verdict::locked) {
    log.error("store: cannot use {} ({}); values are kept in memory only", name, p.why);
    return Store(std::move(impl));
  }

  std::string aside, why;
  if (!impl->move_aside(&aside, &why)) {
    log.error(
        "store: {} is unusable ({}) and cannot be moved aside ({}); left as it is, values "
        "are kept in memory only",
        name, p.why, why);
    return Store(std::move(impl));
  }
  log.error("store: {} was unusable ({}); moved aside as {}, starting a fresh store", name, p.why,
            aside);
  if (Problem fresh = impl->connect(); fresh.verdict != Verdict::ok)
    log.error("store: cannot make a fresh {} ({}); values are kept in memory only", name,
              fresh.why);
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
  return impl_->entries.contains(key);
}

std::optional<ValueType> Store::type_of(std::string_view key) const {
  auto it = impl_->entries.find(key);
  if (it == impl_->entries.end()) return std::nullopt;
  return static_cast<ValueType>(it->second.index());
}

void Store::remove(std::string_view key) {
  auto it = impl_->entries.find(key);
  if (it == impl_->entries.end()) return;
  impl_->entries.erase(it);
  impl_->mark(key);
}

void Store::remove_all() {
  impl_->entries.clear();
  impl_->dirty.clear();
  impl_->wipe = impl_->db != nullptr;
}

std::size_t Store::size() const {
  return impl_->entries.size();
}

std::vector<std::string> Store::keys() const {
  std::vector<std::string> out;
  out.reserve(impl_->entries.size());
  for (const auto& [key, value] : impl_->entries) out.push_back(key);
  return out;
}

void Store::for_each(const std::function<void(std::string_view, const Value&)>& fn) const {
  for (const auto& [key, value] : impl_->entries) fn(key, value);
}

bool Store::end_frame() {
  return impl_->write(frame_busy_ms);
}
bool Store::flush() {
  return impl_->write(flush_busy_ms);
}

bool Store::on_disk() const {
  return impl_->db != nullptr;
}
const fs::path& Store::path() const {
  return impl_->path;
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
