#pragma once

#include "quorvix/platform/platform_file.h"
#include "quorvix/read/document.h"

#include <memory>
#include <string>

namespace quorvix {

// Thrown by TFileDocument's constructor for an encrypted file (its trailer has /Encrypt): qpdf
// reads it, as it reads a damaged one, and decrypts it. A caller that only wants qpdf to read
// the file catches TDamagedFile.
class TEncryptedFile : public TDamagedFile {
public:
    using TDamagedFile::TDamagedFile;
};

// The library's own reader of a PDF file: the header, the cross-reference sections from the
// newest (startxref) down the /Prev chain — classic tables, cross-reference streams and hybrid
// files (/XRefStm) — the trailer, and each object when it is asked for, from the file or from an
// object stream (decoded once, kept within budgets). Streams are read as their dictionary and the
// span of their data in the file; nothing is decoded that is not asked for.
//
// It reads sound files only and says so at once when a file is not: the constructor and Read
// throw TDamagedFile for anything out of order (a section that does not parse, an entry leading
// to something else than "N G obj", a stream whose /Length does not end at "endstream", an
// encrypted file, which qpdf decrypts, ...). The caller then has qpdf read the file.
//
// What it takes for damage is what a careful reader warns about: a value that does not parse or
// reads in more than one way (a key given twice, a reference as an object's value), "stream"
// followed by anything but CR LF or LF, a missing "endobj", a classic entry that is not 20
// bytes. A file with junk before "%PDF-" (within its first 1024 bytes) is read as readers read
// it: its offsets count from the header.
class TFileDocument : public TDocument {
public:
    // Reads the cross-reference sections of `file`, which must stay open while the document is
    // used. `name` names it in messages. Throws TDamagedFile, TEncryptedFile, and
    // std::runtime_error when the system cannot read the file.
    TFileDocument(TReadOnlyFile& file, std::string name);
    ~TFileDocument() override;

    TFileDocument(const TFileDocument&) = delete;
    TFileDocument& operator=(const TFileDocument&) = delete;

    const TDictionary& Trailer() const override;
    std::string Version() override;
    TObject Read(TRef ref) override;
    bool ReadText(TRef ref, TObjectText& out) override;
    bool HoldsValue(TRef ref) override;
    void RawData(const TObject& stream, std::string& out) override;
    std::optional<std::string> Decoded(const TObject& stream, size_t limit,
                                       bool* exceeded = nullptr) override;
    bool DecodesRawData() const override { return true; }

private:
    struct TState;
    std::unique_ptr<TState> State;
};

} // namespace quorvix
