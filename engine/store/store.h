// Store: the values the program keeps between runs (scores, settings, unlocks).
//
// Typed values under text keys, kept in one SQLite file in WAL mode. Every
// read comes from an in-memory copy loaded at open, so a get never touches the
// disk. A set changes that copy at once and marks the key dirty; end_frame()
// (once per frame, by the engine) or flush() (pause, scene load, quit) writes
// every dirty key and removal in one transaction. A killed process loses at
// most the changes of the frame it was in; the file is never left corrupt.
//
// Types are strict: a key holds one type at a time, a set of another type
// replaces it, and a typed get of a key holding another type returns the
// default. An int is not read as a float, nor a float as an int.
//
// Nothing here throws, and no trouble of the machine costs a saved value:
//   - A file SQLite reports as damaged or not a database, or one with another
//     layout, is renamed aside as "<name>.broken-YYYYmmdd-HHMMSS" (with "-2",
//     "-3"... if taken) and a fresh store starts.
//   - A row that fails the load check (an integer beyond 32 bits, an unknown
//     type) is skipped and logged; the other rows load.
//   - Any other failure to open or write (a full disk, a read-only folder, a
//     lock held by another program for over a second, an I/O error) leaves
//     the file where it is. The store goes on from memory with what could be
//     read, says so once at error level, and keeps trying: the commit every
//     frame, reopening about once a second, so the values set meanwhile reach
//     the file once it can be written again.
//   - One store per folder: while one holds it (in this program or another),
//     a second only reads the values and says why in refusal().
//   - A folder that cannot be made leaves the store in memory only.
// One thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace eng {

class Log;

/// The order matches the alternatives of Value.
enum class ValueType { integer, real, text };

using Value = std::variant<std::int32_t, float, std::string>;

class Store {
 public:
  /// Opens (or creates, with its folder) the store file at `path`. Always
  /// returns a usable store; see the top of this file for what happens to a
  /// bad file or a failing disk. `log` must outlive the store.
  static Store open(const std::filesystem::path& path, Log& log);
  /// A store that never touches the disk, for tools and tests.
  static Store memory(Log& log);

  /// A moved-from store may only be assigned to or destroyed.
  Store(Store&&) noexcept;
  Store& operator=(Store&&) noexcept;
  /// Flushes.
  ~Store();

  void set_int(std::string_view key, std::int32_t value);
  void set_float(std::string_view key, float value);
  void set_text(std::string_view key, std::string_view value);

  /// Each get returns `fallback` when the key is absent or holds another type.
  std::int32_t get_int(std::string_view key, std::int32_t fallback = 0) const;
  float get_float(std::string_view key, float fallback = 0.0f) const;
  std::string get_text(std::string_view key, std::string_view fallback = {}) const;

  bool has(std::string_view key) const;
  std::optional<ValueType> type_of(std::string_view key) const;
  void remove(std::string_view key);
  void remove_all();

  std::size_t size() const;
  /// All keys, sorted.
  std::vector<std::string> keys() const;
  /// Calls `fn` for every entry in key order, for state dumps. Do not change
  /// the store from inside `fn`.
  void for_each(const std::function<void(std::string_view key, const Value& value)>& fn) const;

  /// Writes the changes made since the last write, in one transaction. Waits
  /// only a few milliseconds for a file locked by another process. False
  /// while the changes cannot reach the file (logged once); they stay in
  /// memory and are tried again by the next end_frame or flush.
  bool end_frame();
  /// Same as end_frame, but waits up to a second for a locked file and
  /// tries to reopen a lost file at once: for pause, scene load and quit,
  /// where there may be no next frame.
  bool flush();

  /// True while the file is open for saving. A memory store, and one whose
  /// folder cannot be made, never is; their end_frame and flush return true.
  bool on_disk() const;
  /// The file path given to open; empty for a memory store.
  const std::filesystem::path& path() const;
  /// Empty, unless another store holds this one's folder: then why this one
  /// only reads (end_frame and flush return false), for the program to
  /// print before it stops.
  const std::string& refusal() const;

 private:
  struct Impl;
  explicit Store(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

const char* to_string(ValueType type);

}  // namespace eng
