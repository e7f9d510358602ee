// Copies of pictures resampled to the size their frames are drawn at (see
// scaled.cpp).
#pragma once

#include "framework/framework.h"

namespace backend {

// Frame `frame` of `image` drawn unturned at `scaleX` x `scaleY` with its top
// left corner at (cornerX, cornerY).
struct ScaledPlace {
    Image image;
    int frame;
    float cornerX, cornerY, scaleX, scaleY;
};
// The copy to draw instead (the same frame of it, texel for texel), and the
// place of its handle; 0 when there is none to use. Without `still`, only
// copies resampled for this very frame are used.
Image ScaledCopy(const ScaledPlace &place, bool still, float &x, float &y);
void NextScaledCopyFrame(); // a new frame begins
// Drops the copies of `source`, or all copies for 0.
void DropScaledCopies(Image source);

} // namespace backend
