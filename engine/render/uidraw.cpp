/*
 * Builds a zeroed single-channel page, each side held to 1..8192, with an id from an atomic
 * counter.
 */
#include "engine/render/uidraw.h"

#include <algorithm>
#include <atomic>

namespace eng {

namespace {
std::atomic<std::uint64_t> nextCoverageId{1};
}

CoverageTexture::CoverageTexture(int w, int h)
    : width_(std::clamp(w, 1, 8192)), height_(std::clamp(h, 1, 8192)), id_(nextCoverageId++) {
    pixels_.assign(std::size_t(width_) * std::size_t(height_), 0);
}

}  // namespace eng
