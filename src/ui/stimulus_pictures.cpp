#include "ui/stimulus_pictures.h"

#include "ui/pictures.h"

namespace kolt {

void Stimulus_Pictures::Read_Ahead(const std::vector<std::string>& paths, QSize size) {
    for (const std::string& name : paths) {
        const QString path = QString::fromStdString(name);
        const Key key = Key_Of(path, size);
        if (held_.count(key)) continue;
        // Decoded straight to the box's size where the format can (a large JPEG decodes at a
        // fraction of the cost), and smoothly scaled to it otherwise.
        QImage image =
            Decode_Within(Bounded_File_Bytes(path, Max_Picture_Bytes), max_decoded_bytes_, size);
        if (!image.isNull()) ++decoded_;
        held_[key] = QPixmap::fromImage(std::move(image));
    }
}

std::optional<QPixmap> Stimulus_Pictures::Find(const QString& path, QSize size) const {
    const auto it = held_.find(Key_Of(path, size));
    if (it == held_.end()) return std::nullopt;
    return it->second;
}

}  // namespace kolt
