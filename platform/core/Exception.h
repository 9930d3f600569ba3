// The exception family of the platform layer: every library error derives from Exception,
// which carries the message that the application object shows or the server logs.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace kx {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    const char* what() const noexcept override { return FMessage.c_str(); }
    const std::string& Message() const noexcept { return FMessage; }
    void SetMessage(std::string message) { FMessage = std::move(message); }

private:
    std::string FMessage;
};

// Declares an exception class that only differs from its base by type.
#define KX_DECLARE_EXCEPTION(Name, Base)                                                                     \
    class Name : public Base {                                                                               \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
    };

KX_DECLARE_EXCEPTION(EAbort, Exception)
KX_DECLARE_EXCEPTION(EConvertError, Exception)
KX_DECLARE_EXCEPTION(EOutOfResources, Exception)
KX_DECLARE_EXCEPTION(EOutOfMemory, Exception)
KX_DECLARE_EXCEPTION(EInOutError, Exception)
KX_DECLARE_EXCEPTION(EStreamError, Exception)
KX_DECLARE_EXCEPTION(EFCreateError, EStreamError)
KX_DECLARE_EXCEPTION(EFOpenError, EStreamError)
KX_DECLARE_EXCEPTION(EReadError, EStreamError)
KX_DECLARE_EXCEPTION(EWriteError, EStreamError)
KX_DECLARE_EXCEPTION(EListError, Exception)
KX_DECLARE_EXCEPTION(EStringListError, EListError)
KX_DECLARE_EXCEPTION(ERegistryException, Exception)
KX_DECLARE_EXCEPTION(EIniFileException, Exception)
KX_DECLARE_EXCEPTION(EClassNotFound, Exception)
KX_DECLARE_EXCEPTION(EComponentError, Exception)
KX_DECLARE_EXCEPTION(EInvalidOperation, Exception)
KX_DECLARE_EXCEPTION(EInvalidGraphic, Exception)
KX_DECLARE_EXCEPTION(EInvalidGraphicOperation, Exception)
KX_DECLARE_EXCEPTION(EResNotFound, Exception)
KX_DECLARE_EXCEPTION(EPrinter, Exception)
KX_DECLARE_EXCEPTION(EOSError, Exception)

} // namespace kx
