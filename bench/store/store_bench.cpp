// The store's frame cost: a frame that changes N values (a third each of
// ints, floats and texts) and commits them to a real file, beside the same
// commit done with bare SQLite, at 100, 1,000 and 10,000 values, and the
// reads a frame makes from the in-memory copy. The store's commit should
// stay within 1.2x of its bare twin at every size.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/store/store.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder per benchmark, removed with it.
struct TempDir {
  fs::path path;
  explicit TempDir(const char* name)
      : path(fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

std::vector<std::string> make_keys(int n) {
  std::vector<std::string> keys;
  for (int i = 0; i < n; ++i) keys.push_back("level" + std::to_string(i) + "_best");
  return keys;
}

// Every value changed every frame.
void BM_StoreFrameCommit(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TempDir dir("store_bench_frame");
  eng::Log log;
  eng::Store store = eng::Store::open(dir.path / "store.db", log);
  const auto keys = make_keys(n);
  int frame = 0;
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      int v = i + frame;
      switch (i % 3) {
        case 0:
          store.set_int(keys[i], v);
          break;
        case 1:
          store.set_float(keys[i], v * 0.5f);
          break;
        case 2:
          store.set_text(keys[i], "player " + std::to_string(v));
          break;
      }
    }
    if (!store.end_frame()) state.SkipWithError("end_frame failed");
    ++frame;
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// The same rows written the same way with bare SQLite: the floor for the above.
void BM_BareSqliteFrameCommit(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TempDir dir("store_bench_bare");
  sqlite3* db = nullptr;
  sqlite3_open((dir.path / "bare.db").c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
               "CREATE TABLE entries(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, "
               "ival INTEGER, fval REAL, tval TEXT) WITHOUT ROWID",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* upsert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT OR REPLACE INTO entries(key, type, ival, fval, tval) "
                     "VALUES (?1, ?2, ?3, ?4, ?5)",
                     -1, &upsert, nullptr);
  const auto keys = make_keys(n);
  int frame = 0;
  for (auto _ : state) {
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (int i = 0; i < n; ++i) {
      int v = i + frame;
      std::string text;
      sqlite3_bind_text(upsert, 1, keys[i].data(), static_cast<int>(keys[i].size()), SQLITE_STATIC);
      sqlite3_bind_int(upsert, 2, i % 3);
      sqlite3_bind_null(upsert, 3);
      sqlite3_bind_null(upsert, 4);
      sqlite3_bind_null(upsert, 5);
      switch (i % 3) {
        case 0:
          sqlite3_bind_int(upsert, 3, v);
          break;
        case 1:
          sqlite3_bind_double(upsert, 4, v * 0.5f);
          break;
        case 2:
          text = "player " + std::to_string(v);
          sqlite3_bind_text(upsert, 5, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
          break;
      }
      sqlite3_step(upsert);
      sqlite3_reset(upsert);
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
      state.SkipWithError("commit failed");
    ++frame;
  }
  sqlite3_finalize(upsert);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * n);
}

// Twins side by side at each size, so one run gives the ratios.
BENCHMARK(BM_StoreFrameCommit)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSqliteFrameCommit)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreFrameCommit)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSqliteFrameCommit)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreFrameCommit)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSqliteFrameCommit)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_StoreGet1000Keys(benchmark::State& state) {
  TempDir dir("store_bench_get");
  eng::Log log;
  const auto keys = make_keys(1000);
  {
    eng::Store writer = eng::Store::open(dir.path / "store.db", log);
    for (int i = 0; i < 1000; ++i) writer.set_int(keys[i], i);
  }
  eng::Store store = eng::Store::open(dir.path / "store.db", log);
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (const auto& key : keys) sum += store.get_int(key, -1);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_StoreGet1000Keys)->Unit(benchmark::kMicrosecond);

}  // namespace
