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
// Nothing here throws. A file that cannot be opened, is not a database, is
// damaged or has another layout is renamed aside as
// "<name>.broken-YYYYmmdd-HHMMSS" (with "-2", "-3"... if taken) and a fresh
// store starts; if no file can be made, the store runs in memory only. Both
// are logged at error level. One thread only.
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
  /// bad file. `log` must outlive the store.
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
  /// when the write was refused (logged); the changes stay in memory and are
  /// tried again by the next end_frame or flush.
  bool end_frame();
  /// Same as end_frame, but waits up to a second for a locked file: for
  /// pause, scene load and quit, where there may be no next frame.
  bool flush();

  /// False for a memory store, and for a file store that fell back to
  /// memory. end_frame and flush of such a store return true.
  bool on_disk() const;
  /// The file path given to open; empty for a memory store.
  const std::filesystem::path& path() const;

 private:
  struct Impl;
  explicit Store(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

const char* to_string(ValueType type);

}  // namespace eng
