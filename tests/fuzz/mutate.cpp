/*
 * Builds each input for one reader from its index alone. Make sends even indices inside the fixed
 * list to Fixed and every other index to Random. Fixed walks the kept cases, the empty file, four
 * all-0xFF files, each template plus one byte, and every prefix of every template. Random seeds
 * the generator from the per-reader seed and the index, copies a random template and applies one
 * to three mutations. The result depends only on seed, reader name and index, so any input can be
 * rebuilt from its number.
 */
#include "mutate.h"

#include <algorithm>
#include <cstring>

namespace {

// splitmix64: small, fast and good enough to spread mutations.
class Rng {
public:
    explicit Rng(uint64_t state) : state_(state) {}
    uint64_t Next()
    {
        // Each call adds a fixed odd constant to the state and mixes the sum, so equal seeds give
        // equal sequences.
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0..n-1 (0 when n is 0)
    size_t Below(size_t n) { return n ? static_cast<size_t>(Next() % n) : 0; }

private:
    uint64_t state_;
};

// FNV-1a over the name's bytes; mixing it into the seed gives readers that share a seed different
// inputs.
uint64_t NameHash(const char* name)
{
    uint64_t h = 1469598103934665603ull;
    for (; *name; ++name) h = (h ^ static_cast<uint8_t>(*name)) * 1099511628211ull;
    return h;
}

// Counts that break readers: the largest, negative ones and those just past a capacity.
constexpr uint64_t kHostileCounts[] = {0xFFFFFFFFFFFFFFFFull, 0x8000000000000000ull, 0x7FFFFFFFFFFFFFFFull,
                                       0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0xFFFF, 0x8000, 0x7FFF, 0xFF,
                                       0x80, 101, 100, 99, 98, 8, 7, 1, 0};
const char* const kHostileTextCounts[] = {"0", "-1", "99999", "4294967297", "18446744073709551617", "",
                                          "00000000019", "+5", "1", "65535"};

// Little-endian, and bytes past the end of b are skipped: writing 0x7FFF with width 2 at offset 4
// sets b[4]=0xFF and b[5]=0x7F, while on a 5-byte file only b[4] changes.
void WriteField(Bytes& b, size_t offset, size_t width, uint64_t value)
{
    for (size_t i = 0; i < width && offset + i < b.size(); ++i) b[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Replaces everything before the first '#' with count, so "12#abc" with "-1" becomes "-1#abc".
// Without a '#', nothing is erased and count is put in front.
void ReplaceTextCount(Bytes& b, const char* count)
{
    size_t digits = 0;
    while (digits < b.size() && b[digits] != '#') ++digits;
    if (digits == b.size()) digits = 0;
    b.erase(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(digits));
    b.insert(b.begin(), count, count + strlen(count));
}

void EraseAll(Bytes& b, const Bytes& what)
{
    // An empty pattern would match everywhere and never shrink b.
    if (what.empty()) return;
    auto it = std::search(b.begin(), b.end(), what.begin(), what.end());
    while (it != b.end()) {
        it = b.erase(it, it + static_cast<std::ptrdiff_t>(what.size()));
        it = std::search(it, b.end(), what.begin(), what.end());
    }
}

// The kind picks one of nine mutations; 8 and above fall to the default case.
void MutateOnce(const FuzzReader& reader, Rng& rng, Bytes& b, int kind)
{
    switch (kind) {
    case 0: {  // flipped bits
        const size_t flips = 1 + rng.Below(8);
        // Flips 1 to 8 bits; the same bit may be hit twice and flip back.
        for (size_t i = 0; i < flips && !b.empty(); ++i) b[rng.Below(b.size())] ^= static_cast<uint8_t>(1u << rng.Below(8));
        break;
    }
    case 1:  // cut anywhere
        // Keeps a prefix of 0 to size bytes, so the empty file can result.
        b.resize(rng.Below(b.size() + 1));
        break;
    case 2: {  // a huge or negative count, length or level
        if (reader.textCount) {
            ReplaceTextCount(b, kHostileTextCounts[rng.Below(std::size(kHostileTextCounts))]);
            break;
        }
        const uint64_t value = kHostileCounts[rng.Below(std::size(kHostileCounts))];
        // Three times in four this hits a known count field. Its offsets refer to the last
        // template, so on a smaller or cut file WriteField writes only the bytes that exist.
        if (!reader.counts.empty() && rng.Below(4) != 0) {
            const CountField& f = reader.counts[rng.Below(reader.counts.size())];
            WriteField(b, f.offset, f.width, value);
        } else if (!b.empty()) {
            const size_t widths[] = {1, 2, 4, 8};
            WriteField(b, rng.Below(b.size()), widths[rng.Below(4)], value);
        }
        break;
    }
    case 3: {  // no terminator: the end marks go, or a stretch loses every zero
        if (!reader.terminators.empty() && rng.Below(2) == 0) {
            EraseAll(b, reader.terminators[rng.Below(reader.terminators.size())]);
        } else if (!b.empty()) {
            const size_t start = rng.Below(b.size());
            const size_t length = std::min(b.size() - start, 1 + rng.Below(1100));
            // The fill is 0x41 or a value from 1 to 255, never zero, so the stretch loses every
            // zero.
            const uint8_t fill = rng.Below(2) ? 0x41 : static_cast<uint8_t>(1 + rng.Below(255));
            memset(b.data() + start, fill, length);
        }
        break;
    }
    case 4:  // an odd size: one byte more or one less
        if (rng.Below(2) || b.empty())
            b.push_back(static_cast<uint8_t>(rng.Next()));
        else
            b.pop_back();
        break;
    case 5:  // only 0xFF
        // Any length from 0 to maxBytes.
        b.assign(rng.Below(reader.maxBytes + 1), 0xFF);
        break;
    case 6: {  // noise
        // The new length is at most twice the old plus 64, capped at maxBytes.
        b.resize(rng.Below(std::min(reader.maxBytes, 2 * b.size() + 64) + 1));
        for (uint8_t& c : b) c = static_cast<uint8_t>(rng.Next());
        break;
    }
    case 7: {  // a stretch of the file repeated somewhere else
        if (b.empty()) break;
        const size_t start = rng.Below(b.size());
        const size_t length = 1 + rng.Below(b.size() - start);
        // A copy, because the inserts below reallocate b and would invalidate iterators into it.
        const Bytes chunk(b.begin() + static_cast<std::ptrdiff_t>(start),
                          b.begin() + static_cast<std::ptrdiff_t>(start + length));
        const size_t repeat = 1 + rng.Below(4);
        for (size_t r = 0; r < repeat; ++r)
            b.insert(b.begin() + static_cast<std::ptrdiff_t>(rng.Below(b.size() + 1)), chunk.begin(), chunk.end());
        break;
    }
    default: {  // bytes set to values that sit at the edges
        const uint8_t edges[] = {0x00, 0xFF, 0x7F, 0x80, 0x01, 0xFE};
        const size_t count = 1 + rng.Below(16);
        for (size_t i = 0; i < count && !b.empty(); ++i) b[rng.Below(b.size())] = edges[rng.Below(std::size(edges))];
        break;
    }
    }
    // Every mutation ends within maxBytes, even after repeats or an added byte.
    if (b.size() > reader.maxBytes) b.resize(reader.maxBytes);
}

}  // namespace

Mutator::Mutator(const FuzzReader& reader, uint64_t seed) : reader_(reader), seed_(seed ^ NameHash(reader.name))
{
    // empty, 0xFF files (four sizes), each valid file with one byte more, each cut at every length
    fixedCount_ = reader.cases.size() + 1 + 4 + reader.templates.size();
    // Each template of n bytes adds n prefixes, of lengths 0 to n-1. For example, two kept cases
    // and templates of 10 and 20 bytes give 2+1+4+2+30 = 39.
    for (const Bytes& t : reader.templates) fixedCount_ += t.size();
}

void Mutator::Make(uint64_t index, Bytes& out) const
{
    // With 39 fixed inputs, index 10 gives fixed entry 5. Index 11 and index 78 are random.
    if (index % 2 == 0 && index / 2 < fixedCount_)
        Fixed(index / 2, out);
    else
        Random(index, out);
}

void Mutator::Fixed(uint64_t index, Bytes& out) const
{
    // Assumes at least one template, as Random does.
    const Bytes& first = reader_.templates.front();
    if (index < reader_.cases.size()) {
        out = reader_.cases[index];
        return;
    }
    index -= reader_.cases.size();
    if (index == 0) {
        out.clear();
        return;
    }
    --index;
    if (index < 4) {
        // One byte, three bytes, the smallest template's size and the largest allowed input.
        const size_t sizes[] = {1, 3, first.size(), reader_.maxBytes};
        out.assign(sizes[index], 0xFF);
        return;
    }
    index -= 4;
    if (index < reader_.templates.size()) {
        out = reader_.templates[index];
        out.push_back(0xFF);
        return;
    }
    index -= reader_.templates.size();
    for (const Bytes& t : reader_.templates) {
        if (index < t.size()) {
            out.assign(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(index));
            return;
        }
        index -= t.size();
    }
    // Reached only for an index past the list, which Make never passes.
    out.clear();
}

void Mutator::Random(uint64_t index, Bytes& out) const
{
    // The odd multiplier spreads neighbouring indices apart; the same index always gives the same
    // input.
    Rng rng(seed_ + index * 0xD1B54A32D192ED03ull);
    out = reader_.templates[rng.Below(reader_.templates.size())];
    const int kinds = 9;
    // Three inputs in four get one mutation; the rest get two or three.
    const size_t steps = rng.Below(4) == 0 ? 2 + rng.Below(2) : 1;
    for (size_t s = 0; s < steps; ++s) MutateOnce(reader_, rng, out, static_cast<int>(rng.Below(kinds)));
}
