// The named character references the HTML reader knows: the 252 entities of HTML 4.01. Names are
// case-sensitive ("amp" is an entity, "AMP" is not).
#pragma once

#include <span>
#include <string_view>

namespace kx {

struct TEntity {
    const char* Name;
    char32_t Code;
};

// All entities, sorted by name in byte order, which makes the search of a name case-sensitive.
std::span<const TEntity> EntityNames();
// The code point of an entity name (binary search over EntityNames); false when the name is no
// entity.
bool FindEntity(std::string_view name, char32_t& codePoint);

} // namespace kx
