// GridLayout: equal cells for a node's children, as menus and carousels
// lay out lists of elements.
#pragma once

#include "engine/ui/ui.h"

namespace eng {

/// Places the node's active children in a grid of equal cells, left to
/// right and top to bottom from the rect's top-left corner, in child order.
/// Children get a RectLayout anchored there (made when missing); their
/// local scale and rotation are left to them.
class GridLayout : public UiElement {
 public:
  enum class Constraint : uint8_t { flexible, columns, rows };
  struct Def {
    Vec2 cell_size{100, 100};  ///< reference pixels
    Vec2 spacing{0, 0};        ///< between cells
    Vec2 padding{0, 0};        ///< from the left and top edges
    /// flexible: as many columns as fit the width; columns/rows: `count` of them.
    Constraint constraint = Constraint::flexible;
    int count = 1;
  };
  GridLayout() = default;
  explicit GridLayout(Def d) : def(d) {}
  Def def;

  /// Columns the last layout used.
  int columns() const { return columns_; }

 protected:
  void arrange_children() override;

 private:
  int columns_ = 1;
};

}  // namespace eng
