/*
 * Sorts contestants upwards by a key and reads the result backwards, so show_rows and place_of
 * depend on sort_by having run on the same vector.
 */
#include "games/arena/ranking.h"

#include <algorithm>

#include "engine/core/node.h"
#include "engine/ui/graphics.h"

namespace arena {

void sort_by(std::vector<eng::Ref<eng::Node>>& contestants, const RankKey& key) {
  std::stable_sort(contestants.begin(), contestants.end(),
                   [&](const eng::Ref<eng::Node>& a, const eng::Ref<eng::Node>& b) {
                     // A contestant that is gone reaches the key as null, so the key must accept
                     // it.
                     return key(a.get()) < key(b.get());
                   });
}

void show_rows(const std::vector<eng::Ref<eng::Node>>& sorted, std::span<eng::Text* const> rows,
               const RankRow& row) {
  const size_t n = sorted.size();
  for (size_t k = 0; k < rows.size(); ++k) {
    eng::Text* text = rows[k];
    if (!text) continue;
    // Testing k first keeps the unsigned n - 1 - k from wrapping.
    text->set_text(k < n ? row(int(k + 1), sorted[n - 1 - k].get()) : std::string());
  }
}

int place_of(const std::vector<eng::Ref<eng::Node>>& sorted, const eng::Node* contestant) {
  for (size_t i = 0; i < sorted.size(); ++i)
    if (sorted[i].get() == contestant) return int(sorted.size() - i);
  return 0;
}

}  // namespace arena
