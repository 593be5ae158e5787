// Harness: a headless world for tests, set up like the real program
// (engine/runtime) but with a fixed frame of 1/60 s, a seeded random
// generator, the scripted host and a fresh temporary folder for saved values.
//
//   Harness h;
//   hub::register_scenes(h.scenes());
//   h.load("GameStart1");
//   h.run_for(3.0);
//   EXPECT_EQ(h.text("Canvas/CoinText"), "100");
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/runtime/runtime.h"

namespace eng {

class Scenes;
class ScriptedHost;
class Store;

class Harness {
 public:
  struct Options {
    uint64_t seed = 1;
    float frame = 1.0f / 60.0f;
    /// Keep saved values in a real file (a temporary folder), as the program does.
    bool store_file = true;
    /// Use this folder instead of a fresh one (kept afterwards): reopening a store.
    std::filesystem::path data_dir;
    /// The desktop host with its drawn overlays, answering from `settings`,
    /// instead of the scripted host.
    bool desktop_host = false;
    Settings settings;
  };
  Harness() : Harness(Options{}) {}
  explicit Harness(Options options);
  ~Harness();

  World& world() { return *world_; }
  /// The scripted host (not with Options::desktop_host).
  ScriptedHost& host();
  Scenes& scenes();
  Store& store();
  const std::filesystem::path& data_dir() const { return data_dir_; }

  /// Loads a scene at once (as the program's first scene is loaded).
  void load(std::string_view scene);
  void frame() { world_->step(frame_); }
  void run_frames(int n);
  /// Runs whole frames until `seconds` of real time have passed.
  void run_for(double seconds);
  /// Runs frames until `done()` holds (checked after each frame), at most
  /// `limit_seconds`; false when the limit was reached first.
  bool run_until(const std::function<bool()>& done, double limit_seconds);

  /// The active node at `path`, or null (tests assert on it).
  Node* find(std::string_view path) { return world_->find(path); }
  /// The text a UI text at `path` shows ("" when there is none).
  std::string text(std::string_view path);

  // Input, as a player gives it. Paths name UI nodes (their rect's centre)
  // or world nodes (their position through the main camera).
  /// The screen point a tap on `path` would hit; nullopt when not found.
  std::optional<Vec2> screen_point(std::string_view path);
  /// Presses and releases on `path` within one frame, then runs that frame.
  /// False (and nothing pressed) when the node is missing or off screen.
  bool tap(std::string_view path);
  bool tap_at(Vec2 screen_point);
  /// Presses on `path` and runs a frame; release() lifts it.
  bool press(std::string_view path);
  void release();
  /// Presses on `path`, moves by `delta` pixels over `seconds`, releases.
  bool drag(std::string_view path, Vec2 delta, double seconds);
  /// Holds the gamepad stick (stands for the on-screen joystick) at `value`.
  void set_joystick(Vec2 value);
  /// Presses and releases a key within one frame, then runs that frame.
  void key(Key k);
  Input& input();

 private:
  std::unique_ptr<World> world_;
  std::filesystem::path data_dir_;
  bool own_dir_ = false;
  float frame_;
};

}  // namespace eng
