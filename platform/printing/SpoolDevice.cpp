/*
 * Gathers the PDF writer's output into 64 KiB blocks for a spool file descriptor and passes writes
 * of a block or more straight through after flushing. It keeps the first errno of any write, or of
 * the close, for Finish, which is called last.
 */
#include "platform/printing/SpoolDevice_p.h"

#include <cerrno>
#include <unistd.h>

namespace kx {

namespace {
constexpr std::size_t BlockSize = 1 << 16;
}

TSpoolDevice::TSpoolDevice(int fd) : FFd(fd) {
    // Opened at once, since QIODevice refuses writes on a device that is not open.
    QIODevice::open(QIODevice::WriteOnly);
}

TSpoolDevice::~TSpoolDevice() {
    if (FFd >= 0)
        ::close(FFd);
}

int TSpoolDevice::Finish() {
    Flush();
    if (FFd >= 0) {
        // A close error is kept only when no write failed before it, so the first error wins.
        if (::close(FFd) != 0 && FError == 0)
            FError = errno;
        FFd = -1;
    }
    QIODevice::close();
    return FError;
}

qint64 TSpoolDevice::readData(char*, qint64) {
    return -1;
}

qint64 TSpoolDevice::writeData(const char* data, qint64 length) {
    // After an error nothing more is written; Finish reports it.
    if (FError == 0) {
        if (std::size_t(length) >= BlockSize) {
            // A large write (a picture's stream) goes straight to the file, not through a copy.
            Flush();
            Write(data, std::size_t(length));
        } else {
            FBuffer.append(data, std::size_t(length));
            if (FBuffer.size() >= BlockSize)
                Flush();
        }
    }
    // The full length is reported even for dropped bytes, so the writer keeps going.
    return length;
}

void TSpoolDevice::Flush() {
    Write(FBuffer.data(), FBuffer.size());
    FBuffer.clear();
}

void TSpoolDevice::Write(const char* data, std::size_t size) {
    std::size_t done = 0;
    while (FError == 0 && FFd >= 0 && done < size) {
        const ssize_t put = ::write(FFd, data + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        // A write that stores nothing counts as ENOSPC, so the loop cannot spin.
        if (put <= 0)
            FError = put < 0 ? errno : ENOSPC;
        else
            done += std::size_t(put);
    }
}

} // namespace kx
