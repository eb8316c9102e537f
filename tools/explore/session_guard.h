// Who may talk to the explorer: pages another site serves must not reach it through the user's
// browser. A request must name the server's own address in its Host (which defeats DNS
// rebinding), a cross-site Origin is refused, and whatever changes something must carry the
// session's secret in a header that a cross-site form cannot set.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace httplib {
class Server;
struct Request;
} // namespace httplib

namespace vantorel::explore {

inline constexpr const char* kTokenHeader = "X-Explorer-Token";

struct SessionAccess {
    std::string token;
    std::string session;            // differs between runs, so that a page notices a restart
    std::vector<std::string> hosts; // Host values this server answers, lower case
};

// 128 random bits as 32 hexadecimal digits.
std::string randomToken();

// Throws std::runtime_error naming the file and the reason when it holds no usable token.
std::string readTokenFile(const std::string& path);

// The Host values a browser sends for the addresses the server listens on.
std::vector<std::string> allowedHosts(const std::string& bind, int port);

// Why the request is refused (403), or none.
std::optional<std::string> refusalOf(const httplib::Request& request, const SessionAccess& access);

// Refuses what refusalOf refuses before any route sees it.
void guardRoutes(httplib::Server& server, const SessionAccess& access);

} // namespace vantorel::explore
