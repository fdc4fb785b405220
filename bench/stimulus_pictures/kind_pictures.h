// Pictures of each kind KOLT decodes its own way, written a row at a time so that one of
// hundreds of megapixels takes a few rows to write: the bench's pictures at each kind's bound on
// pixels and just past it.
#pragma once

#include <string>

namespace kolt::bench {

// What a picture written for the bench is: a PNG's colour type (0 grey, 2 RGB, 3 palette, 4 grey
// and alpha, 6 RGBA) and depth, with a transparent colour (tRNS) where asked; or another format.
struct Kind_Picture {
    enum class Format { Png, Jpeg, Photo_Jpeg, Bmp, Xbm, Gif, Pbm };
    Format Form = Format::Png;
    int Colour_Type = 6;
    int Bit_Depth = 8;
    bool Clear_Colour = false;
    bool Interlaced = false;
    // A PNG's rows each filtered by Paeth's predictor, the slowest to undo (libpng's writer picks
    // it for every row of this gradient and its pattern), not by the left pixel's difference.
    bool Paeth = false;
};

// Writes the picture at `path`, `width` x `height`: a busy gradient (each channel running across
// or down it at its own rate, with a fine pattern; thresholded, of 1 bit); a JPEG of one flat
// colour (the fewest bits a block: its time is its blocks'), or a photo-like one at the best
// quality (the most bits a pixel: its time is its file's).
// Empty, or why it could not.
std::string Write_Kind_Picture(const std::string& path, const Kind_Picture& kind, int width,
                               int height);

}  // namespace kolt::bench
