// The sample cross-promotion feed: our own invented apps, links and
// procedurally drawn pictures, laid out under the feed server's paths:
//
//   content/CrossPromotionKestrel/Android/offerwall.xml
//   content/CrossPromotionKestrel/Android/interstitial.xml
//   content/CrossPromotionKestrel/Android/icons/NAME.png           (128x128)
//   content/CrossPromotionKestrel/Android/interstitial/Portrait/NAME.png (360x640)
//   check.txt                                  (a page for the connectivity check)
//
// One offer-wall entry is arcade7 itself (sample_self_id), so a game that
// leaves its own entry out can be seen doing so.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace feed {

/// Folder of the feed under the server's root, as addresses name it.
inline constexpr std::string_view feed_path = "/content/CrossPromotionKestrel/Android/";
/// The store id of the sample's entry for arcade7 itself.
inline constexpr std::string_view sample_self_id = "com.arcade7.arcade7";

struct SampleApp {
  std::string name;  ///< display name (Chinese)
  std::string link;  ///< store link
  std::string icon;  ///< picture name without ".png"
};

struct SampleInterstitial {
  std::string link;
  std::string picture;  ///< picture name without ".png"
};

struct SampleFeed {
  std::vector<SampleApp> apps;  ///< offer wall, in feed order
  SampleInterstitial start, exit;
};

/// What write_sample_feed() writes.
const SampleFeed& sample_feed();

/// Writes the sample feed under `root` (made if missing; files replaced).
/// False with `error` set when a file cannot be written.
bool write_sample_feed(const std::filesystem::path& root, std::string* error = nullptr);

/// The PNG bytes of one drawn picture: an icon (`portrait` false) or a
/// full-screen picture, in a style picked by `seed`. Same bytes every run.
std::string draw_picture_png(int seed, bool portrait);

}  // namespace feed
