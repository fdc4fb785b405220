/*
 * Cuts the server's byte stream into messages and reads or rewrites their fields, one byte at a
 * time, so neither the host's own byte order nor the alignment of the buffer matters. The order
 * found from the client's first setup byte is passed to every later call, as nothing is remembered
 * here. The two length functions need 8 bytes before they answer; the field functions check no
 * bounds, except that the CompleteNotify reader tests the length it is given.
 */
#include "x_messages.h"

namespace kolt::timing_bench {
namespace {

constexpr unsigned char Error = 0;
constexpr unsigned char Reply = 1;
constexpr unsigned char Keymap_Notify = 11;
constexpr unsigned char Generic_Event = 35;
constexpr std::size_t Message_Unit = 32;
constexpr std::size_t Complete_Notify_Length = 40;

// The byte order also decides which 32-bit half comes first: little-endian words 5, 1 give (1 <<
// 32) | 5 = 4294967301. Both are widened beforehand, since shifting a 32-bit value by 32 is
// undefined.
std::uint64_t Card64(const unsigned char* at, Byte_Order order) {
    const std::uint64_t first = Card32(at, order), second = Card32(at + 4, order);
    return order == Byte_Order::Little ? second << 32 | first : first << 32 | second;
}

}  // namespace

std::optional<Byte_Order> Byte_Order_Of_Setup(unsigned char first) {
    if (first == 'l') return Byte_Order::Little;
    if (first == 'B') return Byte_Order::Big;
    return std::nullopt;
}

std::uint16_t Card16(const unsigned char* at, Byte_Order order) {
    return order == Byte_Order::Little ? static_cast<std::uint16_t>(at[0] | at[1] << 8)
                                       : static_cast<std::uint16_t>(at[0] << 8 | at[1]);
}

std::uint32_t Card32(const unsigned char* at, Byte_Order order) {
    const std::uint32_t low = Card16(at, order), high = Card16(at + 2, order);
    return order == Byte_Order::Little ? high << 16 | low : low << 16 | high;
}

std::optional<std::size_t> Setup_Reply_Length(const unsigned char* bytes, std::size_t available,
                                              Byte_Order order) {
    if (available < 8) return std::nullopt;
    return 8 + 4 * static_cast<std::size_t>(Card16(bytes + 6, order));
}

std::optional<std::size_t> Message_Length(const unsigned char* bytes, std::size_t available,
                                          Byte_Order order) {
    if (available < 8) return std::nullopt;
    const unsigned char type = bytes[0] & 0x7F;
    if (bytes[0] == Error) return Message_Unit;
    // A sent GenericEvent arrives as 163 (35 + 128), so it needs the masked type. A length field
    // of 2 gives 32 + 4 * 2 = 40 bytes.
    if (bytes[0] == Reply || type == Generic_Event)
        return Message_Unit + 4 * static_cast<std::size_t>(Card32(bytes + 4, order));
    return Message_Unit;
}

std::optional<std::uint16_t> Sequence_Of(const unsigned char* message, Byte_Order order) {
    // Those bytes hold key states in a KeymapNotify, so Set_Sequence must not be used on one.
    if ((message[0] & 0x7F) == Keymap_Notify) return std::nullopt;
    return Card16(message + 2, order);
}

void Set_Sequence(unsigned char* message, std::uint16_t sequence, Byte_Order order) {
    const auto high = static_cast<unsigned char>(sequence >> 8);
    const auto low = static_cast<unsigned char>(sequence & 0xFF);
    message[2] = order == Byte_Order::Little ? low : high;
    message[3] = order == Byte_Order::Little ? high : low;
}

std::optional<Complete_Notify> Read_Complete_Notify(const unsigned char* message,
                                                    std::size_t length, int present_opcode,
                                                    Byte_Order order) {
    // The length is tested first because the fields read below reach byte 39. The first byte is
    // compared unmasked, so an event sent by a client (163) is not taken for the server's own.
    if (length < Complete_Notify_Length || message[0] != Generic_Event || present_opcode <= 0 ||
        message[1] != present_opcode || Card16(message + 8, order) != 1)
        return std::nullopt;
    Complete_Notify n;
    n.Kind = message[10];
    n.Mode = message[11];
    n.Window = Card32(message + 16, order);
    n.Serial = Card32(message + 20, order);
    n.Ust_Us = Card64(message + 24, order);
    n.Msc = Card64(message + 32, order);
    return n;
}

}  // namespace kolt::timing_bench
