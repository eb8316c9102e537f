/*
 * Guards the explorer's HTTP server against requests that did not come from its own page.
 * guardRoutes installs a pre-routing check that answers 403 with a JSON reason whenever refusalOf
 * finds one. A request is refused when its Host is not in SessionAccess.hosts, when it carries a
 * foreign Origin, or when it is neither GET nor HEAD and lacks the session token header.
 * allowedHosts builds the host list, and the token comes from randomToken or readTokenFile.
 * /api/session lets a reconnecting page check its session and token.
 */
#include "tools/explore/session_guard.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace vantorel::explore {

namespace {

std::string lowerCase(std::string text) {
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isTokenCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
}

// Reading needs no secret: another site's page cannot read an answer without CORS permission,
// which is never given.
bool changesSomething(const httplib::Request& request) {
    return request.method != "GET" && request.method != "HEAD";
}

bool originIsOurs(const httplib::Request& request) {
    // Requests without an Origin header pass this check, so the Host and token checks decide them.
    if (!request.has_header("Origin")) {
        return true;
    }
    // Only an http origin naming exactly the Host header matches, compared without regard to
    // letter case.
    return lowerCase(request.get_header_value("Origin")) ==
           "http://" + lowerCase(request.get_header_value("Host"));
}

} // namespace

std::string randomToken() {
    std::random_device device;
    std::string token;
    // Four 32-bit draws as eight hex digits each make a 32-character token.
    for (int i = 0; i < 4; ++i) {
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(device()));
        token += digits;
    }
    return token;
}

std::string readTokenFile(const std::string& path) {
    std::ifstream file(path);
    std::string token;
    // Only the first line is read. A line ending in a carriage return fails the character check
    // below.
    if (!file || !std::getline(file, token)) {
        throw std::runtime_error(path + ": cannot read the token file");
    }
    if (token.size() < 16 || token.size() > 128 ||
        !std::all_of(token.begin(), token.end(), isTokenCharacter)) {
        throw std::runtime_error(path +
                                 ": the first line must be a token of 16 to 128 letters, digits, "
                                 "'-' or '_'");
    }
    return token;
}

std::vector<std::string> allowedHosts(const std::string& bind, int port) {
    const std::string suffix = ":" + std::to_string(port);
    std::vector<std::string> hosts;
    for (const std::string& name : {std::string("127.0.0.1"), std::string("localhost"),
                                    std::string("[::1]"), lowerCase(bind)}) {
        // A bare IPv6 address gets brackets, as it appears in a Host header. For example, bind
        // "::1" with port 8080 gives "[::1]:8080".
        const bool bare = name.find(':') != std::string::npos && name.front() != '[';
        hosts.push_back((bare ? "[" + name + "]" : name) + suffix);
        // On port 80, each name is also allowed without a port, because a browser then leaves the
        // port out of Host.
        if (port == 80) {
            hosts.push_back(bare ? "[" + name + "]" : name);
        }
    }
    return hosts;
}

std::optional<std::string> refusalOf(const httplib::Request& request, const SessionAccess& access) {
    const std::string host = lowerCase(request.get_header_value("Host"));
    // Host is compared after lowercasing, so "LOCALHOST:8080" matches "localhost:8080".
    if (std::find(access.hosts.begin(), access.hosts.end(), host) == access.hosts.end()) {
        return "this server answers only requests addressed to the address it printed";
    }
    if (!originIsOurs(request)) {
        return "requests from other sites' pages are refused";
    }
    // Only requests that change something need the token, and it must match exactly.
    if (changesSomething(request) && request.get_header_value(kTokenHeader) != access.token) {
        return "this page's session token is missing or out of date: open the address the "
               "explorer printed when it started";
    }
    return std::nullopt;
}

void guardRoutes(httplib::Server& server, const SessionAccess& access) {
    // access is captured by reference, so it must outlive the server.
    server.set_pre_routing_handler(
        [&access](const httplib::Request& request, httplib::Response& response) {
            const std::optional<std::string> why = refusalOf(request, access);
            if (!why) {
                // Unhandled lets the request go on to its route.
                return httplib::Server::HandlerResponse::Unhandled;
            }
            response.status = 403;
            response.set_content(nlohmann::json{{"error", *why}, {"refused", "access"}}.dump(),
                                 "application/json");
            return httplib::Server::HandlerResponse::Handled;
        });
    // Tells a page, after the connection came back, whether this is still its server's session
    // and whether its token still holds here.
    server.Get("/api/session", [&access](const httplib::Request& request,
                                         httplib::Response& response) {
        response.set_content(
            nlohmann::json{{"session", access.session},
                           {"tokenValid", request.get_header_value(kTokenHeader) == access.token}}
                .dump(),
            "application/json");
    });
}

} // namespace vantorel::explore
