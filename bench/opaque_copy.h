#pragma once
// The yardstick of a drawn frame: one opaque 1280 x 720 texture copied over the whole target
// by the same software renderer the frames are drawn with. Shared so that a frame's cost and
// this one are measured in the same run.
#include <SDL.h>
#include <benchmark/benchmark.h>

inline void BM_OpaqueFullScreenCopy(benchmark::State& state) {
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
  SDL_Surface* art = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_FillRect(art, nullptr, 0xFF4CBDF0u);
  SDL_Texture* t = SDL_CreateTextureFromSurface(r, art);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
  for (auto _ : state) {
    SDL_RenderCopy(r, t, nullptr, nullptr);
    SDL_RenderFlush(r);
    benchmark::DoNotOptimize(target->pixels);
  }
  SDL_DestroyTexture(t);
  SDL_FreeSurface(art);
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(target);
}
