/*
 * Finds a way to send marker bytes to the parallel port at Trigger_Port and hands back an object
 * that takes them. Open_Parallel_Marker_Port tries the kernel's device first, then direct output,
 * then settles for a port that drops the codes, noting what it met in one Parallel_Port_Search.
 * Marker_Port_Report turns that record into the line the chosen port keeps as its description, so
 * the record has to be filled in before the report is made.
 */
#include "platform/marker_port.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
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
// Owns a descriptor that is already open and claimed; the constructor does neither, so PPCLAIM
// must have succeeded before.
class Ppdev_Marker_Port final : public Marker_Port {
  public:
    Ppdev_Marker_Port(int fd, std::string description)
        : fd_(fd), description_(std::move(description)) {}
    ~Ppdev_Marker_Port() override {
        // The release is a request on the open descriptor, so it has to come before the close.
        ioctl(fd_, PPRELEASE);
        close(fd_);
    }
    void Write(std::uint8_t code) override {
        unsigned char byte = code;
        ioctl(fd_, PPWDATA, &byte);  // a lost marker must not disturb the trial
    }
    std::string Describe() const override { return description_; }

  private:
    int fd_;
    std::string description_;
};

// The kernel's parallel ports with their base addresses, by name.
std::vector<std::pair<std::string, int>> Kernel_Parallel_Ports() {
    namespace fs = std::filesystem;
    std::vector<std::pair<std::string, int>> ports;
    std::error_code ec;
    // With an error code passed in, a folder that cannot be opened gives an empty list instead of
    // an exception.
    for (const auto& entry : fs::directory_iterator("/proc/sys/dev/parport", ec)) {
        const std::string name = entry.path().filename().string();
        std::ifstream in(entry.path() / "base-addr");
        int base = -1;
        // Only the first number in base-addr is read; an entry without the parport prefix or
        // without a readable number is skipped.
        if (name.rfind("parport", 0) == 0 && in >> base) ports.emplace_back(name, base);
    }
    // Directory order is not specified; sorting by name fixes the order in the report and which
    // port Port_At_Trigger meets first.
    std::sort(ports.begin(), ports.end());
    return ports;
}

// Gives the group's number when it has no name, and nothing when the path cannot be examined.
std::string Group_Of(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return {};
    const group* owner = getgrgid(info.st_gid);
    return owner ? owner->gr_name : std::to_string(info.st_gid);
}

// What the path holds when it is no device ("a regular file"); empty for a device or nothing.
std::string Not_A_Device(const std::string& path) {
    struct stat info {};
    // A path that cannot be examined also comes back empty, so the caller goes on to open it and
    // gets the errno that explains the failure.
    if (stat(path.c_str(), &info) != 0 || S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return {};
    if (S_ISREG(info.st_mode)) return "a regular file";
    if (S_ISDIR(info.st_mode)) return "a folder";
    if (S_ISFIFO(info.st_mode)) return "a named pipe";
    return "no device";
}

std::string User_Name() {
    // The effective user, since its rights decide whether the device opens.
    const passwd* user = getpwuid(geteuid());
    return user ? user->pw_name : std::to_string(geteuid());
}
#endif

#if defined(KOLT_HAS_DIRECT_PORT_IO)
class Direct_Marker_Port final : public Marker_Port {
  public:
    explicit Direct_Marker_Port(std::string description) : description_(std::move(description)) {}
    // outb takes the value first, then the port; without the ioperm grant obtained beforehand the
    // instruction faults.
    void Write(std::uint8_t code) override { outb(code, Trigger_Port); }
    std::string Describe() const override { return description_; }

  private:
    std::string description_;
};
#endif

// The result points into search.Ports, so it holds only while that list is left unchanged.
const std::pair<std::string, int>* Port_At_Trigger(const Parallel_Port_Search& search) {
    for (const auto& port : search.Ports)
        if (port.second == Trigger_Port) return &port;
    return nullptr;
}

}  // namespace

std::string Marker_Port_Report(const Parallel_Port_Search& search) {
    const std::string address = "I/O address " + std::to_string(Trigger_Port);
    const auto* port = Port_At_Trigger(search);
    const std::string device = port ? "/dev/" + port->first : std::string();
    if (port && search.Not_A_Device.empty() && search.Open_Error == 0 && search.Claim_Error == 0)
        return "Marker codes go to " + device + ", the parallel port at " + address + ".";
    std::string why;
    if (!port && search.Ports.empty()) {
        why = "the kernel lists no parallel port (/proc/sys/dev/parport)";
    } else if (!port) {
        // With parport0 at 632 as the one port listed, this reads "no parallel port of the kernel
        // has I/O address 888 (parport0 has 632)".
        why = "no parallel port of the kernel has " + address + " (";
        for (std::size_t i = 0; i < search.Ports.size(); ++i)
            why += (i ? ", " : "") + search.Ports[i].first + " has " +
                   std::to_string(search.Ports[i].second);
        why += ")";
    } else if (!search.Not_A_Device.empty()) {
        why = device + ", the port at " + address + ", is " + search.Not_A_Device +
              ", not a parallel-port device (remove it, then load the kernel's ppdev module: "
              "sudo modprobe ppdev)";
    } else if (search.Open_Error == ENOENT) {
        why = device + ", the port at " + address +
              ", does not exist (load the kernel's ppdev module: sudo modprobe ppdev)";
    } else if (search.Open_Error == EACCES || search.Open_Error == EPERM) {
        why = "user " + search.User + " may not open " + device + ", the port at " + address +
              " (" + std::strerror(search.Open_Error) +
              "). Give the user access by membership of the group that owns the device, " +
              search.Device_Group + ": sudo usermod -aG " + search.Device_Group + " " +
              search.User + ", then log out and in again";
    } else if (search.Open_Error != 0) {
        why = device + ", the port at " + address + ", could not be opened (" +
              std::strerror(search.Open_Error) + ")";
    } else if (search.Claim_Error == ENOTTY) {
        // ENOTTY means the device opened but does not know the claim request.
        why = device + ", the port at " + address + ", is a device but no parallel port (" +
              std::strerror(ENOTTY) + ")";
    } else {
        why = device + ", the port at " + address + ", could not be claimed (" +
              std::strerror(search.Claim_Error) +
              "; is another program, or the printer driver, using the port?)";
    }
    // The reason is given even though codes get out, so the researcher learns why the kernel's
    // device was not used.
    if (search.Direct_Output)
        return "Marker codes go to " + address + " by direct port output; " + why + ".";
    return "Marker codes are dropped: " + why + ".";
}

std::unique_ptr<Marker_Port> Open_Parallel_Marker_Port() {
    Parallel_Port_Search search;
#if defined(__linux__)
    search.Ports = Kernel_Parallel_Ports();
    search.User = User_Name();
    if (const auto* port = Port_At_Trigger(search)) {
        const std::string device = "/dev/" + port->first;
        search.Not_A_Device = Not_A_Device(device);
        // What is no device is not opened: a file there would take the codes and drive nothing.
        const int fd = search.Not_A_Device.empty() ? open(device.c_str(), O_RDWR) : -1;
        // Both error fields are still 0 here, so the report gives its success line.
        if (fd >= 0 && ioctl(fd, PPCLAIM) == 0)
            return std::make_unique<Ppdev_Marker_Port>(fd, Marker_Port_Report(search));
        if (fd >= 0) {
            // errno is saved before close, which may overwrite it.
            search.Claim_Error = errno;
            close(fd);
        } else if (search.Not_A_Device.empty()) {
            // Saved before Group_Of, whose own calls may change errno.
            search.Open_Error = errno;
            search.Device_Group = Group_Of(device);
        }
    }
#endif
#if defined(KOLT_HAS_DIRECT_PORT_IO)
    // Asks for the single I/O port of the data register; 0 means granted.
    if (ioperm(Trigger_Port, 1, 1) == 0) {
        // Set before the report, which otherwise would say the codes are dropped.
        search.Direct_Output = true;
        return std::make_unique<Direct_Marker_Port>(Marker_Port_Report(search));
    }
#endif
    return std::make_unique<Null_Marker_Port>(Marker_Port_Report(search));
}

}  // namespace kolt
