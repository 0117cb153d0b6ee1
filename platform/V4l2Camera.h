// The system's camera backend: Video4Linux2 capture devices, streamed through memory-mapped buffers.
#pragma once

#include <string>
#include <vector>

#include "platform/Camera.h"

class V4l2Camera : public CameraBackend {
public:
    // Devices are the "video<N>" nodes of folder.
    explicit V4l2Camera(std::string folder = "/dev");

    // The nodes that can capture and stream, in node-number order: description the driver's card name,
    // id the node path and the bus it sits on.
    std::vector<CameraDevice> VideoDevices() override;
    // Video4Linux2 has no muxed devices.
    std::vector<CameraDevice> MuxedDevices() override;
    std::unique_ptr<CameraSource> Open(const CameraDevice& device, std::string& error) override;

    // The "video<N>" entries of folder (N decimal digits only), by increasing N.
    static std::vector<std::string> NodePaths(const std::string& folder);

private:
    std::string folder;
};
