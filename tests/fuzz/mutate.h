// Inputs for one reader. Input i is the same for the same seed: even inputs walk a fixed list
// (the kept cases, the empty file, files of only 0xFF, each valid file with one byte more, each
// valid file cut at every length), odd inputs and those past the list are random mutations of a
// valid file.
#pragma once

#include <cstdint>

#include "fuzz_readers.h"

class Mutator {
public:
    Mutator(const FuzzReader& reader, uint64_t seed);
    void Make(uint64_t index, Bytes& out) const;

private:
    void Fixed(uint64_t index, Bytes& out) const;
    void Random(uint64_t index, Bytes& out) const;

    const FuzzReader& reader_;
    uint64_t seed_;
    uint64_t fixedCount_ = 0;
};
