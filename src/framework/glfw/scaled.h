// Copies of pictures resampled to the size their frames are drawn at (see
// scaled.cpp).
#pragma once

#include "framework/framework.h"

namespace backend {

// The copy of `image` to draw instead, and the place of its handle, for a
// frame drawn unturned at `scaleX` x `scaleY` with its top left corner at
// (cornerX, cornerY); 0 when there is none to use.
Image ScaledCopy(Image image, float cornerX, float cornerY, float scaleX, float scaleY, float &x,
                 float &y);
void NextScaledCopyFrame(); // a new frame begins
// Drops the copies of `source`, or all copies for 0.
void DropScaledCopies(Image source);

} // namespace backend
