// The COM port list read from the registry. The test adds two ports of its
// own to the system's list (wine lets it; on Windows it needs an
// administrator, else it skips) and removes them again.
#include "port_list_win32.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

namespace vurn::serialio {
namespace {

const char* const kKey = "HARDWARE\\DEVICEMAP\\SERIALCOMM";

class PortListWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                              &key_, nullptr) != ERROR_SUCCESS)
            GTEST_SKIP() << "the system's port list cannot be written here";
    }
    void TearDown() override {
        if (!key_) return;
        for (const char* value : kValues) ::RegDeleteValueA(key_, value);
        ::RegCloseKey(key_);
    }
    bool add(const char* value, const char* port) {
        return ::RegSetValueExA(key_, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(port),
                                static_cast<DWORD>(strlen(port) + 1)) == ERROR_SUCCESS;
    }
    static constexpr const char* kValues[] = {"\\Device\\VurnTest12", "\\Device\\VurnTest2"};
    HKEY key_ = nullptr;
};

TEST_F(PortListWin32, PortsComeInNumberOrderWithANameToShow) {
    ASSERT_TRUE(add(kValues[0], "COM212"));
    ASSERT_TRUE(add(kValues[1], "COM22"));
    const auto ports = listWindowsComPorts();
    const auto at = [&](const std::string& name) {
        return std::find_if(ports.begin(), ports.end(), [&](const WindowsComPort& p) { return p.name == name; });
    };
    ASSERT_NE(at("COM22"), ports.end());
    ASSERT_NE(at("COM212"), ports.end());
    EXPECT_LT(at("COM22"), at("COM212"));  // by number, not as text
    EXPECT_EQ(at("COM212")->friendlyName, "COM212");  // no device behind it: its own name
    for (const auto& port : ports) EXPECT_FALSE(port.friendlyName.empty()) << port.name;
}

}  // namespace
}  // namespace vurn::serialio
