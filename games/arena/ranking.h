// Live rankings: the contestants sorted in place by one integer, lowest
// first, so the leader is the last entry, and the rows of a board written
// from that end. Equal counts keep the order they had (a stable sort), so
// a board does not flicker between contestants that tie.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/object.h"

namespace eng {
class Node;
class Text;
}  // namespace eng

namespace arena {

/// The integer a contestant is ranked by; called with null for one that is gone.
using RankKey = std::function<int(const eng::Node*)>;
/// What the row of `place` (1 for the leader) shows for `contestant`.
using RankRow = std::function<std::string(int place, const eng::Node* contestant)>;

/// Sorts `contestants` in place by `key`, lowest first, keeping ties in order.
void sort_by(std::vector<eng::Ref<eng::Node>>& contestants, const RankKey& key);

/// Writes row k (0 = the top row) with place k + 1, taken from the end of
/// `sorted`; rows beyond the contestants are emptied, missing rows skipped.
void show_rows(const std::vector<eng::Ref<eng::Node>>& sorted, std::span<eng::Text* const> rows,
               const RankRow& row);

/// The 1-based place of `contestant` in `sorted` (1: the last entry), 0 when absent.
int place_of(const std::vector<eng::Ref<eng::Node>>& sorted, const eng::Node* contestant);

}  // namespace arena
