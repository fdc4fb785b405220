#include "ui/stimulus_pictures.h"

#include <QBuffer>
#include <QImageReader>

#include "ui/pictures.h"

namespace kolt {

void Stimulus_Pictures::Read_Ahead(const std::vector<std::string>& paths, QSize size) {
    if (size != size_) held_.clear();
    size_ = size;
    for (const std::string& name : paths) {
        const QString path = QString::fromStdString(name);
        if (held_.count(path)) continue;
        QByteArray bytes = Bounded_File_Bytes(path, Max_Picture_Bytes);
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        // Decoded straight to the box's size where the format can (a large JPEG decodes at a
        // fraction of the cost), and smoothly scaled to it otherwise.
        if (size.isValid()) reader.setScaledSize(size);
        QImage image = reader.read();
        if (!image.isNull() && size.isValid() && image.size() != size)
            image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        held_[path] = QPixmap::fromImage(std::move(image));
    }
}

std::optional<QPixmap> Stimulus_Pictures::Find(const QString& path) const {
    const auto it = held_.find(path);
    if (it == held_.end()) return std::nullopt;
    return it->second;
}

}  // namespace kolt
