// The pictures that one instruction text names. A text may name one large picture under many
// spellings ("./a.png", "a.png?1", "/folder//a.png"): each file is read and decoded once, by
// its canonical path, and every picture of the text together stays within one budget of
// decoded bytes, so no text can fill the memory or hold the program up with decoding. What a
// picture takes is what its decoding took, not what its header says: the pictures are decoded
// on trial first (in the trial layout of the text, bounded in time and memory), and the screen
// decodes only the bytes that trial decoded.
#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QString>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "platform/picture_trial.h"

namespace kolt {

// As much as one picture may take: a 5000 by 5000 picture fits, decoded at four bytes a pixel.
inline constexpr std::size_t Max_Document_Picture_Bytes = Max_Decoded_Picture_Bytes;

class Document_Pictures {
  public:
    // On trial, every picture within the budget is decoded and its digest kept; else only a
    // picture whose bytes a trial accepted is.
    explicit Document_Pictures(bool on_trial = false,
                               std::size_t budget = Max_Document_Picture_Bytes)
        : on_trial_(on_trial), budget_(budget) {}

    // The picture in the file (a relative path lies in the working folder), or a null pixmap
    // when the file cannot be read or shown or its picture would exceed what is left of the
    // budget.
    QPixmap File(const QString& path);
    // The picture held in the bytes (a data: address), within the same budget.
    QPixmap Bytes(const QByteArray& bytes);

    std::size_t Spent() const { return spent_; }
    int Files_Decoded() const { return decoded_; }
    // The time spent decoding, in ms.
    qint64 Decoding_Ms() const { return decoding_ms_; }
    // The digests of the bytes decoded, in order.
    const std::vector<QByteArray>& Decoded_Digests() const { return digests_; }

  private:
    bool on_trial_;
    std::size_t budget_;
    std::size_t spent_ = 0;
    int decoded_ = 0;
    std::map<std::string, QPixmap> by_file_;  // by canonical path, a null one included
    std::vector<QByteArray> digests_;
    qint64 decoding_ms_ = 0;
};

}  // namespace kolt
