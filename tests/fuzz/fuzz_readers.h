// The readers under the harness: their valid files, where their counts and terminators sit, and
// a run that feeds one input to the reader and checks its result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A number field of a valid file: width bytes at offset (little-endian).
struct CountField {
    size_t offset;
    size_t width;
};

struct FuzzReader {
    const char* name;
    const wchar_t* wideName;
    size_t unitBytes;              // 2: the reader takes whole UTF-16 units
    size_t maxBytes;               // no input is longer
    std::vector<Bytes> templates;  // valid files, smallest first
    std::vector<CountField> counts;       // in templates[last]: counts, lengths, levels, dates
    bool textCount;                       // the count is decimal text before '#'
    std::vector<Bytes> terminators;       // byte sequences that end a record or a text
    // Feeds size bytes at data to the reader; nullptr when every rule holds, else the rule broken.
    const char* (*run)(const unsigned char* data, size_t size);
    // Inputs that once broke the reader, kept and tried first in every round.
    std::vector<Bytes> cases = {};
};

const std::vector<FuzzReader>& FuzzReaders();
