// A decoded picture handed from a checking process to the program over a pipe: a line that
// states its size and pixel format, then its rows. The program decodes no picture file itself;
// it takes only what a bounded check decoded, and trusts nothing of what comes over the pipe
// beyond what it checks here: the size and the format must be plain and within a bound before
// anything is allocated for them.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QtGlobal>
#include <cstdint>

namespace kolt {

// The longest side a picture handed over may have, and the longest line that states its size.
inline constexpr int Max_Transfer_Side = 32768;
inline constexpr qsizetype Max_Picture_Head_Bytes = 64;

// The picture as it goes over the pipe: the line "pixels <width> <height> <format>
// <bytes per row>", then its rows, at 32 bits a pixel (premultiplied when it has transparency).
// A null picture gives nothing, and so does one there is no room to convert (a picture moved in
// is converted in place).
QByteArray Picture_Message(QImage image);

// Writes the picture's message to the descriptor, whole; false when there is none, or when the
// descriptor took it not.
bool Send_Picture(int fd, const QByteArray& message);

// A picture message read as its bytes come, each byte looked at once: its head is checked before
// anything is allocated (each side within `most`, the pixels within `max_bytes`), then its rows go
// straight into the picture as they come, so they are never held twice.
class Picture_Receiver {
  public:
    enum class State {
        Incomplete,  // more bytes are needed
        Complete,    // `Picture()` holds it
        Invalid,     // the bytes hold no picture message within the bounds
    };
    // An invalid `most` bounds neither side beyond Max_Transfer_Side.
    Picture_Receiver(QSize most, std::uint64_t max_bytes);
    // Takes the message's bytes in `bytes` from `from` on, as far as they go but not past its
    // end, and gives where the bytes it did not take begin. Its head is taken only whole.
    qsizetype Take(const QByteArray& bytes, qsizetype from);
    State Outcome() const { return state_; }
    // The bytes of its head line, once it was taken.
    qsizetype Head_Bytes() const { return head_bytes_; }
    // The picture, once it is complete.
    QImage Picture() { return std::move(image_); }

  private:
    qsizetype Take_Head(const QByteArray& bytes, qsizetype from);
    QSize most_;
    std::uint64_t max_bytes_;
    State state_ = State::Incomplete;
    qsizetype head_bytes_ = 0;
    QImage image_;
    std::uint64_t filled_ = 0;  // the bytes of its pixels taken
};

}  // namespace kolt
