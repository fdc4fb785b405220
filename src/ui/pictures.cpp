#include "ui/pictures.h"

#include <QFile>
#include <filesystem>

#include "platform/files.h"

namespace kolt {

QByteArray Bounded_File_Bytes(const QString& path, std::size_t max_bytes) {
    const File_Read read =
        Read_Regular_File(std::filesystem::path(QFile::encodeName(path).toStdString()), max_bytes);
    if (read.Outcome != Read_Outcome::Read) return {};
    return QByteArray::fromStdString(read.Bytes);
}

QPixmap Bounded_Picture(const QString& path) {
    QPixmap picture;
    if (!path.isEmpty()) picture.loadFromData(Bounded_File_Bytes(path, Max_Picture_Bytes));
    return picture;
}

}  // namespace kolt
