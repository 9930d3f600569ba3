// Owners of the handles that libcups gives out: each frees its handle with the one call that
// matches it, on every way out. The printer, spooler and device-mode code use these instead of
// freeing by hand.
#pragma once

#include <cups/cups.h>
#include <memory>
#include <string>
#include <type_traits>

namespace kx {

struct TCupsDestFree {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
struct TCupsDestInfoFree {
    void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};
struct TIppFree {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
struct THttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};

// One destination, as cupsGetNamedDest returns it.
using TCupsDest = std::unique_ptr<cups_dest_t, TCupsDestFree>;
// What a destination offers, as cupsCopyDestInfo returns it.
using TCupsDestInfo = std::unique_ptr<cups_dinfo_t, TCupsDestInfoFree>;
// An IPP request or response.
using TIppMessage = std::unique_ptr<ipp_t, TIppFree>;
// A connection of its own to the scheduler, as httpConnect2 makes it.
using THttpConnection = std::unique_ptr<http_t, THttpClose>;

// An array of count elements that libcups allocated, freed by the matching call. Filled as
// array.SetCount(cupsGetDests2(http, array.Out())).
template <typename T, void (*Free)(int, T*)> class TCupsArray {
public:
    TCupsArray() = default;
    ~TCupsArray() { Reset(); }
    TCupsArray(const TCupsArray&) = delete;
    TCupsArray& operator=(const TCupsArray&) = delete;

    int Count() const { return FCount; }
    T* Data() const { return FData; }
    T* begin() const { return FData; }
    T* end() const { return FData + FCount; }
    T& operator[](int index) const { return FData[index]; }

    // For the libcups calls that fill an array: the old one is freed first.
    T** Out() {
        Reset();
        return &FData;
    }
    // Takes the count that the filling call returned (a negative count means none).
    void SetCount(int count) { FCount = count > 0 ? count : 0; }
    void Reset() {
        if (FData)
            Free(FCount, FData);
        FData = nullptr;
        FCount = 0;
    }

    // Options only: adds or replaces one.
    void Add(const std::string& name, const std::string& value) requires std::is_same_v<T, cups_option_t> {
        FCount = cupsAddOption(name.c_str(), value.c_str(), FCount, &FData);
    }

private:
    T* FData = nullptr;
    int FCount = 0;
};

namespace cups_handles_detail {
inline void FreeDests(int count, cups_dest_t* dests) {
    cupsFreeDests(count, dests);
}
inline void FreeJobs(int count, cups_job_t* jobs) {
    cupsFreeJobs(count, jobs);
}
inline void FreeOptions(int count, cups_option_t* options) {
    cupsFreeOptions(count, options);
}
} // namespace cups_handles_detail

// Destinations as cupsGetDests2 returns them.
using TCupsDests = TCupsArray<cups_dest_t, cups_handles_detail::FreeDests>;
// Jobs as cupsGetJobs2 returns them.
using TCupsJobs = TCupsArray<cups_job_t, cups_handles_detail::FreeJobs>;
// Job or destination options.
using TCupsOptions = TCupsArray<cups_option_t, cups_handles_detail::FreeOptions>;

} // namespace kx
