// Where a Linux PC keeps its trusted keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>
#include <string>

#include "trust_folders.h"

namespace vurn {
namespace {

// Sets or clears environment variables for one test and puts them back.
class Environment {
public:
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~Environment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(TrustFolders, SystemFolderFirstThenTheUsersConfiguration) {
    const TrustFolder kSite{"/etc/flashvurn480/trusted-keys", TrustFolderKind::Site};
    const struct {
        const char* home;
        const char* config;
        std::vector<TrustFolder> folders;
    } cases[] = {
        {"/home/tech", nullptr, {kSite, {"/home/tech/.config/flashvurn480/trusted-keys", TrustFolderKind::Own}}},
        {"/home/tech", "/srv/conf", {kSite, {"/srv/conf/flashvurn480/trusted-keys", TrustFolderKind::Own}}},
        // A relative configuration folder would depend on where the program
        // was started.
        {"/home/tech", "conf", {kSite, {"/home/tech/.config/flashvurn480/trusted-keys", TrustFolderKind::Own}}},
        {nullptr, nullptr, {kSite}},
    };
    for (const auto& c : cases) {
        Environment environment;
        environment.set("HOME", c.home);
        environment.set("XDG_CONFIG_HOME", c.config);
        EXPECT_EQ(systemTrustFolders(), c.folders) << (c.home ? c.home : "(no HOME)");
    }
}

}  // namespace
}  // namespace vurn
