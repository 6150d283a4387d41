#include "serve.h"

#include <httplib.h>
#include <signal.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <mutex>
#include <thread>

#include "board_files.h"
#include "event_hub.h"
#include "event_relay.h"
#include "events_api.h"
#include "open_database.h"
#include "record_store.h"
#include "records_api.h"
#include "wide_backlog.h"

namespace vurn::records {
namespace {

// Requests served at once. A station posts its live events up to ten times
// a second, each on a connection of its own; a client that keeps its
// connection (a script, another program) holds a thread for as long as it
// keeps it: one each for a large site's stations. Each holds at most one
// database connection.
constexpr std::size_t kRequestThreads = 64;
// Boards following the live events: each holds a thread for as long as it
// is connected, so they get threads of their own beside the requests', and
// one over this many is refused (503) rather than starving the stations.
constexpr std::size_t kMaxBoards = 32;
// Events waiting for one board that reads slowly; beyond, its oldest go.
constexpr std::size_t kBoardQueueBytes = 1024 * 1024;

std::mutex logMutex;
void logLine(const std::string& line) {
    std::lock_guard lock(logMutex);
    std::cerr << line << std::endl;
}

// The URL itself may hold a password: the log names only the kind.
std::string databaseDescription(const std::string& url) {
    return url.starts_with("sqlite:") ? "SQLite database " + url.substr(7) : std::string("PostgreSQL database");
}

std::string hostForUrl(const std::string& host) {
    return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

}  // namespace

int serve(const ServeOptions& options) {
    const bool tls = !options.tlsCert.empty();
    if (!tls && !isLoopback(options.listen.host)) {
        if (!options.allowPlainHttp) {
            std::cerr << "flashvurn480-records: will not serve plain HTTP on " << options.listen.host
                      << ": tokens and records would cross the network readable by anyone on the way. "
                         "Give --tls-cert FILE --tls-key FILE, or --allow-plain-http on a network you trust.\n";
            return 2;
        }
        logLine("flashvurn480-records: warning: plain HTTP on " + options.listen.host +
                ": tokens and records cross the network unencrypted (--allow-plain-http)");
    }

    // SIGTERM and SIGINT end the service between requests: blocked here,
    // before any thread starts (the events' listener is one), and awaited by one thread of their own.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::unique_ptr<SqlDatabase> db;
    std::unique_ptr<RecordStore> store;
    try {
        db = openDatabase(options.database);
        store = std::make_unique<RecordStore>(*db);
    } catch (const std::exception& e) {
        std::cerr << "flashvurn480-records: " << e.what() << "\n";
        return 1;
    }

    std::unique_ptr<httplib::Server> server;
    std::function<bool()> widenBacklog;
    if (tls) {
        auto secure = std::make_unique<WideBacklog<httplib::SSLServer>>(options.tlsCert.c_str(), options.tlsKey.c_str());
        widenBacklog = [raw = secure.get()] { return raw->widenBacklog(); };
        server = std::move(secure);
        if (!server->is_valid()) {
            std::cerr << "flashvurn480-records: cannot use the certificate " << options.tlsCert << " with the key "
                      << options.tlsKey << ": check that both are readable PEM files and belong together\n";
            return 1;
        }
    } else {
        auto plain = std::make_unique<WideBacklog<httplib::Server>>();
        widenBacklog = [raw = plain.get()] { return raw->widenBacklog(); };
        server = std::move(plain);
    }
    server->new_task_queue = [] { return new httplib::ThreadPool(kRequestThreads + kMaxBoards); };
    // httplib's 5 s to read a request was too short for 64 stations posting
    // at once on a busy machine (measured: connections dropped unanswered).
    server->set_read_timeout(30);
    // A client that keeps its connection for its posts (httplib's default
    // is 5 requests) is not made to connect again (a TLS handshake) every
    // half second.
    server->set_keep_alive_max_count(100);
    // Each event goes to the boards at once rather than waiting for the
    // previous write's acknowledgement (Nagle's algorithm).
    server->set_tcp_nodelay(true);
    installRecordsApi(*server, *store, logLine);
    EventHub hub(kMaxBoards, kBoardQueueBytes);
    std::unique_ptr<EventRelay> relay;
    try {
        relay = std::make_unique<EventRelay>(*db, hub, logLine);
    } catch (const std::exception& e) {
        std::cerr << "flashvurn480-records: " << e.what() << "\n";
        return 1;
    }
    installEventsApi(*server, *store, hub, *relay);
    installBoardFiles(*server);

    int port = options.listen.port;
    const bool bound = port == 0 ? (port = server->bind_to_any_port(options.listen.host)) > 0
                                 : server->bind_to_port(options.listen.host, port);
    if (!bound) {
        std::cerr << "flashvurn480-records: cannot listen on " << options.listen.host << ":" << options.listen.port
                  << ": the address is in use or not this machine's\n";
        return 1;
    }
    if (!widenBacklog())
        logLine("flashvurn480-records: warning: the queue of waiting connections stays at httplib's 5; "
                "many stations at once may wait a second to connect");
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        logLine("flashvurn480-records: stopping");
        // The boards' streams end first: the server waits for every
        // thread, and each board holds one until its stream ends.
        hub.close();
        server->stop();
    });
    logLine("flashvurn480-records: " + databaseDescription(options.database) + ", schema version " +
            std::to_string(RecordStore::schemaVersion()));
    logLine(std::string("flashvurn480-records: listening on ") + (tls ? "https://" : "http://") +
            hostForUrl(options.listen.host) + ":" + std::to_string(port));
    const bool listened = server->listen_after_bind();
    // The server may also have ended on its own: wake the waiting thread
    // (a signal it has already taken leaves this one pending, unseen).
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return listened ? 0 : 1;
}

}  // namespace vurn::records
