#include "quorvix/index/scan_ahead.h"

#include "quorvix/read/flate.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace quorvix {
namespace {

// A worker's job is a batch of streams in their order: streams are added to it until their bytes
// as read reach BatchBytes, or it holds BatchStreams. Handing a job to a worker and taking its
// result back costs a few microseconds of waking threads, more than scanning a short page's
// content: a job a stream made 400 one-line pages take twice the time they take on one thread.
constexpr size_t BatchBytes = size_t{16} << 10;
constexpr size_t BatchStreams = 64;
// The batches in flight at most a worker, and the bytes read for them together at most.
constexpr size_t BatchesPerWorker = 4;
constexpr size_t MostRawInFlight = size_t{16} << 20;

bool NoFilter(const TValue& filter) {
    return filter.IsNull() || (filter.IsArray() && filter.Items().empty());
}

} // namespace

struct TScanAhead::TInput {
    TRef Stream;
    uint64_t Limit = 0;
    std::exception_ptr Error;           // what reading it threw that ScanStream passes on
    std::optional<TStreamScan> Outcome; // known without decoding
    std::string Raw;
    TValue Filter;
    TValue Parameters;
};

TScanAhead::TScanAhead(TDocument& document, TWorkerPool& workers, const std::vector<TRef>& streams,
                       uint64_t limit)
    : Document(document), Limit(limit),
      Pipeline(&workers, BatchesPerWorker * static_cast<size_t>(std::max(workers.Workers(), 1))) {
    for (TRef stream : streams) {
        if (Places.emplace(stream, Streams.size()).second) {
            Streams.push_back(stream);
        }
    }
    Refill();
}

// As ScanStream reads a stream of the library's own reader (TFileDocument::Decoded): what can
// fail here fails as it fails there.
TScanAhead::TInput TScanAhead::Read(TRef stream) const {
    TInput input;
    input.Stream = stream;
    input.Limit = Limit;
    try {
        TObject object = Document.Read(stream);
        if (!object.IsStream) {
            input.Outcome = TStreamScan{};
            return input;
        }
        // A reference in /Filter or /DecodeParms, or in their arrays, resolved, as the reader
        // decodes.
        input.Filter = Document.ResolveWithItems(object.Value.Get("Filter"));
        input.Parameters = Document.ResolveWithItems(object.Value.Get("DecodeParms"));
        if (NoFilter(input.Filter) && static_cast<uint64_t>(object.Data.Size()) > Limit) {
            input.Outcome = TStreamScan{TContentUse{}, Limit};
            return input;
        }
        Document.RawData(object, input.Raw);
    } catch (const TDamagedFile&) {
        input.Error = std::current_exception();
    } catch (const std::exception&) {
        input.Outcome = TStreamScan{}; // unknown: a stream whose data cannot be had
    }
    return input;
}

// As DecodeStreamData decodes what the library decodes itself, and ScanStream scans it.
TScanAhead::TResult TScanAhead::Scan(TInput& input) {
    TResult result;
    result.Stream = input.Stream;
    if (input.Error) {
        result.Error = input.Error;
        return result;
    }
    if (input.Outcome) {
        result.Scan = *input.Outcome;
        return result;
    }
    thread_local TInflater inflater;
    TContentScanner scanner(input.Limit);
    const size_t limit = static_cast<size_t>(std::min<uint64_t>(input.Limit, SIZE_MAX));
    try {
        std::string decoded;
        bool exceeded = false;
        if (NoFilter(input.Filter)) {
            exceeded = input.Raw.size() > limit;
            decoded = std::move(input.Raw);
        } else if (!DecodeFlatePng(inflater,
                                   reinterpret_cast<const unsigned char*>(input.Raw.data()),
                                   input.Raw.size(), input.Filter, input.Parameters, 0, decoded,
                                   limit, &exceeded) &&
                   !exceeded) {
            result.Elsewhere = true;
            return result;
        }
        input.Raw = std::string();
        if (exceeded) {
            result.Scan.Scanned = input.Limit;
            return result;
        }
        scanner.Scan(decoded);
        result.Scan.Use = scanner.Use();
        result.Fits = true;
        result.FitSize = decoded.size();
    } catch (const std::exception&) {
        result.Fits = false; // unknown: past the limit, or out of memory
    }
    result.Scan.Scanned = scanner.Scanned();
    return result;
}

void TScanAhead::Refill() {
    while (Next < Streams.size() && !Pipeline.Full() &&
           (RawInFlight < MostRawInFlight || Pipeline.InFlight() == 0)) {
        auto batch = std::make_shared<std::vector<TInput>>();
        size_t raw = 0;
        while (Next < Streams.size() && raw < BatchBytes && batch->size() < BatchStreams) {
            batch->push_back(Read(Streams[Next++]));
            raw += batch->back().Raw.size();
        }
        Pipeline.Submit([batch]() {
            std::vector<TResult> results;
            results.reserve(batch->size());
            for (TInput& input : *batch) {
                results.push_back(Scan(input));
            }
            return results;
        });
        RawSizes.push_back(raw);
        RawInFlight += raw;
    }
}

std::optional<TStreamScan> TScanAhead::Take(TRef stream, uint64_t limit) {
    auto place = Places.find(stream);
    if (place == Places.end() || limit > Limit) {
        return std::nullopt;
    }
    auto taken = Taken.find(stream);
    while (taken == Taken.end()) {
        if (Pipeline.InFlight() == 0) {
            if (place->second < Next) {
                return std::nullopt; // taken before
            }
            Refill();
            continue;
        }
        RawInFlight -= RawSizes.front();
        RawSizes.pop_front();
        for (TResult& result : Pipeline.Take()) {
            TRef done = result.Stream;
            Taken.emplace(done, std::move(result));
        }
        Refill();
        taken = Taken.find(stream);
    }
    TResult result = std::move(taken->second);
    Taken.erase(taken);
    Places.erase(place);
    if (result.Error) {
        std::rethrow_exception(result.Error);
    }
    // A scan that fits in a smaller limit is what that limit gives; anything else is scanned
    // again at it.
    if (result.Elsewhere || (limit < Limit && !(result.Fits && result.FitSize <= limit))) {
        return std::nullopt;
    }
    return result.Scan;
}

} // namespace quorvix
