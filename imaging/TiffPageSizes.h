// The sizes a TIFF's pages state, read from their directories without the codec library: the
// library refuses a page whose width or length is 0 only with its own messages, after it has read
// the page's tags, so the readers look first and refuse such a page with the reason every picture
// reader gives.
#pragma once

namespace kx {

class TStream;

// Raises ETiffError "The picture has no pixels: 0 x 64." when one of the pages first to last
// (counted from 1) states a width or a length of 0. The walk through the directories (classic and
// big TIFF) ends quietly where the file gives no further directory that can be read: what is
// damaged there is the library's to refuse. The stream's position is kept.
void RefuseTiffPagesWithoutPixels(TStream& stream, int first, int last);

} // namespace kx
