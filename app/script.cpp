#include "app/script.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace app {

std::optional<std::vector<std::string>> split_words(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= line.size()) break;
    std::string w;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '\\' && i < line.size()) {
          w += line[i++];
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          w += c;
        }
      }
      if (!closed) return std::nullopt;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
        w += line[i++];
    }
    words.push_back(std::move(w));
  }
  return words;
}

std::string quote_word(std::string_view word) {
  bool plain = !word.empty();
  for (char c : word)
    if (c == ' ' || c == '\t' || c == '"' || c == '\\' || c == '#') plain = false;
  if (plain) return std::string(word);
  std::string out = "\"";
  for (char c : word) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

namespace {

bool to_float(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() && std::isfinite(out);
}

bool to_long(const std::string& s, long& out) {
  auto [p, err] = std::from_chars(s.data(), s.data() + s.size(), out);
  return err == std::errc() && p == s.data() + s.size();
}

struct Parser {
  Script script;
  std::string error;
  int line_no = 0;
  bool seen_event = false;

  bool fail(const std::string& what) {
    error = std::to_string(line_no) + ": " + what;
    return false;
  }

  // "3.5s", "3.5" or "frame" N (taking two words). Returns the frame whose
  // end is the first at or after that time.
  bool time_at(const std::vector<std::string>& w, size_t& i, long& frame) {
    if (i >= w.size()) return fail("a time is missing");
    if (w[i] == "frame") {
      if (i + 1 >= w.size() || !to_long(w[i + 1], frame) || frame < 0)
        return fail("'frame' takes a frame number");
      i += 2;
      return true;
    }
    std::string t = w[i];
    if (!t.empty() && t.back() == 's') t.pop_back();
    double seconds;
    if (!to_float(t, seconds) || seconds < 0) return fail("'" + w[i] + "' is not a time");
    ++i;
    // Frame k (from 0) ends at (k + 1) × step.
    long k = static_cast<long>(std::ceil(seconds / script.step - 1e-6)) - 1;
    frame = k < 0 ? 0 : k;
    return true;
  }

  bool number(const std::vector<std::string>& w, size_t i, float& out, const char* what) {
    double d;
    if (i >= w.size() || !to_float(w[i], d)) return fail(std::string(what) + " must be a number");
    out = static_cast<float>(d);
    return true;
  }

  bool words_left(const std::vector<std::string>& w, size_t i, size_t n, const char* usage) {
    if (w.size() - i != n) return fail(std::string("expected: ") + usage);
    return true;
  }

  bool line(const std::vector<std::string>& w) {
    if (w.empty()) return true;
    const std::string& head = w[0];
    if (head == "seed" || head == "step" || head == "setting" || head == "set") {
      if (seen_event) return fail("'" + head + "' must come before the first timed event");
      if (head == "seed") {
        long s;
        if (w.size() != 2 || !to_long(w[1], s) || s < 0) return fail("expected: seed NUMBER");
        script.seed = static_cast<uint64_t>(s);
      } else if (head == "step") {
        double s;
        if (w.size() != 2 || !to_float(w[1], s) || s <= 0 || s > 1)
          return fail("expected: step SECONDS (0 < s <= 1)");
        script.step = s;
      } else if (head == "setting") {
        if (w.size() != 3) return fail("expected: setting KEY VALUE");
        script.settings.emplace_back(w[1], w[2]);
      } else {
        if (w.size() != 4) return fail("expected: set KEY int|float|text VALUE");
        if (w[2] == "int") {
          long v;
          if (!to_long(w[3], v) || v < INT32_MIN || v > INT32_MAX)
            return fail("'" + w[3] + "' is not a 32-bit integer");
        } else if (w[2] == "float") {
          double v;
          if (!to_float(w[3], v)) return fail("'" + w[3] + "' is not a number");
        } else if (w[2] != "text") {
          return fail("the type must be int, float or text, not '" + w[2] + "'");
        }
        script.presets.push_back({w[1], w[2], w[3]});
      }
      return true;
    }

    ScriptEvent e{};
    e.line = line_no;
    size_t i = 0;
    bool span = false;
    if (head == "at") {
      i = 1;
      if (!time_at(w, i, e.frame)) return false;
    } else if (head == "from") {
      i = 1;
      if (!time_at(w, i, e.frame)) return false;
      if (i >= w.size() || w[i] != "to") return fail("expected: from TIME to TIME ...");
      ++i;
      if (!time_at(w, i, e.end_frame)) return false;
      if (e.end_frame < e.frame) return fail("a span must not end before it starts");
      span = true;
    } else if (head != "expect") {
      return fail("unknown command '" + head + "'");
    }
    if (i >= w.size()) return fail("a command is missing after the time");
    const std::string& cmd = w[i++];
    using K = ScriptEvent::Kind;
    auto timed_only = [&](const char* what) {
      if (e.frame < 0) return fail(std::string(what) + " needs a time (at TIME ...)");
      return true;
    };
    auto no_span = [&]() {
      if (span) return fail("'" + cmd + "' happens at one time; use 'at'");
      return true;
    };

    if (cmd == "tap" || cmd == "press" || cmd == "release") {
      if (!timed_only(cmd.c_str()) || !no_span() || !words_left(w, i, 1, "tap|press|release PATH"))
        return false;
      e.kind = cmd == "tap" ? K::tap : cmd == "press" ? K::press : K::release;
      e.path = w[i];
    } else if (cmd == "drag") {
      if (!span) return fail("drag needs a span: from TIME to TIME drag PATH DX DY");
      if (!words_left(w, i, 3, "drag PATH DX DY") || !number(w, i + 1, e.x, "DX") ||
          !number(w, i + 2, e.y, "DY"))
        return false;
      e.kind = K::drag;
      e.path = w[i];
    } else if (cmd == "joystick") {
      if (!timed_only("joystick") || !words_left(w, i, 2, "joystick X Y") ||
          !number(w, i, e.x, "X") || !number(w, i + 1, e.y, "Y"))
        return false;
      if (std::abs(e.x) > 1 || std::abs(e.y) > 1) return fail("joystick values lie in -1..1");
      e.kind = K::joystick;
    } else if (cmd == "key" && i < w.size() && (w[i] == "down" || w[i] == "up")) {
      if (!timed_only("key") || !no_span() || !words_left(w, i, 2, "key down|up NAME"))
        return false;
      e.kind = w[i] == "down" ? K::key_down : K::key_up;
      e.path = w[i + 1];
    } else if (cmd == "key") {
      if (!timed_only("key") || !no_span() || !words_left(w, i, 1, "key NAME")) return false;
      e.kind = K::key;
      e.path = w[i];
    } else if (cmd == "pad") {
      if (!timed_only("pad") || !no_span() || !words_left(w, i, 2, "pad down|up BUTTON") ||
          (w[i] != "down" && w[i] != "up"))
        return fail("expected: pad down|up BUTTON");
      e.kind = w[i] == "down" ? K::pad_down : K::pad_up;
      e.path = w[i + 1];
    } else if (cmd == "host") {
      if (!timed_only("host") || !no_span() || !words_left(w, i, 2, "host METHOD TEXT"))
        return false;
      e.kind = K::host;
      e.path = w[i];
      e.text = w[i + 1];
    } else if (cmd == "load") {
      if (!timed_only("load") || !no_span() || !words_left(w, i, 1, "load SCENE")) return false;
      e.kind = K::load;
      e.path = w[i];
    } else if (cmd == "pointer") {
      if (!timed_only("pointer") || !no_span() || i >= w.size())
        return fail("expected: pointer press|move ID X Y or pointer release ID");
      std::string what = w[i];
      long id;
      if (what == "release") {
        if (!words_left(w, i, 2, "pointer release ID") || !to_long(w[i + 1], id))
          return fail("expected: pointer release ID");
        e.kind = K::pointer_release;
      } else if (what == "press" || what == "move") {
        if (!words_left(w, i, 4, "pointer press|move ID X Y") || !to_long(w[i + 1], id) ||
            !number(w, i + 2, e.x, "X") || !number(w, i + 3, e.y, "Y"))
          return false;
        e.kind = what == "press" ? K::pointer_press : K::pointer_move;
      } else {
        return fail("expected: pointer press|move|release ...");
      }
      e.pointer = static_cast<int>(id);
    } else if (cmd == "axis" || cmd == "wheel") {
      if (!timed_only(cmd.c_str()) || !no_span() || !words_left(w, i, 2, "axis|wheel X Y") ||
          !number(w, i, e.x, "X") || !number(w, i + 1, e.y, "Y"))
        return false;
      e.kind = cmd == "axis" ? K::axis : K::wheel;
    } else if (cmd == "text") {
      if (!timed_only("text") || !no_span() || !words_left(w, i, 1, "text TEXT")) return false;
      e.kind = K::text;
      e.text = w[i];
    } else if (cmd == "mouse-left") {
      if (!timed_only("mouse-left") || !no_span() || !words_left(w, i, 0, "mouse-left"))
        return false;
      e.kind = K::mouse_left;
    } else if (cmd == "expect") {
      if (!no_span() || i >= w.size())
        return fail("expected: expect scene|stored|text|active|host ...");
      std::string what = w[i++];
      if (what == "scene") {
        if (!words_left(w, i, 1, "expect scene NAME")) return false;
        e.kind = K::expect_scene;
        e.path = w[i];
      } else if (what == "stored") {
        if (!words_left(w, i, 2, "expect stored KEY VALUE")) return false;
        e.kind = K::expect_stored;
        e.path = w[i];
        e.text = w[i + 1];
      } else if (what == "text") {
        if (!words_left(w, i, 2, "expect text PATH \"TEXT\"")) return false;
        e.kind = K::expect_text;
        e.path = w[i];
        e.text = w[i + 1];
      } else if (what == "active") {
        if (!words_left(w, i, 2, "expect active PATH true|false") ||
            (w[i + 1] != "true" && w[i + 1] != "false"))
          return fail("expected: expect active PATH true|false");
        e.kind = K::expect_active;
        e.path = w[i];
        e.flag = w[i + 1] == "true";
      } else if (what == "host") {
        if (w.size() - i != 1 && w.size() - i != 2)
          return fail("expected: expect host METHOD [ARG]");
        e.kind = K::expect_host;
        e.path = w[i];
        if (w.size() - i == 2) e.text = w[i + 1];
        e.flag = w.size() - i == 2;
      } else {
        return fail("unknown expectation '" + what + "'");
      }
    } else {
      return fail("unknown command '" + cmd + "'");
    }
    if (e.frame >= 0) seen_event = true;
    script.events.push_back(std::move(e));
    return true;
  }
};

}  // namespace

std::optional<Script> parse_script(std::string_view text, std::string& error) {
  Parser p;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(start, end - start);
    ++p.line_no;
    start = end + 1;
    // A '#' outside quotes starts a comment.
    bool quoted = false;
    size_t cut = raw.size();
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\\' && quoted) {
        ++i;
        continue;
      }
      if (raw[i] == '"') quoted = !quoted;
      if (raw[i] == '#' && !quoted) {
        cut = i;
        break;
      }
    }
    auto words = split_words(raw.substr(0, cut));
    if (!words) {
      error = std::to_string(p.line_no) + ": a quoted text is not closed";
      return std::nullopt;
    }
    if (!p.line(*words)) {
      error = p.error;
      return std::nullopt;
    }
    if (end == text.size()) break;
  }
  return std::move(p.script);
}

}  // namespace app
