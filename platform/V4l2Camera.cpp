/*
 * Lists capture nodes by querying them and streams from one through buffers shared with the
 * driver. V4l2Camera opens and identifies a node, then passes its descriptor to a V4l2Source,
 * which keeps it until destruction. Configure settles the format and maps the buffers,
 * StartStreaming queues them, and NextFrame takes a filled one, lends it to a callback and queues
 * it again. The frame geometry and the mappings set by Configure are what NextFrame relies on, so
 * Configure has to succeed first.
 */
#include "platform/V4l2Camera.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/CameraConvert.h"

namespace {

// A request; the driver may grant another number, and MapBuffers maps what was granted.
constexpr unsigned kBufferCount = 4;
// The shortest frame interval asked of a device when no minimum is wanted: it answers with its fastest.
constexpr double kFastestInterval = 0.001;
// SetInterval sends microseconds in a 32-bit numerator: 4000 s gives 4,000,000,000, just under the
// limit of 4,294,967,295.
constexpr double kMaxInterval = 4000;

// A signal can interrupt the call before it has done its work, so EINTR means try again and is not
// reported as a failure.
int Ioctl(int fd, unsigned long request, void* arg)
{
    int result;
    do {
        result = ioctl(fd, request, arg);
    } while (result < 0 && errno == EINTR);
    return result;
}

// The driver's text fields have a fixed size, so the length is bounded by the field even if no
// terminator is found.
std::string Text(const uint8_t* field, size_t size)
{
    const char* chars = reinterpret_cast<const char*>(field);
    return std::string(chars, strnlen(chars, size));
}

std::string SystemError(const std::string& what, int code)
{
    return what + ": " + std::strerror(code);
}

bool CanCaptureAndStream(const v4l2_capability& cap)
{
    // With V4L2_CAP_DEVICE_CAPS set, capabilities covers the whole physical device and device_caps
    // just this node. Testing the former would accept a camera's metadata node as a capture node.
    const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
}

// Node numbers can be reused after replugging; adding the bus lets Open notice that another device
// now sits behind the same path.
std::string UniqueId(const std::string& node, const v4l2_capability& cap)
{
    return node + " " + Text(cap.bus_info, sizeof cap.bus_info);
}

int OpenNode(const std::string& node)
{
    // O_NONBLOCK makes dequeuing return EAGAIN when no frame is ready, so waiting is left to the
    // poll in NextFrame and its timeout.
    return open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

struct Mapping {
    void* start;
    size_t length;
};

struct Format {
    uint32_t fourcc;
    CameraPixelFormat format;
};

// In order of preference: ChooseFormat tries them from the top.
constexpr Format kFormats[] = {
    {V4L2_PIX_FMT_YUYV, CameraPixelFormat::yuyv},
    {V4L2_PIX_FMT_RGB24, CameraPixelFormat::rgb24},
    {V4L2_PIX_FMT_BGR24, CameraPixelFormat::bgr24},
};

const Format* Known(uint32_t fourcc)
{
    for (const Format& f : kFormats)
        if (f.fourcc == fourcc) return &f;
    return nullptr;
}

// Owns the descriptor and the mappings, hence no copying: a second owner would unmap and close
// them twice.
class V4l2Source : public CameraSource {
public:
    V4l2Source(CameraDevice d, int descriptor) : device(std::move(d)), fd(descriptor) {}
    ~V4l2Source() override
    {
        StopStreaming();
        ReleaseBuffers();
        close(fd);
    }
    V4l2Source(const V4l2Source&) = delete;
    V4l2Source& operator=(const V4l2Source&) = delete;

    const CameraDevice& Device() const override { return device; }

    bool Configure(int width, int height, std::string& error) override
    {
        // A driver may refuse a new format while it streams or has buffers allocated, so both are
        // undone before ChooseFormat.
        StopStreaming();
        ReleaseBuffers();
        if (!ChooseFormat(width, height, error)) return false;
        return MapBuffers(error);
    }

    // True if the device accepts an interval no shorter than the one wanted. For 0.1 s it is asked
    // for 100000/1000000; an answer of 1/10 passes, while 1/30 is too fast and gives false. With
    // seconds at zero or below, whatever interval the driver settles on is accepted.
    bool SetInterval(double seconds) override
    {
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Ioctl(fd, VIDIOC_G_PARM, &parm) < 0 || !(parm.parm.capture.capability & V4L2_CAP_TIMEPERFRAME))
            return false;
        const double wanted = std::min(seconds > 0 ? seconds : kFastestInterval, kMaxInterval);
        parm.parm.capture.timeperframe.numerator = static_cast<uint32_t>(std::lround(wanted * 1e6));
        parm.parm.capture.timeperframe.denominator = 1000000;
        if (Ioctl(fd, VIDIOC_S_PARM, &parm) < 0) return false;
        if (seconds <= 0) return true;
        const v4l2_fract got = parm.parm.capture.timeperframe;
        // The 0.999 forgives rounding in the driver's fraction.
        return got.denominator != 0 && static_cast<double>(got.numerator) / got.denominator >= wanted * 0.999;
    }

    bool StartStreaming(std::string& error) override
    {
        if (mappings.empty()) {
            error = "Camera " + device.node + " is not configured.";
            return false;
        }
        // The driver needs empty buffers to fill, so all are queued before streaming is turned on.
        for (unsigned i = 0; i < mappings.size(); ++i)
            if (!Queue(i)) {
                error = SystemError("Camera " + device.node + " refuses its buffers", errno);
                return false;
            }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Ioctl(fd, VIDIOC_STREAMON, &type) < 0) {
            error = SystemError("Camera " + device.node + " cannot start", errno);
            return false;
        }
        streaming = true;
        return true;
    }

    // Returns 1 when a buffer was taken and queued again, 0 when there was nothing to take in
    // time, and -1 on failure. The pixels passed to use lie in the driver's buffer and may be
    // overwritten once it is queued again, so use must copy what it wants to keep.
    int NextFrame(int timeoutMs, const std::function<void(const RawFrame&)>& use) override
    {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, timeoutMs);
        if (ready == 0 || (ready < 0 && errno == EINTR)) return 0;
        if (ready < 0 || !(p.revents & POLLIN)) return -1;
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        if (Ioctl(fd, VIDIOC_DQBUF, &buf) < 0) return errno == EAGAIN ? 0 : -1;
        if (buf.index >= mappings.size()) return -1;
        // A frame flagged as damaged is not shown to use, but its buffer still goes back to the
        // queue and the result is still 1.
        if (!(buf.flags & V4L2_BUF_FLAG_ERROR)) {
            const Mapping& m = mappings[buf.index];
            // A driver that leaves bytesused at 0 is taken to have filled the buffer; a larger
            // count than the mapping is cut to it.
            const size_t bytes = buf.bytesused != 0 ? std::min<size_t>(buf.bytesused, m.length) : m.length;
            use(RawFrame{static_cast<const uint8_t*>(m.start), bytes, frameWidth, frameHeight, stride, format});
        }
        return Queue(buf.index) ? 1 : -1;
    }

    void StopStreaming() override
    {
        if (!streaming) return;
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // This also takes all buffers off the driver's queues, which is why StartStreaming queues
        // them afresh.
        Ioctl(fd, VIDIOC_STREAMOFF, &type);
        streaming = false;
    }

private:
    bool ChooseFormat(int width, int height, std::string& error)
    {
        for (const Format& wanted : kFormats) {
            v4l2_format f{};
            f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            f.fmt.pix.width = static_cast<uint32_t>(width);
            f.fmt.pix.height = static_cast<uint32_t>(height);
            f.fmt.pix.pixelformat = wanted.fourcc;
            f.fmt.pix.field = V4L2_FIELD_NONE;
            if (Ioctl(fd, VIDIOC_S_FMT, &f) < 0) {
                if (errno == EINVAL) continue;
                error = SystemError("Camera " + device.node + " cannot be set to a format", errno);
                return false;
            }
            // The driver answers with what it will really deliver, which may not be what was asked.
            const Format* got = Known(f.fmt.pix.pixelformat);
            // A substitute is fine if it is in kFormats: RGB24 in answer to YUYV is accepted as
            // rgb24. An unlisted format moves on to the next request.
            if (!got || f.fmt.pix.width == 0 || f.fmt.pix.height == 0) continue;
            format = got->format;
            frameWidth = static_cast<int>(std::min<uint32_t>(f.fmt.pix.width, 1u << 15));
            frameHeight = static_cast<int>(std::min<uint32_t>(f.fmt.pix.height, 1u << 15));
            // The larger value wins, so a bytesperline of 0 falls back to the minimum for the
            // width.
            stride = std::max(camera::MinimumStride(format, frameWidth),
                              static_cast<int>(std::min<uint32_t>(f.fmt.pix.bytesperline, 1u << 20)));
            return true;
        }
        error = "Camera " + device.description + " delivers neither YUYV nor RGB frames.";
        return false;
    }

    bool MapBuffers(std::string& error)
    {
        v4l2_requestbuffers req{};
        req.count = kBufferCount;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        // If the call succeeds but grants fewer than two buffers, errno holds nothing useful, so
        // ENOMEM supplies the message.
        if (Ioctl(fd, VIDIOC_REQBUFS, &req) < 0 || req.count < 2) {
            error = SystemError("Camera " + device.node + " cannot stream through memory-mapped buffers",
                                req.count < 2 ? ENOMEM : errno);
            return false;
        }
        for (unsigned i = 0; i < req.count; ++i) {
            v4l2_buffer buf{};
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            buf.index = i;
            if (Ioctl(fd, VIDIOC_QUERYBUF, &buf) < 0) {
                error = SystemError("Camera " + device.node + " hides its buffers", errno);
                return false;
            }
            // The offset is a token from VIDIOC_QUERYBUF that selects the buffer. MAP_SHARED makes
            // the driver's writes visible here.
            void* start = mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, buf.m.offset);
            if (start == MAP_FAILED) {
                error = SystemError("Camera " + device.node + " buffers cannot be mapped", errno);
                return false;
            }
            // Pushed in index order, so a position in mappings is also the driver's buffer index,
            // as NextFrame and StartStreaming assume.
            mappings.push_back({start, buf.length});
        }
        return true;
    }

    void ReleaseBuffers()
    {
        for (const Mapping& m : mappings) munmap(m.start, m.length);
        if (mappings.empty()) return;
        mappings.clear();
        // The zeroed count asks the driver to free its buffers, after the mappings that refer to
        // them are gone.
        v4l2_requestbuffers req{};
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        Ioctl(fd, VIDIOC_REQBUFS, &req);
    }

    bool Queue(unsigned index)
    {
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = index;
        return Ioctl(fd, VIDIOC_QBUF, &buf) == 0;
    }

    const CameraDevice device;
    const int fd;
    std::vector<Mapping> mappings;
    CameraPixelFormat format = CameraPixelFormat::yuyv;
    int frameWidth = 0;
    int frameHeight = 0;
    int stride = 0;
    bool streaming = false;
};

// The number N of a "video<N>" name, or -1.
long NodeNumber(const std::string& name)
{
    constexpr size_t prefix = 5;
    // At most nine digits, so n stays within 999,999,999 and fits even a 32-bit long. "video10"
    // gives 10, while "video" and "video1a" give -1.
    if (name.size() <= prefix || name.compare(0, prefix, "video") != 0 || name.size() > prefix + 9) return -1;
    long n = 0;
    for (size_t i = prefix; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

}  // namespace

V4l2Camera::V4l2Camera(std::string f) : folder(std::move(f))
{
}

std::vector<std::string> V4l2Camera::NodePaths(const std::string& folder)
{
    std::vector<std::pair<long, std::string>> found;
    std::error_code ec;
    // A folder that cannot be read sets ec and yields an empty list instead of an exception.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const long n = NodeNumber(it->path().filename().string());
        if (n >= 0) found.emplace_back(n, it->path().string());
    }
    // Sorting by number puts video2 before video10, which sorting by name would not.
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (auto& entry : found) paths.push_back(std::move(entry.second));
    return paths;
}

std::vector<CameraDevice> V4l2Camera::VideoDevices()
{
    std::vector<CameraDevice> devices;
    for (const std::string& node : NodePaths(folder)) {
        const int fd = OpenNode(node);
        // Nodes that cannot be opened, for lack of permission for instance, are left out without
        // an error.
        if (fd < 0) continue;
        v4l2_capability cap{};
        const bool ok = Ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0 && CanCaptureAndStream(cap);
        close(fd);
        if (ok) devices.push_back({Text(cap.card, sizeof cap.card), UniqueId(node, cap), node});
    }
    return devices;
}

std::vector<CameraDevice> V4l2Camera::MuxedDevices()
{
    return {};
}

std::unique_ptr<CameraSource> V4l2Camera::Open(const CameraDevice& device, std::string& error)
{
    const int fd = OpenNode(device.node);
    if (fd < 0) {
        error = SystemError("Cannot open camera " + device.node, errno);
        return nullptr;
    }
    v4l2_capability cap{};
    // The device is identified again through the descriptor that will be used for streaming, since
    // the node may have changed hands since VideoDevices listed it.
    if (Ioctl(fd, VIDIOC_QUERYCAP, &cap) < 0 || !CanCaptureAndStream(cap) ||
        UniqueId(device.node, cap) != device.uniqueId) {
        close(fd);
        error = "Camera " + device.node + " is no longer the capture device " + device.description + ".";
        return nullptr;
    }
    // From here the source closes fd. It still has to be configured before it can stream.
    return std::make_unique<V4l2Source>(device, fd);
}
