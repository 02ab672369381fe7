// Another process on the simulated bench, for the tests of what one process leaves another:
//   board-holder LIBRARY open BOARD    exits 1 when the open is refused (-1), 2 when it opens
//   board-holder LIBRARY write BOARD   opens the board, programs 00 11 at 0x200000 and ends
//                                      without closing it: 0 when the write returned 0
//   board-holder LIBRARY erase BOARD   erases the board's sector at 0x20000, then closes it: 0
//                                      when both returned 0
//   board-holder LIBRARY reads BOARD   300 reads of 8 words, then the close: 0 when all gave 0
//   board-holder --board-worker        a board's worker stuck in its own start: it never reads
//                                      its input and never ends
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "device/DeviceLibraryLoader.h"

int main(int argc, char** argv) {
    using namespace veldmark::device;
    if (argc == 2 && std::string(argv[1]) == "--board-worker") {
        std::this_thread::sleep_for(std::chrono::hours(1));
        return 0;
    }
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
    if (h <= 0) {
        return 1;
    }
    if (action == "erase") {
        return library->fmSectorErase(h, 0x20000) == 0 && library->CloseIPDev(h) == 0 ? 0 : 1;
    }
    if (action == "reads") {
        std::uint8_t bytes[16];
        for (std::uint32_t call = 0; call < 300; ++call) {
            if (library->fmReadDataBuffer(h, bytes, 0x1000u * call, 8) != 0) {
                return 1;
            }
        }
        return library->CloseIPDev(h) == 0 ? 0 : 1;
    }
    const std::uint8_t data[2] = {0x00, 0x11};
    return library->fmWriteDataBuffer(h, data, 0x200000, 1) == 0 ? 0 : 1;
}
