/*
 * Reads each enabled slot's image file into memory before any writing, so that several jobs can
 * use one copy. TakeImageSnapshots picks one of two readers: ReadPaddedImage fills an ordinary
 * work buffer, ReadSharedImage fills memory that is sealed and can be mapped again by handle. Both
 * pad the image with erased bytes to whole program pieces and can hash the file during the read.
 * OpenSharedSnapshot is the receiving end: it maps the bytes from the handle and size that
 * TakeImageSnapshots stored.
 */
#include "flash/ImageSnapshots.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <future>
#include <optional>
#include <vector>

#include "device/FlashGeometry.h"
#include "flash/DigestWhileReading.h"
#include "flash/ReadBack.h"
#include "flash/WorkBuffer.h"
#include "job/Progress.h"
#include "platform/ChildProcess.h"
#include "platform/File.h"
#include "res/StringTable.h"

namespace veldmark {

WorkBuffer ReadPaddedImage(JobDisplay& display, const std::string& path, std::uint32_t length,
                           const std::string& label, std::shared_future<std::string>* sha256) {
    // With 64 KiB pieces, a 70000-byte file gets a 131072-byte buffer, the last 61072 bytes being
    // padding.
    const std::uint64_t padded = RoundUp(length, device::kNorProgramChunk);
    WorkBuffer image = AllocateUnfilledWorkBuffer(padded);
    if (!image) {
        ShowError(display, ids::kWorkMemoryFailed, label);
        return image;
    }
    {
        // The inner block ends the digest's life before the buffer's on every path, since the
        // digest works on the buffer's bytes.
        std::optional<DigestWhileReading> digest;
        if (sha256 != nullptr) {
            digest.emplace(image.get());
        }
        if (!ReadFileHashing(path, image.get(), length, digest ? &*digest : nullptr)) {
            ShowError(display, ids::kImageReadFailed, label);
            return WorkBuffer{};
        }
        // Finish gets the file's length, not the padded one, so the padding is no part of the
        // digest.
        if (digest) {
            *sha256 = digest->Finish(length);
        }
    }
    // The buffer comes unfilled, so without this the last program piece would carry stray bytes
    // past the file's end.
    std::memset(image.get() + length, device::kErasedByte, padded - length);
    return image;
}

namespace {

// The padded image in memory shared read-only with the boards' workers, read straight into it.
std::shared_ptr<const platform::SharedBytes> ReadSharedImage(
    JobDisplay& display, const std::string& path, std::uint32_t length, const std::string& label,
    std::shared_future<std::string>* sha256) {
    const std::uint64_t padded = RoundUp(length, device::kNorProgramChunk);
    auto created = platform::SharedBytes::Create(padded);
    if (!created) {
        ShowErrorWithReason(display, created.reason(), ids::kWorkMemoryFailed, label);
        return nullptr;
    }
    std::shared_ptr<platform::SharedBytes> shared = std::move(*created);
    {
        std::optional<DigestWhileReading> digest;
        if (sha256 != nullptr) {
            digest.emplace(shared->data());
        }
        if (!ReadFileHashing(path, shared->data(), length, digest ? &*digest : nullptr)) {
            ShowError(display, ids::kImageReadFailed, label);
            return nullptr;
        }
        if (digest) {
            // Sealing maps the bytes again, read-only and elsewhere: the digest is had first.
            *sha256 = digest->Finish(length);
            sha256->wait();
        }
    }
    // The padding must go in before Seal, after which the bytes are read-only.
    std::memset(shared->data() + length, device::kErasedByte, padded - length);
    if (const auto sealed = shared->Seal(); !sealed) {
        ShowErrorWithReason(display, sealed.reason(), ids::kWorkMemoryFailed, label);
        return nullptr;
    }
    return shared;
}

}  // namespace

bool TakeImageSnapshots(JobContext& context, bool shared) {
    FlashJob& job = context.job;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (!job.slotEnabled[slot]) {
            continue;
        }
        const std::uint32_t length = job.slotSize[slot];
        const std::string& label = kImageSlots[slot].messageLabel;
        auto snapshot = std::make_shared<ImageSnapshot>();
        // Null when the job keeps no record, and the readers then skip the hashing.
        std::shared_future<std::string>* const sha256 =
            context.recordFiles ? &snapshot->sha256 : nullptr;
        snapshot->path = job.slotFile[slot];
        snapshot->length = length;
        if (shared) {
            const auto bytes =
                ReadSharedImage(context.display, job.slotFile[slot], length, label, sha256);
            if (!bytes) {
                return false;
            }
            snapshot->sharedHandle = bytes->handle();
            snapshot->sharedSize = bytes->size();
            // Shares ownership with the mapping while pointing at its bytes: the mapping lasts as
            // long as any copy of this pointer.
            snapshot->bytes = std::shared_ptr<const std::uint8_t[]>(bytes, bytes->bytes());
        } else {
            WorkBuffer bytes =
                ReadPaddedImage(context.display, job.slotFile[slot], length, label, sha256);
            if (!bytes) {
                return false;
            }
            snapshot->bytes =
                std::shared_ptr<const std::uint8_t[]>(bytes.release(), WorkBufferRelease{});
        }
        // Stored only once fully read; when a later slot fails, the earlier slots' snapshots stay
        // in the job.
        job.slotSnapshots[slot] = std::move(snapshot);
    }
    return true;
}

Result<void> OpenSharedSnapshot(ImageSnapshot& snapshot) {
    auto opened = platform::SharedBytes::Open(snapshot.sharedHandle, snapshot.sharedSize);
    if (!opened) {
        return opened.failure();
    }
    std::shared_ptr<const platform::SharedBytes> bytes = std::move(*opened);
    // Only bytes is set here; the snapshot's path and length must already match the job's, or
    // SnapshotOf will not find it.
    snapshot.bytes = std::shared_ptr<const std::uint8_t[]>(bytes, bytes->bytes());
    return {};
}

}  // namespace veldmark
