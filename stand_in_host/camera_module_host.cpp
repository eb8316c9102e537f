/*
 * Hosts a camera module that offers a camera handler server and a camera interface server, and
 * turns its C-style calls into CallResult and CallStatus values. A module is opened from a file or
 * started from a descriptor, and all shared state sits in one State object behind a unique_ptr.
 * activate fills the handler record with the module's function tables, so it must succeed before
 * instance calls can reach the module. Instances made by create are tracked and destroyed before
 * the module closes. Panel calls go through the panel remembered by the latest interface
 * activation, and save and load move state through a StateStream.
 */
#include "stand_in_host/camera_module_host.h"

#include <algorithm>
#include <utility>

namespace vantorel::standin {

namespace {

// A null module text becomes an empty string, so a CallFailure always holds a real string.
CallFailure failure(CallError error, std::string detail, const char* moduleText = nullptr) {
    return CallFailure{error, std::move(detail), moduleText ? moduleText : ""};
}

// A refusal the module explained, or failed to explain, in an error text.
CallFailure refusal(const std::string& what, const char* moduleText) {
    // Joins the action and the module's reason: ("the camera could not be copied", "bad size")
    // gives "the camera could not be copied: bad size". A null text gives "...: no reason given"
    // and an empty module text.
    return failure(CallError::Refused, what + ": " + (moduleText ? moduleText : "no reason given"),
                   moduleText);
}

// Names a server for messages: class X and name cam give X "cam"; a null class prints as (no
// class).
std::string serverText(const ServerRecord& server) {
    return std::string(server.className ? server.className : "(no class)") + " \"" +
           (server.serverName ? server.serverName : "") + "\"";
}

// A server with no name never matches, even when its class is right.
bool isClass(const ServerRecord& server, const char* className) {
    return server.className && server.serverName && std::string_view(server.className) == className;
}

} // namespace

std::string_view errorName(CallError error) {
    switch (error) {
    case CallError::ServerNotFound:
        return "server not found";
    case CallError::NotActivated:
        return "not activated";
    case CallError::ActivationRefused:
        return "activation refused";
    case CallError::Refused:
        return "refused";
    case CallError::NoPanel:
        return "no panel";
    case CallError::UnreadableState:
        return "unreadable state";
    case CallError::StateLeftOver:
        return "state left over";
    }
    // Reached only for a value outside the listed enumerators.
    return "unknown error";
}

// Wording for error messages. Any result besides the three listed constants is reported as not
// known.
std::string_view activationMeaning(int result) {
    switch (result) {
    case ACTIVATE_OK:
        return "accepted";
    case ACTIVATE_BAD_VERSION:
        return "wrong version";
    case ACTIVATE_MISSING_SERVICE:
        return "a service is missing";
    default:
        return "not a known result";
    }
}

// The members are destroyed in reverse order: the module is closed before the host goes.
struct CameraModuleHost::State {
    explicit State(LoadedModule opened, std::string_view name)
        : module(std::move(opened)), serverName(name) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // close() may already have emptied instances, in which case this call destroys none.
    ~State() { closeModule(); }

    // The instances belong to the module, so they go before it is closed.
    void closeModule() {
        // The list is swapped out before the loop, so it is left empty and a second closeModule
        // destroys no instance twice.
        for (void* instance : std::exchange(instances, {})) {
            handler->inst->destroy(instance);
        }
        module.close();
    }

    StandInHost host;
    LoadedModule module;
    std::string serverName;
    // Zero-initialised, so every function pointer stays null until activation fills the table.
    InstanceFuncs ownFunctions{};
    CameraHandlerRecord ownHandler{&ownFunctions, nullptr, nullptr, nullptr,
                                   nullptr,       nullptr, nullptr};
    // The record that activation hands to the module to fill. It starts at ownHandler, whose inst
    // points at ownFunctions, and useHandlerRecord can redirect it.
    CameraHandlerRecord* handler = &ownHandler;
    // Filled by create and trimmed by destroy; whatever remains is destroyed in closeModule.
    std::vector<void*> instances;
    // Set only when an interface activation yields a panel handle the host recognises; panelGet
    // and panelSet read it.
    PanelHandle latestPanel = nullptr;
    // Sticky: it turns true at the first ACTIVATE_OK and stays true even when a later activation
    // fails.
    bool activated = false;
};

// A failure to load the module is passed on unchanged. An empty serverName lets any camera handler
// server be used.
Result<CameraModuleHost> CameraModuleHost::open(const std::filesystem::path& file,
                                                std::string_view serverName) {
    auto opened = LoadedModule::open(file);
    if (!opened) {
        return opened.failure();
    }
    return CameraModuleHost(std::make_unique<State>(std::move(opened.value()), serverName));
}

Result<CameraModuleHost> CameraModuleHost::start(const ModuleDescriptor& descriptor,
                                                 std::string_view name,
                                                 std::string_view serverName) {
    auto started = LoadedModule::start(&descriptor, name);
    if (!started) {
        return started.failure();
    }
    return CameraModuleHost(std::make_unique<State>(std::move(started.value()), serverName));
}

// A moved-from CameraModuleHost holds a null state_, and every member dereferences it, so such an
// object must not be used again.
CameraModuleHost::CameraModuleHost(std::unique_ptr<State> state) : state_(std::move(state)) {}
CameraModuleHost::CameraModuleHost(CameraModuleHost&&) noexcept = default;
CameraModuleHost& CameraModuleHost::operator=(CameraModuleHost&&) noexcept = default;
CameraModuleHost::~CameraModuleHost() = default;

StandInHost& CameraModuleHost::host() {
    return state_->host;
}

const StandInHost& CameraModuleHost::host() const {
    return state_->host;
}

const LoadedModule& CameraModuleHost::module() const {
    return state_->module;
}

// Destroys the tracked instances and closes the module, but keeps State, so host() still works
// afterwards.
void CameraModuleHost::close() {
    state_->closeModule();
}

// ---- Servers and activation ----

CallResult<const ServerRecord*> CameraModuleHost::handlerServer() const {
    // Returns the first match in the module's server order. With an empty serverName, the first
    // server of the handler class wins.
    for (const ServerRecord* server : state_->module.servers()) {
        if (isClass(*server, CAMERA_HANDLER_CLASS) &&
            (state_->serverName.empty() || state_->serverName == server->serverName)) {
            return server;
        }
    }
    return failure(CallError::ServerNotFound,
                   std::string("the module offers no ") + CAMERA_HANDLER_CLASS + " server" +
                       (state_->serverName.empty() ? "" : " \"" + state_->serverName + "\""));
}

// The interface server has to carry exactly the name of the chosen handler server.
CallResult<const ServerRecord*> CameraModuleHost::interfaceServer() const {
    auto handlerFound = handlerServer();
    if (!handlerFound) {
        return handlerFound;
    }
    const std::string name = handlerFound.value()->serverName;
    auto found = state_->module.findServer(CAMERA_INTERFACE_CLASS, name);
    if (!found) {
        return failure(CallError::ServerNotFound, std::string("the module offers no ") +
                                                      CAMERA_INTERFACE_CLASS + " server \"" + name +
                                                      "\"");
    }
    return found.value();
}

// Fails in three ways: a lookup failure is passed on, a result other than ACTIVATE_OK becomes
// ActivationRefused (for example "... version N gave 1 (wrong version)"), and an incomplete table
// becomes NotActivated. In that last case the activated flag has already been set.
CallStatus CameraModuleHost::activate() {
    auto result = activateHandler(CAMERA_HANDLER_VERSION);
    if (!result) {
        return result.failure();
    }
    if (result.value() != ACTIVATE_OK) {
        // The lookup has just succeeded in activateHandler, so value() is present here.
        return failure(CallError::ActivationRefused,
                       serverText(*handlerServer().value()) + " version " +
                           std::to_string(CAMERA_HANDLER_VERSION) + " gave " +
                           std::to_string(result.value()) + " (" +
                           std::string(activationMeaning(result.value())) + ")");
    }
    const InstanceFuncs& f = functions();
    const CameraHandlerRecord& h = handler();
    // Checks every function this wrapper calls. Later needs() checks still guard calls made after
    // activateHandler or useHandlerRecord alone.
    if (!(f.create && f.destroy && f.copy && f.load && f.save && f.describe && h.preview &&
          h.newFrame && h.evaluate && h.flags)) {
        return failure(CallError::NotActivated,
                       "the camera handler left functions out of its tables");
    }
    return Done{};
}

// Returns the module's raw result without judging it, so any int counts as success here; only a
// missing server or activation function fails.
CallResult<int> CameraModuleHost::activateHandler(int version) {
    auto server = handlerServer();
    if (!server) {
        return server.failure();
    }
    if (!server.value()->activate) {
        return failure(CallError::ServerNotFound,
                       serverText(*server.value()) + " has no activation function");
    }
    // The module fills whatever record handler points to, so useHandlerRecord has to come before
    // this call to redirect it.
    const int result = LoadedModule::activate(*server.value(), version, state_->handler);
    state_->activated = state_->activated || result == ACTIVATE_OK;
    return result;
}

CallResult<int> CameraModuleHost::activateInterface(int version, CameraInterfaceRecord& record) {
    auto server = interfaceServer();
    if (!server) {
        return server.failure();
    }
    if (!server.value()->activate) {
        return failure(CallError::ServerNotFound,
                       serverText(*server.value()) + " has no activation function");
    }
    const int result = LoadedModule::activate(*server.value(), version, &record);
    // A handle the host does not know leaves the previous latestPanel in place.
    if (record.panel && state_->host.panel(record.panel)) {
        state_->latestPanel = record.panel;
    }
    return result;
}

// The caller keeps ownership, and the record must outlive every call made through this host.
void CameraModuleHost::useHandlerRecord(CameraHandlerRecord& record) {
    state_->handler = &record;
}

CameraHandlerRecord& CameraModuleHost::handler() {
    return *state_->handler;
}

const CameraHandlerRecord& CameraModuleHost::handler() const {
    return *state_->handler;
}

bool CameraModuleHost::activated() const {
    return state_->activated;
}

// Every instance call reads its function pointers through this, so they come from the current
// handler record.
InstanceFuncs& CameraModuleHost::functions() const {
    return *state_->handler->inst;
}

// Gives Done, or NotActivated naming the function, for example "the camera handler holds no copy
// function".
CallStatus CameraModuleHost::needs(bool present, const char* function) const {
    if (!present) {
        return failure(CallError::NotActivated,
                       std::string("the camera handler holds no ") + function + " function");
    }
    return Done{};
}

// ---- Instances ----

CallResult<void*> CameraModuleHost::create(ItemHandle item) {
    if (auto missing = needs(functions().create, "create"); !missing) {
        return missing.failure();
    }
    const char* error = nullptr;
    // Returns null on failure and may leave a reason in error.
    void* instance = functions().create(functions().privateData, item, &error);
    if (!instance) {
        return refusal("the camera could not be created", error);
    }
    // Tracked so that closeModule destroys it if no caller does.
    state_->instances.push_back(instance);
    return instance;
}

// A null instance or a missing destroy function is silently ignored. An instance that is not in
// the list is still passed to the module.
void CameraModuleHost::destroy(void* instance) {
    if (!instance || !functions().destroy) {
        return;
    }
    std::erase(state_->instances, instance);
    functions().destroy(instance);
}

CallStatus CameraModuleHost::copy(void* destination, void* source) {
    if (auto missing = needs(functions().copy, "copy"); !missing) {
        return missing;
    }
    // The module returns null on success and an error text otherwise; newFrame, save and load
    // follow the same rule.
    if (const char* error = functions().copy(destination, source)) {
        return refusal("the camera could not be copied", error);
    }
    return Done{};
}

CallResult<std::string> CameraModuleHost::describe(void* instance) {
    if (auto missing = needs(functions().describe, "describe"); !missing) {
        return missing.failure();
    }
    const char* text = functions().describe(instance);
    if (!text) {
        // Reported as "describe gave no text: no reason given".
        return refusal("describe gave no text", nullptr);
    }
    return std::string(text);
}

CallResult<int> CameraModuleHost::flags(void* instance) {
    if (auto missing = needs(handler().flags, "flags"); !missing) {
        return missing.failure();
    }
    return handler().flags(instance);
}

// ---- Frames, rays and previews ----

CallStatus CameraModuleHost::newFrame(void* instance, ItemHandle item, int frame) {
    // Both structures live on this stack frame, so the module may use their addresses only during
    // the call.
    const FrameInfo info = state_->host.frameInfo(frame);
    const CameraAccess access = state_->host.cameraAccess(item);
    return newFrame(instance, &info, &access);
}

CallStatus CameraModuleHost::newFrame(void* instance, const FrameInfo* frame,
                                      const CameraAccess* camera) {
    if (auto missing = needs(handler().newFrame, "new frame"); !missing) {
        return missing;
    }
    if (const char* error = handler().newFrame(instance, frame, camera)) {
        return refusal("the camera refused the frame", error);
    }
    return Done{};
}

int CameraModuleHost::evaluate(void* instance, double filmX, double filmY, double lensX,
                               double lensY, double timeFraction, CameraRay* ray) const {
    // There is no failure value on this path. A missing evaluate function gives 0; otherwise the
    // module's own int is returned.
    const EvaluateFunction function = handler().evaluate;
    return function ? function(instance, filmX, filmY, lensX, lensY, timeFraction, ray) : 0;
}

RaySource CameraModuleHost::raySource(void* instance) const {
    // The function pointer is null when the handler record was never filled.
    return {handler().evaluate, instance};
}

CallResult<ProjectionMatrix> CameraModuleHost::preview(void* instance, double lensX, double lensY,
                                                       ItemHandle item) {
    ProjectionMatrix matrix{};
    const CameraAccess access = state_->host.cameraAccess(item);
    auto result = preview(instance, lensX, lensY, &matrix, &access);
    if (!result) {
        return result.failure();
    }
    // Only 1 counts as success; any other value becomes Refused, for example "preview gave 0", and
    // the zeroed matrix is dropped.
    if (result.value() != 1) {
        return failure(CallError::Refused, "preview gave " + std::to_string(result.value()));
    }
    return matrix;
}

CallResult<int> CameraModuleHost::preview(void* instance, double lensX, double lensY,
                                          ProjectionMatrix* matrix, const CameraAccess* camera) {
    if (auto missing = needs(handler().preview, "preview"); !missing) {
        return missing.failure();
    }
    return handler().preview(instance, lensX, lensY, matrix, camera);
}

// ---- Panel ----

CallResult<Panel*> CameraModuleHost::openPanel(void* instance) {
    // The instance goes in first, and the module fills the remaining fields, including panel.
    CameraInterfaceRecord record{instance, nullptr, nullptr, nullptr};
    auto result = activateInterface(CAMERA_INTERFACE_VERSION, record);
    if (!result) {
        return result.failure();
    }
    if (result.value() != ACTIVATE_OK) {
        return failure(CallError::ActivationRefused,
                       serverText(*interfaceServer().value()) + " version " +
                           std::to_string(CAMERA_INTERFACE_VERSION) + " gave " +
                           std::to_string(result.value()) + " (" +
                           std::string(activationMeaning(result.value())) + ")");
    }
    // A handle the host cannot resolve, including none at all, gives NoPanel.
    Panel* panel = state_->host.panel(record.panel);
    if (!panel) {
        return failure(CallError::NoPanel, "the camera interface built no panel");
    }
    return panel;
}

// The handle is resolved again on each call, not cached as a pointer.
Panel* CameraModuleHost::latestPanel() {
    return state_->host.panel(state_->latestPanel);
}

CallResult<void*> CameraModuleHost::panelGet(void* instance, std::uint32_t id) const {
    // Uses the most recently opened panel, whichever instance it was opened for.
    const Panel* panel = state_->host.panel(state_->latestPanel);
    if (!panel || !panel->get) {
        return failure(CallError::NoPanel, "no panel with a get callback");
    }
    return panel->get(instance, id);
}

CallResult<int> CameraModuleHost::panelSet(void* instance, std::uint32_t id, void* value) const {
    const Panel* panel = state_->host.panel(state_->latestPanel);
    if (!panel || !panel->set) {
        return failure(CallError::NoPanel, "no panel with a set callback");
    }
    return panel->set(instance, id, value);
}

CallResult<int> CameraModuleHost::panelSetNumber(void* instance, std::uint32_t id,
                                                 double value) const {
    // Passes the address of a local double, so the module must read it before set returns.
    return panelSet(instance, id, &value);
}

// ---- Persistence ----

CallStatus CameraModuleHost::save(void* instance, StateStream& stream) {
    const SaveState state = stream.saveState();
    return save(instance, state);
}

// Saves into a fresh stream of the given encoding and returns its bytes.
CallResult<std::string> CameraModuleHost::save(void* instance, int encoding) {
    StateStream stream(encoding);
    if (auto saved = save(instance, stream); !saved) {
        return saved.failure();
    }
    return stream.bytes();
}

CallStatus CameraModuleHost::save(void* instance, const SaveState& state) {
    if (auto missing = needs(functions().save, "save"); !missing) {
        return missing;
    }
    if (const char* error = functions().save(instance, &state)) {
        return refusal("the camera could not save its state", error);
    }
    return Done{};
}

CallStatus CameraModuleHost::load(void* instance, const LoadState& state) {
    if (auto missing = needs(functions().load, "load"); !missing) {
        return missing;
    }
    if (const char* error = functions().load(instance, &state)) {
        return refusal("the camera could not load this state", error);
    }
    return Done{};
}

CallStatus CameraModuleHost::load(void* instance, StreamReader& reader) {
    const LoadState state = reader.loadState();
    return load(instance, state);
}

CallStatus CameraModuleHost::load(void* instance, std::string bytes, int encoding) {
    if (encoding == STATE_ENCODING_TEXT) {
        if (const auto unreadable = firstUnreadableWord(bytes)) {
            return failure(CallError::UnreadableState, "line " + std::to_string(unreadable->line) +
                                                           ": \"" + unreadable->word +
                                                           "\" is not a number");
        }
    }
    StateStream stream(encoding);
    stream.setBytes(std::move(bytes));
    StreamReader reader(stream);
    if (auto loaded = load(instance, reader); !loaded) {
        return loaded;
    }
    // Bytes left after one successful load mean the input held more than one camera's state, and
    // that is reported as a failure.
    if (!reader.atEnd()) {
        return failure(CallError::StateLeftOver, "more data than one camera's state");
    }
    return Done{};
}

} // namespace vantorel::standin
