/*
 * Sends a block of bytes unchanged to a printer, either over a TCP connection to a host and port
 * or through the Windows spooler under the printer's name. Both ways return an empty result on
 * success and otherwise a Failure that names the target, with the system's reason worded by
 * SocketError where there is a code for it. Handles sit in the small owners Socket and Printer, so
 * an early return closes what was opened.
 */
#include "platform/RawPrinting.h"

#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which must come before windows.h.
#include <windows.h>
#include <winspool.h>

#include <memory>

#include "platform/windows/Wide.h"

namespace veldmark::platform {

namespace {

// Serves Winsock and spooler codes alike, as the system's message table covers both. The system
// allocates the text, hence LocalFree, which accepts null. A code without a text reads like "error
// 12345". Line breaks and full stops at the end go, because the callers put these words last in
// their own message.
std::string SocketError(int error) {
    wchar_t* text = nullptr;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string said = text != nullptr ? Utf8FromWide(text) : "error " + std::to_string(error);
    LocalFree(text);
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == '.')) {
        said.pop_back();
    }
    return said;
}

// Winsock started once for the process, and left running to its end.
bool WinsockStarted() {
    // The initialiser runs once even when threads arrive together, and a failed start is
    // remembered, not tried again.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

struct Socket {
    SOCKET handle = INVALID_SOCKET;
    ~Socket() {
        if (handle != INVALID_SOCKET) {
            closesocket(handle);
        }
    }
};

struct Printer {
    HANDLE handle = nullptr;
    ~Printer() {
        if (handle != nullptr) {
            ClosePrinter(handle);
        }
    }
};

}  // namespace

const bool kNamedPrinters = true;

Result<void> SendToPort(const std::string& host, std::uint16_t port, const std::string& bytes,
                        std::chrono::milliseconds timeout) {
    const std::string where = host + ":" + std::to_string(port);
    if (!WinsockStarted()) {
        return Failure{"cannot connect to " + where + ": the network is not to be had"};
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int error = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
        error != 0) {
        return Failure{"cannot find " + host + ": " + SocketError(error)};
    }
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);
    std::string why = "cannot connect to " + where;
    // The addresses are tried in the order the system gave them until one connects; why keeps the
    // reason of the latest failure, and that is what the caller sees if none does.
    for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
        Socket socket{::socket(address->ai_family, address->ai_socktype, address->ai_protocol)};
        if (socket.handle == INVALID_SOCKET) {
            why = "cannot connect to " + where + ": " + SocketError(WSAGetLastError());
            continue;
        }
        // Connected without blocking, then waited for within the time given.
        u_long nonBlocking = 1;
        ioctlsocket(socket.handle, FIONBIO, &nonBlocking);
        if (connect(socket.handle, address->ai_addr, static_cast<int>(address->ai_addrlen)) != 0 &&
            WSAGetLastError() != WSAEWOULDBLOCK) {
            why = "cannot connect to " + where + ": " + SocketError(WSAGetLastError());
            continue;
        }
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(socket.handle, &writable);
        fd_set failed = writable;
        // Whole seconds, then the rest in microseconds: 2500 ms becomes 2 and 500000. Each address
        // gets the full time, so two silent ones take twice as long.
        timeval wait{static_cast<long>(timeout.count() / 1000),
                     static_cast<long>(timeout.count() % 1000 * 1000)};
        // Windows ignores the first argument and reports a failed connect in the except set, not
        // the write set, so both are watched. A result of 0 means the time ran out.
        const int ready = select(0, nullptr, &writable, &failed, &wait);
        if (ready <= 0 || FD_ISSET(socket.handle, &failed)) {
            int error = 0;
            int size = sizeof error;
            getsockopt(socket.handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
            why = ready == 0 ? "connecting to " + where + ": no answer in time"
                             : "cannot connect to " + where + ": " + SocketError(error);
            continue;
        }
        // Blocking again, so that send waits for room instead of failing with WSAEWOULDBLOCK; the
        // send timeout limits that wait.
        u_long blocking = 0;
        ioctlsocket(socket.handle, FIONBIO, &blocking);
        const DWORD sendTimeout = static_cast<DWORD>(timeout.count());
        setsockopt(socket.handle, SOL_SOCKET, SO_SNDTIMEO,
                   reinterpret_cast<const char*>(&sendTimeout), sizeof sendTimeout);
        // send may take fewer bytes than offered, so the loop goes on from where it stopped. An
        // error ends the function instead of moving to the next address: part of the data may be
        // out already, and a second start could print it twice.
        for (std::size_t sent = 0; sent < bytes.size();) {
            const int wrote =
                send(socket.handle, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
            if (wrote == SOCKET_ERROR) {
                return Failure{"sending to " + where + ": " + SocketError(WSAGetLastError())};
            }
            sent += static_cast<std::size_t>(wrote);
        }
        shutdown(socket.handle, SD_SEND);
        return {};
    }
    return Failure{why};
}

Result<void> SendToNamedPrinter(const std::string& printer, const std::string& document,
                                const std::string& bytes) {
    std::wstring name = WideFromUtf8(printer);
    Printer opened;
    if (!OpenPrinterW(name.data(), &opened.handle, nullptr)) {
        return Failure{"printer " + printer + ": " + SocketError(static_cast<int>(GetLastError()))};
    }
    std::wstring title = WideFromUtf8(document);
    // With this data type the spooler passes the bytes on as they are. The array is writable
    // because the structure takes non-const pointers.
    wchar_t raw[] = L"RAW";
    DOC_INFO_1W info{title.data(), nullptr, raw};
    if (StartDocPrinterW(opened.handle, 1, reinterpret_cast<BYTE*>(&info)) == 0) {
        return Failure{"printer " + printer + ": " + SocketError(static_cast<int>(GetLastError()))};
    }
    DWORD written = 0;
    const bool wrote = StartPagePrinter(opened.handle) &&
                       WritePrinter(opened.handle, const_cast<char*>(bytes.data()),
                                    static_cast<DWORD>(bytes.size()), &written) &&
                       written == bytes.size();
    // Read before the two End calls, which may overwrite the thread's last error.
    const DWORD error = GetLastError();
    EndPagePrinter(opened.handle);
    EndDocPrinter(opened.handle);
    if (!wrote) {
        return Failure{"printer " + printer + ": " + SocketError(static_cast<int>(error))};
    }
    return {};
}

}  // namespace veldmark::platform
