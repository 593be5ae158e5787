/*
 * Turns script text into typed events and events back into text, both driven by the table of
 * commands. parse_script cuts the text into lines, drops comments, splits the words and feeds them
 * to one Parser, which picks the command, converts each word by its kind, and then applies a
 * header at once or stores an event. A last pass over the stored events settles who takes over
 * from whom. Line order matters, because a step header changes the frames that later times turn
 * into. The other way round, input events become script events, and write_event prints them.
 */
#include "app/script.h"

#include <fmt/format.h>
#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>

namespace app {

// A quote opens a quoted word only at the word's start: a"b stays one word with the quote in it,
// while "a"b gives two words, a and b. Counting '\r' as a blank lets lines with CRLF endings pass.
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
          char next = line[i++];
          w += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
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

// The empty word needs quotes, or it would vanish from the line, and so does '#', where
// parse_script would cut. Line breaks must become escapes because the text is split at '\n' before
// quotes are looked at.
std::string quote_word(std::string_view word) {
  bool plain = !word.empty();
  for (char c : word)
    if (c == ' ' || c == '\t' || c == '"' || c == '\\' || c == '#' || c == '\r' || c == '\n')
      plain = false;
  if (plain) return std::string(word);
  std::string out = "\"";
  for (char c : word) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
  }
  return out + "\"";
}

const ScriptCommand& script_command(std::string_view name) {
  for (const ScriptCommand& c : script_commands())
    if (c.name == name) return c;
  assert(!"no script command of that name");
  return script_commands().front();
}

// strtod stops at the first character it cannot use, so the test against the string's end rejects
// 3.5x. isfinite turns away inf, nan and numbers too large for a double. `out` may be overwritten
// even when the result is false.
bool to_float(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() && std::isfinite(out);
}

namespace {

// The words of a command's name ("pointer press": 2).
size_t name_words(std::string_view name) {
  return 1 + std::count(name.begin(), name.end(), ' ');
}

// Needs i <= w.size(), since the subtraction is unsigned and would wrap.
bool name_matches(std::string_view name, const std::vector<std::string>& w, size_t i) {
  size_t n = name_words(name);
  if (w.size() - i < n) return false;
  std::string joined = w[i];
  for (size_t k = 1; k < n; ++k) joined += " " + w[i + k];
  return joined == name;
}

std::string usage(const ScriptCommand& c) {
  std::string u(c.name);
  for (const ArgSpec& a : c.args)
    u += a.optional ? fmt::format(" [{}]", a.label) : fmt::format(" {}", a.label);
  return u;
}

std::string what(const ArgSpec& a) {
  return a.what ? a.what : a.label;
}

// "int|float|text" as "int, float or text".
std::string choices(std::string_view label) {
  std::string out;
  size_t start = 0;
  while (true) {
    size_t bar = label.find('|', start);
    std::string_view part = label.substr(start, bar == std::string_view::npos ? bar : bar - start);
    if (!out.empty()) out += bar == std::string_view::npos ? " or " : ", ";
    out += part;
    if (bar == std::string_view::npos) return out;
    start = bar + 1;
  }
}

bool is_choice(std::string_view label, std::string_view word) {
  size_t start = 0;
  while (true) {
    size_t bar = label.find('|', start);
    if (label.substr(start, bar == std::string_view::npos ? bar : bar - start) == word) return true;
    if (bar == std::string_view::npos) return false;
    start = bar + 1;
  }
}

std::string number_text(double v) {
  // Numbers that came from floats are written as the shortest text that
  // reads back as the same float, the others as the same double.
  float f = static_cast<float>(v);
  // 0.1f widened to a double is about 0.100000001490116; it survives the trip through float and is
  // written 0.1, which input_event narrows to the same float. The double 0.1 does not survive it
  // and takes the second return.
  if (static_cast<double>(f) == v) return fmt::format("{}", f);
  return fmt::format("{}", v);
}

// The state of one parse, carried from line to line. After a failure the script is only partly
// filled, so parse_script drops it and hands on the error alone.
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
    // On success i stands at the first word after the time, where line() reads on.
    if (i >= w.size()) return fail("a time is missing");
    const std::string beyond =
        fmt::format("lies beyond the longest run a script may take ({} frames)", max_script_frames);
    if (w[i] == "frame") {
      if (i + 1 >= w.size() || !to_whole(w[i + 1], frame) || frame < 0)
        return fail("'frame' takes a frame number");
      if (frame >= max_script_frames) return fail("frame " + w[i + 1] + " " + beyond);
      i += 2;
      return true;
    }
    std::string t = w[i];
    if (!t.empty() && t.back() == 's') t.pop_back();
    double seconds;
    if (!to_float(t, seconds) || seconds < 0) return fail("'" + w[i] + "' is not a time");
    // Frame k (from 0) ends at (k + 1) × step. Checked in doubles first, so
    // no time, however far, can overflow the frame count.
    double k = std::ceil(seconds / script.step - 1e-6) - 1;
    // With a step of 1/60, 3.5s gives k = 210 - 1 = 209, the frame that ends after 210 steps;
    // 3.51s gives 210.6, rounded up to 211, so frame 210. The 1e-6 keeps a quotient that rounding
    // left just above 210 from slipping one frame.
    if (k >= static_cast<double>(max_script_frames)) return fail("'" + w[i] + "' " + beyond);
    ++i;
    // Time 0 gives k = -1, since no frame ends that early; it belongs to frame 0.
    frame = k < 0 ? 0 : static_cast<long>(k);
    return true;
  }

  // The command at w[i]: the longest name that matches and takes as many
  // words as are left; else the error says what the nearest one takes.
  const ScriptCommand* command_at(const std::vector<std::string>& w, size_t i) {
    // `fits` is the longest name whose argument count suits the words left; `named` is the longest
    // that matches at all and serves the error message. In "key down", the two-word name still
    // lacks its key, so "key" with the argument "down" fits; in "key down space" only the two-word
    // name does.
    const ScriptCommand* fits = nullptr;
    const ScriptCommand* named = nullptr;
    for (const ScriptCommand& c : script_commands()) {
      if (!name_matches(c.name, w, i)) continue;
      size_t left = w.size() - i - name_words(c.name);
      size_t required =
          std::count_if(c.args.begin(), c.args.end(), [](const ArgSpec& a) { return !a.optional; });
      size_t words = name_words(c.name);
      if (!named || words > name_words(named->name)) named = &c;
      // The upper limit also keeps line() from indexing past the command's args. Between names of
      // equal length the earlier table entry stays.
      if (left >= required && left <= c.args.size() && (!fits || words > name_words(fits->name)))
        fits = &c;
    }
    if (fits) return fits;
    if (named) {
      fail("expected: " + usage(*named));
      return nullptr;
    }
    // A first word that only starts longer names: say which follow it.
    std::string next;
    for (const ScriptCommand& c : script_commands())
      if (name_words(c.name) > 1 && c.name.substr(0, c.name.find(' ')) == w[i]) {
        std::string_view second = c.name.substr(c.name.find(' ') + 1);
        if (next.find(std::string(second)) == std::string::npos)
          next += (next.empty() ? "" : ", ") + std::string(second);
      }
    if (!next.empty()) {
      std::string shown = w[i] + (i + 1 < w.size() ? " " + w[i + 1] : "");
      fail(fmt::format("unknown command '{}' ({} takes: {})", shown, w[i], next));
    } else {
      fail("unknown command '" + w[i] + "'");
    }
    return nullptr;
  }

  // Each kind must store the variant type its ScriptEvent accessor asks for, such as double for a
  // stick or uint64_t for a count; with another type std::get would throw when the event is read.
  bool arg(const ScriptCommand& c, const ArgSpec& a, const std::string& s, ScriptValue& out) {
    switch (a.kind) {
      case ArgKind::word:
        out = s;
        return true;
      case ArgKind::number:
      case ArgKind::stick: {
        double d;
        if (!to_float(s, d)) return fail(what(a) + " must be a number");
        if (a.kind == ArgKind::stick && std::abs(d) > 1)
          return fail(std::string(c.name) + " values lie in -1..1");
        out = d;
        return true;
      }
      case ArgKind::whole: {
        int64_t v;
        // Kept in 64 bits but limited to 32, so input_event can cast it to an int without loss.
        if (!to_whole(s, v) || v < INT32_MIN || v > INT32_MAX)
          return fail(what(a) + " must be a 32-bit whole number");
        out = v;
        return true;
      }
      case ArgKind::count: {
        uint64_t v;
        // from_chars takes no minus sign for an unsigned type, so -1 fails here instead of
        // wrapping.
        if (!to_whole(s, v)) return fail(what(a) + " must be a whole number from 0");
        out = v;
        return true;
      }
      case ArgKind::truth:
        if (s != "true" && s != "false") return fail("expected: " + usage(c));
        out = s == "true";
        return true;
      case ArgKind::choice:
        if (!is_choice(a.label, s))
          return fail(fmt::format("{} must be {}, not '{}'", what(a), choices(a.label), s));
        out = s;
        return true;
      case ArgKind::key:
        // The name is kept, not the code: input_event looks it up again and dereferences the
        // answer untested, relying on this check. Pad buttons work the same way.
        if (!eng::key_from_name(s)) return fail("unknown key '" + s + "'");
        out = s;
        return true;
      case ArgKind::button:
        if (!eng::pad_button_from_name(s)) return fail("unknown pad button '" + s + "'");
        out = s;
        return true;
    }
    return false;
  }

  // "at" and "from" are read as times before any command is looked up, so no command name can
  // start with either word. A blank line succeeds and leaves no event.
  bool line(const std::vector<std::string>& w) {
    if (w.empty()) return true;
    ScriptEvent e{};
    e.line = line_no;
    size_t i = 0;
    const std::string& head = w[0];
    enum { none, at, span } time = none;
    if (head == "at") {
      i = 1;
      if (!time_at(w, i, e.frame)) return false;
      time = at;
    } else if (head == "from") {
      i = 1;
      if (!time_at(w, i, e.frame)) return false;
      if (i >= w.size() || w[i] != "to") return fail("expected: from TIME to TIME ...");
      ++i;
      if (!time_at(w, i, e.end_frame)) return false;
      // Equal frames are allowed and make a span of one frame. With a step of 1/60, "from 12s to
      // 14s" covers frames 719 to 839.
      if (e.end_frame < e.frame) return fail("a span must not end before it starts");
      time = span;
    }
    if (i >= w.size()) return fail("a command is missing after the time");
    const ScriptCommand* c = command_at(w, i);
    if (!c) return false;
    std::string name(c->name);
    switch (c->timing) {
      case Timing::header:
        if (time != none) return fail("'" + name + "' is a header line: it takes no time");
        if (seen_event) return fail("'" + name + "' must come before the first timed event");
        break;
      case Timing::at:
        if (time == span) return fail("'" + name + "' happens at one time; use 'at'");
        if (time == none) return fail(name + " needs a time: at TIME " + usage(*c));
        break;
      case Timing::span:
        if (time != span) return fail(name + " needs a span: from TIME to TIME " + usage(*c));
        break;
      case Timing::at_or_span:
        if (time == none) return fail(name + " needs a time: at TIME " + usage(*c));
        break;
      case Timing::check:
        if (time == span) return fail("'" + name + "' happens at one time; use 'at'");
        break;
    }
    e.command = c;
    i += name_words(c->name);
    for (size_t k = 0; i + k < w.size(); ++k) {
      ScriptValue v;
      if (!arg(*c, c->args[k], w[i + k], v)) return false;
      e.args.push_back(std::move(v));
    }
    // Runs once every word has passed its kind, so a validator can read the arguments by type.
    // Optional words that were left out are not in e.args.
    if (c->validate)
      if (std::string why = c->validate(e); !why.empty()) return fail(why);
    // `apply` is called untested, so every header entry in the table must set it.
    if (c->timing == Timing::header) {
      c->apply(script, e);
      return true;
    }
    // A check without a time keeps frame -1 and does not close the header part.
    if (e.frame >= 0) seen_event = true;
    script.events.push_back(std::move(e));
    return true;
  }

  // Lines that hold one thing, in the order they start: each hands over to
  // the next, which must not start inside a span before it.
  bool hand_overs() {
    // These pointers stay valid because no event is added from here on.
    std::vector<ScriptEvent*> holders;
    for (ScriptEvent& e : script.events)
      if (e.command->holds && e.frame >= 0) holders.push_back(&e);
    // Being stable, the sort keeps file order within a frame, so the later line takes over.
    std::stable_sort(
        holders.begin(), holders.end(),
        [](const ScriptEvent* a, const ScriptEvent* b) { return a->frame < b->frame; });
    std::map<std::string_view, ScriptEvent*> last;  // by what they hold
    for (ScriptEvent* b : holders) {
      // The first holder finds null here and passes unchecked. Remembering only the latest is
      // enough, since starts come in rising order and none may fall before a span's last frame.
      ScriptEvent*& a = last[b->command->holds];
      if (a && a->end_frame >= 0) {
        // After a span over frames 719 to 839, a start at 838 is an error. Starts at 839 and 840
        // take over, 840 being the frame in which the span would let go; by 841 it has done so.
        if (b->frame < a->end_frame) {
          // By now line_no is at the end of the text, so it is set back for fail() to name the
          // right line.
          line_no = b->line;
          std::string name(b->command->name);
          return fail(b->end_frame >= 0
                          ? fmt::format("this {} span overlaps the one on line {}", name, a->line)
                          : fmt::format("this {} overlaps the span on line {}", name, a->line));
        }
        if (b->frame <= a->end_frame + 1) a->handed_over = true;
      }
      a = b;
    }
    return true;
  }
};

}  // namespace

std::optional<Script> parse_script(std::string_view text, std::string& error) {
  Parser p;
  size_t start = 0;
  // With <=, an empty text and the nothing after a final newline each count as one blank line.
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
      // An escaped quote must not end the quoted part, or a '#' after it would be taken for a
      // comment.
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
  // Has to wait for the last line, since lines need not stand in order of time.
  if (!p.hand_overs()) {
    error = p.error;
    return std::nullopt;
  }
  // A member is not moved out by a plain return, so without std::move the whole script would be
  // copied.
  return std::move(p.script);
}

// The kinds of `args` are not checked against the command here; the caller must match them.
ScriptEvent script_event(std::string_view command, std::vector<ScriptValue> args, long frame) {
  ScriptEvent e;
  e.command = &script_command(command);
  e.frame = frame;
  e.args = std::move(args);
  return e;
}

std::optional<ScriptEvent> script_event(const eng::InputEvent& in, long frame) {
  for (const ScriptCommand& c : script_commands()) {
    // A command that is no raw input has an empty optional, which differs from every kind and is
    // skipped.
    if (c.input != in.kind) continue;
    ScriptEvent e;
    e.command = &c;
    e.frame = frame;
    int numbers = 0;
    for (const ArgSpec& a : c.args) {
      switch (a.kind) {
        case ArgKind::whole:
          e.args.emplace_back(int64_t{in.pointer});
          break;
        case ArgKind::key:
          e.args.emplace_back(std::string(eng::key_name(static_cast<eng::Key>(in.code))));
          break;
        case ArgKind::button:
          e.args.emplace_back(
              std::string(eng::pad_button_name(static_cast<eng::PadButton>(in.code))));
          break;
        case ArgKind::number:
        case ArgKind::stick:
          // The first numeric word is x and the next y; input_event counts the same way, and the
          // two must agree.
          e.args.emplace_back(double{numbers++ == 0 ? in.value.x : in.value.y});
          break;
        default:
          e.args.emplace_back(in.text);
          break;
      }
    }
    return e;
  }
  return std::nullopt;
}

eng::InputEvent input_event(const ScriptEvent& e) {
  // Only for commands with `input` set, as the optional is dereferenced untested.
  eng::InputEvent in{.kind = *e.command->input};
  int numbers = 0;
  // Goes by the words present, so an optional one left out keeps the field's default.
  for (size_t i = 0; i < e.args.size(); ++i) {
    switch (e.command->args[i].kind) {
      case ArgKind::whole:
        in.pointer = static_cast<int>(e.whole(i));
        break;
      case ArgKind::key:
        in.code = static_cast<uint32_t>(*eng::key_from_name(e.word(i)));
        break;
      case ArgKind::button:
        in.code = static_cast<uint32_t>(*eng::pad_button_from_name(e.word(i)));
        break;
      case ArgKind::number:
      case ArgKind::stick:
        (numbers++ == 0 ? in.value.x : in.value.y) = static_cast<float>(e.number(i));
        break;
      default:
        in.text = e.word(i);
        break;
    }
  }
  return in;
}

// Writes frames, not seconds, so a line reads back to the same frame whatever the script's step.
std::string write_event(const ScriptEvent& e) {
  std::string out;
  if (e.frame >= 0) {
    out = e.end_frame >= 0 ? fmt::format("from frame {} to frame {} ", e.frame, e.end_frame)
                           : fmt::format("at frame {} ", e.frame);
  }
  out += e.command->name;
  for (const ScriptValue& v : e.args) {
    out += ' ';
    if (auto* s = std::get_if<std::string>(&v))
      out += quote_word(*s);
    else if (auto* d = std::get_if<double>(&v))
      out += number_text(*d);
    else if (auto* i = std::get_if<int64_t>(&v))
      out += std::to_string(*i);
    else if (auto* u = std::get_if<uint64_t>(&v))
      out += std::to_string(*u);
    else
      out += std::get<bool>(v) ? "true" : "false";
  }
  return out;
}

}  // namespace app
