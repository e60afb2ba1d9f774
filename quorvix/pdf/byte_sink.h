#pragma once

#include <cstddef>
#include <string>

namespace quorvix {

// Where a writer's bytes go: the index file (TAtomicFile), or memory.
class TByteSink {
public:
    virtual ~TByteSink() = default;
    // Appends `length` bytes. Throws when they cannot be written (TQuorvixError(QUORVIX_E_WRITE)
    // for a file).
    virtual void Put(const char* data, size_t length) = 0;
};

// A sink that keeps the bytes in memory.
class TStringSink : public TByteSink {
public:
    void Put(const char* data, size_t length) override { Bytes.append(data, length); }
    std::string Bytes;
};

} // namespace quorvix
