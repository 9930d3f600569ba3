// The small integer codes that the server's own helper classes throw.
//
// They are deliberately not part of the kx::Exception family: a print routine that absorbs library
// errors must not absorb these. They travel up to the pass that met them, whose catch-all handler
// ends it (or to the profile reader, which turns them into code 1).
#pragma once

#include <exception>

namespace kx {

class ServerError : public std::exception {
public:
    enum : int {
        StreamFailed = 1,  // reading or writing a record stream failed
        Malformed = 99,    // malformed record stream, bad list membership, unexpected record
        BadPosition = 100, // position or length outside the text
        NoMemory = 101,    // a buffer could not be allocated
    };

    explicit ServerError(int code) noexcept : FCode(code) {}
    int Code() const noexcept { return FCode; }
    const char* what() const noexcept override {
        switch (FCode) {
        case StreamFailed:
            return "record stream failed (1)";
        case Malformed:
            return "malformed data (99)";
        case BadPosition:
            return "position out of range (100)";
        case NoMemory:
            return "out of memory (101)";
        default:
            return "server error";
        }
    }

private:
    int FCode;
};

} // namespace kx
