#pragma once
// httplib's server (plain or TLS) with a longer queue of connections waiting
// to be accepted than the 5 compiled into Debian's library: stations open a
// connection per request, and 64 of them posting within one tenth of a second
// overflowed 5, each overflow costing the station a second before its
// connection was tried again.
#include <httplib.h>
#include <sys/socket.h>

namespace vurn::records {

template <typename Base>
class WideBacklog : public Base {
public:
    using Base::Base;
    // After binding: the listening socket's queue set anew (Linux takes a
    // second listen() as a change of the length).
    bool widenBacklog() { return ::listen(this->svr_sock_, SOMAXCONN) == 0; }
};

}  // namespace vurn::records
