// Cursors of the window (SDL2).
#include <SDL2/SDL.h>

#include "engine/render/rendersystem.h"

namespace eng {

bool RenderSystem::setCursor(const Texture2D& image, glm::ivec2 hotspot) {
    // Without a window backend and running SDL video the current cursor is left alone.
    if (kind_ != RenderBackendKind::Window || !SDL_WasInit(SDL_INIT_VIDEO)) return false;
    std::vector<std::uint8_t> rgba = image.topDownRgba();
    // The surface borrows the vector's pixels instead of copying them, so rgba has to outlive it.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), image.width(), image.height(), 32,
                                                        image.width() * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) return false;
    int hx = std::clamp(hotspot.x, 0, image.width() - 1), hy = std::clamp(hotspot.y, 0, image.height() - 1);
    SDL_Cursor* c = SDL_CreateColorCursor(s, hx, hy);
    SDL_FreeSurface(s);
    if (!c) return false;
    SDL_SetCursor(c);
    // The old cursor is freed only once its replacement is set, and a failure above leaves it in
    // use.
    if (cursor_) SDL_FreeCursor(static_cast<SDL_Cursor*>(cursor_));
    cursor_ = c;
    return true;
}

void RenderSystem::resetCursor() {
    if (!cursor_) return;
    // Switches away from the custom cursor before freeing it.
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetCursor(SDL_GetDefaultCursor());
    SDL_FreeCursor(static_cast<SDL_Cursor*>(cursor_));
    cursor_ = nullptr;
}

}  // namespace eng
