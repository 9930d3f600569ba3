/*
 * Implements the stream classes. TStream builds whole-buffer reads and writes, copying, sizing and
 * string transfer on the virtual Read, Write and Seek. TFileStream answers those with POSIX calls
 * on a file descriptor, and TMemoryStream with a byte vector and a position. The primitives only
 * return how many bytes moved; ReadBuffer and WriteBuffer turn a short count into EReadError or
 * EWriteError. Memory growth is checked against the allocation budget before any resize, and
 * TStringStream is a memory stream seeded with text and rewound.
 */
#include "platform/core/Stream.h"

#include "platform/core/AllocationBudget.h"
#include "platform/core/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {

// Copies go through a buffer of at most this many bytes, so copying a large stream never allocates
// its whole size.
constexpr int64_t CopyBlockSize = 64 * 1024;

std::string SystemMessage(int error) {
    return std::strerror(error);
}

} // namespace

// ---------------------------------------------------------------------------------------- TStream

int64_t TStream::GetSize() {
    // Measures by seeking to the end and back to the saved position, so the position is unchanged
    // afterwards.
    const int64_t position = Seek(0, soCurrent);
    const int64_t size = Seek(0, soEnd);
    Seek(position, soBeginning);
    return size;
}

// The base ignores size changes; TFileStream and TMemoryStream override this.
void TStream::SetSize(int64_t) {}

void TStream::ReadBuffer(void* buffer, int64_t count) {
    // A zero count never calls Read, so a null buffer is accepted with it.
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count != 0 && Write(buffer, count) != count)
        throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    // A count of zero or less copies the whole source from its start: a 100000-byte source is
    // rewound and sent as 65536 then 34464 bytes. A positive count copies from the source's
    // current position.
    if (count <= 0) {
        source.SetPosition(0);
        count = source.GetSize();
    }
    const int64_t result = count;
    std::vector<char> block(static_cast<size_t>(std::min(count, CopyBlockSize)));
    while (count > 0) {
        const int64_t n = std::min(count, CopyBlockSize);
        source.ReadBuffer(block.data(), n);
        WriteBuffer(block.data(), n);
        count -= n;
    }
    return result;
}

std::string TStream::ReadString(int64_t count) {
    if (count <= 0)
        return {};
    // Never allocate more than what is left in the stream, whatever count a file claims.
    const int64_t position = GetPosition();
    const int64_t size = GetSize();
    // The check runs before allocating: at position 90 of 100 bytes, asking for 20 throws without
    // reserving anything.
    if (position < 0 || size - position < count)
        throw EReadError("Stream read error");
    CheckAllocation("stream data", std::uint64_t(count));
    std::string bytes(static_cast<size_t>(count), '\0');
    ReadBuffer(bytes.data(), count);
    return bytes;
}

void TStream::WriteString(const std::string& bytes) {
    WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// ------------------------------------------------------------------------------------ TFileStream

TFileStream::TFileStream(const std::string& fileName, uint16_t mode) : FFileName(fileName) {
    // All fmCreate bits must be set. The file is created or truncated with mode 0666, which is
    // then reduced by the umask.
    if ((mode & fmCreate) == fmCreate) {
        FHandle = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (FHandle < 0) {
            const int error = errno;
            throw EFCreateError("Cannot create file \"" + fileName + "\". " + SystemMessage(error));
        }
        return;
    }
    int flags = O_RDONLY;
    // The low two bits choose the access mode; any other value opens read-only.
    if ((mode & 3) == fmOpenWrite)
        flags = O_WRONLY;
    else if ((mode & 3) == fmOpenReadWrite)
        flags = O_RDWR;
    if (mode & fmNoFollow) {
        FHandle = OpenRegularFile(fileName, flags);
        if (FHandle < 0)
            throw EFOpenError("Cannot open file \"" + fileName + "\". " + OpenErrorText(errno));
        return;
    }
    FHandle = ::open(fileName.c_str(), flags | O_CLOEXEC);
    // errno is saved at once, because fstat and close below may change it.
    int error = errno;
    if (FHandle >= 0) {
        // A folder opens for reading on Linux, but it is no file to stream.
        struct stat st {};
        if (::fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(FHandle);
            FHandle = -1;
            error = EISDIR;
        }
    }
    if (FHandle < 0)
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + SystemMessage(error));
}

TFileStream::~TFileStream() {
    if (FHandle >= 0)
        ::close(FHandle);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    int64_t done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < count) {
        const ssize_t n = ::read(FHandle, p + done, static_cast<size_t>(count - done));
        // An interrupted call is retried. End of file or another error stops the loop and returns
        // the bytes moved so far, so ReadBuffer sees a short count.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    int64_t done = 0;
    const auto* p = static_cast<const char*>(buffer);
    while (done < count) {
        const ssize_t n = ::write(FHandle, p + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    // Returns the new offset, or -1 when lseek fails.
    const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    return ::lseek(FHandle, offset, whence);
}

void TFileStream::SetSize(int64_t newSize) {
    // The seek comes first, so on success the position is left at the new size.
    if (newSize < 0 || Seek(newSize, soBeginning) != newSize || ::ftruncate(FHandle, newSize) != 0) {
        const int error = errno;
        throw EStreamError("Cannot set the size of \"" + FFileName + "\". " + SystemMessage(error));
    }
}

// ---------------------------------------------------------------------------------- TMemoryStream

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    const int64_t size = GetSize();
    // A negative position, or one at or past the end, reads nothing.
    if (FPosition < 0 || count <= 0 || FPosition >= size)
        return 0;
    const int64_t n = std::min(count, size - FPosition);
    std::memcpy(buffer, FData.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (FPosition < 0 || count <= 0)
        return 0;
    int64_t end = 0;
    // A position plus count beyond int64_t is treated like running out of memory.
    if (__builtin_add_overflow(FPosition, count, &end))
        throw EStreamError("Out of memory while expanding memory stream");
    // Writing past the end grows the vector and fills the gap with zeros: writing 4 bytes at
    // position 10 of an empty stream gives 14 bytes, the first 10 of them zero.
    if (end > GetSize())
        SetSize(end);
    std::memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(count));
    FPosition = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    // The new position is not clamped, so it may be negative or past the end; Read and Write
    // handle both cases.
    const int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? FPosition : GetSize();
    int64_t position = 0;
    if (__builtin_add_overflow(base, offset, &position))
        return -1;
    FPosition = position;
    return FPosition;
}

void TMemoryStream::SetSize(int64_t newSize) {
    // A negative size empties the stream rather than failing.
    if (newSize < 0)
        newSize = 0;
    CheckAllocation("memory stream", std::uint64_t(newSize));
    try {
        // A size beyond what the vector can hold is raised as bad_alloc, so both failure kinds
        // become the same EStreamError.
        if (static_cast<uint64_t>(newSize) > FData.max_size())
            throw std::bad_alloc();
        FData.resize(static_cast<size_t>(newSize));
    } catch (const std::bad_alloc&) {
        throw EStreamError("Out of memory while expanding memory stream");
    } catch (const std::length_error&) {
        throw EStreamError("Out of memory while expanding memory stream");
    }
    // Shrinking pulls the position back to the new end.
    if (FPosition > newSize)
        FPosition = newSize;
}

void TMemoryStream::Clear() {
    // Swapping with an empty vector releases the capacity, which resize alone would keep.
    std::vector<char>().swap(FData);
    FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& stream) {
    // The whole source is read from its start, whatever its position was.
    stream.SetPosition(0);
    const int64_t count = stream.GetSize();
    SetSize(count);
    stream.ReadBuffer(FData.data(), count);
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TMemoryStream::SaveToStream(TStream& stream) {
    stream.WriteBuffer(FData.data(), GetSize());
}

void TMemoryStream::SaveToFile(const std::string& fileName) {
    TFileStream file(fileName, fmCreate);
    SaveToStream(file);
}

// ---------------------------------------------------------------------------------- TStringStream

TStringStream::TStringStream(const std::string& data) {
    // Rewinds after writing, so reads start at the first byte.
    WriteString(data);
    SetPosition(0);
}

std::string TStringStream::DataString() const {
    // Returns every byte, whatever the current position.
    return std::string(FData.begin(), FData.end());
}

} // namespace kx
