/*
 * Translates between command-line text and settings values, and checks version digits. Two
 * constant tables hold the names, and both the parsers and the reverse lookups search them, so one
 * row serves both directions. The parsers write their result only on success; a refused text
 * leaves the caller's value as it was.
 */
#include "module_settings.h"

#include "number_text.h"

#include <array>
#include <utility>

namespace vurn {
namespace {

struct KindInfo {
    const char* name;
    FaultKind kind;
    bool aimsAtReply;            // N counts replies, and "*" means every reply
    std::uint32_t defaultAmount;  // 0: the kind takes no "=V"
};

// The array size must match the rows: a spare slot would hold a null name, which the lookups would
// then read.
constexpr std::array<KindInfo, 8> kKinds{{
    {"drop", FaultKind::DropReply, true, 0},
    {"bit6", FaultKind::ClearBit6, true, 0},
    {"bit7", FaultKind::ClearBit7, true, 0},
    {"late", FaultKind::LateReply, true, 1500},
    {"noise", FaultKind::Noise, true, 8},
    {"flood", FaultKind::Flood, true, 1100},
    {"hangup", FaultKind::HangUp, false, 0},
    {"silent", FaultKind::GoSilent, false, 0},
}};

constexpr std::array<std::pair<const char*, IspOutcome>, 4> kOutcomes{{
    {"completed", IspOutcome::Completed},
    {"same-version", IspOutcome::SameVersion},
    {"no-communication", IspOutcome::NoCommunication},
    {"programming-error", IspOutcome::ProgrammingError},
}};

}  // namespace

bool parseFaultSpec(const std::string& text, FaultSpec& out, std::string& error) {
    // The amount is cut off first, then the position: "late:3=200" leaves "late", "3" and "200".
    // The flags tell "drop:" from "drop", so an empty number is refused instead of taking the
    // default.
    std::string name = text, which, amount;
    bool hasAmount = false;
    if (auto eq = name.find('='); eq != std::string::npos) {
        amount = name.substr(eq + 1);
        name.resize(eq);
        hasAmount = true;
    }
    bool hasWhich = false;
    if (auto colon = name.find(':'); colon != std::string::npos) {
        which = name.substr(colon + 1);
        name.resize(colon);
        hasWhich = true;
    }
    const KindInfo* info = nullptr;
    for (const auto& k : kKinds) {
        if (name == k.name) info = &k;
    }
    if (info == nullptr) {
        // This list is separate from kKinds; a new kind has to be added to both.
        error = "unknown fault kind \"" + name + "\" in \"" + text +
                "\" (drop, bit6, bit7, late, noise, flood, hangup, silent)";
        return false;
    }
    FaultSpec spec;
    spec.kind = info->kind;
    // Defaults stand for whatever the text omits: plain "noise" means 8 bytes before reply 1.
    spec.amount = info->defaultAmount;
    if (hasWhich) {
        // kEveryReply is 0, so a typed 0 is refused below; otherwise "drop:0" would hit every
        // reply.
        if (info->aimsAtReply && which == "*") {
            spec.which = kEveryReply;
        } else if (!parseDecimal(which, spec.which) || spec.which == 0) {
            error = "fault \"" + text + "\": N must be a whole number from 1" +
                    std::string(info->aimsAtReply ? " or *" : "");
            return false;
        }
    } else if (!info->aimsAtReply) {
        error = "fault \"" + text + "\" needs :N";
        return false;
    }
    if (hasAmount) {
        if (info->defaultAmount == 0) {
            error = "fault \"" + text + "\" takes no =V";
            return false;
        }
        if (!parseDecimal(amount, spec.amount)) {
            error = "fault \"" + text + "\": V must be a whole number";
            return false;
        }
    }
    // Checked once default and typed amounts have merged: "flood=1024" is refused, "flood=1025"
    // passes.
    if (spec.kind == FaultKind::Flood && spec.amount <= 1024) {
        error = "fault \"" + text + "\": a flood is more than 1024 bytes";
        return false;
    }
    if (spec.kind == FaultKind::Noise && spec.amount == 0) {
        error = "fault \"" + text + "\": noise needs at least one byte";
        return false;
    }
    out = spec;
    return true;
}

std::string faultKindName(FaultKind kind) {
    for (const auto& k : kKinds) {
        if (k.kind == kind) return k.name;
    }
    return "?";
}

bool parseIspOutcome(const std::string& text, IspOutcome& out) {
    for (const auto& [name, outcome] : kOutcomes) {
        if (text == name) {
            out = outcome;
            return true;
        }
    }
    return false;
}

std::string ispOutcomeName(IspOutcome outcome) {
    for (const auto& [name, o] : kOutcomes) {
        if (o == outcome) return name;
    }
    return "?";
}

// The length test comes first because the indexing relies on it. "124010125" reads as version 124,
// day 01, month 01, year 25. Day and month are checked separately, so "124310225", the 31st of
// February, passes.
bool validAppVersion(const std::string& digits) {
    if (digits.size() != 9) return false;
    for (char ch : digits) {
        if (ch < '0' || ch > '9') return false;
    }
    const int day = (digits[3] - '0') * 10 + (digits[4] - '0');
    const int month = (digits[5] - '0') * 10 + (digits[6] - '0');
    return day >= 1 && day <= 31 && month >= 1 && month <= 12;
}

}  // namespace vurn
