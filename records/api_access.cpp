/*
 * Turns a request's bearer token into a holder with the needed role, or into a finished refusal.
 * caller() takes the token from the header and holderFor() looks its hash up in the store, then
 * compares roles. Refusals go through refuse() to answer(), so errors and results leave in the
 * same JSON form. Whoever gets nullopt returns without touching the response again.
 */
#include "api_access.h"

#include <httplib.h>

#include "tokens.h"

namespace vurn::records {

using nlohmann::json;

void answer(httplib::Response& res, int status, const json& body) {
    res.status = status;
    // The replace handler swaps bytes that are not UTF-8 for U+FFFD; the default handler would
    // throw here.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace) + "\n", "application/json");
}

void refuse(httplib::Response& res, int status, const std::string& why) { answer(res, status, {{"error", why}}); }

std::string bearerToken(const httplib::Request& req) {
    static const std::string kBearer = "Bearer ";
    const std::string header = req.get_header_value("Authorization");
    return header.starts_with(kBearer) ? header.substr(kBearer.size()) : std::string();
}

std::optional<TokenHolder> holderFor(const std::string& token, httplib::Response& res, RecordStore& store,
                                     Role needed) {
    if (token.empty()) {
        res.set_header("WWW-Authenticate", "Bearer");
        refuse(res, 401, "a token is needed: send the header \"Authorization: Bearer <token>\"");
        return std::nullopt;
    }
    auto holder = store.holderOf(tokenHash(token));
    if (!holder) {
        res.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\"");
        refuse(res, 401, "the token is unknown or was revoked; ask the service's administrator for one");
        return std::nullopt;
    }
    // Roles are compared for equality, so neither includes the other.
    if (holder->role != needed) {
        refuse(res, 403,
               needed == Role::Station ? "a viewer's token reads records; writing them needs a station's token"
                                       : "a station's token writes records; reading them needs a viewer's token");
        return std::nullopt;
    }
    return holder;
}

std::optional<TokenHolder> caller(const httplib::Request& req, httplib::Response& res, RecordStore& store,
                                  Role needed) {
    return holderFor(bearerToken(req), res, store, needed);
}

}  // namespace vurn::records
