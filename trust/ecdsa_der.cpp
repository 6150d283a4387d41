#include "ecdsa_der.h"

namespace vurn {
namespace {

constexpr std::size_t kFieldBytes = 32;  // P-256

// One INTEGER at `at`, advanced past it; its value left-padded to 32 bytes.
std::optional<std::string> readInteger(const std::string& der, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(der[i]); };
    if (at + 2 > der.size() || byte(at) != 0x02) return std::nullopt;
    const std::size_t length = byte(at + 1);
    // Every INTEGER of a P-256 signature fits the short length form; the
    // long form for so few bytes is not DER.
    if (length == 0 || length >= 0x80 || at + 2 + length > der.size()) return std::nullopt;
    std::string value = der.substr(at + 2, length);
    at += 2 + length;
    if (static_cast<unsigned char>(value[0]) & 0x80) return std::nullopt;  // negative
    if (value.size() > 1 && value[0] == 0) {
        // A leading zero is allowed only to keep a high bit from reading as
        // a sign.
        if (!(static_cast<unsigned char>(value[1]) & 0x80)) return std::nullopt;
        value.erase(0, 1);
    }
    if (value.size() > kFieldBytes) return std::nullopt;
    return std::string(kFieldBytes - value.size(), '\0') + value;
}

}  // namespace

std::optional<EcdsaPair> readEcdsaDer(const std::string& der) {
    if (der.size() < 2 || static_cast<unsigned char>(der[0]) != 0x30) return std::nullopt;
    const std::size_t length = static_cast<unsigned char>(der[1]);
    if (length >= 0x80 || 2 + length != der.size()) return std::nullopt;
    std::size_t at = 2;
    auto r = readInteger(der, at);
    if (!r) return std::nullopt;
    auto s = readInteger(der, at);
    if (!s || at != der.size()) return std::nullopt;
    return EcdsaPair{std::move(*r), std::move(*s)};
}

}  // namespace vurn
