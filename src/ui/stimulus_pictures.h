// Stimulus pictures decoded before any block is due: START tries them (Qt_Picture_Trial) and
// the holder decodes those that came through, sized for the blocks' picture boxes. A block's
// view then only finds them, or stretches them to a box of another size: a trial's onset costs
// no file, no decoding and no large scaling. One holder serves every block of a session. (The
// instruction box keeps its own pictures.)
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kolt {

class Stimulus_Pictures {
  public:
    // Decodes the picture in bytes a trial accepted for the file, and keeps it, shrunk to
    // `box` where it is larger (a valid box: the size it will be stretched to).
    void Hold(const QString& path, const QByteArray& bytes, QSize box);
    bool Holds(const QString& path) const { return decoded_.count(path) > 0; }
    // Sizes the pictures held for a box of `size` (or as they are, for an invalid size); a
    // picture that was not held (a missing or broken file) is an empty picture, as showing it
    // would give.
    void Read_Ahead(const std::vector<std::string>& paths, QSize size);
    // The picture read ahead for `path` at `size`, or none when it was not.
    std::optional<QPixmap> Find(const QString& path, QSize size) const;
    // How many files were decoded.
    int Files_Decoded() const { return static_cast<int>(decoded_.size()); }

  private:
    using Key = std::pair<QString, std::pair<int, int>>;
    static Key Key_Of(const QString& path, QSize size) {
        return {path, {size.width(), size.height()}};
    }
    std::map<QString, QImage> decoded_;
    std::map<Key, QPixmap> held_;
};

}  // namespace kolt
