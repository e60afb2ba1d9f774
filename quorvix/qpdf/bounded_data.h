#pragma once

#include <cstddef>
#include <qpdf/Pipeline.hh>
#include <stdexcept>
#include <string>

namespace quorvix {

// Collects a stream's data as qpdf decodes it, up to `limit` bytes, and stops qpdf's decoding
// past them: a write that would go past throws std::length_error (qpdf then reports the stream's
// data as not decoded) and sets Exceeded.
class TBoundedData : public Pipeline {
public:
    TBoundedData(std::string& data, size_t limit)
        : Pipeline("bounded data", nullptr), Data(data), Limit(limit) {}

    void write(unsigned char const* bytes, size_t length) override {
        if (Exceeded || length > Limit - Data.size()) {
            Exceeded = true;
            throw std::length_error("stream data past the limit");
        }
        Data.append(reinterpret_cast<const char*>(bytes), length);
    }
    void finish() override {}

    bool Exceeded = false;

private:
    std::string& Data;
    size_t Limit;
};

} // namespace quorvix
