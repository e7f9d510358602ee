// What a PNG file says about itself before any of it is decoded: that it is
// one, that it is whole, and the size it declares; and whether that size is
// one a picture slot can use. A small file may declare a picture of
// gigabytes, so this comes first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace backend {

struct PngSize {
    int width = 0, height = 0;
};

// "" when `bytes` hold a whole PNG file (the signature, a header and chunks
// up to the end chunk), with the size its header declares in `out`; else
// what is wrong with it, in a few words.
std::string CheckPng(const uint8_t *bytes, size_t size, PngSize &out);

// "" when a picture of w x h is one that `count` frames of fw x fh can use:
// at most four times the frames' area (twice each side) and no side longer
// than twice the frames in one row or column. Else the words that say so.
std::string PictureBudgetProblem(int w, int h, int fw, int fh, int count);

} // namespace backend
