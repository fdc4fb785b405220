// Stimulus pictures decoded before any block is due: START checks them (Qt_Picture_Check), each
// decoded in its check at the size of the blocks' picture boxes, and the holder keeps what the
// checks handed back; it decodes nothing itself. A block's
// view then only finds them, or stretches them to a box of another size: a trial's onset costs
// no file, no decoding and no large scaling. One holder serves every block of a session. (The
// instruction box keeps its own pictures.)
#pragma once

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
    // Keeps the picture a check decoded for the file (at most the size of the boxes it will
    // be stretched to).
    void Hold(const QString& path, QImage image);
    bool Holds(const QString& path) const { return decoded_.count(path) > 0; }
    // Sizes the pictures held for a box of `size` (or as they are, for an invalid size); a
    // picture that was not held is an empty picture (START refuses a file whose picture it
    // could not hold, so only a block run without START meets one).
    void Read_Ahead(const std::vector<std::string>& paths, QSize size);
    // The picture read ahead for `path` at `size`, or none when it was not.
    std::optional<QPixmap> Find(const QString& path, QSize size) const;
    // How many files' pictures are held.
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
