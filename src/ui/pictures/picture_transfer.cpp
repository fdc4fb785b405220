/*
 * Carries a decoded picture through a pipe as one text line and raw 32-bit rows, and rebuilds it
 * at the other end. The sending side builds the whole message with Picture_Message and writes it
 * with Send_Picture. The receiving side hands Picture_Receiver::Take the bytes as they arrive; it
 * passes them to Take_Head until the line is accepted, then copies pixels until the picture is
 * full. Both sides share Head and Plain_Format, so a change to either changes what is sent and
 * what is accepted.
 */
#include "ui/pictures/picture_transfer.h"

#include <unistd.h>

#include <QList>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kolt {
namespace {

constexpr char Head[] = "pixels ";
// A head line longer than Max_Picture_Head_Bytes is no head: "pixels " and four numbers.

bool Plain_Format(int format) {
    // Both formats take four bytes a pixel, which the row length of width * 4 relies on.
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
    // An opaque picture of 3 x 2 pixels has rows of 12 bytes, so 24 bytes of pixels follow its
    // line.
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
        // A write of 0 bytes counts as failure too, or the loop could spin without progress.
        if (n <= 0) return false;
        at += n;
        left -= n;
    }
    return true;
}

Picture_Receiver::Picture_Receiver(QSize most, std::uint64_t max_bytes)
    : most_(most.isValid() ? most.boundedTo({Max_Transfer_Side, Max_Transfer_Side})
                           : QSize(Max_Transfer_Side, Max_Transfer_Side)),
      max_bytes_(max_bytes) {}

qsizetype Picture_Receiver::Take_Head(const QByteArray& bytes, qsizetype from) {
    const qsizetype line_end = bytes.indexOf('\n', from);
    // Without a line end nothing is taken: the caller must offer these bytes again with more after
    // them.
    if (line_end < 0) {
        if (bytes.size() - from > Max_Picture_Head_Bytes) state_ = State::Invalid;
        return from;
    }
    const QByteArray line = bytes.mid(from, line_end - from);
    // Invalid is set ahead of the checks, so each early return below refuses the message.
    state_ = State::Invalid;
    if (line.size() > Max_Picture_Head_Bytes || !line.startsWith(Head)) return from;
    const QList<QByteArray> words = line.mid(sizeof Head - 1).split(' ');
    if (words.size() != 4) return from;
    int numbers[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = words[i].toInt(&ok);
        if (!ok) return from;
    }
    const auto [width, height, format, row] = numbers;
    // The sides are checked first, so width * 4 is at most 131072 and cannot overflow.
    if (width < 1 || height < 1 || width > most_.width() || height > most_.height() ||
        !Plain_Format(format) || row != width * 4)
        return from;
    if (static_cast<std::uint64_t>(row) * static_cast<std::uint64_t>(height) > max_bytes_)
        return from;
    image_ = QImage(width, height, static_cast<QImage::Format>(format));
    // Rows of 32-bit pixels lie one after another, as they come.
    if (image_.isNull() || image_.bytesPerLine() != row) {
        image_ = {};
        return from;
    }
    state_ = State::Incomplete;
    head_bytes_ = line_end + 1 - from;
    return line_end + 1;
}

qsizetype Picture_Receiver::Take(const QByteArray& bytes, qsizetype from) {
    if (state_ != State::Incomplete) return from;
    if (head_bytes_ == 0) {
        from = Take_Head(bytes, from);
        if (head_bytes_ == 0) return from;
    }
    const auto size = static_cast<std::uint64_t>(image_.sizeInBytes());
    // With 20 of 24 bytes filled, a chunk of 10 gives 4, and the other 6 stay with the caller.
    const qsizetype taken = static_cast<qsizetype>(
        std::min(size - filled_, static_cast<std::uint64_t>(bytes.size() - from)));
    std::memcpy(image_.bits() + filled_, bytes.constData() + from, static_cast<std::size_t>(taken));
    filled_ += static_cast<std::uint64_t>(taken);
    if (filled_ == size) state_ = State::Complete;
    return from + taken;
}

}  // namespace kolt
