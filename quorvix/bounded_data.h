#pragma once

#include <cstddef>
#include <qpdf/Pipeline.hh>
#include <stdexcept>
#include <string>

namespace quorvix {

// Collects the data qpdf decodes into `data` up to `limit` bytes, and stops qpdf's decoding
// there: a write past the limit sets Exceeded and throws std::length_error.
class TBoundedData : public Pipeline {
public:
    TBoundedData(std::string& data, size_t limit)
        : Pipeline("bounded data", nullptr), Data(data), Limit(limit) {}

    void write(unsigned char const* bytes, size_t length) override {
        if (length > Limit - Data.size()) {
            Exceeded = true;
            throw std::length_error("decoded data past the limit");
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
