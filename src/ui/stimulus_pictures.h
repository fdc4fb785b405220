// Stimulus pictures read, decoded and sized for their box before the block's trials show them:
// a trial's onset then costs no file, no decoding and no scaling, however large the picture.
// One holder serves every block of a session, so each picture is decoded once for its box's
// size, not again by each block's view. (The instruction box keeps its own pictures.)
#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/picture_headers.h"

namespace kolt {

class Stimulus_Pictures {
  public:
    explicit Stimulus_Pictures(std::uint64_t max_decoded_bytes = Max_Decoded_Picture_Bytes)
        : max_decoded_bytes_(max_decoded_bytes) {}

    // Reads the pictures that a box of `size` may show, stretched to it (or as they are, for
    // an invalid size); what is already held for that size is kept. A missing or broken file,
    // or one whose picture would take more than the budget decoded, is held as an empty
    // picture, as showing it would give.
    void Read_Ahead(const std::vector<std::string>& paths, QSize size);
    // The picture read ahead for `path` at `size`, or none when it was not.
    std::optional<QPixmap> Find(const QString& path, QSize size) const;
    // How many files were decoded.
    int Files_Decoded() const { return decoded_; }

  private:
    using Key = std::pair<QString, std::pair<int, int>>;
    static Key Key_Of(const QString& path, QSize size) {
        return {path, {size.width(), size.height()}};
    }
    std::uint64_t max_decoded_bytes_;
    std::map<Key, QPixmap> held_;
    int decoded_ = 0;
};

}  // namespace kolt
