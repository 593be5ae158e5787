// Players' names in the arena games: the built-in nickname lists, the bot
// names of the "OurListOfNames" text resource, and the draws from them.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace eng {
class World;
}

namespace hub {

/// The 187 nicknames a name screen draws from.
std::span<const std::string_view> nickname_list();
/// The knockout arena's 77 names with blanks between the letters.
std::span<const std::string_view> spaced_name_list();

inline constexpr std::string_view OurListOfNames = "OurListOfNames";

/// Text resources by name; the world's copy starts with the built-in ones
/// and tests may replace an entry.
struct TextResources {
  TextResources();
  std::map<std::string, std::string, std::less<>> texts;
};
/// The resource's text, or nullopt (logged) when there is none of that name.
std::optional<std::string> text_resource(eng::World& w, std::string_view name);

/// One piece of "OurListOfNames" split at line feeds, uniformly; an empty
/// last line is a possible draw. Empty when the resource is missing.
std::string draw_bot_name(eng::World& w);
/// One entry of the spaced list, uniformly.
std::string draw_spaced_name(eng::World& w);
/// One of the 187 nicknames, uniformly (index 0 to 186).
std::string draw_nickname(eng::World& w);
/// The name screens' random-nickname button: stores a drawn nickname under
/// `key` (keys::GWBName, MNName, SixName or FSName), replacing the old name.
void store_random_nickname(eng::World& w, std::string_view key);

}  // namespace hub
