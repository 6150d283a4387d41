#pragma once
// What every route of the service's API shares: JSON answers, refusals
// that say why, and the check of the caller's token.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "record_store.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace vurn::records {

void answer(httplib::Response& res, int status, const nlohmann::json& body);
void refuse(httplib::Response& res, int status, const std::string& why);

// The token the request carries ("Authorization: Bearer <token>"); empty
// when none.
std::string bearerToken(const httplib::Request& req);

// The holder of `token` when it may do what `needed` does, or the refusal
// already in `res`: 401 for no, an unknown or a revoked token, 403 for the
// other role's.
std::optional<TokenHolder> holderFor(const std::string& token, httplib::Response& res, RecordStore& store,
                                     Role needed);
// The same for the request's own token.
std::optional<TokenHolder> caller(const httplib::Request& req, httplib::Response& res, RecordStore& store,
                                  Role needed);

}  // namespace vurn::records
