#pragma once
// The site's records for one program: the setting read once, the records
// file opened once, and every module's record appended there as its run
// ends. Without a `file` in the setting nothing is written. With a records
// service set, the file is the station's outbox: each record is on disk
// before it is delivered, in the background, by the same object.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "delivery.h"
#include "module_record.h"
#include "records_settings.h"
#include "results_log.h"
#include "run_event_sink.h"

namespace vurn {

class BackgroundDeliverer;
class LiveEvents;

// What a command line sets over records.conf (empty: the setting's own).
struct RecordsOverrides {
    std::string server;
    std::string tokenFile;
};

// The outbox's name in the user's data folder, when only a server is set.
inline constexpr const char* kOutboxName = "records.jsonl";

class SiteRecords {
public:
    explicit SiteRecords(const SettingsFolders& folders = settingsFolders(), const RecordsOverrides& overrides = {});
    ~SiteRecords();
    SiteRecords(const SiteRecords&) = delete;
    SiteRecords& operator=(const SiteRecords&) = delete;

    // What the user must hear at start: bad lines of the setting, a records
    // file that would not open, a token file that cannot be used. Each ends
    // in what follows from it.
    const std::vector<std::string>& problems() const { return problems_; }
    // The station and operator of every record: the setting's, else the
    // host and login names.
    std::string station() const;
    std::string operatorName() const;

    // Where and how waiting records go; nothing without a usable service
    // setting and an open outbox.
    const std::optional<DeliverySettings>& delivery() const { return delivery_; }

    // Delivers in the background from now on: what waits already, and each
    // record as it is kept. `notice` (on the deliverer's thread) hears when
    // delivery fails and when it works again. Called again, it only changes
    // who hears: a front end whose display goes away first hands the
    // notices on. Nothing without delivery().
    using Notice = std::function<void(const std::string&)>;
    void startDelivery(Notice notice);

    // Where every run's events go as they happen, for the line board; null
    // without delivery(). Lives as long as this.
    RunEventSink* liveEvents() { return liveSink_.get(); }

    // Any thread. True when written, or when no records file is set. The
    // record goes on to the service, and as the run's last live event.
    bool keep(const ModuleRecord& record, std::string& error);

    // At the program's end: gives delivery under way up to `grace` to finish,
    // then stops it.
    struct DeliveryEnd {
        std::size_t waiting = 0;  // records still to go
        std::string failure;      // why the last delivery stopped short, if it did
    };
    DeliveryEnd finishDelivery(std::chrono::milliseconds grace);

private:
    void setUpDelivery(const std::string& outbox);

    RecordsSettings settings_;
    std::vector<std::string> problems_;
    ResultsLog file_;
    std::optional<DeliverySettings> delivery_;
    std::mutex noticeLock_;
    Notice notice_;
    std::unique_ptr<BackgroundDeliverer> deliverer_;
    std::unique_ptr<LiveEvents> live_;
    std::unique_ptr<RunEventSink> liveSink_;
};

}  // namespace vurn
