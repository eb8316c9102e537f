/*
 * Turns scene JSON text into a Scene. Each reader first names the members its object may hold, so
 * an unknown key is refused. It then fills a field only for a member that is present and otherwise
 * leaves the Scene default. Numbers are range-checked as they are read, and errors are raised
 * through JsonNode::fail on the node at fault; parseScene turns JsonError into SceneError. Camera
 * and lens values are either one value or an array of keys whose times must rise strictly.
 */
#include "render/scene_json.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <vector>

#include "render/json_reader.h"

namespace vantorel::render {

namespace {

Vec3 readVec3(const JsonNode& node) {
    // The size is checked before the three elements are indexed.
    if (!node.isArray() || node.elements().size() != 3) {
        node.fail("must be an array of three numbers");
    }
    const std::vector<JsonNode> xyz = node.elements();
    return {xyz[0].number(), xyz[1].number(), xyz[2].number()};
}

Vec3 readDirection(const JsonNode& node) {
    const Vec3 value = readVec3(node);
    // The zero vector has no direction to normalize to; [0, 2, 0] becomes (0, 1, 0).
    if (length(value) == 0.0) {
        node.fail("must not be the zero vector");
    }
    return normalize(value);
}

Color readColor(const JsonNode& node) {
    if (!node.isArray() || node.elements().size() != 3) {
        node.fail("must be an array of three numbers (red, green, blue)");
    }
    const std::vector<JsonNode> rgb = node.elements();
    // Each channel may go well above 1, up to 1000, for light sources such as the sun.
    return {rgb[0].numberWithin(0.0, 1000.0), rgb[1].numberWithin(0.0, 1000.0),
            rgb[2].numberWithin(0.0, 1000.0)};
}

// An upper bound for values that have no limit of their own.
constexpr double kHuge = std::numeric_limits<double>::max();

template <class T> std::optional<double> lastKeyTime(const Track<T>& track) {
    // With no keys there is no previous time, so the first key may have any time.
    return track.keys().empty() ? std::nullopt : std::optional(track.keys().back().time);
}

// Keys must follow each other in time; a key that does not is named in the error.
double keyTime(const JsonNode& key, std::optional<double> previous) {
    const double time = key.member("time").number();
    // Equal times are refused too: keys at 1.0 and 1.0 fail on the second.
    if (previous && !(time > *previous)) {
        key.member("time").fail("must be later than the previous key's time (" +
                                jsonNumberText(*previous) + ")");
    }
    return time;
}

// Width and height are bounded by 1 and 16384, and samples by 1 and 4096.
void readImage(const JsonNode& node, ImageSettings& image) {
    node.object({"width", "height", "samples"});
    if (auto n = node.optionalMember("width")) {
        image.width = n->integer(1, 16384);
    }
    if (auto n = node.optionalMember("height")) {
        image.height = n->integer(1, 16384);
    }
    if (auto n = node.optionalMember("samples")) {
        image.samplesPerPixel = n->integer(1, 4096);
    }
}

void readFilm(const JsonNode& node, FilmSettings& film) {
    node.object({"width", "height"});
    if (auto n = node.optionalMember("width")) {
        // Film size is in metres, above 0 and bounded by 1.
        film.width = n->numberAbove(0.0, 1.0);
    }
    if (auto n = node.optionalMember("height")) {
        film.height = n->numberAbove(0.0, 1.0);
    }
}

void readAnimation(const JsonNode& node, AnimationSettings& animation) {
    node.object({"frames", "fps", "shutter", "motion_steps"});
    if (auto n = node.optionalMember("frames")) {
        animation.frames = n->integer(1, 100000);
    }
    if (auto n = node.optionalMember("fps")) {
        animation.framesPerSecond = n->numberAbove(0.0, 1000.0);
    }
    if (auto n = node.optionalMember("shutter")) {
        animation.shutter = n->numberAbove(0.0, 1.0);
    }
    if (auto n = node.optionalMember("motion_steps")) {
        animation.motionSteps = n->integer(0, 64);
    }
}

// A camera key gives any of the camera's values; the others carry over from the key before.
CameraState readCameraKey(const JsonNode& key, CameraState state) {
    // time is accepted in every key, though only the array form reads it, through keyTime.
    key.object({"time", "position", "orientation", "look_at", "zoom", "focus_distance", "f_stop"});
    if (auto n = key.optionalMember("position")) {
        state.position = readVec3(*n);
    }
    // position is read before look_at, so the camera aims from this key's position or the one
    // carried over. look_at replaces all three orientation values with the result of
    // headingPitchTowards.
    if (key.has("orientation") && key.has("look_at")) {
        key.member("look_at").fail("give either orientation or look_at, not both");
    }
    if (auto n = key.optionalMember("orientation")) {
        state.headingPitchBank = readVec3(*n);
    }
    if (auto n = key.optionalMember("look_at")) {
        const Vec3 target = readVec3(*n);
        if (length(target - state.position) == 0.0) {
            n->fail("must differ from the camera position");
        }
        state.headingPitchBank = headingPitchTowards(state.position, target);
    }
    if (auto n = key.optionalMember("zoom")) {
        state.zoom = n->numberAbove(0.0, 1000.0);
    }
    if (auto n = key.optionalMember("focus_distance")) {
        state.focusDistance = n->numberAbove(0.0, kHuge);
    }
    if (auto n = key.optionalMember("f_stop")) {
        state.fStop = n->numberAbove(0.0, 1000.0);
    }
    return state;
}

Track<CameraState> readCamera(const JsonNode& node) {
    if (!node.isArray()) {
        // A single object is a constant track built on the CameraState defaults; any time it gives
        // is unused.
        return Track<CameraState>::constant(readCameraKey(node, CameraState{}));
    }
    Track<CameraState> track;
    CameraState state;
    for (const JsonNode& key : node.elements()) {
        const double time = keyTime(key, lastKeyTime(track));
        // state carries over between keys. For keys {time 0, position [0, 1, -5], zoom 3} then
        // {time 2, zoom 1}, the second key keeps position [0, 1, -5].
        state = readCameraKey(key, state);
        track.setKey(time, state);
    }
    // An empty array fails here, after the loop reads nothing.
    if (track.keys().empty()) {
        node.fail("needs at least one key");
    }
    return track;
}

// exclusiveLowest selects numberAbove, so the lowest value itself is refused; otherwise
// numberWithin is used.
struct Range {
    double lowest, highest;
    bool exclusiveLowest;
};

double rangedValue(const JsonNode& node, Range range) {
    return range.exclusiveLowest ? node.numberAbove(range.lowest, range.highest)
                                 : node.numberWithin(range.lowest, range.highest);
}

// A lens parameter: one number, or keys [{"time": t, "value": v}, ...].
Track<double> readParameter(const JsonNode& node, Range range) {
    // Unlike camera keys, each lens key must give both time and value, and nothing carries over
    // between keys.
    if (!node.isArray()) {
        return Track<double>::constant(rangedValue(node, range));
    }
    Track<double> track;
    for (const JsonNode& key : node.elements()) {
        key.object({"time", "value"});
        const double time = keyTime(key, lastKeyTime(track));
        track.setKey(time, rangedValue(key.member("value"), range));
    }
    if (track.keys().empty()) {
        node.fail("needs at least one key");
    }
    return track;
}

void readLens(const JsonNode& node, LensTracks& lens) {
    node.object({"zoom_factor", "horizontal_shift", "vertical_shift", "distortion", "vignetting"});
    // Each entry ties a JSON name to a LensTracks member and its range. Parameters that are not
    // named keep their LensTracks defaults.
    const struct {
        const char* name;
        Track<double> LensTracks::*track;
        Range range;
    } parameters[] = {
        {"zoom_factor", &LensTracks::zoomFactor, {0.0, 1000.0, true}},
        {"horizontal_shift", &LensTracks::horizontalShift, {-10.0, 10.0, false}},
        {"vertical_shift", &LensTracks::verticalShift, {-10.0, 10.0, false}},
        {"distortion", &LensTracks::distortion, {-1.0, 1.0, false}},
        {"vignetting", &LensTracks::vignetting, {0.0, 1.0, false}},
    };
    for (const auto& parameter : parameters) {
        if (auto n = node.optionalMember(parameter.name)) {
            // The member pointer writes the parsed track into the matching field of lens.
            lens.*parameter.track = readParameter(*n, parameter.range);
        }
    }
}

void readLighting(const JsonNode& node, Lighting& lighting) {
    node.object({"sun_direction", "sun", "sky_zenith", "sky_horizon", "shadows"});
    if (auto n = node.optionalMember("sun_direction")) {
        // The sun direction is stored normalized.
        lighting.sunDirection = readDirection(*n);
    }
    if (auto n = node.optionalMember("sun")) {
        lighting.sun = readColor(*n);
    }
    if (auto n = node.optionalMember("sky_zenith")) {
        lighting.skyZenith = readColor(*n);
    }
    if (auto n = node.optionalMember("sky_horizon")) {
        lighting.skyHorizon = readColor(*n);
    }
    if (auto n = node.optionalMember("shadows")) {
        lighting.shadows = n->boolean();
    }
}

// A printed board's checker: [across, down] squares, each from 1 to a million.
void readSquares(const JsonNode& node, Texture& texture) {
    // Each count must be at least 1. A value of 0 in Texture means squares everywhere, which is
    // reached only by leaving out squares.
    const std::vector<JsonNode> squares = node.elements();
    if (squares.size() != 2) {
        node.fail("must be an array of two numbers of squares (across, down)");
    }
    texture.squaresAcross = squares[0].integer(1, 1000000);
    texture.squaresDown = squares[1].integer(1, 1000000);
}

Texture readTexture(const JsonNode& node) {
    // This first check allows the keys of every kind. Each kind then narrows the set, so "spacing"
    // on a checker or "size" on a grid is refused.
    node.object({"type", "colors", "size", "spacing", "line_width", "squares"});
    Texture texture;
    const JsonNode type = node.member("type");
    const std::string kind = type.text();
    if (kind == "solid") {
        texture.kind = Texture::Kind::Solid;
        node.object({"type", "colors"});
    } else if (kind == "checker") {
        texture.kind = Texture::Kind::Checker;
        node.object({"type", "colors", "size", "squares"});
        texture.cellSize = node.member("size").numberAbove(0.0, kHuge);
        if (auto n = node.optionalMember("squares")) {
            readSquares(*n, texture);
        }
    } else if (kind == "grid") {
        texture.kind = Texture::Kind::Grid;
        node.object({"type", "colors", "spacing", "line_width"});
        texture.cellSize = node.member("spacing").numberAbove(0.0, kHuge);
        // Line width must be above 0 and is bounded by the spacing just read, so spacing is read
        // first.
        texture.lineWidth = node.member("line_width").numberAbove(0.0, texture.cellSize);
    } else {
        type.fail("must be \"solid\", \"checker\" or \"grid\" (got \"" + kind + "\")");
    }
    const JsonNode colorList = node.member("colors");
    const std::vector<JsonNode> colors = colorList.elements();
    // Solid takes one colour, and checker and grid take two: base first, then accent.
    const std::size_t colorCount = texture.kind == Texture::Kind::Solid ? 1 : 2;
    if (colors.size() != colorCount) {
        colorList.fail(colorCount == 1 ? "must hold one colour" : "must hold two colours");
    }
    texture.base = readColor(colors[0]);
    if (colorCount == 2) {
        texture.accent = readColor(colors[1]);
    }
    return texture;
}

SceneObject readSphere(const JsonNode& node, SceneObject object) {
    // object arrives with name, velocity and texture already read. The narrower key set here
    // refuses plane keys such as normal.
    node.object({"type", "name", "center", "radius", "velocity", "texture"});
    object.shape = SceneObject::Shape::Sphere;
    object.position = readVec3(node.member("center"));
    object.radius = node.member("radius").numberAbove(0.0, kHuge);
    return object;
}

SceneObject readPlane(const JsonNode& node, SceneObject object) {
    node.object({"type", "name", "point", "normal", "up", "size", "velocity", "texture"});
    object.shape = SceneObject::Shape::Plane;
    object.position = readVec3(node.member("point"));
    object.normal = readDirection(node.member("normal"));
    // The texture's v axis follows +y unless the plane faces up or down.
    object.up = std::abs(object.normal.y) > 0.9 ? Vec3{0.0, 0.0, 1.0} : Vec3{0.0, 1.0, 0.0};
    if (auto n = node.optionalMember("up")) {
        object.up = readDirection(*n);
        // up and normal are both unit length after readDirection, so a cross product shorter than
        // 1e-6 means they are parallel, or nearly so.
        if (length(cross(object.up, object.normal)) < 1e-6) {
            n->fail("must not be parallel to the normal");
        }
    }
    // Without size, width and height stay 0, which gives an unbounded plane.
    if (auto n = node.optionalMember("size")) {
        const std::vector<JsonNode> size = n->elements();
        if (size.size() != 2) {
            n->fail("must be an array of two numbers (width, height)");
        }
        object.width = size[0].numberAbove(0.0, kHuge);
        object.height = size[1].numberAbove(0.0, kHuge);
    }
    return object;
}

SceneObject readObject(const JsonNode& node) {
    // This key set is the union of both shapes; the shape's own reader then refuses keys of the
    // other shape. Name, velocity and texture are read first, so their errors are reported before
    // the shape's.
    node.object({"type", "name", "center", "radius", "point", "normal", "up", "size", "velocity",
                 "texture"});
    SceneObject object;
    if (auto n = node.optionalMember("name")) {
        object.name = n->text();
    }
    if (auto n = node.optionalMember("velocity")) {
        object.velocity = readVec3(*n);
    }
    if (auto n = node.optionalMember("texture")) {
        object.texture = readTexture(*n);
    }
    const JsonNode type = node.member("type");
    const std::string shape = type.text();
    if (shape == "sphere") {
        return readSphere(node, object);
    }
    if (shape == "plane") {
        return readPlane(node, object);
    }
    type.fail("must be \"sphere\" or \"plane\" (got \"" + shape + "\")");
}

Scene readScene(const JsonNode& root) {
    root.object({"image", "film", "animation", "camera", "lens", "lighting", "objects"});
    // Sections that are left out keep the Scene defaults, such as a 600 x 400 picture at 16
    // samples.
    Scene scene;
    if (auto n = root.optionalMember("image")) {
        readImage(*n, scene.image);
    }
    if (auto n = root.optionalMember("film")) {
        readFilm(*n, scene.film);
    }
    if (auto n = root.optionalMember("animation")) {
        readAnimation(*n, scene.animation);
    }
    if (auto n = root.optionalMember("camera")) {
        scene.camera = readCamera(*n);
    }
    if (auto n = root.optionalMember("lens")) {
        readLens(*n, scene.lens);
    }
    if (auto n = root.optionalMember("lighting")) {
        readLighting(*n, scene.lighting);
    }
    // Objects keep their file order.
    if (auto n = root.optionalMember("objects")) {
        for (const JsonNode& object : n->elements()) {
            scene.objects.push_back(readObject(object));
        }
    }
    return scene;
}

} // namespace

Scene parseScene(const std::string& text, const std::string& sourceName) {
    try {
        const JsonDocument document(text, sourceName);
        return readScene(document.root());
    } catch (const JsonError& error) {
        throw SceneError(error.what());
    }
}

Scene loadSceneFile(const std::filesystem::path& path) {
    // The whole file is read in binary and parsed with the path as its source name.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw SceneError(path.string() + ": cannot open the scene file");
    }
    std::ostringstream text;
    text << file.rdbuf();
    return parseScene(text.str(), path.string());
}

} // namespace vantorel::render
