// Any picture as the text-cell logo of older EPA modules: each 8 x 14 cell
// shows two of the text-mode colours (a background of 0 to 7, a foreground
// of any), and each cell takes the pair and glyph bits that keep it closest
// to the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "modules/convert/logo_form.h"
#include "modules/convert/text_cells.h"
#include "pictures/picture.h"

namespace tolvex {

// The picture (at most 136 x 3570 pixels; the caller checks) padded with
// black to whole cells, followed by the emblem bytes. A cell counts as
// approximated when some pixel of it ends on a colour other than its own
// nearest text-mode colour.
CellLogo FitCells(const Picture& picture, std::span<const std::uint8_t, kEmblemBytes> emblem);

}  // namespace tolvex
