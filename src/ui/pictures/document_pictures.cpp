#include "ui/pictures/document_pictures.h"

#include <unistd.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImageReader>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "ui/pictures/picture_transfer.h"
#include "ui/pictures/pictures.h"

namespace kolt {
namespace {

// The path that names the file whatever spelling reached it: "." and ".." resolved, doubled
// separators dropped, symbolic links followed as far as they exist.
std::string Canonical(const QString& path) {
    const std::filesystem::path given(QFile::encodeName(path).toStdString());
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(given, error);
    if (error) return given.lexically_normal().string();
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
    return (error ? absolute.lexically_normal() : canonical).string();
}

// The bytes that hold a picture's size, in the first of a file.
constexpr qsizetype Header_Bytes = qsizetype{256} * 1024;

// A length the HTML gives, rounded as Qt rounds it, within the longest side a picture handed
// back may have: the HTML may give a width of any number of digits, and beyond an int rounding
// is undefined, while Qt lays out a picture drawn a few million pixels wide beside a word for
// minutes (the check would refuse the text as too slow for a picture no screen shows).
int Rounded_Length(qreal length) {
    constexpr qreal most = Max_Transfer_Side;
    return std::isnan(length) ? 0 : qRound(std::clamp(length, -most, most));
}

}  // namespace

bool Is_Data(const QUrl& name) {
    return name.scheme().compare("data", Qt::CaseInsensitive) == 0;
}

// As Qt reads a data: address for a document: "data:[<type>][;base64],<bytes>", the whole
// address percent-decoded first, since addresses with '?' and '#' in their bytes are common.
QByteArray Data_Bytes(const QUrl& name) {
    if (!Is_Data(name) || !name.host().isEmpty()) return {};
    const QByteArray address = QByteArray::fromPercentEncoding(
        name.url(QUrl::FullyEncoded | QUrl::RemoveScheme).toLatin1());
    const qsizetype comma = address.indexOf(',');
    if (comma < 0) return {};
    const QByteArray bytes = address.mid(comma + 1);
    return address.left(comma).trimmed().toLower().endsWith(";base64")
               ? QByteArray::fromBase64(bytes)
               : bytes;
}

QString Local_Path(const QUrl& name) {
    if (!name.isLocalFile() && !name.scheme().isEmpty()) return {};
    return name.isLocalFile() ? name.toLocalFile() : name.path();
}

QSizeF Drawn_Size(const QTextImageFormat& format, QSize natural, qreal scale) {
    const bool has_width = format.hasProperty(QTextFormat::ImageWidth);
    const bool has_height = format.hasProperty(QTextFormat::ImageHeight);
    QSize size(Rounded_Length(format.width()), Rounded_Length(format.height()));
    if (!has_width && !has_height) size = natural;
    if (!has_width && has_height)
        size.setWidth(Rounded_Length(size.height() * (qreal(natural.width()) / natural.height())));
    if (has_width && !has_height)
        size.setHeight(Rounded_Length(size.width() * (qreal(natural.height()) / natural.width())));
    return QSizeF(size) * scale;
}

const Shown_Picture* Shown_Pictures::Find(const QString& name) const {
    const auto found = by_name_.find(name);
    return found == by_name_.end() ? nullptr : found->second.get();
}

QByteArray Instruction_Pictures::Bytes(const QString& name) const {
    const QUrl url(name);
    if (Is_Data(url)) return Data_Bytes(url);
    const QString path = Local_Path(url);
    return path.isEmpty() ? QByteArray() : Bounded_File_Bytes(path, Max_Picture_File_Bytes);
}

QByteArray Instruction_Pictures::Head(const QString& name) const {
    const QUrl url(name);
    const QString path = Local_Path(url);
    if (Is_Data(url) || path.isEmpty()) return {};
    const Opened_File opened = Open_Regular_File(
        std::filesystem::path(QFile::encodeName(path).toStdString()), Max_Picture_File_Bytes);
    if (opened.Outcome != Read_Outcome::Read) return {};
    QByteArray head(Header_Bytes, Qt::Uninitialized);
    const ssize_t n = read(opened.File.Get(), head.data(), Header_Bytes);
    return n > 0 ? head.left(n) : QByteArray();
}

std::string Instruction_Pictures::Key(const QString& name) const {
    const QUrl url(name);
    if (Is_Data(url))
        return "data:" + QCryptographicHash::hash(Data_Bytes(url), QCryptographicHash::Sha256)
                             .toHex()
                             .toStdString();
    const QString path = Local_Path(url);
    return path.isEmpty() ? "name:" + name.toStdString() : Canonical(path);
}

QSize Instruction_Pictures::Natural_Size(const QString& name) {
    if (const auto known = by_name_.find(name); known != by_name_.end())
        return pictures_[known->second].Natural;
    const std::string key = Key(name);
    auto [at, added] = by_key_.emplace(key, pictures_.size());
    if (added) {
        // A picture's size is in its first bytes (after a camera's notes and thumbnail, for a
        // JPEG); the whole file is read only when it is not.
        QSize size = Upright_Size(Head(name));
        if (!size.isValid()) size = Upright_Size(Bytes(name));
        pictures_.push_back({{}, size.isValid() ? size : QSize(), {}});
    }
    by_name_.emplace(name, at->second);
    pictures_[at->second].Names.push_back(name);
    return pictures_[at->second].Natural;
}

void Instruction_Pictures::Drawn_At(const QString& name, QSize pixels) {
    Natural_Size(name);
    Picture& picture = pictures_[by_name_.at(name)];
    // Never decoded larger than its own size: drawn larger, it is stretched as before.
    const QSize most = picture.Natural.isValid() ? picture.Natural : pixels;
    picture.Pixels = picture.Pixels.expandedTo(pixels.boundedTo(most));
}

Picture_Decoding Instruction_Pictures::Decode(const Picture& picture) {
    Picture_Decoding d;
    const QByteArray bytes = Bytes(picture.Names.front());
    if (bytes.isEmpty()) {
        d.Refused = Picture_Refusal::Unreadable;
        return d;
    }
    if (!picture.Natural.isValid()) {
        d.Refused = Picture_Refusal::No_Picture;
        return d;
    }
    const QSize pixels = picture.Pixels.isEmpty() ? QSize(1, 1) : picture.Pixels;
    d.Shown_Bytes = static_cast<std::uint64_t>(pixels.width()) *
                    static_cast<std::uint64_t>(pixels.height()) * 4;
    // The program takes no picture back with a side longer than Max_Transfer_Side: one drawn
    // longer is refused for that, before its decoding, not taken for a check gone wrong.
    if (pixels.width() > Max_Transfer_Side || pixels.height() > Max_Transfer_Side) {
        d.Refused = Picture_Refusal::Too_Long_A_Side;
        return d;
    }
    if (d.Shown_Bytes > budget_ - spent_) {
        d.Refused = Picture_Refusal::Over_Budget;
        return d;
    }
    // The decoding itself may take one picture's most at its own size (what a decoder that
    // cannot scale holds), the budget aside.
    Decoding decoding;
    QImage image = Decode_Within(bytes, Max_Decoded_Picture_Bytes, pixels, &decoding);
    d.Kind = decoding.Kind;
    if (image.isNull()) {
        d.Refused = decoding.Too_Many_Pixels ? Picture_Refusal::Too_Many_Pixels
                    : decoding.Too_Large     ? Picture_Refusal::Too_Large
                    : decoding.Recognised    ? Picture_Refusal::Broken
                                             : Picture_Refusal::No_Picture;
        return d;
    }
    // Its transparency kept, its transparent pixels show the text's background, as a
    // stimulus's show the block screen's.
    d.Image = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                      : image.convertToFormat(QImage::Format_RGB32);
    spent_ += d.Shown_Bytes;
    return d;
}

}  // namespace kolt
