#include <cmath>

#include "render/tracer.h"

namespace vantorel::render {

namespace {

// Distance from x to the nearest multiple of spacing.
double distanceToLine(double x, double spacing) {
    const double offset = x - spacing * std::round(x / spacing);
    return std::abs(offset);
}

} // namespace

Color textureColor(const Texture& texture, double u, double v) {
    switch (texture.kind) {
    case Texture::Kind::Solid:
        return texture.base;
    case Texture::Kind::Checker: {
        if (texture.squaresAcross > 0) {
            u += 0.5 * texture.squaresAcross * texture.cellSize;
            v += 0.5 * texture.squaresDown * texture.cellSize;
            if (u < 0.0 || v < 0.0 || u >= texture.squaresAcross * texture.cellSize ||
                v >= texture.squaresDown * texture.cellSize) {
                return texture.base;
            }
        }
        // Counted in floating point: a hit far out on the plane, as a camera of zoom 0 makes,
        // has no whole number of cells an integer could hold.
        const double cell = std::floor(u / texture.cellSize) + std::floor(v / texture.cellSize);
        return std::fmod(cell, 2.0) == 0.0 ? texture.base : texture.accent;
    }
    case Texture::Kind::Grid: {
        const double halfLine = 0.5 * texture.lineWidth;
        const bool onLine = distanceToLine(u, texture.cellSize) < halfLine ||
                            distanceToLine(v, texture.cellSize) < halfLine;
        return onLine ? texture.accent : texture.base;
    }
    }
    return texture.base;
}

} // namespace vantorel::render
