#include "platform/marker_port.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/ioctl.h>
#include <filesystem>
#include <fstream>

#if defined(__linux__)
#include <linux/parport.h>
#include <linux/ppdev.h>
#endif
#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
#include <sys/io.h>
#define KOLT_HAS_DIRECT_PORT_IO 1
#endif

namespace kolt {
namespace {

#if defined(__linux__)
class Ppdev_Marker_Port final : public Marker_Port {
  public:
    Ppdev_Marker_Port(int fd, std::string device) : fd_(fd), device_(std::move(device)) {}
    ~Ppdev_Marker_Port() override {
        ioctl(fd_, PPRELEASE);
        close(fd_);
    }
    void Write(std::uint8_t code) override {
        unsigned char byte = code;
        ioctl(fd_, PPWDATA, &byte);  // a lost marker must not disturb the trial
    }
    std::string Describe() const override { return device_; }

  private:
    int fd_;
    std::string device_;
};

// The ppdev device whose port has the base address Trigger_Port, or an empty path.
std::string Find_Ppdev_Device() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path root = "/proc/sys/dev/parport";
    if (!fs::is_directory(root, ec)) return {};
    for (const auto& entry : fs::directory_iterator(root, ec)) {
        std::ifstream in(entry.path() / "base-addr");
        int base = -1;
        if (!(in >> base) || base != Trigger_Port) continue;
        const std::string name = entry.path().filename().string();  // "parport0"
        if (name.rfind("parport", 0) != 0) continue;
        return "/dev/" + name;
    }
    return {};
}
#endif

#if defined(KOLT_HAS_DIRECT_PORT_IO)
class Direct_Marker_Port final : public Marker_Port {
  public:
    void Write(std::uint8_t code) override { outb(code, Trigger_Port); }
    std::string Describe() const override { return "I/O port 888"; }
};
#endif

}  // namespace

std::unique_ptr<Marker_Port> Open_Parallel_Marker_Port() {
#if defined(__linux__)
    const std::string device = Find_Ppdev_Device();
    if (!device.empty()) {
        const int fd = open(device.c_str(), O_RDWR);
        if (fd >= 0) {
            if (ioctl(fd, PPCLAIM) == 0) return std::make_unique<Ppdev_Marker_Port>(fd, device);
            close(fd);
        }
    }
#endif
#if defined(KOLT_HAS_DIRECT_PORT_IO)
    if (ioperm(Trigger_Port, 1, 1) == 0) return std::make_unique<Direct_Marker_Port>();
#endif
    return std::make_unique<Null_Marker_Port>();
}

}  // namespace kolt
