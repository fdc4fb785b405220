// The pictures that one instruction text names. They are decoded once, in the text's check
// (bounded in time and memory), at the size the box draws them, and handed back with the
// check's answer; the box that shows the text shows those images (Shown_Pictures): the program
// itself reads and decodes no picture file a text names, so nothing it decodes escapes a bound,
// and the file a text names is the file shown. A text may name one large picture under many
// spellings ("./a.png", "a.png?1", "/folder//a.png"): each file is read and decoded once, by its
// canonical path, and every picture of the text together stays within one budget of bytes at
// the size they are drawn. What a name stands for, and the size a picture is drawn at, are
// reckoned here for the text's document (ui/widgets/bounded_document.h) as Qt's own handler
// would.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QTextImageFormat>
#include <QUrl>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/layout_check.h"
#include "platform/picture_check.h"

namespace kolt {

// What the pictures of one text may take together, at the size they are drawn: a 5000 by 5000
// picture drawn at its own size fits, at four bytes a pixel.
inline constexpr std::size_t Instruction_Pictures_Bytes = Max_Decoded_Picture_Bytes;

// A data: address holds its bytes in itself; any other name a text gives stands for a file.
bool Is_Data(const QUrl& name);
// The bytes a data: address holds (in base 64 or percent-encoded), as Qt reads them; none when
// it is no data: address or holds no bytes.
QByteArray Data_Bytes(const QUrl& name);
// The file a name stands for: a name without a folder lies in the working folder, as the
// instruction file does. Nothing is fetched from the network: any other address stands for no
// file (an empty path).
QString Local_Path(const QUrl& name);

// The size Qt's own handler gives a picture of this natural size (device-independent pixels):
// the HTML's width and height, one of them with the other in proportion, or its own size; times
// the paint device's dots per inch over 96 (`scale`).
QSizeF Drawn_Size(const QTextImageFormat& format, QSize natural, qreal scale);

// One picture as the box shows it: its own size, which the layout sizes it by as Qt's would,
// and its pixels at the size it is drawn.
struct Shown_Picture {
    QSize Natural;
    QPixmap Pixels;
};

// The pictures a text's check handed back, by every name the text gives them: what the check's
// answer carries to the box that shows the text.
class Shown_Pictures final : public Text_Pictures {
  public:
    void Add(const QString& name, std::shared_ptr<const Shown_Picture> picture) {
        by_name_[name] = std::move(picture);
    }
    const Shown_Picture* Find(const QString& name) const;
    std::size_t Names() const { return by_name_.size(); }

  private:
    std::map<QString, std::shared_ptr<const Shown_Picture>> by_name_;
};

// Why a picture cannot be shown.
enum class Picture_Refusal {
    Unreadable,       // missing, no regular file, larger than a picture file may be, or no address
    No_Picture,       // nothing a decoder here reads as a picture
    Broken,           // its decoder stopped after a valid header
    Too_Large,        // its decoding takes more memory than one picture may
    Too_Many_Pixels,  // its header states more pixels than its kind's bound (Picture_Kind_Bounds)
    Over_Budget,      // at the size it is drawn, more than is left of the text's budget
    Too_Long_A_Side,  // drawn wider or taller than a picture handed back may be
};

struct Picture_Decoding {
    std::optional<Picture_Refusal> Refused;
    std::uint64_t Shown_Bytes = 0;            // what it takes at the size it is drawn
    Picture_Kind Kind = Picture_Kind::Other;  // the way it is decoded, whose bound bears on it
    QImage Image;
};

// The pictures of one text on its check: each file read once, while the text is laid out, for
// its own size (its header's), then decoded once at the largest size the text draws it.
class Instruction_Pictures {
  public:
    explicit Instruction_Pictures(std::size_t budget = Instruction_Pictures_Bytes)
        : budget_(budget) {}

    // The picture's own size, as its header states it; an empty size when it cannot be read.
    QSize Natural_Size(const QString& name);
    // The text draws the picture at `pixels` (device pixels) somewhere.
    void Drawn_At(const QString& name, QSize pixels);

    // The pictures to decode, one for each file, in the order the text first names them.
    struct Picture {
        std::vector<QString> Names;
        QSize Natural;
        QSize Pixels;  // the largest size it is drawn at, no larger than its own
    };
    const std::vector<Picture>& Pictures() const { return pictures_; }
    // Decodes the picture at its drawn size within what is left of the budget.
    Picture_Decoding Decode(const Picture& picture);

    std::size_t Spent() const { return spent_; }

  private:
    QByteArray Bytes(const QString& name) const;
    // The first bytes of a picture file, where its size is; none for a data: address.
    QByteArray Head(const QString& name) const;
    // The picture a name stands for: its file's canonical path, or a data: address's digest.
    std::string Key(const QString& name) const;

    std::size_t budget_;
    std::size_t spent_ = 0;
    std::vector<Picture> pictures_;
    std::map<std::string, std::size_t> by_key_;  // into pictures_
    std::map<QString, std::size_t> by_name_;     // into pictures_
};

}  // namespace kolt
