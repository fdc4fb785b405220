// Stimulus pictures read, decoded and sized for their box before the block's trials show them:
// a trial's onset then costs no file, no decoding and no scaling, however large the picture.
// (The instruction box keeps its own pictures: these are sized for one picture box each.)
#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kolt {

class Stimulus_Pictures {
  public:
    // Reads the pictures that a box of `size` may show, stretched to it (or as they are, for
    // an invalid size); what is already held for that size is kept. A missing or broken file
    // is held as an empty picture, as showing it would give.
    void Read_Ahead(const std::vector<std::string>& paths, QSize size);
    // The picture read ahead for `path`, or none when it was not.
    std::optional<QPixmap> Find(const QString& path) const;

  private:
    QSize size_;
    std::map<QString, QPixmap> held_;
};

}  // namespace kolt
