// What a scheduler's answer "Request Entity Too Large" means. The scheduler gives it both for a
// request beyond its limit for one request (MaxRequestSize), which it never takes, and for a
// document that its spool's disk has no room for, which it takes once there is room again. The
// two are told apart by asking the scheduler about the size alone: the size of the whole request
// that was refused, its head and the document, for the limit counts every byte of it. A spool found
// full is asked for room before another job is made for it. Private to the platform layer.
#pragma once

#include <cstdint>
#include <string>

namespace kx {

// A document of documentBytes, sent by a request of requestBytes in all, was refused with the
// message: raises EPrinter when the scheduler refuses any request of that size (the document is
// never taken), else ESpoolFull for a full spool, which is remembered for the scheduler.
[[noreturn]] void RaiseRefusedForSize(std::int64_t documentBytes, std::int64_t requestBytes,
                                      const std::string& message);

// While the scheduler's spool is remembered full, asks it for room for a request of requestBytes
// (CheckSpoolRoom).
void CheckRememberedSpoolRoom(std::int64_t requestBytes);

} // namespace kx
