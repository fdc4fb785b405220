// The byte structure of picture files, walked without Qt: whether a file is whole, kinds of file
// a decoder does not read at all, told from their headers, and a GIF's and a PNG's transparency.
// A decoder that meets the end of the bytes early fills the rest of the picture with grey or
// black and says nothing (Qt's JPEG, BMP and GIF readers do), which is no picture a participant
// should see; the other formats' readers fail by themselves (PNG, ICO, PBM, PGM, PPM, XPM). It
// holds the program's only XBM decoder too: the walk of an XBM's array (Xbm_Bits) makes its
// picture, however long its lines, and checks that the file is whole. Bytes in, answers out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kolt {

class Picture_Structure {
  public:
    // Walks `bytes`, which must outlive it.
    explicit Picture_Structure(std::string_view bytes)
        : b_(reinterpret_cast<const unsigned char*>(bytes.data())),
          n_(static_cast<std::ptrdiff_t>(bytes.size())) {}

    // A JPEG ends with the end marker that follows its last scan. Its segments are walked from
    // its start, each by its length, and a scan's coded bytes to the marker after them (in a
    // scan, a 0xFF byte is followed by 0 or a restart marker). What follows the end marker is no
    // part of the picture: a phone's motion photo appends a video there, a camera its own data.
    bool Jpeg_Whole() const;

    // Whether a JPEG's frame is of a kind its decoder decodes: 8 bits a sample, baseline,
    // extended or progressive, in Huffman or arithmetic codes. Lossless and hierarchical frames,
    // and samples of 12 bits (as medical and some scientific cameras write), it does not decode
    // at all. A header cut short is left to Jpeg_Whole.
    bool Jpeg_Kind_Read() const;

    // What a BMP's header says of its kind, as Qt's reader takes it: headers of 12 bytes (16-bit
    // sizes), 40, 64, 108 or 124; 1, 4, 8, 16, 24 or 32 bits a pixel, uncoded, in runs of 8 or 4
    // bits, or 16 or 32 bits with colour masks; at most 16384 x 16384 pixels. Any other kind it
    // does not read at all, however whole its file: colour masks with alpha (coding 6), a JPEG or
    // PNG inside (4, 5), CMYK (11 to 13), 2 bits a pixel (a handheld's), 64, or a header of 16, 52
    // or 56 bytes. A header cut short is left to Bmp_Whole.
    enum class Bmp_Kind { Read, Not_Read, Too_Many_Pixels };
    struct Bmp_Header {
        Bmp_Kind Kind = Bmp_Kind::Read;
        int Width = 0;  // of one of too many pixels
        int Height = 0;
    };
    Bmp_Header Bmp_Header_Kind() const;

    // A BMP's pixels are all there: as many rows as its header says, each as long as its width
    // and bits take, from where its header says they begin; or, coded in runs, its runs reach its
    // end mark or its last row. Other codings are left to the decoder.
    bool Bmp_Whole() const;

    // A GIF's blocks reach its trailer (0x3B): each frame's pixels end with an empty block, and
    // the trailer follows the last frame. Bytes that start no block after a whole frame end it
    // as the trailer would, and so does the file's end (a frame cut short never reaches its
    // empty block).
    bool Gif_Whole() const;

    // Whether a GIF's first frame, the one shown, has a transparent colour: the graphic control
    // extension before it sets its flag. Without one, every pixel is opaque, the part of its
    // screen the frame leaves too (in the screen's background colour).
    bool Gif_Transparent() const;

    // Whether a PNG has transparent parts by its header and the chunks before its pixels: an
    // alpha channel (grey and alpha, RGBA), or a transparent colour (a tRNS chunk), of a palette,
    // greys or RGB alike, where it is one libpng takes (a palette's no longer than its palette,
    // after it), as its decoders show it.
    bool Png_Transparent() const;

    // An XBM is C text: "#define <name>_width <n>" and "_height" (other defines, a hot spot's,
    // are passed over), then an array of char, "static unsigned char <name>_bits[] = { ... };",
    // of a hexadecimal byte for every 8 pixels of each row, rows padded to whole bytes, a row's
    // first pixel the lowest bit of its first byte, 1 the ink. Comments and line breaks may be
    // anywhere between its words, at any length of line. Its size as its defines state it, each
    // side 1 to 2^31 - 1 pixels, or none (0 x 0) where the bytes hold no such defines.
    struct Xbm_Size {
        int Width = 0;
        int Height = 0;
    };
    Xbm_Size Xbm_Header() const;

    // An XBM's rows into `rows`, each at `stride` bytes from the one before, (Width + 7) / 8
    // bytes long; nothing written where `rows` is null. False where its array is no array of
    // char (an X10 bitmap's of 16-bit shorts), holds a value that is no byte, or closes, or the
    // file ends, before it holds every byte of the picture; values past those are passed over.
    bool Xbm_Bits(unsigned char* rows, std::ptrdiff_t stride) const;

    // An XBM's array holds every byte of the picture its header states (Xbm_Bits).
    bool Xbm_Whole() const;

  private:
    std::uint32_t Little(std::ptrdiff_t at, int length) const;
    std::ptrdiff_t Big(std::ptrdiff_t at, int length) const;
    // A BMP's runs from `at`: pairs of a count and a colour, or 0 and a mark (0 a row's end, 1
    // the picture's, 2 a move with two bytes, more: that many colours as they are, padded to two
    // bytes).
    bool Runs_Whole(std::ptrdiff_t at, bool four_bits, std::int64_t rows) const;
    // The bytes of a GIF's colour table by the flags before it.
    static std::ptrdiff_t Colour_Table(unsigned char flags);
    // A GIF's blocks from `at`, each a length and that many bytes, to the empty one; `at` after it.
    bool Blocks_End(std::ptrdiff_t& at) const;
    // An XBM's header: its size, and where its defines end (-1 where it has none).
    Xbm_Size Xbm_Defines(std::ptrdiff_t& end) const;
    // From `at`, past spaces, line breaks and comments; `at` at the next word, or at the end.
    void Xbm_Skip(std::ptrdiff_t& at) const;
    // The word from `at` (letters, digits, '_', '.'), and `at` after it.
    std::string_view Xbm_Word(std::ptrdiff_t& at) const;

    const unsigned char* b_;
    std::ptrdiff_t n_;
};

// Whether the picture, in a format its reader named ("jpeg", "bmp", "gif", "xbm"; any other is
// left to its reader), ends before its own structure says it does.
bool Cut_Short(std::string_view format, std::string_view bytes);

}  // namespace kolt
