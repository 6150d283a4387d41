#pragma once
// Where the service listens: "ADDR:PORT", "[IPv6]:PORT"; port 0 takes any
// free port (tests).
#include <optional>
#include <string>

namespace vurn::records {

struct ListenAddress {
    std::string host;
    int port = 0;
};

inline constexpr const char* kDefaultListen = "127.0.0.1:8480";

std::optional<ListenAddress> parseListenAddress(const std::string& text);

// True for an address only this machine reaches: 127.0.0.0/8, ::1, localhost.
bool isLoopback(const std::string& host);

}  // namespace vurn::records
