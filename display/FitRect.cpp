/*
 * Computes where a picture goes inside a box: centred at its own size when it is smaller both
 * ways, otherwise scaled to the box with its proportions kept.
 */
#include "display/FitRect.h"

CFitRect FitRect(uint32_t width, uint32_t height, uint32_t boxWidth, uint32_t boxHeight)
{
    CFitRect rect;
    if (width < boxWidth && height < boxHeight) {
        // A 100 x 50 picture in a 200 x 200 box gets left 50, top 75, right 150 and bottom 125.
        rect.left = int((boxWidth - width) / 2);
        rect.top = int((boxHeight - height) / 2);
        rect.right = rect.left + int(width);
        rect.bottom = rect.top + int(height);
        return rect;
    }
    if (width == 0 || boxWidth == 0)   // nothing to place (a zero-sized box or picture)
        return rect;

    // Single precision on purpose: the placements of the thumbnails depend on it.
    const float pictureRatio = float(height) / float(width);
    const float boxRatio = float(boxHeight) / float(boxWidth);
    // The picture is relatively taller than the box, so height is the limit. pictureRatio is above
    // zero in this branch, which makes the division valid.
    if (boxRatio < pictureRatio) {
        const int fitted = int(float(boxHeight) / pictureRatio);
        rect.left = (int(boxWidth) - fitted) / 2;
        rect.top = 0;
        rect.right = rect.left + fitted;
        rect.bottom = int(boxHeight);
    } else {
        // Width is the limit: 400 x 200 in a 100 x 100 box has ratio 0.5, so the height becomes
        // 50, placed from 25 to 75.
        const int fitted = int(pictureRatio * float(boxWidth));
        rect.left = 0;
        rect.top = (int(boxHeight) - fitted) / 2;
        rect.right = int(boxWidth);
        rect.bottom = rect.top + fitted;
    }
    return rect;
}
