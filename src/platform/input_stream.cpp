// SPDX-License-Identifier: MIT
#include "platform/input_stream.h"

#include "platform/handles.h"
#include "platform/host_calls.h"
#include "platform/runtime_failure.h"
#include "text/text_lines.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace kw {

namespace {

// The host calls, one each.
ssize_t readPiece(int fd, char* buffer, std::size_t capacity) {
    ssize_t got = -1;
    do {
        got = host::read(fd, buffer, capacity);
    } while (got < 0 && errno == EINTR);
    return got;
}

void closeStreamDescriptor(int fd) {
    host::close(fd);
}

// The stream takes over fd but only borrows buffer, which must outlive it and any move of it.
// position and filled start out equal, so the first refill reads.
InputStream streamOn(int fd, const std::string& path, char* buffer, std::size_t capacity) {
    InputStream stream;
    stream.present = true;
    stream.descriptor = fd;
    stream.path = path;
    stream.storage = buffer;
    stream.capacity = capacity;
    stream.bytes = buffer;
    return stream;
}

// Makes the next byte available; false when the file has none left.
bool refill(InputStream& stream) {
    // Unread bytes are served before the end is considered. This lets a memory stream, marked as
    // ended from the start, still give out all its bytes.
    if (stream.position < stream.filled)
        return true;
    if (stream.fileEnded || stream.descriptor < 0) {
        stream.fileEnded = true;
        return false;
    }
    const ssize_t got = readPiece(stream.descriptor, stream.storage, stream.capacity);
    if (got < 0)
        failOperation(errno, "read", stream.path, OperationKind::Read);
    // The new piece overwrites the old one, so pointers into the buffer do not survive a refill
    // that reads.
    stream.bytes = stream.storage;
    stream.position = 0;
    stream.filled = static_cast<std::size_t>(got);
    if (got == 0) {
        stream.fileEnded = true;
        return false;
    }
    // Only reads that brought bytes are counted; wholeFileInBuffer relies on the empty read at the
    // end not being one of them.
    if (++stream.piecesRead == 1)
        stream.firstPieceSize = stream.filled;
    return true;
}

} // namespace

// Only the descriptor is taken from the source, as it is all the destructor releases; both objects
// go on pointing to the same borrowed buffer.
InputStream::InputStream(InputStream&& other) noexcept
    : present(other.present), descriptor(other.descriptor), path(std::move(other.path)),
      storage(other.storage), capacity(other.capacity), bytes(other.bytes),
      position(other.position), filled(other.filled), fileEnded(other.fileEnded),
      textEnded(other.textEnded), piecesRead(other.piecesRead),
      firstPieceSize(other.firstPieceSize) {
    other.descriptor = -1;
}

InputStream::~InputStream() {
    if (descriptor >= 0)
        closeStreamDescriptor(descriptor);
}

InputStream openRegularInputStreamIfPresent(const std::string& path, char* buffer,
                                            std::size_t capacity) {
    // O_NONBLOCK keeps a FIFO without a writer from blocking the open. O_NOFOLLOW refuses a link
    // only as the last part of the path; links among its directories are followed.
    FileDescriptor opened =
        openRetrying(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0);
    if (!opened.isOpen()) {
        // ELOOP: a symbolic link at the name; ENXIO: a socket.
        if (errno == ENOENT || errno == ELOOP || errno == ENXIO)
            return InputStream();
        failOperation(errno, "open", path, OperationKind::Open);
    }
    struct stat info {};
    if (host::fstat(opened.number, &info) != 0)
        failOperation(errno, "examine", path, OperationKind::Read);
    // Checked on the open descriptor, so the answer holds for the very file that will be read. On
    // this return the destructor of opened closes it.
    if (!S_ISREG(info.st_mode))
        return InputStream();
    const int fd = opened.number;
    opened.number = -1; // the stream owns it from here
    return streamOn(fd, path, buffer, capacity);
}

// The bytes are not copied and must outlive the stream. With no descriptor, refill never reads,
// and wholeFileInBuffer gives nothing.
InputStream memoryInputStream(std::string_view bytes) {
    InputStream stream;
    stream.present = true;
    stream.bytes = bytes.data();
    stream.filled = bytes.size();
    stream.fileEnded = true;
    return stream;
}

// Copies across pieces until count is reached, so a smaller result means the file ended. A 0x1A is
// copied like any other byte, and textEnded is not consulted.
std::size_t readStreamBytes(InputStream& stream, char* out, std::size_t count) {
    std::size_t copied = 0;
    while (copied < count && refill(stream)) {
        const std::size_t take = std::min(count - copied, stream.filled - stream.position);
        std::memcpy(out + copied, stream.bytes + stream.position, take);
        stream.position += take;
        copied += take;
    }
    return copied;
}

std::optional<std::string_view> wholeFileInBuffer(const InputStream& stream) {
    // An empty read leaves the buffer as it was, so the first piece is still
    // there when the file ended right behind it.
    if (stream.descriptor < 0 || !stream.fileEnded || stream.piecesRead > 1)
        return std::nullopt;
    return std::string_view(stream.storage, stream.firstPieceSize);
}

// Looks at the next byte without consuming it, which may read a piece. Ask this before
// readStreamLine, whose 0 can mean an empty line as well as the end.
bool atStreamTextEnd(InputStream& stream) {
    if (stream.textEnded || !refill(stream))
        return true;
    if (stream.bytes[stream.position] == endOfText)
        stream.textEnded = true;
    return stream.textEnded;
}

std::size_t readStreamLine(InputStream& stream, char (&line)[lineCapacity]) {
    std::size_t length = 0;
    while (!stream.textEnded && refill(stream)) {
        const char* piece = stream.bytes + stream.position;
        const std::size_t available = stream.filled - stream.position;
        // The line runs to the first CR or 0x1A of the piece, or on into the next.
        std::size_t end = available;
        if (const void* cr = std::memchr(piece, '\r', available))
            end = static_cast<std::size_t>(static_cast<const char*>(cr) - piece);
        // Searches only up to the CR, so a 0x1A behind it is left for the next call.
        if (const void* eot = std::memchr(piece, endOfText, end))
            end = static_cast<std::size_t>(static_cast<const char*>(eot) - piece);
        // Bytes beyond lineCapacity are dropped but still consumed, so the next call starts on the
        // next line and not in the rest of this one. No terminating zero is added.
        const std::size_t keep = std::min(end, lineCapacity - length);
        std::memcpy(line + length, piece, keep);
        length += keep;
        stream.position += end;
        if (end == available)
            continue;
        if (piece[end] == endOfText) {
            stream.textEnded = true;
            break;
        }
        ++stream.position; // the CR
        // The LF may be the first byte of the next piece, hence the refill; piece is stale after
        // it. "AB\r\nCD" gives "AB" and leaves the stream at "C". An LF without a CR before it
        // ends no line and stays in the text.
        if (refill(stream) && stream.bytes[stream.position] == '\n')
            ++stream.position;
        break;
    }
    return length;
}

} // namespace kw
