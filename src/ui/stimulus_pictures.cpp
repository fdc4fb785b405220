#include "ui/stimulus_pictures.h"

#include "ui/pictures.h"

namespace kolt {

void Stimulus_Pictures::Hold(const QString& path, const QByteArray& bytes, QSize box) {
    QImage image = Decode_Within(bytes, Max_Decoded_Picture_Bytes);
    // Shrunk now, smoothly, so that sizing it for the box later costs little; a picture is
    // never enlarged here, as its box may be larger on another screen.
    if (!image.isNull() && box.isValid() &&
        (image.width() > box.width() || image.height() > box.height())) {
        // Smooth scaling works on premultiplied pixels: converted in place, a picture with
        // transparency is not held twice over on its way (a 5700 x 5700 one takes 124 MB).
        if (image.hasAlphaChannel()) image.convertTo(QImage::Format_ARGB32_Premultiplied);
        image = image.scaled(box.boundedTo(image.size()), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    }
    decoded_[path] = std::move(image);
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
        held_[key] = QPixmap::fromImage(std::move(image));
    }
}

std::optional<QPixmap> Stimulus_Pictures::Find(const QString& path, QSize size) const {
    const auto it = held_.find(Key_Of(path, size));
    if (it == held_.end()) return std::nullopt;
    return it->second;
}

}  // namespace kolt
