/*
 * Orders serial ports by path so that runs of digits compare as numbers. naturalLess is the one
 * ordering rule: sortNaturally applies it to paths, and withNamedPort adds a missing port before
 * sorting, so that the new entry lands in its proper place.
 */
#include "port_list.h"

#include <algorithm>
#include <cctype>

namespace vurn {

namespace {

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

bool naturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && isDigit(a[ei])) ++ei;
            while (ej < b.size() && isDigit(b[ej])) ++ej;
            // Compared as text without leading zeros, so that numbers of any
            // length compare without overflowing.
            std::size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            const std::string_view na(a.data() + si, ei - si), nb(b.data() + sj, ej - sj);
            // With leading zeros gone, the longer run is the larger number: "ttyS2" against
            // "ttyS10" compares one digit with two, so ttyS2 comes first. Runs of equal length
            // order correctly as text.
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // At least one name is used up here, so the one with less left sorts first: "ttyS" before
    // "ttyS0".
    if ((a.size() - i) != (b.size() - j)) return a.size() - i < b.size() - j;
    // Equal up to leading zeros ("ttyS01" and "ttyS1"): any fixed order will do.
    return a < b;
}

void sortNaturally(std::vector<SerialPortInfo>& ports) {
    std::stable_sort(ports.begin(), ports.end(),
                     [](const SerialPortInfo& x, const SerialPortInfo& y) { return naturalLess(x.path, y.path); });
}

std::vector<SerialPortInfo> withNamedPort(std::vector<SerialPortInfo> ports, const std::string& named) {
    if (!named.empty() &&
        std::none_of(ports.begin(), ports.end(), [&](const SerialPortInfo& p) { return p.path == named; }))
        ports.push_back({named, {}});
    sortNaturally(ports);
    return ports;
}

}  // namespace vurn
