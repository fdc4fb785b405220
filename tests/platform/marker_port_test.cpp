#include "platform/marker_port.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace kolt {
namespace {

// The start-up line tells the researcher where marker codes go, or why they are dropped and
// what gives the program the port: a session recorded without its markers must not pass for
// one recorded with them.
TEST(Marker_Port_Report, SaysWhereMarkersGoOrWhyTheyAreDropped) {
    const std::vector<std::pair<std::string, int>> at_888 = {{"parport0", 888}};
    const struct {
        const char* what;
        Parallel_Port_Search search;
        std::string line;
    } cases[] = {
        {"the port opened",
         {.Ports = at_888},
         "Marker codes go to /dev/parport0, the parallel port at I/O address 888."},
        {"the second port has the address",
         {.Ports = {{"parport0", 632}, {"parport1", 888}}},
         "Marker codes go to /dev/parport1, the parallel port at I/O address 888."},
        {"no port",
         {},
         "Marker codes are dropped: the kernel lists no parallel port (/proc/sys/dev/parport)."},
        {"ports at other addresses",
         {.Ports = {{"parport0", 632}, {"parport1", 956}}},
         "Marker codes are dropped: no parallel port of the kernel has I/O address 888 "
         "(parport0 has 632, parport1 has 956)."},
        {"the user may not open the device",
         {.Ports = at_888, .Open_Error = EACCES, .Device_Group = "lp", .User = "anna"},
         "Marker codes are dropped: user anna may not open /dev/parport0, the port at I/O address "
         "888 (Permission denied). Give the user access by membership of the group that owns the "
         "device, lp: sudo usermod -aG lp anna, then log out and in again."},
        {"no device for the port",
         {.Ports = at_888, .Open_Error = ENOENT},
         "Marker codes are dropped: /dev/parport0, the port at I/O address 888, does not exist "
         "(load the kernel's ppdev module: sudo modprobe ppdev)."},
        {"another open error",
         {.Ports = at_888, .Open_Error = EIO},
         "Marker codes are dropped: /dev/parport0, the port at I/O address 888, could not be "
         "opened (Input/output error)."},
        {"the port is taken",
         {.Ports = at_888, .Claim_Error = EBUSY},
         "Marker codes are dropped: /dev/parport0, the port at I/O address 888, could not be "
         "claimed (Device or resource busy; is another program, or the printer driver, using "
         "the port?)."},
        {"a regular file in the device's place",
         {.Ports = at_888, .Not_A_Device = "a regular file"},
         "Marker codes are dropped: /dev/parport0, the port at I/O address 888, is a regular "
         "file, not a parallel-port device (remove it, then load the kernel's ppdev module: sudo "
         "modprobe ppdev)."},
        {"a device that is no parallel port",
         {.Ports = at_888, .Claim_Error = ENOTTY},
         "Marker codes are dropped: /dev/parport0, the port at I/O address 888, is a device but "
         "no parallel port (Inappropriate ioctl for device)."},
        {"direct output without a port the kernel knows",
         {.Direct_Output = true},
         "Marker codes go to I/O address 888 by direct port output; the kernel lists no parallel "
         "port (/proc/sys/dev/parport)."},
    };
    for (const auto& c : cases) EXPECT_EQ(Marker_Port_Report(c.search), c.line) << c.what;
}

}  // namespace
}  // namespace kolt
