// Another process on the simulated bench, for the tests of what one process leaves another:
//   board-holder LIBRARY open BOARD    exits 1 when the open is refused (-1), 2 when it opens
//   board-holder LIBRARY write BOARD   opens the board, programs 00 11 at 0x200000 and ends
//                                      without closing it: 0 when the write returned 0
#include <cstdint>
#include <cstdlib>
#include <string>

#include "device/DeviceLibraryLoader.h"

int main(int argc, char** argv) {
    using namespace veldmark::device;
    if (argc != 4) {
        return 10;
    }
    DeviceLibraryLoadError error;
    const auto library = LoadDeviceLibrary(error, argv[1]);
    if (!library) {
        return 11;
    }
    const std::string action = argv[2];
    const DeviceHandle h = library->OpenIPDev(std::atoi(argv[3]), 0);
    if (action == "open") {
        return h == -1 ? 1 : h > 0 ? 2 : 3;
    }
    const std::uint8_t data[2] = {0x00, 0x11};
    return h > 0 && library->fmWriteDataBuffer(h, data, 0x200000, 1) == 0 ? 0 : 1;
}
