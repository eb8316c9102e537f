#include "tools/probe/module_report.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include "stand_in_host/camera_module_host.h"
#include "stand_in_host/number_text.h"
#include "tools/probe/command_line.h"

namespace vantorel::inspect {

namespace {

using standin::CameraModuleHost;
using standin::LoadedModule;
using standin::numberText;

// The one frame the camera is asked for, which the report also prints.
constexpr int kFrame = 0;

// Upper-case hex with a 0x prefix, zero-padded to at least digits places: 0x1F with digits 3 gives
// "0x01F", and longer values are not cut. The buffer holds the prefix, 16 digits and the
// terminator.
std::string hexWord(std::uint64_t word, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(word));
    return text;
}

std::string quoted(const char* text) {
    return text ? "\"" + std::string(text) + "\"" : "(none)";
}

void showDescriptor(const LoadedModule& module, std::ostream& out) {
    const ModuleDescriptor& descriptor = module.descriptor();
    out << "Descriptor\n"
        << "  synchronisation word  " << hexWord(descriptor.synchronisation, 8) << '\n'
        << "  system version        " << descriptor.systemVersion << '\n'
        << "  machine code          " << hexWord(descriptor.machineCode, 3) << '\n'
        << "  start-up token        "
        << hexWord(reinterpret_cast<std::uintptr_t>(module.startupToken()), 1) << '\n';
}

void showServers(const LoadedModule& module, std::ostream& out) {
    out << "\nServers\n";
    const auto servers = module.servers();
    if (servers.empty()) {
        out << "  (none)\n";
    }
    // Each server prints its class, or (no class) when that is null, and its name, then one
    // indented line per tag.
    for (const ServerRecord* server : servers) {
        out << "  " << (server->className ? server->className : "(no class)") << ' '
            << quoted(server->serverName) << '\n';
        for (const ServerTag* tag : LoadedModule::tags(*server)) {
            out << "    tag " << quoted(tag->text) << ' ' << tag->tag << '\n';
        }
    }
}

// Joins count values with single spaces and no trailing space; a count of zero gives an empty
// string.
std::string vectorText(const double* values, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += (i ? " " : "") + numberText(values[i]);
    }
    return text;
}

// A ray as the host hands it over; the filter holds not-a-number until the camera writes it.
CameraRay unwrittenRay() {
    CameraRay ray{};
    for (double& value : ray.filter) {
        value = std::numeric_limits<double>::quiet_NaN();
    }
    return ray;
}

// True as soon as any filter value is a number, so a camera that writes only not-a-number is
// reported as leaving the filter as the host set it.
bool filterWritten(const CameraRay& ray) {
    for (double value : ray.filter) {
        if (!std::isnan(value)) {
            return true;
        }
    }
    return false;
}

// One camera of the module on the stand-in host's default camera item, from activation to the
// first frame's centre ray. Each step prints what the host saw; a failed step says why.
class CameraShow {
public:
    CameraShow(CameraModuleHost& module, std::ostream& out)
        : module_(module), out_(out), camera_(module.host().addCamera("Camera")) {}

    // The steps run in this order because each needs the one before: creation needs the activated
    // handler, the interface record carries the instance, and the frame, panel and ray need both.
    // The first failing step ends the run with its reason; nullopt means the camera got through
    // every step.
    std::optional<std::string> run() {
        out_ << "\nActivation\n";
        if (auto problem = activateHandler()) {
            return problem;
        }
        auto created = module_.create(camera_);
        if (!created) {
            return created.failure().detail;
        }
        instance_ = created.value();
        if (auto problem = activateInterface()) {
            return problem;
        }
        if (auto problem = showFrame()) {
            return problem;
        }
        showPanel();
        showRay();
        return std::nullopt;
    }

private:
    void reportActivation(const ServerRecord& server, int version, int result) {
        out_ << "  " << server.className << ' ' << quoted(server.serverName) << ", version "
             << version << ": " << result << " (" << standin::activationMeaning(result) << ")\n";
    }

    std::optional<std::string> activateHandler() {
        const auto server = module_.handlerServer();
        if (!server) {
            return server.failure().detail;
        }
        const auto result = module_.activateHandler(CAMERA_HANDLER_VERSION);
        if (!result) {
            return result.failure().detail;
        }
        reportActivation(*server.value(), CAMERA_HANDLER_VERSION, result.value());
        // A host call that worked can still carry a refusal from the module, which is printed
        // before it ends the run.
        if (result.value() != ACTIVATE_OK) {
            return std::string("the module's ") + CAMERA_HANDLER_CLASS +
                   " server refused activation";
        }
        // module_.activate runs only after the handler server has accepted.
        if (auto complete = module_.activate(); !complete) {
            return complete.failure().detail;
        }
        return std::nullopt;
    }

    std::optional<std::string> activateInterface() {
        const auto server = module_.interfaceServer();
        if (!server) {
            return server.failure().detail;
        }
        // The host fills in only the instance and leaves the rest null for the module to fill;
        // only panel is read back here.
        CameraInterfaceRecord record{instance_, nullptr, nullptr, nullptr};
        const auto result = module_.activateInterface(CAMERA_INTERFACE_VERSION, record);
        if (!result) {
            return result.failure().detail;
        }
        reportActivation(*server.value(), CAMERA_INTERFACE_VERSION, result.value());
        if (result.value() != ACTIVATE_OK) {
            return std::string("the module's ") + CAMERA_INTERFACE_CLASS +
                   " server refused activation";
        }
        // A panel handle the host does not know counts as no panel, so panel_ only ever holds
        // handles the host can show.
        if (!module_.host().panel(record.panel)) {
            return std::string("the camera interface built no panel");
        }
        panel_ = record.panel;
        return std::nullopt;
    }

    std::optional<std::string> showFrame() {
        const standin::SceneItem& item = module_.host().item(camera_);
        const auto described = module_.describe(instance_);
        const auto flags = module_.flags(instance_);
        // The item's film size is multiplied by 1000 for the millimetre label, so a width of 0.036
        // prints as 36.
        out_ << "\nCamera on a default camera item (film " << numberText(item.filmWidth * 1000.0)
             << " x " << numberText(item.filmHeight * 1000.0) << " mm, zoom factor "
             << numberText(item.zoomFactor.valueAt(0.0)) << "), frame " << kFrame << '\n'
             << "  describe   "
             << (described ? "\"" + described.value() + "\"" : std::string("(none)")) << '\n'
             << "  flags      " << (flags ? std::to_string(flags.value()) : "(none)") << '\n';
        const auto framed = module_.newFrame(instance_, camera_, kFrame);
        if (!framed) {
            // A refused frame is still printed with the module's own text before the run stops.
            out_ << "  new frame  \"" << framed.failure().moduleText << "\"\n";
            return std::string("the camera refused frame ") + std::to_string(kFrame) + ": " +
                   framed.failure().moduleText;
        }
        out_ << "  new frame  accepted\n";
        return std::nullopt;
    }

    void showPanel() {
        out_ << "\nPanel\n";
        const std::string text = module_.host().panelText(panel_);
        std::size_t start = 0;
        // Each line of the panel text is indented by two spaces. With "a\nb\n" the loop prints a
        // and b and then stops, because the last newline moves start to the end; empty text prints
        // nothing.
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            out_ << "  " << text.substr(start, end - start) << '\n';
            start = end == std::string::npos ? text.size() : end + 1;
        }
    }

    void showRay() {
        CameraRay ray = unwrittenRay();
        // The ray starts with a not-a-number filter so that filterWritten can tell whether the
        // camera wrote one; all five sample coordinates are zero.
        const int result = module_.evaluate(instance_, 0.0, 0.0, 0.0, 0.0, 0.0, &ray);
        out_ << "\nRay through the film centre and the lens centre at the start of the frame\n"
             << "  evaluate     " << result << '\n';
        // A result of zero from evaluate means there is no ray to show, so only the result is
        // printed.
        if (result == 0) {
            return;
        }
        out_ << "  origin       " << vectorText(ray.origin, 3) << '\n'
             << "  direction    " << vectorText(ray.direction, 3) << '\n'
             << "  film normal  " << vectorText(ray.filmNormal, 3) << '\n'
             << "  filter       "
             << (filterWritten(ray) ? vectorText(ray.filter, 9) : "left as the host set it")
             << '\n';
    }

    CameraModuleHost& module_;
    std::ostream& out_;
    ItemHandle camera_;
    void* instance_ = nullptr;
    PanelHandle panel_ = nullptr;
};

} // namespace

// Each load failure has its own status. ServerNotFound counts as an unusable camera, and any value
// outside the listed cases falls through to the internal-error status.
int exitCodeFor(standin::ModuleError error) {
    switch (error) {
    case standin::ModuleError::FileMissing:
        return kExitFileMissing;
    case standin::ModuleError::NotLoadable:
        return kExitNotAModule;
    case standin::ModuleError::NoDescriptor:
        return kExitNoDescriptor;
    case standin::ModuleError::WrongSynchronisation:
        return kExitWrongSynchronisation;
    case standin::ModuleError::WrongVersion:
        return kExitWrongSystemVersion;
    case standin::ModuleError::StartupFailed:
        return kExitStartupFailed;
    case standin::ModuleError::ServerNotFound:
        return kExitCameraUnusable;
    }
    return kExitInternalError;
}

standin::Result<CameraModuleHost> openModuleReporting(const std::filesystem::path& file,
                                                      std::ostream& err) {
    // The result is handed back as it came, failure included, so that the caller picks the exit
    // code.
    auto opened = CameraModuleHost::open(file);
    if (!opened) {
        const standin::ModuleFailure& failure = opened.failure();
        err << "vantorel-inspect: " << failure.detail << " (" << standin::errorName(failure.error)
            << ")\n";
    }
    return opened;
}

int inspectModule(const std::filesystem::path& file, std::ostream& out, std::ostream& err) {
    auto opened = openModuleReporting(file, err);
    if (!opened) {
        return exitCodeFor(opened.failure().error);
    }
    CameraModuleHost& module = opened.value();
    out << "Module file " << file.string() << "\n\n";
    showDescriptor(module.module(), out);
    showServers(module.module(), out);

    CameraShow camera(module, out);
    // A camera failure goes to err with the file name and gives the camera-unusable status, after
    // whatever the earlier steps already printed to out.
    if (auto problem = camera.run()) {
        err << "vantorel-inspect: " << file.string() << ": " << *problem << '\n';
        return kExitCameraUnusable;
    }
    return kExitOk;
}

} // namespace vantorel::inspect
