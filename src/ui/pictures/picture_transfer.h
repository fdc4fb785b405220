// A decoded picture handed from a checking process to the program over a pipe: a line that
// states its size and pixel format, then its rows. The program decodes no picture file itself;
// it takes only what a bounded check decoded, and trusts nothing of what comes over the pipe
// beyond what it checks here: the size and the format must be plain and within a bound before
// anything is allocated for them.
#pragma once

#include <QByteArray>
#include <QImage>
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

struct Received_Picture {
    enum class State {
        Incomplete,  // more bytes are needed: nothing was taken
        Complete,    // `Image` holds it, and `End` is where the bytes after it begin
        Invalid,     // the bytes hold no picture message within the bound
    };
    State Outcome = State::Incomplete;
    QImage Image;
    qsizetype End = 0;
};

// The picture message in `bytes` from `from` on, when its pixels take at most `max_bytes`.
Received_Picture Receive_Picture(const QByteArray& bytes, qsizetype from, std::uint64_t max_bytes);

}  // namespace kolt
