/*
 * Passes short texts between services through PostgreSQL notifications. Each channel runs one
 * thread with a libpq connection of its own: it connects, issues LISTEN, hands every notification
 * to a callback until the connection is lost, then pauses and starts over. Sending stays on the
 * caller's thread and goes through the shared SqlDatabase, so the listening connection is used by
 * one thread only. To stop, the destructor sets a flag and writes to a pipe that is polled along
 * with the socket, then joins the thread.
 */
#include "postgres_channel.h"

#include <libpq-fe.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "postgres_error.h"

namespace vurn::records {
namespace {

using Connection = std::unique_ptr<PGconn, void (*)(PGconn*)>;
using Clock = std::chrono::steady_clock;

// An idle listening connection hears nothing, also when the server has
// gone: asked something now and then, a lost one is noticed.
constexpr int kIdleCheckMs = 10000;
// The pause doubles after each failed attempt up to the last value: 250, 500, 1000, 2000, 4000,
// then 5000 ms each time.
constexpr auto kFirstRetry = std::chrono::milliseconds(250);
constexpr auto kLastRetry = std::chrono::seconds(5);

class PostgresChannel final : public SqlChannel {
public:
    PostgresChannel(SqlDatabase& db, std::string uri, std::string channel,
                    std::function<void(const std::string&)> heard, std::function<void(const std::string&)> log)
        : db_(db), uri_(std::move(uri)), channel_(std::move(channel)), heard_(std::move(heard)), log_(std::move(log)) {
        // Made before the thread starts, since the thread polls it from its first wait. If it
        // fails, the throw leaves no thread behind to join.
        if (::pipe2(wake_, O_CLOEXEC) != 0) throw SqlError("cannot make a pipe for the event listener", false);
        thread_ = std::thread([this] { listen(); });
    }

    ~PostgresChannel() override {
        // Set before the byte is written, so a thread woken by the pipe already sees it. The byte
        // is never read: the pipe stays readable and every later wait returns at once too. The
        // pipe is closed only after the join, while nobody polls it.
        stopping_ = true;
        const char byte = 0;
        (void)!::write(wake_[1], &byte, 1);
        thread_.join();
        ::close(wake_[0]);
        ::close(wake_[1]);
    }

    void send(const std::vector<std::string>& payloads) override {
        if (payloads.empty()) return;
        // PostgreSQL delivers notifications when the transaction commits, so listeners hear all
        // the payloads or none.
        db_.transaction(TransactionKind::Shared, [&](SqlSession& session) {
            for (const auto& payload : payloads) session.run("SELECT pg_notify($1, $2)", {channel_, payload});
        });
    }

private:
    // Waits for the socket (`events`) or the stop; false when stopping.
    bool wait(int socket, short events, int timeoutMs, bool& ready) {
        // poll ignores a negative descriptor, so a wait with socket -1 is a pause that the stop
        // can still cut short.
        pollfd fds[2] = {{socket, events, 0}, {wake_[0], POLLIN, 0}};
        const int n = ::poll(fds, 2, timeoutMs);
        // Any event counts as ready, errors and hang-ups included; the libpq call that follows
        // then reports what went wrong.
        ready = n > 0 && fds[0].revents != 0;
        return !stopping_;
    }

    // Connects without blocking the stop; nullptr when it failed or stopping.
    Connection connect(std::string& why) {
        Connection conn(PQconnectStart(uri_.c_str()), PQfinish);
        if (!conn || PQstatus(conn.get()) == CONNECTION_BAD) {
            why = postgresError(conn.get());
            return {nullptr, PQfinish};
        }
        // libpq asks that a fresh connection be treated as if it had last said "writing", hence
        // the starting state. Each round waits for the direction PQconnectPoll asked for.
        for (PostgresPollingStatusType state = PGRES_POLLING_WRITING;;) {
            if (state == PGRES_POLLING_OK) return conn;
            if (state == PGRES_POLLING_FAILED) {
                why = postgresError(conn.get());
                return {nullptr, PQfinish};
            }
            bool ready = false;
            // The socket is asked for anew each round because libpq may change it while
            // connecting, for instance when it tries another address. The 30 s apply to each step,
            // not to the whole connect.
            if (!wait(PQsocket(conn.get()), state == PGRES_POLLING_READING ? POLLIN : POLLOUT, 30000, ready))
                return {nullptr, PQfinish};
            if (!ready) {
                why = "no answer within 30 s";
                return {nullptr, PQfinish};
            }
            state = PQconnectPoll(conn.get());
        }
    }

    bool startListening(PGconn* conn, std::string& why) {
        // LISTEN takes an identifier and no bound parameter, so the name is quoted here. Quoting
        // also keeps its upper and lower case, which pg_notify compares exactly.
        char* name = PQescapeIdentifier(conn, channel_.c_str(), channel_.size());
        if (!name) {
            why = postgresError(conn);
            return false;
        }
        PGresult* result = PQexec(conn, ("LISTEN " + std::string(name)).c_str());
        PQfreemem(name);
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        if (!ok) why = postgresError(conn);
        PQclear(result);
        return ok;
    }

    bool stillThere(PGconn* conn) {
        PGresult* result = PQexec(conn, "SELECT 1");
        const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK;
        PQclear(result);
        return ok;
    }

    // Hears until the connection is lost or the channel stops.
    void hear(PGconn* conn, std::string& why) {
        while (!stopping_) {
            bool ready = false;
            if (!wait(PQsocket(conn), POLLIN, kIdleCheckMs, ready)) return;
            // A readable socket is read; a silent one is tested with a query after the idle time.
            // Notifications that arrive along with that query's answer are queued by libpq and
            // picked up by the loop below.
            if (ready ? PQconsumeInput(conn) == 0 : !stillThere(conn)) {
                why = postgresError(conn);
                return;
            }
            while (PGnotify* note = PQnotifies(conn)) {
                heard_(note->extra);
                PQfreemem(note);
            }
        }
    }

    // The thread's body. `lost` keeps the log to one line per outage, however many attempts fail,
    // and one more when listening works again.
    void listen() {
        auto retry = kFirstRetry;
        bool lost = false;
        while (!stopping_) {
            std::string why;
            Connection conn = connect(why);
            if (conn && startListening(conn.get(), why)) {
                if (lost) log_("flashvurn480-records: live events between instances flow again");
                lost = false;
                // A connection that worked starts the pauses over, so a later loss is answered
                // quickly.
                retry = kFirstRetry;
                hear(conn.get(), why);
                if (stopping_) return;
            }
            if (!lost)
                log_("flashvurn480-records: live events from other instances stopped (" + why +
                     "); listening again as soon as PostgreSQL answers");
            lost = true;
            bool ready = false;
            if (!wait(-1, 0, static_cast<int>(std::chrono::milliseconds(retry).count()), ready)) return;
            retry = std::min<std::chrono::milliseconds>(retry * 2, kLastRetry);
        }
    }

    SqlDatabase& db_;
    const std::string uri_, channel_;
    const std::function<void(const std::string&)> heard_, log_;
    std::atomic<bool> stopping_{false};
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace

// The channel keeps a reference to db, which must outlive it. Both callbacks run on the channel's
// own thread: they must not throw, which would end the process, nor destroy the channel, which
// would have the thread join itself.
std::unique_ptr<SqlChannel> openPostgresChannel(SqlDatabase& db, const std::string& uri, const std::string& channel,
                                                std::function<void(const std::string&)> heard,
                                                std::function<void(const std::string&)> log) {
    return std::make_unique<PostgresChannel>(db, uri, channel, std::move(heard), std::move(log));
}

}  // namespace vurn::records
