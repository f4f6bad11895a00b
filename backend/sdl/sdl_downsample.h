// Turning a supersampled raster into its final pixels.
#pragma once
#include <SDL.h>

// Averages each block of ss x ss pixels of `band` (premultiplied colour, as the software
// renderer's blending leaves it over transparent black) into straight-alpha rows `row0`..
// `row0 + rows - 1` of `small`; band row 0 is the first sample row of `row0`. A pixel whose
// coverage rounds to nothing is left fully transparent (0).
void DownsampleRows(SDL_Surface* band, SDL_Surface* small, int ss, int row0, int rows);
