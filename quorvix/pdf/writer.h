#pragma once

// Writes a PDF file as its objects are made: the header, each object once it is complete (in the
// order they come), then the cross-reference table and the trailer. Object numbers are handed out
// first (Reserve), so that objects can refer to each other before they are written; the writer
// records each object's offset as it writes it.

#include "quorvix/pdf/value.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// Appends the PDF text of `value` to `out`, references as "N G R", names and strings escaped as
// PDF needs (a string of mostly unprintable bytes as hex).
void AppendValue(const TValue& value, std::string& out);

class TPdfWriter {
public:
    // Writes the header of PDF `version` ("1.7") to `sink`, with the comment of binary bytes
    // that tells transfer programs the file is binary.
    TPdfWriter(TByteSink& sink, const std::string& version);

    TPdfWriter(const TPdfWriter&) = delete;
    TPdfWriter& operator=(const TPdfWriter&) = delete;

    // Returns a new object number (generation 0), to be written once with Write or a stream.
    TRef Reserve();

    // Writes the object `ref` with the value `value`.
    void Write(TRef ref, const TValue& value);

    // Writes the stream `ref` with the dictionary `dictionary` and the data `data` (encoded as
    // `dictionary` says); /Length is set to the data's size.
    void WriteStream(TRef ref, TDictionary dictionary, std::string_view data);

    // The same in parts, for data that is copied in pieces: BeginStream with the data's whole
    // size, StreamBytes until that many bytes are given, EndStream.
    void BeginStream(TRef ref, TDictionary dictionary, int64_t length);
    void StreamBytes(const char* data, size_t length);
    void EndStream();

    // Writes the cross-reference table and the trailer `trailer` (with /Size set here) and the
    // end of the file. Every reserved object must have been written: a number reserved and not
    // written is a fault of the caller (std::logic_error), as is a stream whose bytes were not all
    // given.
    void Finish(TDictionary trailer);

    // Bytes written so far.
    int64_t Offset() const { return Position; }

private:
    void Emit(std::string_view text);
    void Begin(TRef ref);

    TByteSink& Sink;
    int64_t Position = 0;
    std::vector<int64_t> Offsets; // by object number; -1 while not written; [0] unused
    std::string Buffer;           // what one object's text is built in
    int64_t StreamLeft = -1;      // bytes a stream still expects; -1: none open
};

} // namespace quorvix
