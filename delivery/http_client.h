#pragma once
// One HTTP POST of a JSON body with a bearer token, on the system's own
// client (one file per system behind this header). The server's certificate
// is always checked; the token never appears in a failure's text.
#include <atomic>
#include <optional>
#include <string>

namespace vurn {

struct HttpPost {
    std::string url;          // http:// or https://, the whole address
    std::string bearerToken;  // sent as "Authorization: Bearer <token>"
    std::string body;         // JSON
    std::string caFile;       // empty: the system's certificate store
    int timeoutSeconds = 30;  // for the whole exchange
    // Set by another thread to end the exchange early (shutdown).
    const std::atomic<bool>* cancel = nullptr;
};

enum class HttpFailureKind {
    Unreachable,  // no answer: the name, the connection or the network
    TimedOut,
    Certificate,  // the server's certificate was not trusted
    Cancelled,
    Setting,      // the address or a setting cannot be used as given
    Other,
};

struct HttpFailure {
    HttpFailureKind kind = HttpFailureKind::Other;
    std::string text;
};

struct HttpAnswer {
    long status = 0;
    std::string body;
    std::optional<HttpFailure> failure;  // set when no answer came
};

HttpAnswer postJson(const HttpPost& post);

}  // namespace vurn
