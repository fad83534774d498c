// Reading JPEG files back in tests: libjpeg's own decoder, with what the file says about itself.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

struct DecodedJpeg {
    int width = 0, height = 0, components = 0;
    J_COLOR_SPACE colourSpace = JCS_UNKNOWN;
    bool progressive = true;
    bool arithmetic = true;
    int sampling[3][2] = {};
    int quant[2][64] = {};
    std::vector<unsigned char> rgb;    // top-down rows of red, green, blue
};

// The file decoded to RGB with the colour samples replicated (no smoothing between blocks), so
// that each 16 by 16 block decodes on its own. Width 0 when the file is missing or no JPEG.
DecodedJpeg DecodeJpeg(const std::wstring& path);

// True when the file's frame is baseline (SOF0) and no other frame type appears.
bool HasBaselineFrame(const std::wstring& path);
