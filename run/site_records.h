#pragma once
// The site's records for one program: the setting read once, the records
// file opened once, and every module's record appended there as its run
// ends. Without a `file` in the setting nothing is written.
#include <string>
#include <vector>

#include "module_record.h"
#include "records_settings.h"
#include "results_log.h"

namespace vurn {

class SiteRecords {
public:
    explicit SiteRecords(const SettingsFolders& folders = settingsFolders());

    // What the user must hear at start: bad lines of the setting, a records
    // file that would not open. Each ends in what follows from it.
    const std::vector<std::string>& problems() const { return problems_; }
    // The station and operator of every record: the setting's, else the
    // host and login names.
    std::string station() const;
    std::string operatorName() const;
    // Any thread. True when written, or when no records file is set.
    bool keep(const ModuleRecord& record, std::string& error);

private:
    RecordsSettings settings_;
    std::vector<std::string> problems_;
    ResultsLog file_;
};

}  // namespace vurn
