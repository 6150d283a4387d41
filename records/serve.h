#pragma once
// `flashvurn480-records serve`: the HTTP(S) server until SIGTERM or SIGINT.
#include <string>

#include "listen_address.h"

namespace vurn::records {

struct ServeOptions {
    ListenAddress listen;
    std::string database;
    std::string tlsCert, tlsKey;
    bool allowPlainHttp = false;
};

// The program's exit code.
int serve(const ServeOptions& options);

}  // namespace vurn::records
