#include "ui/pictures/picture_transfer.h"

#include <unistd.h>

#include <QList>
#include <cerrno>
#include <cstring>

namespace kolt {
namespace {

constexpr char Head[] = "pixels ";
// A head line longer than Max_Picture_Head_Bytes is no head: "pixels " and four numbers.

bool Plain_Format(int format) {
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

}  // namespace

QByteArray Picture_Message(QImage image) {
    if (image.isNull()) return {};
    QImage plain = std::move(image);
    plain.convertTo(plain.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                            : QImage::Format_RGB32);
    if (plain.isNull() || !Plain_Format(plain.format())) return {};
    const qsizetype row = static_cast<qsizetype>(plain.width()) * 4;
    QByteArray message =
        Head + QByteArray::number(plain.width()) + " " + QByteArray::number(plain.height()) + " " +
        QByteArray::number(static_cast<int>(plain.format())) + " " + QByteArray::number(row) + "\n";
    message.reserve(message.size() + row * plain.height());
    for (int y = 0; y < plain.height(); ++y)
        message.append(reinterpret_cast<const char*>(plain.constScanLine(y)), row);
    return message;
}

bool Send_Picture(int fd, const QByteArray& message) {
    if (message.isEmpty()) return false;
    const char* at = message.constData();
    qsizetype left = message.size();
    while (left > 0) {
        const ssize_t n = write(fd, at, static_cast<std::size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        left -= n;
    }
    return true;
}

Received_Picture Receive_Picture(const QByteArray& bytes, qsizetype from, std::uint64_t max_bytes) {
    using State = Received_Picture::State;
    const qsizetype line_end = bytes.indexOf('\n', from);
    if (line_end < 0)
        return {bytes.size() - from > Max_Picture_Head_Bytes ? State::Invalid : State::Incomplete,
                {},
                0};
    const QByteArray line = bytes.mid(from, line_end - from);
    if (line.size() > Max_Picture_Head_Bytes || !line.startsWith(Head))
        return {State::Invalid, {}, 0};
    const QList<QByteArray> words = line.mid(sizeof Head - 1).split(' ');
    if (words.size() != 4) return {State::Invalid, {}, 0};
    int numbers[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = words[i].toInt(&ok);
        if (!ok) return {State::Invalid, {}, 0};
    }
    const auto [width, height, format, row] = numbers;
    if (width < 1 || height < 1 || width > Max_Transfer_Side || height > Max_Transfer_Side ||
        !Plain_Format(format) || row != width * 4)
        return {State::Invalid, {}, 0};
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(row) * static_cast<std::uint64_t>(height);
    if (pixels > max_bytes) return {State::Invalid, {}, 0};
    const qsizetype start = line_end + 1;
    if (static_cast<std::uint64_t>(bytes.size() - start) < pixels)
        return {State::Incomplete, {}, 0};
    QImage image(width, height, static_cast<QImage::Format>(format));
    if (image.isNull()) return {State::Invalid, {}, 0};
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), bytes.constData() + start + static_cast<qsizetype>(y) * row,
                    static_cast<std::size_t>(row));
    return {State::Complete, std::move(image), start + static_cast<qsizetype>(pixels)};
}

}  // namespace kolt
