// RteCompressRTFText copies the text of one control into another as flowing paragraphs: the lines
// of a plain-text document (one paragraph each) are joined, and runs of blanks shrink to one. A
// paragraph break stays where an empty paragraph is followed by an indented one (three blanks or
// no-break spaces and more text): the empty paragraph, the paragraph before it and the indent are
// kept. Table cells are never joined, nor is a paragraph joined into a table.
#pragma once

namespace kx {

class TRteCustomRtfEdit;

// Bit 0 of options keeps the end of every paragraph marked paprNoRTF. The other arguments are not
// read. Nothing happens when either control is nil.
void RteCompressRTFText(TRteCustomRtfEdit* source, TRteCustomRtfEdit* destination, int unused1 = 0,
                        bool unused2 = false, int options = 0, int unused3 = 0);

} // namespace kx
