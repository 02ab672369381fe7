/*
 * Hashes a buffer on a second thread while the caller is still filling it. The reader announces
 * its running total through Read, the thread hashes whatever lies beyond what it has done, and
 * Finish gives the last total and hands back the future digest. Both sides meet only in Progress,
 * under its mutex; the bytes themselves are read without the lock, which is sound because
 * announced bytes no longer change. ReadFileHashing drives Read but leaves Finish to its caller.
 */
#include "flash/DigestWhileReading.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>

#include "flash/Sha256.h"
#include "platform/File.h"
#include "platform/Sha256.h"
#include "platform/TextUtil.h"

namespace veldmark {

namespace {

// Read and hashed a piece at a time: large enough that the calls cost nothing beside the bytes,
// small enough that the hash follows the read closely.
constexpr std::size_t kHashedPiece = std::size_t{2} << 20;

}  // namespace

// Held by shared_ptr on both sides, so the thread can still use it after the DigestWhileReading is
// gone. The mutex guards the three values below.
struct DigestWhileReading::Progress {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t read = 0;
    bool finished = false;   // read is the whole length
    bool abandoned = false;  // the read failed: no digest is wanted
};

DigestWhileReading::DigestWhileReading(const std::uint8_t* bytes)
    : progress_(std::make_shared<Progress>()), bytes_(bytes) {
    try {
        // The async policy demands a real thread; a deferred task would hash nothing until someone
        // asked for the digest.
        digest_ = std::async(std::launch::async, [progress = progress_, bytes] {
                      platform::Sha256 hash;
                      std::size_t hashed = 0;
                      for (;;) {
                          std::size_t read = 0;
                          bool finished = false;
                          {
                              std::unique_lock lock(progress->mutex);
                              // Totals may pile up while a piece is hashed: with 2 MiB hashed and
                              // 6 MiB announced, the next round takes 4 MiB at once. Testing the
                              // values also covers a notification sent before the wait began.
                              progress->changed.wait(lock, [&] {
                                  return progress->abandoned || progress->finished ||
                                         progress->read > hashed;
                              });
                              if (progress->abandoned) {
                                  return std::string();
                              }
                              read = progress->read;
                              finished = progress->finished;
                          }
                          // Done outside the lock so the reader is not held up by hashing. The
                          // length test skips Update when finishing brings no new bytes, as with
                          // an empty file.
                          if (read > hashed && !hash.Update(bytes + hashed, read - hashed)) {
                              return std::string();
                          }
                          hashed = read;
                          // Copied under the same lock as read, so when it is set everything up to
                          // the full length has just been hashed. An empty string means hashing
                          // failed.
                          if (finished) {
                              const auto digest = hash.Finish();
                              return digest ? platform::LowerHex(digest->data(), digest->size())
                                            : std::string();
                          }
                      }
                  }).share();
    } catch (const std::system_error&) {
        // No thread to be had: Finish hashes the bytes itself.
    }
}

DigestWhileReading::~DigestWhileReading() {
    // After Finish the thread ends by itself, so only an unfinished digest needs abandoning.
    if (!finished_ && digest_.valid()) {
        {
            const std::lock_guard lock(progress_->mutex);
            progress_->abandoned = true;
        }
        progress_->changed.notify_all();
        digest_.wait();  // the bytes may go once this returns
    }
}

void DigestWhileReading::Read(std::size_t count) {
    {
        const std::lock_guard lock(progress_->mutex);
        // A running total from the start of the buffer, not the size of the latest piece.
        progress_->read = count;
    }
    progress_->changed.notify_all();
}

std::shared_future<std::string> DigestWhileReading::Finish(std::size_t length) {
    finished_ = true;
    if (!digest_.valid()) {
        std::promise<std::string> now;
        now.set_value(Sha256Hex(bytes_, length));
        return now.get_future().share();
    }
    {
        const std::lock_guard lock(progress_->mutex);
        // Set together with finished under one lock, so the thread cannot take an older total for
        // the whole length.
        progress_->read = length;
        progress_->finished = true;
    }
    progress_->changed.notify_all();
    return digest_;
}

bool ReadFileHashing(const std::string& path, std::uint8_t* buffer, std::uint32_t length,
                     DigestWhileReading* digest) {
    auto file = platform::File::OpenForReading(path);
    if (!file.isOpen()) {
        return false;
    }
    // A length of 5 MiB is read as 2, 2 and 1 MiB; a length of 0 reads nothing and succeeds. On
    // failure the digest is left unfinished, for its destructor to give up.
    for (std::size_t done = 0; done < length;) {
        const std::size_t piece = std::min<std::size_t>(kHashedPiece, length - done);
        if (file.ReadUpTo(buffer + done, piece) != piece) {
            return false;  // a read error, or a file that ends too soon
        }
        done += piece;
        if (digest != nullptr) {
            digest->Read(done);
        }
    }
    return true;
}

}  // namespace veldmark
