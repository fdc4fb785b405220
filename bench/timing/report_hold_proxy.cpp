/*
 * Relays X connections from one display to another and keeps chosen Present completion events back
 * for a set time. Start opens the listening sockets and a pipe and hands them to a child process,
 * where Proxy_Loop::Run does the forwarding in one poll loop. Client bytes pass through Up unread
 * but for the first one; server bytes land in Raw, are cut into messages by Read_Messages and
 * leave through Down, into which Release also puts held events once they are due.
 * Hold_Shown_Within names spans through the pipe, and closing the pipe in Stop ends the loop.
 */
#include "report_hold_proxy.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "x_driver.h"
#include "x_messages.h"

namespace kolt::timing_bench {
namespace {

// A frame's refresh the bench names, in ms on the monotonic clock.
struct Span {
    // Spans cross the pipe as raw memory, 16 bytes each, so the writer in Hold_Shown_Within and
    // the reader in Read_Commands must share this layout. Held_Span counts both ends as inside.
    double From_Ms = 0;
    double To_Ms = 0;
};

// Only a pixmap's completion can be held, and not one with the skip mode: a skipped frame was
// never on the screen, so it has no showing whose report could come late.
constexpr unsigned Kind_Pixmap = 0;
constexpr unsigned Mode_Skip = 2;
// Sizes the control buffers for reading and writing alike, so no single sendmsg carries more than
// 16 descriptors; Write_From leaves further ones in the queue for its next turn.
constexpr int Most_Fds = 16;

std::string Socket_Path(int display) {
    return "/tmp/.X11-unix/X" + std::to_string(display);
}

// Takes local displays only: ":100" and ":100.0" both give 100, while "host:0", a lone ":" and
// ":100x" give nothing. The bound of 65535 also keeps the socket's path to 21 characters at most,
// which Address copies without a length check of its own.
std::optional<int> Display_Number(const std::string& display) {
    if (display.size() < 2 || display[0] != ':') return std::nullopt;
    char* end = nullptr;
    const long n = std::strtol(display.c_str() + 1, &end, 10);
    if (n < 0 || n > 65535 || (*end != '\0' && *end != '.')) return std::nullopt;
    return static_cast<int>(n);
}

// The abstract name first, as the X libraries try it, then the file.
sockaddr_un Address(int display, bool abstract, socklen_t& length) {
    // The zeroed struct supplies the leading null byte that marks an abstract name and the null
    // that ends a file path.
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string path = Socket_Path(display);
    std::memcpy(a.sun_path + (abstract ? 1 : 0), path.data(), path.size());
    // An abstract name has no terminator, so the length alone says where it ends, and one byte too
    // many would be another name. For display 100 the path is 19 bytes: 20 bytes of sun_path count
    // for the abstract name and 19 for the file.
    length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
    return a;
}

void Set_Non_Blocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Returns a connected descriptor that the caller owns, or -1 if neither name answers. With
// file_only the abstract name is passed over, which Start needs when it probes for a server behind
// a socket file.
int Connect_To(int display, bool file_only = false) {
    for (const bool abstract : {true, false}) {
        if (abstract && file_only) continue;
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        socklen_t length = 0;
        const sockaddr_un a = Address(display, abstract, length);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&a), length) == 0) {
            // Done only after connect, so that connect itself finishes or fails here instead of
            // being left under way.
            Set_Non_Blocking(fd);
            return fd;
        }
        close(fd);
    }
    return -1;
}

// Bytes on their way in one direction, with the descriptors that came with them: each goes
// with the byte it is tagged with (its place counted from the connection's first byte), so
// that it reaches the other side no later than the request or reply that takes it.
struct Stream {
    std::vector<unsigned char> Bytes;
    std::size_t Begin = 0;  // in Bytes: what is before it has gone on
    std::size_t Gone = 0;   // bytes gone on so far: the place of Bytes[Begin]
    std::deque<std::pair<std::size_t, int>> Fds;

    const unsigned char* Data() const { return Bytes.data() + Begin; }
    unsigned char* Data() { return Bytes.data() + Begin; }
    std::size_t Size() const { return Bytes.size() - Begin; }
    // The place the next appended byte will have. Read_Into and Pass tag descriptors with it
    // before they append, so a tag points at the first byte of what follows.
    std::size_t End() const { return Gone + Size(); }
    void Append(const unsigned char* data, std::size_t n) {
        Bytes.insert(Bytes.end(), data, data + n);
    }
    void Drop(std::size_t n) {
        Begin += n;
        Gone += n;
        // Bytes already sent are cut away only when they pass 64 KiB and make up more than half of
        // the buffer, so the cost of moving the rest stays small against what was sent. Pointers
        // from Data() do not outlive this.
        if (Begin > 65536 && 2 * Begin > Bytes.size()) {
            Bytes.erase(Bytes.begin(), Bytes.begin() + static_cast<std::ptrdiff_t>(Begin));
            Begin = 0;
        }
    }
    // Descriptors still queued belong to the stream. Pass takes them out of Raw as it adds them to
    // Down, so each has one owner and is closed once.
    ~Stream() {
        for (const auto& fd : Fds) close(fd.second);
    }
};

// False at the end of the connection or on an error.
bool Read_Into(int fd, Stream& into) {
    unsigned char buffer[65536];
    alignas(cmsghdr) char control[CMSG_SPACE(Most_Fds * sizeof(int))];
    iovec io{buffer, sizeof buffer};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
    // Nothing to read just now, or a signal, is no end of the connection: the stream is left as it
    // was and the next round tries again.
    if (n < 0) return errno == EAGAIN || errno == EINTR;
    if (n == 0) return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int passed = -1;
            std::memcpy(&passed, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
            // Runs before the Append below, so End() is still the place of the first byte of this
            // read. If 300 bytes came before, each descriptor of this read is tagged 300.
            into.Fds.emplace_back(into.End(), passed);
        }
    }
    into.Append(buffer, static_cast<std::size_t>(n));
    return true;
}

// False on an error.
bool Write_From(int fd, Stream& from) {
    while (from.Size() > 0) {
        std::size_t limit = from.Size();
        std::vector<int> fds;
        for (const auto& [at, passed] : from.Fds) {
            // A descriptor further on ends this send just before its byte, so that it starts the
            // next one. With Gone at 100, 50 bytes waiting and descriptors at 100 and 120, the
            // first send carries 20 bytes and the first descriptor, the second the other 30 bytes
            // and the second descriptor.
            if (at > from.Gone) {
                limit = std::min(limit, at - from.Gone);
                break;
            }
            if (fds.size() < Most_Fds) fds.push_back(passed);
        }
        iovec io{from.Data(), limit};
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(Most_Fds * sizeof(int))];
        if (!fds.empty()) {
            message.msg_control = control;
            message.msg_controllen = CMSG_SPACE(fds.size() * sizeof(int));
            cmsghdr* c = CMSG_FIRSTHDR(&message);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(fds.size() * sizeof(int));
            std::memcpy(CMSG_DATA(c), fds.data(), fds.size() * sizeof(int));
        }
        const ssize_t n = sendmsg(fd, &message, MSG_NOSIGNAL);
        // A full socket leaves bytes and descriptors queued, and Run then asks poll for POLLOUT.
        // MSG_NOSIGNAL makes a closed peer an error here rather than a SIGPIPE that would end the
        // process.
        if (n < 0) return errno == EAGAIN || errno == EINTR;
        // Descriptors go with the first byte of a send, so they have gone over even if only a part
        // of the bytes was taken. Our copies are closed now; sending them again with the rest
        // would give the peer duplicates.
        for (std::size_t i = 0; i < fds.size(); ++i) {
            close(from.Fds.front().second);
            from.Fds.pop_front();
        }
        from.Drop(static_cast<std::size_t>(n));
    }
    return true;
}

// A copy of an event taken out of the server's stream, with the time it was read, the time it is
// due and its decoded fields for the log line.
struct Held_Event {
    std::vector<unsigned char> Bytes;
    double Received_Ms = 0;
    double Release_Ms = 0;
    Complete_Notify Event;
};

// One client with its own connection to the server. Destroying it closes both sockets, so the end
// of either side ends the other too.
struct Connection {
    int Client = -1;
    int Server = -1;
    Stream Up;    // the client's requests
    Stream Raw;   // what the server sent, not yet read
    Stream Down;  // what goes on to the client
    std::optional<Byte_Order> Order;
    bool Setup_Read = false;
    std::size_t Streaming = 0;  // bytes of the message under way that still go on
    // Follows the messages sent on that carry a sequence number, not the held ones. While it is
    // empty a released event keeps the number it came with.
    std::optional<std::uint16_t> Last_Sequence;
    std::deque<Held_Event> Held;
    ~Connection() {
        if (Client >= 0) close(Client);
        if (Server >= 0) close(Server);
    }
};

class Proxy_Loop {
  public:
    Proxy_Loop(std::vector<int> listeners, int commands, int server, int opcode, double hold_ms,
               FILE* log)
        : listeners_(std::move(listeners)),
          commands_(commands),
          server_(server),
          opcode_(opcode),
          hold_ms_(hold_ms),
          log_(log) {}
    void Run();

  private:
    bool Read_Commands();
    void Accept(int listener);
    // Moves `n` bytes of what the server sent on to the client, or drops them (an event held).
    void Pass(Connection& c, std::size_t n, bool drop);
    void Read_Messages(Connection& c, double now);
    void Release(Connection& c, double now);
    bool Held_Span(double ust_ms) const;
    std::optional<double> Next_Release() const;

    std::vector<int> listeners_;
    int commands_;
    int server_;
    int opcode_;
    double hold_ms_;
    FILE* log_;
    std::vector<Span> spans_;
    std::vector<unsigned char> command_bytes_;
    std::vector<std::unique_ptr<Connection>> connections_;
};

bool Proxy_Loop::Read_Commands() {
    unsigned char buffer[4096];
    const ssize_t n = read(commands_, buffer, sizeof buffer);
    if (n == 0) return false;
    if (n < 0) return errno == EAGAIN || errno == EINTR;
    command_bytes_.insert(command_bytes_.end(), buffer, buffer + n);
    // A read may end inside a span; the rest stays in command_bytes_ until more comes. Of 40
    // bytes, two spans are taken and 8 bytes wait.
    while (command_bytes_.size() >= sizeof(Span)) {
        Span s;
        std::memcpy(&s, command_bytes_.data(), sizeof s);
        command_bytes_.erase(command_bytes_.begin(),
                             command_bytes_.begin() + static_cast<std::ptrdiff_t>(sizeof s));
        spans_.push_back(s);
    }
    return true;
}

void Proxy_Loop::Accept(int listener) {
    const int client = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client < 0) return;
    auto c = std::make_unique<Connection>();
    c->Client = client;
    c->Server = Connect_To(server_);
    // Returning destroys the Connection, whose destructor closes the client's socket, so the
    // client sees its connection end at once.
    if (c->Server < 0) return;
    connections_.push_back(std::move(c));
}

bool Proxy_Loop::Held_Span(double ust_ms) const {
    return std::any_of(spans_.begin(), spans_.end(),
                       [&](const Span& s) { return s.From_Ms <= ust_ms && ust_ms <= s.To_Ms; });
}

void Proxy_Loop::Pass(Connection& c, std::size_t n, bool drop) {
    // Takes the descriptors tagged within these n bytes from Raw to Down and shifts their tags.
    // With Raw.Gone at 1000, Down.End() at 900 and a descriptor at 1008, the new tag is 908. The
    // two counts drift apart as events are held and released, so a tag of Raw means nothing in
    // Down.
    const std::size_t end = c.Raw.Gone + n;
    while (!c.Raw.Fds.empty() && c.Raw.Fds.front().first < end) {
        const std::size_t at = c.Raw.Fds.front().first;
        // A descriptor that came with a held event goes with the next byte passed on.
        const std::size_t offset = drop || at < c.Raw.Gone ? 0 : at - c.Raw.Gone;
        c.Down.Fds.emplace_back(c.Down.End() + offset, c.Raw.Fds.front().second);
        c.Raw.Fds.pop_front();
    }
    if (!drop) c.Down.Append(c.Raw.Data(), n);
    c.Raw.Drop(n);
}

// Cuts Raw into messages as far as they have come. A long reply needs only its length to be known:
// its bytes are streamed on as they arrive, with Streaming carrying what is left into later
// rounds. Returning early leaves an incomplete head in Raw, none of which has gone to the client.
void Proxy_Loop::Read_Messages(Connection& c, double now) {
    while (c.Raw.Size() > 0) {
        if (c.Streaming > 0) {
            const std::size_t n = std::min(c.Streaming, c.Raw.Size());
            Pass(c, n, false);
            c.Streaming -= n;
            continue;
        }
        // Lengths cannot be read before the byte order is known, and that comes from the client's
        // first byte.
        if (!c.Order) return;
        const unsigned char* bytes = c.Raw.Data();
        // The server's first answer is the setup reply, which has a layout of its own; it must be
        // passed whole before the stream can be read as ordinary messages.
        if (!c.Setup_Read) {
            const auto length = Setup_Reply_Length(bytes, c.Raw.Size(), *c.Order);
            if (!length) return;
            c.Setup_Read = true;
            c.Streaming = *length;
            continue;
        }
        const auto length = Message_Length(bytes, c.Raw.Size(), *c.Order);
        if (!length) return;
        // 35 is X's generic event, and the mask takes off the bit set on events that a client
        // sent. The second byte names the extension. Such an event must be here whole before it is
        // decoded, unlike the messages that are streamed.
        if ((bytes[0] & 0x7F) == 35 && bytes[1] == opcode_) {
            if (c.Raw.Size() < *length) return;
            const auto n = Read_Complete_Notify(bytes, *length, opcode_, *c.Order);
            if (n && n->Kind == Kind_Pixmap && n->Mode != Mode_Skip &&
                Held_Span(static_cast<double>(n->Ust_Us) / 1000.0)) {
                // The bytes are copied before Pass drops them from Raw, since the pointer is no
                // longer good after that. Last_Sequence is left alone, because the client has not
                // seen this message.
                c.Held.push_back(
                    {std::vector<unsigned char>(bytes, bytes + *length), now, now + hold_ms_, *n});
                Pass(c, *length, true);
                continue;
            }
        }
        if (const auto sequence = Sequence_Of(bytes, *c.Order)) c.Last_Sequence = sequence;
        c.Streaming = *length;
    }
}

// Between two messages only: not inside a reply still coming.
void Proxy_Loop::Release(Connection& c, double now) {
    while (!c.Held.empty() && c.Streaming == 0 && c.Held.front().Release_Ms <= now) {
        Held_Event& e = c.Held.front();
        // Later messages may have gone on while the event waited. If it was read with number 40
        // and the client has since had 57, it goes out with 57.
        if (c.Last_Sequence) Set_Sequence(e.Bytes.data(), *c.Last_Sequence, *c.Order);
        c.Down.Append(e.Bytes.data(), e.Bytes.size());
        if (log_) {
            std::fprintf(log_, "held %llu %llu %.3f %.3f\n",
                         static_cast<unsigned long long>(e.Event.Msc),
                         static_cast<unsigned long long>(e.Event.Ust_Us), e.Received_Ms, now);
            // Flushed line by line, so that events already released are in the file even if the
            // process is ended before it closes the log.
            std::fflush(log_);
        }
        c.Held.pop_front();
    }
}

// The front of each queue is enough: each event gets the same hold added to the time it was read,
// so a queue is in order of release.
std::optional<double> Proxy_Loop::Next_Release() const {
    std::optional<double> next;
    for (const auto& c : connections_)
        if (!c->Held.empty() && (!next || c->Held.front().Release_Ms < *next))
            next = c->Held.front().Release_Ms;
    return next;
}

void Proxy_Loop::Run() {
    for (;;) {
        // The order is listeners, the command pipe, then client and server of each connection in
        // turn; the code after ppoll finds its entries by that order alone. POLLOUT is asked for
        // only while bytes wait, as a socket with room would otherwise wake the loop without end.
        std::vector<pollfd> polled;
        for (const int l : listeners_) polled.push_back({l, POLLIN, 0});
        polled.push_back({commands_, POLLIN, 0});
        for (const auto& c : connections_) {
            polled.push_back(
                {c->Client, static_cast<short>(POLLIN | (c->Down.Size() ? POLLOUT : 0)), 0});
            polled.push_back(
                {c->Server, static_cast<short>(POLLIN | (c->Up.Size() ? POLLOUT : 0)), 0});
        }
        timespec wait{};
        timespec* timeout = nullptr;
        // With nothing held the wait has no limit. A release 1500.25 ms away becomes 1 s and
        // 500250000 ns, and one already past becomes a wait of 0.
        if (const auto next = Next_Release()) {
            const double ms = std::max(0.0, *next - Now_Ms());
            wait.tv_sec = static_cast<time_t>(ms / 1000);
            wait.tv_nsec = static_cast<long>(std::fmod(ms, 1000.0) * 1e6);
            timeout = &wait;
        }
        if (ppoll(polled.data(), polled.size(), timeout, nullptr) < 0 && errno != EINTR) return;
        const double now = Now_Ms();
        std::size_t i = 0;
        for (const int l : listeners_)
            if (polled[i++].revents & POLLIN) Accept(l);
        // Read before the connections, so that a span arriving in the same round as an event is
        // known when the event is judged; an event is judged only once. The pipe's end, when the
        // parent closes it, ends the loop.
        if (polled[i++].revents & (POLLIN | POLLHUP) && !Read_Commands()) return;
        // Connections accepted just now are polled next time round.
        const std::size_t polled_connections = (polled.size() - i) / 2;
        for (std::size_t k = 0; k < connections_.size(); ++k) {
            Connection& c = *connections_[k];
            bool open = true;
            if (k < polled_connections) {
                const short client = polled[i + 2 * k].revents;
                const short server = polled[i + 2 * k + 1].revents;
                if (client & (POLLIN | POLLHUP | POLLERR)) open = Read_Into(c.Client, c.Up);
                // Has to happen before Write_From below sends the first bytes on and drops them
                // from Up.
                if (!c.Order && c.Up.Size() > 0) c.Order = Byte_Order_Of_Setup(c.Up.Data()[0]);
                if (open && server & (POLLIN | POLLHUP | POLLERR))
                    open = Read_Into(c.Server, c.Raw);
            }
            if (open) {
                // What the server sent this round goes into Down first and due events after it, so
                // an event is stamped with the number of the latest message.
                Read_Messages(c, now);
                Release(c, now);
                open = Write_From(c.Server, c.Up) && Write_From(c.Client, c.Down);
            }
            // Only emptied here and erased after the loop, because the index k must keep matching
            // the polled entries.
            if (!open) connections_[k].reset();
        }
        connections_.erase(std::remove(connections_.begin(), connections_.end(), nullptr),
                           connections_.end());
        // Spans that ended more than 10 s ago are forgotten, which keeps the list short for
        // Held_Span.
        const double forget_before = now - 10000;
        spans_.erase(std::remove_if(spans_.begin(), spans_.end(),
                                    [&](const Span& s) { return s.To_Ms < forget_before; }),
                     spans_.end());
    }
}

}  // namespace

std::string Report_Hold_Proxy::Start(const std::string& listen_display,
                                     const std::string& server_display, int present_opcode,
                                     double hold_ms, const std::string& log_path) {
    const auto listen_number = Display_Number(listen_display);
    const auto server_number = Display_Number(server_display);
    if (!listen_number || !server_number) return "a display such as :100 is needed";
    if (present_opcode <= 0) return "the X server has no Present extension";
    std::vector<int> listeners;
    const auto close_all = [&] {
        for (const int l : listeners) close(l);
    };
    for (const bool abstract : {true, false}) {
        const int l = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        socklen_t length = 0;
        const sockaddr_un a = Address(*listen_number, abstract, length);
        // The probe goes to the file alone. The abstract listener of the first turn is already
        // open, and a probe that tried it would reach this very proxy and call the display in use.
        if (!abstract) {
            // A socket file that nothing answers on is left from a server gone.
            const int probe = Connect_To(*listen_number, true);
            if (probe >= 0) {
                close(probe);
                close(l);
                close_all();
                return "display " + listen_display + " is in use";
            }
            unlink(Socket_Path(*listen_number).c_str());
        }
        if (l < 0 || bind(l, reinterpret_cast<const sockaddr*>(&a), length) != 0 ||
            listen(l, 16) != 0) {
            // Taken before the closes below, which may change errno.
            const std::string why = std::strerror(errno);
            if (l >= 0) close(l);
            close_all();
            return "cannot listen on display " + listen_display + ": " + why;
        }
        listeners.push_back(l);
    }
    // Kept from here on, so that Stop, which the destructor calls too, removes the socket file
    // even if a later step fails.
    socket_path_ = Socket_Path(*listen_number);
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
        close_all();
        return "cannot make a pipe";
    }
    const int commands = pipe_ends[0];
    const std::string error = child_.Start_Function([&] {
        // The child must give up its copy of the writing end, or the pipe would never read as
        // ended when the parent closes its own.
        close(pipe_ends[1]);
        FILE* log = std::fopen(log_path.c_str(), "w");
        Proxy_Loop(listeners, commands, *server_number, present_opcode, hold_ms, log).Run();
        if (log) std::fclose(log);
    });
    // The child has its own copies of the listeners and of the reading end; the parent's would
    // only keep the sockets open after the child has gone.
    close_all();
    close(commands);
    if (!error.empty()) {
        close(pipe_ends[1]);
        return error;
    }
    commands_ = pipe_ends[1];
    return {};
}

void Report_Hold_Proxy::Hold_Shown_Within(double from_ms, double to_ms) {
    if (commands_ < 0) return;
    const Span s{from_ms, to_ms};
    // A span is far below the size up to which a pipe takes a write whole, so spans do not mix.
    // One that could not be written is reported and the run goes on.
    if (write(commands_, &s, sizeof s) != static_cast<ssize_t>(sizeof s))
        std::fprintf(stderr, "bench_timing: the report proxy took no span\n");
}

void Report_Hold_Proxy::Stop() {
    // Closing the pipe lets the loop return by itself before the child is stopped. The fields are
    // reset, so a second call, as from the destructor, finds no pipe or file left to deal with.
    if (commands_ >= 0) close(commands_);
    commands_ = -1;
    child_.Stop();
    if (!socket_path_.empty()) unlink(socket_path_.c_str());
    socket_path_.clear();
}

}  // namespace kolt::timing_bench
