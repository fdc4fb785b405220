// What the X server sends a client, as a proxy between the two reads it: where each message
// ends, and the fields of the one event the proxy holds back (Present's CompleteNotify). The
// first message is the reply to the connection's setup; replies, errors and events follow,
// each in the byte order the client asked for in its setup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kolt::timing_bench {

enum class Byte_Order { Little, Big };

// The byte order a client's setup asks for by its first byte ('l' or 'B'); none for another.
std::optional<Byte_Order> Byte_Order_Of_Setup(unsigned char first);

std::uint16_t Card16(const unsigned char* at, Byte_Order order);
std::uint32_t Card32(const unsigned char* at, Byte_Order order);

// The setup reply's length in bytes (an 8-byte header and then 4 times bytes 6-7), whether it
// accepts the client or not; none while fewer than its 8 header bytes have come.
std::optional<std::size_t> Setup_Reply_Length(const unsigned char* bytes, std::size_t available,
                                              Byte_Order order);

// The length in bytes of the message that `bytes` begins: an error (first byte 0) or an event
// 32, a reply (1) and a GenericEvent (35, with or without the top bit of an event a client
// sent) 32 and 4 times bytes 4-7; none while fewer than 8 bytes have come.
std::optional<std::size_t> Message_Length(const unsigned char* bytes, std::size_t available,
                                          Byte_Order order);

// The sequence number a message carries (bytes 2-3); KeymapNotify (11) carries none.
std::optional<std::uint16_t> Sequence_Of(const unsigned char* message, Byte_Order order);
void Set_Sequence(unsigned char* message, std::uint16_t sequence, Byte_Order order);

// A Present CompleteNotify: a GenericEvent whose extension byte is Present's major opcode and
// whose event type is 1. `Kind` 0 is a presented pixmap, 1 a wait for a refresh; `Mode` 2 a
// frame skipped.
struct Complete_Notify {
    unsigned Kind = 0;
    unsigned Mode = 0;
    std::uint32_t Window = 0;
    std::uint32_t Serial = 0;
    std::uint64_t Ust_Us = 0;
    std::uint64_t Msc = 0;
};
// The event of a whole message of `length` bytes; none for any other message.
std::optional<Complete_Notify> Read_Complete_Notify(const unsigned char* message,
                                                    std::size_t length, int present_opcode,
                                                    Byte_Order order);

}  // namespace kolt::timing_bench
