/*
 * Registers the explorer's HTTP routes on a cpp-httplib server: the page's assets, JSON controls
 * that change the camera, a long-polling preview, and actions that write or return files. Each API
 * handler is wrapped by guarded, so a Refusal thrown anywhere in Explorer becomes its own status
 * with a JSON {"error": ...} body, and other exceptions become 500. Request bodies are capped at
 * kMaxBodyBytes for every route, and the error handler gives errors the library makes itself the
 * same JSON shape.
 */
#include "tools/explore/explore_routes.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string_view>

#include "tools/explore/explorer.h"
#include "tools/explore/page_assets.h"

namespace vantorel::explore {

namespace {

// How long a preview request waits for a newer picture before it answers 204.
constexpr auto kPreviewWait = std::chrono::seconds(10);

// Messages may quote what a client sent, which need not be UTF-8.
void sendJson(httplib::Response& response, const nlohmann::json& body, int status = 200) {
    // dump(-1, ' ', false, replace) gives compact output, leaves non-ASCII text as UTF-8 and
    // replaces invalid UTF-8 bytes with U+FFFD instead of throwing.
    response.status = status;
    response.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                         "application/json");
}

void sendError(httplib::Response& response, int status, const std::string& message) {
    sendJson(response, {{"error", message}}, status);
}

template <typename Number> std::optional<Number> parseNumber(std::string_view text) {
    Number value{};
    // from_chars skips no spaces, takes no minus sign for unsigned types and must use the whole
    // text, so "12x", "-1" or an out-of-range "99999999999" for uint32_t all give nullopt.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The body of a change: {"value": number}.
double requestedValue(const httplib::Request& request) {
    // With allow_exceptions false, bad JSON comes back as a discarded value instead of an
    // exception, so it reaches the 400 below rather than guarded's 500.
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("value") ||
        !body["value"].is_number()) {
        throw Refusal(400, "expected a JSON object {\"value\": number}");
    }
    // Integers and floats both pass is_number, and get<double> converts them, so {"value": 3}
    // gives 3.0.
    return body["value"].get<double>();
}

// The body of a refocus: {"x": number, "y": number}, the point in the picture.
std::pair<double, double> requestedPoint(const httplib::Request& request) {
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("x") || !body.contains("y") ||
        !body["x"].is_number() || !body["y"].is_number()) {
        throw Refusal(400, "expected a JSON object {\"x\": number, \"y\": number}");
    }
    return {body["x"].get<double>(), body["y"].get<double>()};
}

// The format a render asks for: ?format=png (the default) or ?format=exr.
FrameFormat requestedFormat(const httplib::Request& request) {
    // A missing format means PNG; any other value, including "PNG" in capitals, is refused with
    // 400.
    if (!request.has_param("format")) {
        return FrameFormat::Png;
    }
    const std::string format = request.get_param_value("format");
    if (format == "png") {
        return FrameFormat::Png;
    }
    if (format == "exr") {
        return FrameFormat::Exr;
    }
    throw Refusal(400, "format must be png or exr");
}

// Runs a handler, turning refusals into their status and anything else into 500.
template <typename Handler> httplib::Server::Handler guarded(Handler handler) {
    // The handler is copied into the lambda, but the route lambdas below capture explorer by
    // reference, so the Explorer must outlive the server.
    return [handler](const httplib::Request& request, httplib::Response& response) {
        try {
            handler(request, response);
        } catch (const Refusal& refusal) {
            // The status is the one Explorer chose (404, 409, 422, 507 and so on), and the message
            // goes to the client as it is.
            sendError(response, refusal.status(), refusal.what());
        } catch (const std::exception& error) {
            // Any other std::exception, such as a module's runtime_error, answers 500 with its
            // message passed to the client.
            sendError(response, 500, error.what());
        }
    };
}

// Resident memory in kilobytes, for watching the server under load; 0 where unknown.
long residentKilobytes() {
    // Reads /proc, which only some systems have; where the file is missing the stream fails, the
    // loop never runs and the result is 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind at position 0 tests the prefix; the line reads like "VmRSS:   123456 kB", and >>
        // stops at the unit.
        if (line.rfind("VmRSS:", 0) == 0) {
            std::istringstream words(line.substr(6));
            long kilobytes = 0;
            words >> kilobytes;
            return kilobytes;
        }
    }
    return 0;
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // An odd count takes the middle value and an even count averages the two middle ones: {4, 1,
    // 3} gives 3, {4, 1, 3, 2} gives 2.5.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Text for the errors httplib produces itself; any other status, such as 400, gets "malformed
// request".
std::string statusMessage(int status) {
    switch (status) {
    case 404:
        return "no such resource";
    case 405:
        return "method not allowed here";
    case 413:
        return "request body too large (at most " + std::to_string(kMaxBodyBytes) + " bytes)";
    case 414:
        return "request target too long";
    default:
        return "malformed request";
    }
}

void addPage(httplib::Server& server) {
    for (const PageAsset& asset : pageAssets()) {
        // index.html is served at / only, never at /index.html; every other asset keeps its own
        // name under /.
        const std::string path = asset.name == "index.html" ? "/" : "/" + std::string(asset.name);
        server.Get(path, [asset](const httplib::Request&, httplib::Response& response) {
            response.set_content(asset.body.data(), asset.body.size(), asset.type.data());
            // no-store makes the browser fetch each asset afresh on every load.
            response.set_header("Cache-Control", "no-store");
        });
    }
}

void addControls(httplib::Server& server, Explorer& explorer) {
    server.Get("/api/panel", guarded([&](const httplib::Request&, httplib::Response& response) {
                   sendJson(response, explorer.description());
               }));
    server.Get("/api/state", guarded([&](const httplib::Request&, httplib::Response& response) {
                   sendJson(response, explorer.state());
               }));
    // \d{1,10} limits the id to ten digits, but a value above 4294967295 still fails parseNumber
    // and gets the same 404 as an unknown field.
    server.Post(R"(/api/panel/(\d{1,10}))",
                guarded([&](const httplib::Request& request, httplib::Response& response) {
                    const auto id = parseNumber<std::uint32_t>(request.matches[1].str());
                    if (!id) {
                        throw Refusal(404, "no such panel field");
                    }
                    // requestedValue runs before setPanelField looks up the field, so a bad body
                    // gives 400 even for a field id the panel lacks.
                    sendJson(response, explorer.setPanelField(*id, requestedValue(request)));
                }));
    server.Get("/api/outline", guarded([&](const httplib::Request&, httplib::Response& response) {
                   sendJson(response, {{"outline", explorer.undistortedOutline()}});
               }));
    server.Post("/api/focus",
                guarded([&](const httplib::Request& request, httplib::Response& response) {
                    const auto [x, y] = requestedPoint(request);
                    sendJson(response, explorer.focusAt(x, y));
                }));
    server.Post("/api/lens_effects",
                guarded([&](const httplib::Request& request, httplib::Response& response) {
                    // Any non-zero number shows the lens effects; 0 hides distortion and
                    // vignetting.
                    sendJson(response, explorer.showLensEffects(requestedValue(request) != 0.0));
                }));
    server.Post("/api/reset", guarded([&](const httplib::Request&, httplib::Response& response) {
                    sendJson(response, explorer.resetLens());
                }));
    // The pattern only admits up to 32 lower-case letters and underscores; setSceneControl decides
    // which names exist and answers 404 for the others.
    server.Post(R"(/api/scene/([a-z_]{1,32}))",
                guarded([&](const httplib::Request& request, httplib::Response& response) {
                    sendJson(response, explorer.setSceneControl(request.matches[1].str(),
                                                                requestedValue(request)));
                }));
}

// A picture newer than ?after=N, waiting for one up to kPreviewWait; 204 when none came.
void addPreview(httplib::Server& server, Explorer& explorer) {
    server.Get(
        "/api/preview", guarded([&](const httplib::Request& request, httplib::Response& response) {
            // after defaults to 0, asking for any picture newer than sequence 0.
            std::uint64_t after = 0;
            if (request.has_param("after")) {
                const auto parsed = parseNumber<std::uint64_t>(request.get_param_value("after"));
                if (!parsed) {
                    throw Refusal(400, "after must be a picture's sequence number");
                }
                after = *parsed;
            }
            const auto picture = explorer.preview().waitForPicture(
                after, std::chrono::duration_cast<std::chrono::milliseconds>(kPreviewWait));
            if (!picture) {
                // 204 has no body: it tells the client that no newer picture came within the wait,
                // and the client can ask again.
                response.status = 204;
                return;
            }
            // The picture's details travel in X- headers, so the body can be the PNG bytes alone;
            // each flag is sent as "1" or "0".
            response.set_header("X-Sequence", std::to_string(picture->sequence));
            response.set_header("X-Generation", std::to_string(picture->generation));
            response.set_header("X-Samples", std::to_string(picture->samples));
            response.set_header("X-Final", picture->final ? "1" : "0");
            response.set_header("X-Empty", picture->empty ? "1" : "0");
            response.set_header("Cache-Control", "no-store");
            response.set_content(picture->png, "image/png");
        }));
    server.Get("/api/stats", guarded([&](const httplib::Request&, httplib::Response& response) {
                   // firstPictureMedianMs is 0 while no latencies are recorded, because median
                   // returns 0 for an empty list.
                   const std::vector<double> latencies = explorer.preview().firstPictureLatencies();
                   sendJson(response, {{"firstPictureMs", latencies},
                                       {"firstPictureMedianMs", median(latencies)},
                                       {"residentKilobytes", residentKilobytes()}});
               }));
}

void addActions(httplib::Server& server, Explorer& explorer) {
    server.Get("/api/camera", guarded([&](const httplib::Request&, httplib::Response& response) {
                   // attachment makes the browser save the text as camera.vcam rather than show
                   // it.
                   response.set_header("Content-Disposition",
                                       "attachment; filename=\"camera.vcam\"");
                   response.set_content(explorer.saveCamera(), "text/plain");
               }));
    server.Post("/api/camera",
                guarded([&](const httplib::Request& request, httplib::Response& response) {
                    // The raw body is the saved camera's text, so kMaxBodyBytes bounds what
                    // loadCamera receives.
                    sendJson(response, explorer.loadCamera(request.body));
                }));
    server.Post("/api/stmap", guarded([&](const httplib::Request&, httplib::Response& response) {
                    sendJson(response, {{"file", explorer.exportStMaps()}});
                }));
    server.Post(
        "/api/render", guarded([&](const httplib::Request& request, httplib::Response& response) {
            sendJson(response, {{"file", explorer.renderFullFrame(requestedFormat(request))}});
        }));
    // Only names shaped like the explorer's outputs match (explore-, four or five digits, an
    // optional -stmap, png or exr), so no path separator can reach writtenFile, which also
    // requires a name this session wrote.
    server.Get(
        R"(/api/output/(explore-\d{4,5}(-stmap)?\.(png|exr)))",
        guarded([&](const httplib::Request& request, httplib::Response& response) {
            const std::string name = request.matches[1].str();
            std::ifstream file(explorer.writtenFile(name), std::ios::binary);
            std::ostringstream bytes;
            bytes << file.rdbuf();
            // An open that failed leaves file in a failed state, so a file deleted from the folder
            // since it was written gives 410 rather than an empty download.
            if (!file) {
                throw Refusal(410, name + ": no longer readable in the output folder");
            }
            response.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
            // Match group 3 is the extension, which chooses the content type.
            response.set_content(bytes.str(),
                                 request.matches[3].str() == "png" ? "image/png" : "image/x-exr");
        }));
}

} // namespace

void addRoutes(httplib::Server& server, Explorer& explorer) {
    // Set before any route, so a body above 64 KiB is refused for every route.
    server.set_payload_max_length(kMaxBodyBytes);
    addPage(server);
    addControls(server, explorer);
    addPreview(server, explorer);
    addActions(server, explorer);
    // Runs for statuses httplib treats as errors; a response that already has a body, such as a
    // Refusal's JSON, keeps it, and only bodiless errors get a message here.
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty()) {
            sendError(response, response.status, statusMessage(response.status));
        }
    });
}

} // namespace vantorel::explore
