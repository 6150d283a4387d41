#pragma once
// Sends what waits in a station's outbox to the records service, in batches.
#include <atomic>
#include <cstddef>
#include <optional>
#include <string>

#include "http_client.h"

namespace vurn {

struct DeliverySettings {
    std::string recordsFile;
    std::string server;     // the service's base address, e.g. https://records.example:8480
    std::string tokenFile;
    std::string caFile;     // empty: the system's certificate store
    int timeoutSeconds = 30;
    std::size_t maxRecords = 500;         // per POST
    std::size_t maxBytes = 512 * 1024;    // of records per POST, well below the service's 1 MiB
};

struct DeliveryReport {
    std::size_t delivered = 0;  // stored, or found stored already
    std::size_t storedBefore = 0;  // of those, found stored already (a resend)
    std::size_t setAside = 0;   // refused for good, kept in the refused file
    std::size_t waiting = 0;    // still to go
    // Why delivery stopped short; nothing when all that waited went.
    std::optional<std::string> failure;
    // The service could not be reached at all (worth trying again soon).
    bool unreachable = false;
};

// Sends batch after batch until nothing waits, the service cannot take
// more, or `cancel` is set.
DeliveryReport deliverWaiting(const DeliverySettings& settings, const std::atomic<bool>* cancel = nullptr);

// `path` ("/api/v1/records") on the service at `server`, however many
// slashes the setting ends with.
std::string serviceEndpoint(std::string server, const std::string& path);

// "2 records wait for the records service; they go with the next run or ..."
std::string waitingMessage(std::size_t waiting);

}  // namespace vurn
