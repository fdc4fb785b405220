/*
 * Turns decoded images, kept by path, into pixmaps kept by path and size, so that finding one is a
 * lookup alone. Hold comes first, then Read_Ahead, then Find.
 */
#include "ui/pictures/stimulus_pictures.h"

namespace kolt {

void Stimulus_Pictures::Hold(const QString& path, QImage image) {
    decoded_[path] = std::move(image);
    // Read_Ahead skips a key it already has, so pixmaps of the path's former image, at whatever
    // size, must go or they would still be found.
    for (auto it = held_.begin(); it != held_.end();)
        it = it->first.first == path ? held_.erase(it) : std::next(it);
}

void Stimulus_Pictures::Read_Ahead(const std::vector<std::string>& paths, QSize size) {
    for (const std::string& name : paths) {
        const QString path = QString::fromStdString(name);
        const Key key = Key_Of(path, size);
        if (held_.count(key)) continue;
        const auto decoded = decoded_.find(path);
        QImage image = decoded == decoded_.end() ? QImage() : decoded->second;
        if (!image.isNull() && size.isValid() && image.size() != size)
            image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // A path without an image gets a null pixmap under its key, so Find gives an empty picture
        // for it, not nullopt.
        held_[key] = QPixmap::fromImage(std::move(image));
    }
}

std::optional<QPixmap> Stimulus_Pictures::Find(const QString& path, QSize size) const {
    const auto it = held_.find(Key_Of(path, size));
    if (it == held_.end()) return std::nullopt;
    return it->second;
}

}  // namespace kolt
