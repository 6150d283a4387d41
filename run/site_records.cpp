#include "site_records.h"

#include "who_where.h"

namespace vurn {

SiteRecords::SiteRecords(const SettingsFolders& folders) : settings_(readRecordsSettings(folders)) {
    problems_ = settings_.problems;
    if (!problems_.empty() || settings_.file.empty()) return;
    std::string error;
    if (!file_.open(settings_.file, error, "the records file"))
        problems_.push_back(error + "; no records are written");
}

std::string SiteRecords::station() const { return settings_.station.empty() ? hostName() : settings_.station; }

std::string SiteRecords::operatorName() const {
    return settings_.operatorName.empty() ? loginName() : settings_.operatorName;
}

bool SiteRecords::keep(const ModuleRecord& record, std::string& error) { return file_.append(record, error); }

}  // namespace vurn
