#pragma once
// One fuzz target, two builds. With QVKM_LIBFUZZER (./qv fuzz, clang) a target file is a
// libFuzzer program of its own; without it (the ordinary test build) the targets register
// themselves and the replay test feeds them every file of their corpus and crasher folders.
//
// A target swallows the refusals its code is meant to give (DocumentError, ScriptError,
// Error) and calls oracleFailed when the code did something it must never do; anything else
// escaping, a crash or a sanitizer report is a finding too.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef QVKM_LIBFUZZER
#include <cstdio>
#include <cstdlib>
#endif

namespace qvkm::fuzz {

class OracleFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void oracleFailed(const std::string& what)
{
#ifdef QVKM_LIBFUZZER
    std::fprintf(stderr, "oracle failed: %s\n", what.c_str());
    std::abort();
#else
    throw OracleFailure(what);
#endif
}

using TargetFunction = int (*)(const std::uint8_t*, std::size_t);

struct Target {
    const char* name; // also the folder of its corpus and crashers
    TargetFunction run;
};

inline std::vector<Target>& targets()
{
    static std::vector<Target> all;
    return all;
}

struct Registrar {
    Registrar(const char* name, TargetFunction run) { targets().push_back({name, run}); }
};

} // namespace qvkm::fuzz

#ifdef QVKM_LIBFUZZER
#define QVKM_FUZZ_TARGET(name)                                                                   \
    static int qvkmFuzz_##name(const std::uint8_t* data, std::size_t size);                      \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)            \
    {                                                                                            \
        return qvkmFuzz_##name(data, size);                                                      \
    }                                                                                            \
    static int qvkmFuzz_##name(const std::uint8_t* data, std::size_t size)
#else
#define QVKM_FUZZ_TARGET(name)                                                                   \
    static int qvkmFuzz_##name(const std::uint8_t* data, std::size_t size);                      \
    static const ::qvkm::fuzz::Registrar qvkmFuzzRegistrar_##name(#name, qvkmFuzz_##name);       \
    static int qvkmFuzz_##name(const std::uint8_t* data, std::size_t size)
#endif
