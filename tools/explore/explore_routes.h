// The explorer's HTTP interface: the page, its controls, the preview and the actions.
#pragma once

#include <cstddef>

namespace httplib {
class Server;
}

namespace vantorel::explore {

class Explorer;

// Bodies larger than this are refused before they are read whole: a saved camera is a few
// hundred bytes.
inline constexpr std::size_t kMaxBodyBytes = 64 * 1024;

void addRoutes(httplib::Server& server, Explorer& explorer);

} // namespace vantorel::explore
