// Bytes handed to a label printer as they are (ZPL, which the printer reads itself): over the
// network to its raw port (9100, as label printers take jobs), or, on Windows, to a printer the
// system knows by name, through its spooler's raw data type.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/Result.h"

namespace veldmark::platform {

// Connects to host:port within timeout, sends all of bytes, and closes. Why not, in words.
Result<void> SendToPort(const std::string& host, std::uint16_t port, const std::string& bytes,
                        std::chrono::milliseconds timeout);

// Whether this system has printers by name (Windows).
extern const bool kNamedPrinters;

// A raw print job of bytes, named document, on the system's printer of this name. Refused where
// the system has no such printers.
Result<void> SendToNamedPrinter(const std::string& printer, const std::string& document,
                                const std::string& bytes);

}  // namespace veldmark::platform
