// JPEG pictures through libjpeg-turbo.
#pragma once

#include <cstdint>
#include <span>

#include "pictures/picture.h"

namespace tolvex {

bool LooksLikeJpeg(std::span<const std::uint8_t> bytes);

PictureRead DecodeJpeg(std::span<const std::uint8_t> bytes);

}  // namespace tolvex
