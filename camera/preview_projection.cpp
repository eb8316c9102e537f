/*
 * Builds the viewport's perspective matrix from the camera's zoom, film shift and film size, moved
 * by a lens point. cameraPreview samples the instance's parameters at the host's current time and
 * looks up the camera information service. It then fills a PreviewInputs for buildProjection.
 * Without that service the inputs are marked pinhole, so focus distance and f-stop stay zero and
 * are never divided by.
 */
#include "camera/preview_projection.h"

#include "camera/camera_instance.h"
#include "camera/floating_point.h"
#include "host/services.h"

namespace vantorel {

ProjectionMatrix buildProjection(const PreviewInputs& in) noexcept {
    const double w = in.filmWidth;
    const double h = in.filmHeight;
    const double n = in.zoom * h * 0.5; // focal length, taking the place of the near distance
    // For h = 24, zoom 2 and f-stop 4, n = 24 and r = 3. A pinhole keeps r at 0, which makes ox
    // and oy vanish and keeps the zero fStop out of the division.
    const double r = in.pinhole ? 0.0 : (n / in.fStop) * 0.5;
    const double ox = -(w * in.lensX) * r;
    const double oy = -(w * in.lensY) * r; // the vertical offset scales with the width as well
    const double far = kPreviewFarDistance;

    ProjectionMatrix p{};
    // (n + n) * 0.5 equals n. m[10], m[14] and m[11] = -1 are the usual OpenGL-style depth and
    // perspective-divide terms, mapping depth between n and kPreviewFarDistance.
    p.m[0] = (n + n) * 0.5;
    p.m[5] = p.m[0];
    p.m[8] = in.pinhole ? in.horizontalShift * w : in.horizontalShift * w + ox / in.focusDistance;
    p.m[9] = in.pinhole ? in.verticalShift * h : in.verticalShift * h + oy / in.focusDistance;
    p.m[10] = -((far + n) / (far - n));
    p.m[11] = -1.0;
    p.m[12] = ox;
    p.m[13] = oy;
    p.m[14] = -((n * (far + far)) / (far - n));
    return p;
}

int cameraPreview(void* inst, double lensX, double lensY, ProjectionMatrix* out,
                  const CameraAccess* camera) noexcept {
    auto* instance = static_cast<CameraInstance*>(inst);
    if (!instance || !out || !camera) {
        return 1;
    }
    const double t = currentHostTime();
    sampleParameters(*instance, t);
    const auto* cameraInfo =
        static_cast<const CameraInfo*>(lookUpService(CAMERA_INFO_SERVICE_NAME));
    instance->filmWidth = camera->filmWidth;
    instance->filmHeight = camera->filmHeight;

    PreviewInputs in{};
    in.zoom = instance->zoomFactor;
    in.horizontalShift = instance->horizontalShift;
    in.verticalShift = instance->verticalShift;
    in.filmWidth = camera->filmWidth;
    in.filmHeight = camera->filmHeight;
    in.lensX = lensX;
    in.lensY = lensY;
    // A null lookup result selects the pinhole form; focusDistance and fStop are read only when
    // the service exists.
    in.pinhole = cameraInfo == nullptr;
    if (cameraInfo) {
        in.focusDistance = cameraInfo->focusDistance(camera->cameraItem, t);
        in.fStop = cameraInfo->fStop(camera->cameraItem, t);
    }
    *out = buildProjection(in);
    return 1;
}

} // namespace vantorel
