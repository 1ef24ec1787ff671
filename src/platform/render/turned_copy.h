#pragma once
// A picture turned about the centre of its rectangle, copied from its pixels straight into a
// software target. The pixels are the ones SDL's software renderer gives for the same
// SDL_RenderCopyExF (nearest sampling, SDL's default, and its alpha blend), but nothing is made
// per call: SDL turns the whole texture into a fresh surface every time and then blends that,
// while this samples the source only for the target pixels inside the clip.
#include <cstdint>

#include "platform/render/display_list.h"

struct SDL_Surface;

namespace eng {

struct TurnedCopy {
  int srcX = 0, srcY = 0, srcW = 0, srcH = 0;  // the part of the source drawn, in its pixels
  float x = 0, y = 0, w = 0, h = 0;            // the rectangle before it is turned, target pixels
  double angle = 0;                            // degrees, clockwise on the screen
  bool flipX = false, flipY = false;           // mirrored before it is turned
  uint8_t r = 255, g = 255, b = 255, a = 255;  // colour and alpha multiplied in
  bool opaque = false;                         // every source pixel has alpha 255: stored, not blended
};

/// Whether DrawTurned can draw this copy (a whole quarter turn other than none, an empty
/// rectangle, or one too large for its fixed-point steps, is left to SDL). Unturned, it is a
/// nearest-sampled stretch that gives the same pixels however the clip cuts it.
[[nodiscard]] bool CanDrawTurned(const TurnedCopy& c);
/// The target pixels the copy can touch (empty when it cannot be drawn).
[[nodiscard]] PixelRect TurnedBounds(const TurnedCopy& c);
/// Draws the copy alpha blended into `target` inside `clip`. Both surfaces are ARGB8888 with
/// straight alpha; the source is read only.
void DrawTurned(SDL_Surface* target, const SDL_Surface* source, const TurnedCopy& c, PixelRect clip);

}  // namespace eng
