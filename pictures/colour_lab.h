// Colours in CIELAB (D65 white), where distances follow what the eye sees
// far better than in red, green and blue; and CIEDE2000, the colour
// difference the conversion's quality is measured by.
#pragma once

#include <array>

#include "pictures/picture.h"

namespace tolvex {

struct Lab {
  float l = 0, a = 0, b = 0;
};

Lab ToLab(const Rgb& colour);
Rgb FromLab(const Lab& colour);  // clamped to the sRGB cube

inline float LabDistance2(const Lab& x, const Lab& y) {
  const float dl = x.l - y.l, da = x.a - y.a, db = x.b - y.b;
  return dl * dl + da * da + db * db;
}

double DeltaE2000(const Lab& x, const Lab& y);

// The mean CIEDE2000 of two pictures of one size, pixel by pixel.
double MeanDeltaE2000(const Picture& x, const Picture& y);

}  // namespace tolvex
