// A text dump of a built HTML document, one line per item, for comparing what the builder made with
// what a page asks for.
#pragma once

#include <string>

namespace kx {

class TCellBasic;
class TSectionList;

namespace test {

// Blocks by tag and class ("p", "div.note", "li ol 3 decimal", "table-block"), text sections as
// text "..." with markers: {url:...} around link text, [img src], [panel], [ctl kind], <br> for a
// line break; an alignment other than left follows the word text as [center], [right] or
// [justify]. Children are indented by two blanks.
std::string DumpTree(const TCellBasic& cell);

} // namespace test
} // namespace kx
