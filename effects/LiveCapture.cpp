#include "effects/LiveCapture.h"

#include "effects/ImageSnap.h"

LiveCapture::~LiveCapture()
{
    Release();
}

namespace {

// Constant-initialised, so it is there before any other static object can start a capture, and its
// destructor may still reach itself through Shared while it stops one.
constinit LiveCapture shared;

}  // namespace

LiveCapture& LiveCapture::Shared()
{
    return shared;
}

void LiveCapture::Release()
{
    if (snap) snap->stopSession();
    snap.reset();
    device.reset();
}
