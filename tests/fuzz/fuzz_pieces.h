#pragma once
// How the line fuzzers read their input: pieces of [length][pause][bytes],
// so the fuzzer controls both the bytes and how they are spread in time.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vurn::fuzz {

struct Piece {
    std::string bytes;
    std::uint32_t pauseMs;
};

inline std::vector<Piece> splitPieces(const std::uint8_t* data, std::size_t size, std::uint32_t msPerPauseUnit) {
    std::vector<Piece> pieces;
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::size_t length = data[at];
        const std::uint32_t pause = data[at + 1] * msPerPauseUnit;
        at += 2;
        const std::size_t n = std::min(length, size - at);
        pieces.push_back({std::string(reinterpret_cast<const char*>(data + at), n), pause});
        at += n;
    }
    return pieces;
}

}  // namespace vurn::fuzz
