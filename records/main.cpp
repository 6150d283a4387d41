// flashvurn480-records: a site's records in one place. Stations post the
// record of every module they programmed; viewers read them back.
#include <algorithm>
#include <cctype>
#include <iostream>
#include <string>
#include <vector>

#include "open_database.h"
#include "record_store.h"
#include "serve.h"
#include "tokens.h"
#include "tool_version.h"

namespace {

using namespace vurn::records;

constexpr const char* kUsage =
    "Usage:\n"
    "  flashvurn480-records serve [--listen ADDR:PORT] [--database URL]\n"
    "                             [--tls-cert FILE --tls-key FILE] [--allow-plain-http]\n"
    "  flashvurn480-records add-station NAME [--database URL]\n"
    "  flashvurn480-records add-viewer NAME [--database URL]\n"
    "  flashvurn480-records revoke NAME [--database URL]\n"
    "  flashvurn480-records list [--database URL]\n"
    "\n"
    "URL: sqlite:PATH (default sqlite:records.db, in the current folder) or a PostgreSQL\n"
    "URI such as postgresql://user@host/db or postgresql:///db?host=/run/postgresql.\n"
    "--listen defaults to 127.0.0.1:8480; plain HTTP is served only on a loopback\n"
    "address unless --allow-plain-http. add-station and add-viewer print the new\n"
    "token on their last line, once: only its hash is kept.\n";

// Exit status 2 marks a wrong command line. A command that was understood but then failed, as in
// manageTokens, ends with 1 instead, so a script can tell the two apart.
int usageError(const std::string& why) {
    std::cerr << "flashvurn480-records: " << why << "\n\n" << kUsage;
    return 2;
}

// Names show in every record a station writes: kept to what a host name,
// a file name and a spreadsheet all take as they are.
bool isHolderName(const std::string& name) {
    // The length is counted in bytes, and 64 is still accepted. The cast in the loop matters:
    // isalnum on a negative char is undefined, and bytes of non-ASCII letters are negative where
    // char is signed.
    if (name.empty() || name.size() > 64) return false;
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

// What parse makes of the command line. The token commands use serve.database too, so that field
// is filled for every command, the rest of serve only for "serve".
struct Arguments {
    std::string command;
    std::string name;
    ServeOptions serve;
};

// Empty when the arguments hold together, else why not.
std::string parse(const std::vector<std::string>& args, Arguments& out) {
    // Needs at least one argument, and args[0] must already be a known command: main checks both
    // first, as nothing here refuses an unknown one.
    out.command = args[0];
    out.serve.database = kDefaultDatabase;
    // The default runs through the same parseListenAddress call as a given address, so both end up
    // in out.serve.listen the same way.
    std::string listen = kDefaultListen;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the argument after the current one and moves i past it, so the loop doesn't read
        // it again as an option. The next argument is taken whatever it looks like: "--listen
        // --database" makes "--database" the address.
        const auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        bool ok = true;
        // The serve-only options are matched together with the command, so "list --tls-key x"
        // falls through to the refusal. Only the first bare word of a token command becomes the
        // name: "add-viewer a b" is refused at "b". An option given twice keeps its last value.
        if (arg == "--database") ok = value(out.serve.database);
        else if (arg == "--listen" && out.command == "serve") ok = value(listen);
        else if (arg == "--tls-cert" && out.command == "serve") ok = value(out.serve.tlsCert);
        else if (arg == "--tls-key" && out.command == "serve") ok = value(out.serve.tlsKey);
        else if (arg == "--allow-plain-http" && out.command == "serve") out.serve.allowPlainHttp = true;
        else if (!arg.starts_with("--") && out.name.empty() && out.command != "serve" && out.command != "list")
            out.name = arg;
        else return "unexpected argument \"" + arg + "\" for " + out.command;
        if (!ok) return arg + " needs a value";
    }
    // Checked after the loop because the name may come before or after --database.
    const bool named = out.command == "add-station" || out.command == "add-viewer" || out.command == "revoke";
    if (named && out.name.empty()) return out.command + " needs a NAME";
    if (named && !isHolderName(out.name))
        return "the name \"" + out.name + "\" is not one of 1 to 64 letters, digits, '.', '_' or '-'";
    if (out.command == "serve") {
        const auto address = parseListenAddress(listen);
        if (!address) return "--listen " + listen + " is not ADDR:PORT (for example 0.0.0.0:8480 or [::1]:8480)";
        out.serve.listen = *address;
        // Unequal emptiness means exactly one of the two was given.
        if (out.serve.tlsCert.empty() != out.serve.tlsKey.empty())
            return "--tls-cert and --tls-key go together: give both, or neither";
    }
    return {};
}

// Runs every command but "serve" and returns the exit status. Opening the store also brings the
// schema up to date, so even "list" on a new database works, showing no holders.
int manageTokens(const Arguments& args) {
    try {
        auto db = openDatabase(args.serve.database);
        RecordStore store(*db);
        if (args.command == "add-station" || args.command == "add-viewer") {
            const Role role = args.command == "add-station" ? Role::Station : Role::Viewer;
            const std::string token = newToken();
            // Stored before it is printed: addToken throws when the name still holds a live token,
            // and then no token is shown that wouldn't work. Only the hash goes to the store, so
            // the printed text can't be read back later.
            store.addToken(args.name, role, tokenHash(token));
            std::cout << (role == Role::Station ? "Station \"" : "Viewer \"") << args.name
                      << (role == Role::Station ? "\" may now post records" : "\" may now read records")
                      << " with this token. It is shown only this once; keep it in a file\n"
                         "only its user can read:\n"
                      << token << std::endl;
        } else if (args.command == "revoke") {
            // False both for a name never added and for one already revoked; either way nothing
            // changed, hence the failing status.
            if (!store.revoke(args.name)) {
                std::cerr << "flashvurn480-records: \"" << args.name << "\" holds no token (see list)\n";
                return 1;
            }
            std::cout << "The token of \"" << args.name << "\" is revoked.\n";
        } else {
            // Only "list" is left here. Tabs separate the columns, and the last one appears only
            // for a revoked holder.
            for (const auto& holder : store.tokenHolders())
                std::cout << holder.name << "\t" << roleName(holder.role) << "\tcreated " << holder.created
                          << (holder.revoked ? "\trevoked " + *holder.revoked : std::string()) << "\n";
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "flashvurn480-records: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (vurn::printVersionIfAsked(args, "flashvurn480-records", std::cout)) return 0;
    if (args.empty()) return usageError("which command?");
    if (args[0] == "--help" || args[0] == "-h") {
        std::cout << kUsage;
        return 0;
    }
    // Keep this in step with parse and manageTokens: a command added here alone would be run as
    // "list".
    static const std::vector<std::string> kCommands = {"serve", "add-station", "add-viewer", "revoke", "list"};
    if (std::find(kCommands.begin(), kCommands.end(), args[0]) == kCommands.end())
        return usageError("unknown command \"" + args[0] + "\"");
    Arguments parsed;
    if (const auto why = parse(args, parsed); !why.empty()) return usageError(why);
    return parsed.command == "serve" ? serve(parsed.serve) : manageTokens(parsed);
}
