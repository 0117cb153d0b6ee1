/*
 * Hands out the backend held in an atomic pointer, or a V4L2 one built on the first call.
 */
#include "platform/Camera.h"

#include <atomic>

#include "platform/V4l2Camera.h"

namespace {

std::atomic<CameraBackend*> chosen{nullptr};

}  // namespace

CameraBackend& platform_CameraBackend()
{
    static V4l2Camera system;
    CameraBackend* backend = chosen.load();
    return backend ? *backend : system;
}

void platform_SetCameraBackend(CameraBackend* backend)
{
    chosen.store(backend);
}
