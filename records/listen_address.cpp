/*
 * Splits a "host:port" text into its parts and tells whether a host is this machine's loopback.
 */
#include "listen_address.h"

#include <arpa/inet.h>

#include <charconv>

namespace vurn::records {

std::optional<ListenAddress> parseListenAddress(const std::string& text) {
    // The last colon separates the port, since an IPv6 host has its own: "[::1]:8080" gives "::1"
    // and 8080.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    ListenAddress address;
    address.host = text.substr(0, colon);
    if (address.host.front() == '[') {
        if (address.host.size() < 3 || address.host.back() != ']') return std::nullopt;
        address.host = address.host.substr(1, address.host.size() - 2);
    }
    const std::string port = text.substr(colon + 1);
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), address.port);
    // Digits must fill the whole port text, so "80x" is refused; port 0 passes.
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || address.port < 0 ||
        address.port > 65535)
        return std::nullopt;
    return address;
}

bool isLoopback(const std::string& host) {
    if (host == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

}  // namespace vurn::records
