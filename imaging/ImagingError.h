// The exceptions of the imaging library: EImagingError for its general failures and one class per
// image format, so that a caller can tell a damaged TIFF from a damaged PNG while catching them all
// as Exception.
#pragma once

#include "platform/core/Exception.h"

namespace kx {

KX_DECLARE_EXCEPTION(EImagingError, Exception)
KX_DECLARE_EXCEPTION(ETiffError, Exception)
KX_DECLARE_EXCEPTION(EPNGError, Exception)
KX_DECLARE_EXCEPTION(EJpegError, Exception)
KX_DECLARE_EXCEPTION(EGbmError, Exception)
KX_DECLARE_EXCEPTION(EDcxError, Exception)
KX_DECLARE_EXCEPTION(ETgaError, Exception)
KX_DECLARE_EXCEPTION(ESFF, Exception)

// Raises EImagingError "LZW compression not supported".
[[noreturn]] void RaiseLZWCompressionNotSupported();

} // namespace kx
