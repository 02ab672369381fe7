// The SPI flash's open/close bracket as an object.
#pragma once

#include <cstdint>

#include "job/JobContext.h"

namespace veldmark {

// The SPI flash between SPIFLASH_open and SPIFLASH_close: a bracket left open by an early
// return is closed on the way out, its result ignored.
class SpiBracket {
  public:
    explicit SpiBracket(JobContext& context)
        : device_(context.device), handle_(context.job.deviceHandle) {}
    ~SpiBracket() {
        if (open_) {
            Close();
        }
    }
    SpiBracket(const SpiBracket&) = delete;
    SpiBracket& operator=(const SpiBracket&) = delete;

    bool Open() {
        open_ = device_.SPIFLASH_open(handle_) == 0;
        return open_;
    }
    std::int32_t Close() {
        open_ = false;
        return device_.SPIFLASH_close(handle_);
    }

  private:
    device::DeviceLibrary& device_;
    device::DeviceHandle handle_;
    bool open_ = false;
};

}  // namespace veldmark
