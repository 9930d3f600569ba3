// Helpers of the record-stream tests: byte strings from numbers, a list's serialised bytes, and
// the error code that reading bytes into a list raises.
#pragma once

#include "server/LinkList.h"
#include "server/ServerError.h"

#include <cstdint>
#include <initializer_list>
#include <string>

namespace kx::test {

inline std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b)
        s += static_cast<char>(v);
    return s;
}

inline std::string Serialized(QLinkList& list) {
    const uint8_t* buffer = nullptr;
    int n = list.Serialize(buffer);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
}

// 0 when the bytes read cleanly, else the code the reader threw.
inline int ReadCode(QLinkList& list, const std::string& bytes) {
    try {
        list.Deserialize(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()),
                         true);
    } catch (const ServerError& e) {
        return e.Code();
    }
    return 0;
}

} // namespace kx::test
