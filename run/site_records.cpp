#include "site_records.h"

#include <filesystem>

#include "background_deliverer.h"
#include "live_events.h"
#include "output_file.h"
#include "outbox.h"
#include "token_file.h"
#include "who_where.h"

namespace vurn {
namespace {

bool webAddress(const std::string& server) {
    return server.starts_with("https://") || server.starts_with("http://");
}

// A plain http:// address whose host is not this computer: the token would
// cross the network readable by anyone on the way.
bool plainOffThisComputer(const std::string& server) {
    const std::string scheme = "http://";
    if (!server.starts_with(scheme)) return false;
    std::string host = server.substr(scheme.size());
    host = host.substr(0, host.find_first_of("/?#"));
    if (host.starts_with("[")) host = host.substr(1, host.find(']') - 1);
    else host = host.substr(0, host.find(':'));
    if (host == "localhost" || host == "::1") return false;
    return !(host.starts_with("127.") && host.find_first_not_of("0123456789.") == std::string::npos);
}

// The outbox when records.conf names a service but no file: the user's own
// data folder, made when missing. Empty with a problem told when there is none.
std::string defaultOutbox(const SettingsFolders& folders, std::vector<std::string>& problems) {
    const std::string none = "; records are not written until `file = PATH` is set in records.conf";
    if (folders.userData.empty()) {
        problems.push_back("this system names no folder for the user's own data" + none);
        return {};
    }
    OutputFolder folder;
    std::string error;
    if (!folder.open(folders.userData, error)) {
        problems.push_back(error + none);
        return {};
    }
    return (std::filesystem::path(folders.userData) / kOutboxName).string();
}

class LiveSink : public RunEventSink {
public:
    explicit LiveSink(LiveEvents& live) : live_(live) {}
    void event(const nlohmann::ordered_json& object) override { live_.send(object); }

private:
    LiveEvents& live_;
};

}  // namespace

SiteRecords::SiteRecords(const SettingsFolders& folders, const RecordsOverrides& overrides)
    : settings_(readRecordsSettings(folders)) {
    if (!overrides.server.empty()) settings_.server = overrides.server;
    if (!overrides.tokenFile.empty()) settings_.tokenFile = overrides.tokenFile;
    problems_ = settings_.problems;
    if (!problems_.empty()) return;
    std::string path = settings_.file;
    if (path.empty() && !settings_.server.empty()) path = defaultOutbox(folders, problems_);
    if (path.empty()) return;
    std::string error;
    if (!file_.open(path, error, "the records file")) {
        problems_.push_back(error + "; no records are written");
        return;
    }
    if (!settings_.server.empty()) setUpDelivery(path);
}

// The deliverer goes first: its thread tells through notice_.
SiteRecords::~SiteRecords() {
    deliverer_.reset();
    liveSink_.reset();
    live_.reset();
}

void SiteRecords::setUpDelivery(const std::string& outbox) {
    // Records are kept whatever is wrong with the way to the service: they
    // wait in the outbox until the setting is mended.
    const std::string waits = "; records wait in " + outbox + " until it is mended";
    if (!webAddress(settings_.server)) {
        problems_.push_back("the records server \"" + settings_.server +
                            "\" is not an http:// or https:// address" + waits);
        return;
    }
    if (plainOffThisComputer(settings_.server) && settings_.allowPlainHttp != "yes") {
        problems_.push_back("the records server " + settings_.server +
                            " is plain http:// off this computer: the station's token and its records would cross "
                            "the network readable by anyone on the way. Use https://, or set "
                            "`allow-plain-http = yes` in records.conf on a network you trust" + waits);
        return;
    }
    if (settings_.tokenFile.empty()) {
        problems_.push_back("a records server is set but no token file (`token-file = PATH` in records.conf, "
                            "or --records-token-file)" + waits);
        return;
    }
    // Read now so that a bad token file is told at start; delivery reads it
    // again each time, so mending it needs no restart.
    if (std::string error; !readTokenFile(settings_.tokenFile, error)) problems_.push_back(error + waits);
    delivery_ = DeliverySettings{outbox, settings_.server, settings_.tokenFile, settings_.caFile};
    LiveEventsSettings live;
    live.server = settings_.server;
    live.tokenFile = settings_.tokenFile;
    live.caFile = settings_.caFile;
    live_ = std::make_unique<LiveEvents>(live);
    liveSink_ = std::make_unique<LiveSink>(*live_);
}

std::string SiteRecords::station() const { return settings_.station.empty() ? hostName() : settings_.station; }

std::string SiteRecords::operatorName() const {
    return settings_.operatorName.empty() ? loginName() : settings_.operatorName;
}

void SiteRecords::startDelivery(Notice notice) {
    if (!delivery_) return;
    {
        const std::lock_guard<std::mutex> lock(noticeLock_);
        notice_ = std::move(notice);
    }
    if (deliverer_) return;
    deliverer_ = std::make_unique<BackgroundDeliverer>(*delivery_, [this](const std::string& text) {
        const std::lock_guard<std::mutex> lock(noticeLock_);
        if (notice_) notice_(text);
    });
}

bool SiteRecords::keep(const ModuleRecord& record, std::string& error) {
    // Told live first: the board shows the end even when the record could
    // not be kept here.
    if (liveSink_) liveSink_->event(resultEvent(record));
    if (!file_.append(record, error)) {
        // The outbox is the only way to the service: a record not in it is
        // not delivered later either.
        if (delivery_) error += "; it does not reach the records service either";
        return false;
    }
    if (deliverer_) deliverer_->moduleEnded();
    return true;
}

SiteRecords::DeliveryEnd SiteRecords::finishDelivery(std::chrono::milliseconds grace) {
    if (!delivery_) return {};
    DeliveryEnd end;
    if (deliverer_) {
        deliverer_->waitSettled(grace);
        deliverer_->stop();
        end.failure = deliverer_->lastFailure();
    }
    end.waiting = Outbox(delivery_->recordsFile).waitingCount();
    return end;
}

}  // namespace vurn
