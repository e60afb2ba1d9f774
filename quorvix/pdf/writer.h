#pragma once

// Writes a PDF file as its objects are made: the header, each object once it is complete (in the
// order they come), then the cross-reference table and the trailer. Object numbers are handed out
// first (Reserve), so that objects can refer to each other before they are written; the writer
// records each object's offset as it writes it.

#include "quorvix/pdf/byte_sink.h"
#include "quorvix/pdf/stream_compression.h"
#include "quorvix/pdf/value.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace quorvix {

// Appends the PDF text of `value` to `out`, compact: a space only where two tokens would run
// into each other: "/Name", "12", "0.5", "(text)", "[1 2 0 R/Fit]", "<</Type/Page/Parent 2 0 R>>",
// "true", "null". A name's bytes
// outside 0x21..0x7E, its delimiters and "#" are written as "#xx". A string is literal, with
// "\\", "\(" and "\)" escaped, "\n", "\r", "\t", "\b", "\f" for those control characters and
// "\ooo" for every other byte outside 0x20..0x7E; or hex ("<FEFF0041>") when that is shorter,
// as it is when more than a third of its bytes would take "\ooo" (at a tie, literal), or when it
// was made with TValue::HexString. A string of 64 KiB or more is written raw where that is
// shorter still: a literal string of its bytes as they are, but for "\\", CR as "\r", and the
// parentheses escaped only when they do not pair up; so no string takes more than its own bytes
// and their escapes. A real is written as its text. A name holding a NUL byte cannot be written
// so that a reader takes it (PDF has no "#00"): the library's readers never make one.
void AppendValue(const TValue& value, std::string& out);

// How AppendString spells what a string may spell more than one way; a reader takes every
// spelling for the same bytes.
enum class TStringSpelling : uint8_t {
    // Hex digits 0-9A-F; in a literal, every byte outside 0x20..0x7E as "\ooo" (but the escapes
    // of one letter): the file's strings.
    Ascii,
    // Hex digits 0-9a-f; in a literal, the bytes from 0xA0 up as they are: text in a font's
    // single-byte encoding, as a content stream draws it.
    FontText,
};

// Appends the string `bytes` to `out` as AppendValue writes a string, spelled as `spelling`
// says. The form is one rule for every spelling: hex when `asHex`, or when hex is shorter than the
// literal with every byte outside 0x20..0x7E as "\ooo" (more than a third of such bytes, fewer
// with many escapes of one letter); otherwise literal (a string of 64 KiB or more raw, where that
// is shorter still).
void AppendString(const std::string& bytes, bool asHex, std::string& out,
                  TStringSpelling spelling = TStringSpelling::Ascii);

// Failures: what the caller does out of order is a fault of the caller and throws
// std::logic_error (an object written twice or not reserved, a number reserved and not written
// at Finish, stream data short of or past the stream's length, a call while a stream is open or
// after Finish). Whatever the sink throws passes through unchanged; the writer is then of no
// further use (every later call throws std::logic_error), as the sink holds only part of the
// file. A file of more than 9,999,999,999 bytes, past what a cross-reference table can point
// to, throws TQuorvixError(QUORVIX_E_LIMITS).
// How a writer lays out what it writes.
struct TWriterOptions {
    // Objects other than streams go into object streams of up to 100 objects and about 4 MiB of
    // text, compressed (an object of more than 1 MiB of text stays outside, an object of its
    // own), and the cross-reference table is a compressed cross-reference stream (PDF 1.5; the
    // header says at least that). An ended object stream is written when the fourth after it
    // ends, or earlier when the text of those waiting passes 8 MiB, or at Finish: so that it can
    // be compressed while more objects are written, at a place that does not depend on when its
    // compression ends.
    bool ObjectStreams = false;
    // A stream written whole (WriteStream) without a /Filter is compressed with /FlateDecode
    // where that makes it smaller.
    bool CompressStreams = false;
    // Where object streams are compressed: on these workers, while more objects are written;
    // null, or a pool without workers: as each is ended. The file is the same bytes either way.
    TWorkerPool* Workers = nullptr;
};

class TPdfWriter {
public:
    // Writes the header of PDF `version` ("1.7") to `sink`, with the comment of binary bytes
    // that tells transfer programs the file is binary. Throws std::invalid_argument when
    // `version` is not digits, a point and digits.
    TPdfWriter(TByteSink& sink, const std::string& version, TWriterOptions options = {});

    TPdfWriter(const TPdfWriter&) = delete;
    TPdfWriter& operator=(const TPdfWriter&) = delete;

    // Returns a new object number (generation 0), to be written once with Write or a stream.
    TRef Reserve();

    // Writes the object `ref` with the value `value`, handed to the sink in one piece.
    void Write(TRef ref, const TValue& value);

    // Writes the object `ref` whose value is the PDF text `text`, as it is: one whole value as
    // ParseValue (read/value_parser.h) reads it, such as AppendValue writes. Text that is none
    // gives a file that does not read; the writer does not look.
    void WriteText(TRef ref, std::string_view text);

    // Writes the stream `ref` with the dictionary `dictionary` and the data `data` (encoded as
    // `dictionary` says); /Length is set to the data's size, whatever `dictionary` held.
    void WriteStream(TRef ref, TDictionary dictionary, std::string_view data);

    // The same with the dictionary's entries as PDF text `entries` (what stands between "<<"
    // and ">>", without /Length, which the writer adds; /Filter and /DecodeParms among them when
    // `encoded`, which tells whether the data is compressed here as WriteStream would).
    void WriteStreamText(TRef ref, std::string_view entries, bool encoded, std::string_view data);

    // The same in parts, for data that is copied in pieces: BeginStream with the data's whole
    // size, StreamBytes until that many bytes are given, EndStream. Data goes to the sink in
    // pieces of 64 KiB or more; a big piece goes as it is, without a copy.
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
    // Where an object is: at an offset of the file, or in an object stream.
    struct TEntry {
        int64_t Offset = -1; // -1 while not written
        int32_t Stream = 0;  // the object stream holding it, or 0
        int32_t Index = 0;   // its place in that object stream
    };
    // The objects gathered for the next object stream.
    struct TPacked {
        std::vector<int32_t> Numbers;
        std::string Offsets; // "number offset " pairs
        std::string Text;
    };

    void CheckUsable() const;
    void Mark(TRef ref);
    void Pack(TRef ref, const TValue& value);
    void PackText(TRef ref, std::string_view text);
    // Takes the object `ref`, whose text was appended to Packed.Text from `start` on.
    void EndPacked(TRef ref, size_t start);
    void WritePacked();
    void FinishTable(TDictionary& trailer);
    void FinishStream(TDictionary& trailer);
    struct TXRefRows;
    // The rows of the cross-reference stream that starts at `start`.
    TXRefRows XRefRows(int64_t start) const;
    void CheckOffset() const;
    void Begin(TRef ref);
    void Flush();
    void Put(const char* data, size_t length);

    TByteSink& Sink;
    int64_t Position = 0;
    TWriterOptions Options;
    std::vector<TEntry> Entries; // by object number; [0] unused
    TPacked Packed;
    // Ended object streams being compressed, written in the order they were ended: the objects
    // they hold, their dictionaries and the bytes of their text.
    struct TEnded {
        std::vector<int32_t> Numbers;
        TDictionary Dictionary;
        size_t Bytes = 0;
    };
    void WriteEnded();
    std::deque<TEnded> Ended;
    size_t EndedBytes = 0;
    TStreamCompression Compressing;
    std::string Buffer;      // what one object's text is built in
    int64_t StreamLeft = -1; // bytes a stream still expects; -1: none open
    bool Broken = false;     // the sink failed, or an object was left half made
    bool Finished = false;
};

} // namespace quorvix
