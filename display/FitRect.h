// The aspect-preserving placement of a picture in a box, shared by the thumbnails and
// the photo preview.
#pragma once

#include <cstdint>

// Edges in the style of a window rectangle: right and bottom lie just outside.
struct CFitRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const CFitRect&) const = default;
};

// A picture smaller than the box in both directions keeps its size and is centred;
// otherwise it is scaled to touch the box on two sides and centred on the other axis.
// Pure; any thread.
CFitRect FitRect(uint32_t width, uint32_t height, uint32_t boxWidth, uint32_t boxHeight);
