#include "Classes/MeetingInside/AV/MyVideoViewModel.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/VideoRenderManagerAdaptor.h"
#include "Classes/MeetingInside/MeetingInsideService/AVService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/records/NetworkSettings.h"
#include "platform/Console.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/UserDefaults.h"

using namespace zmplatform;
using zmmedia::PixelBuffer;

namespace {

bool IsSize(const VideoParamObj& p, int32_t w, int32_t h) { return p.nWidth == w && p.nHeigth == h; }

}  // namespace

Value::Bytes SavedVideoParam::archive() const {
    KeyedArchiver a;
    a.encode("nBitrate", Value(int64_t(nBitrate)));
    a.encode("nWidth", Value(int64_t(nWidth)));
    a.encode("nHeight", Value(int64_t(nHeight)));
    a.encode("nFrameRate", Value(int64_t(nFrameRate)));
    return a.archivedData();
}

std::optional<SavedVideoParam> SavedVideoParam::unarchive(const Value::Bytes& bytes) {
    auto u = KeyedUnarchiver::forData(bytes);
    if (!u) return std::nullopt;
    SavedVideoParam s;
    s.nBitrate = int32_t(u->decodeInt("nBitrate"));
    s.nWidth = int32_t(u->decodeInt("nWidth"));
    s.nHeight = int32_t(u->decodeInt("nHeight"));
    s.nFrameRate = int32_t(u->decodeInt("nFrameRate"));
    if (u->failed() || s.nWidth <= 0 || s.nHeight <= 0 || s.nFrameRate <= 0 || s.nBitrate < 0 ||
        s.nWidth > MyVideoViewModel::kMaxVideoSide || s.nHeight > MyVideoViewModel::kMaxVideoSide ||
        s.nFrameRate > MyVideoViewModel::kMaxFrameRate)
        return std::nullopt;
    return s;
}

double MyVideoViewModel::bitrateBudget(int32_t w, int32_t h, int32_t fps) {
    const float ratio = float(w) * float(h) / 76800.0f;
    return 10000.0 * double(fps) * std::pow(2.0, std::log(double(ratio)) / std::log(3.0));
}

bool MyVideoViewModel::usable(const VideoParamObj& p) {
    const bool ok = p.nWidth > 0 && p.nHeigth > 0 && p.nFrameRate > 0 && p.nWidth % 2 == 0 && p.nHeigth % 2 == 0 &&
                    p.nWidth <= kMaxVideoSide && p.nHeigth <= kMaxVideoSide && p.nFrameRate <= kMaxFrameRate;
    if (!ok)
        ConsoleWrite("MyVideoViewModel: video parameter " + std::to_string(p.nWidth) + "x" + std::to_string(p.nHeigth) +
                     " at " + std::to_string(p.nFrameRate) + " fps refused");
    return ok;
}

std::shared_ptr<MyVideoViewModel> MyVideoViewModel::make() {
    std::shared_ptr<MyVideoViewModel> model(new MyVideoViewModel());
    model->bind();
    return model;
}

MyVideoViewModel::MyVideoViewModel()
    : m_capture(VideoCapture::make<VideoCaptureEx>()), m_device(VideoDeviceAdaptor::initWithIndex(0)) {
    auto av = AVService::sharedInstance();
    m_av = av;
    m_broadcastOff = av->broadcastVideoSwitch();
}

MyVideoViewModel::~MyVideoViewModel() {
    m_bindings.dispose();
    switchCameraSignal.sendCompleted();
    m_beautyObserver.reset();
    m_parametersObserver.reset();
    if (m_capture) m_capture->stop();
}

void MyVideoViewModel::bind() {
    std::weak_ptr<MyVideoViewModel> weak = weak_from_this();
    m_capture->setDelegate(weak);
    m_bindings.add(meetingInsideManager::instance().signalSetVideoParamByRemote.signal().subscribe(
        [weak](const std::shared_ptr<VideoParamObj>& p) {
            auto self = weak.lock();
            if (self && p) self->OnSetVideoParamByRemote(*p);
        }));
    m_bindings.add(switchCameraSignal.signal().subscribe([weak](const int64_t& v) {
        auto self = weak.lock();
        if (!self) return;
        const bool front = v == 0;
        if (!AVService::sharedInstance()->hasCamera || front == self->isFront) return;
        self->isFront = front;
        self->m_capture->toggleCamera(front);
        self->changeVideoParameters();
    }));
    auto onChange = [weak](const Notification&) {
        if (auto self = weak.lock()) self->changeVideoParameters();
    };
    m_beautyObserver = NotificationCenter::defaultCenter().addObserver(kNotificationBeautySwitch, nullptr,
                                                                       DispatchQueue::main(), onChange);
    m_parametersObserver = NotificationCenter::defaultCenter().addObserver(kNotificationChangeVideoParameters, nullptr,
                                                                           DispatchQueue::main(), onChange);
}

uint64_t MyVideoViewModel::currentRoomID() {
    RoomInfoObj room;
    if (!ConfDataContainerAdaptor::getInstance().getCurrentRoomInfo(&room)) return 0;
    return room.dwRoomID;
}

void MyVideoViewModel::initMyVideoData() {
    auto av = AVService::sharedInstance();
    auto p = av->videoParam();
    enterMeetingRoomJudgeVideoParam(*p);
    if (!usable(*p)) return;
    av->applyVideoParam(p.get());
    m_capture->start(true);
    m_capture->prepareWithWidth(p->nWidth, p->nHeigth, p->nFrameRate);
    m_captureParam = std::make_unique<Video_CapEnc_ParamObj>();
    setStill("disable", *p);
}

void MyVideoViewModel::enterMeetingRoomJudgeVideoParam(VideoParamObj& p) {
    auto& defaults = UserDefaults::standard();
    const int32_t room = int32_t(currentRoomID());
    const int32_t saved = int32_t(defaults.integer(kSavedVideoParamRoomIDKey));
    if (defaults.contains(kSavedVideoParamRoomIDKey) && room == saved) {
        if (!defaults.contains(kVideoParamKey)) return;
        auto stored = SavedVideoParam::unarchive(defaults.data(kVideoParamKey));
        if (!stored) {
            // Unreadable: forget it and start from the defaults.
            ConsoleWrite("MyVideoViewModel: stored video parameter unreadable, removed");
            defaults.remove(kVideoParamKey);
            adjustVideoParam(p);
            return;
        }
        if (stored->nWidth == 720 && stored->nHeight == 1280) {
            stored->nWidth = 480;
            stored->nHeight = 640;
            stored->nBitrate = 360000;
        }
        p.nFrameRate = stored->nFrameRate;
        p.nBitrate = stored->nBitrate;
        p.nHeigth = stored->nHeight;
        p.nWidth = stored->nWidth;
        return;
    }
    defaults.remove(kSavedVideoParamRoomIDKey);
    defaults.remove(kVideoParamKey);
    adjustVideoParam(p);
}

void MyVideoViewModel::adjustVideoParam(VideoParamObj& p) {
    p.nFrameRate = 15;
    if (IsSize(p, 720, 1280) || IsSize(p, 1080, 1920) || IsSize(p, 576, 720)) {
        p.nWidth = 480;
        p.nHeigth = 640;
        p.nBitrate = std::min(p.nBitrate, 719000);
    }
    if (IsSize(p, 288, 352)) p.nBitrate = std::min(p.nBitrate, 357000);
    if (p.nWidth <= 0 || p.nHeigth <= 0) return;
    p.nBitrate = int32_t(std::min(double(p.nBitrate), std::trunc(bitrateBudget(p.nWidth, p.nHeigth, p.nFrameRate))));
}

void MyVideoViewModel::beforStartVideoCapture(VideoParamObj& p) const {
    int w = 0, h = 0;
    zmmedia::PresetSize(m_capture->getVideoCaptureSupportsSize(), w, h);
    if (int64_t(p.nWidth) * p.nHeigth > int64_t(w) * h) {
        p.nWidth = h;  // portrait: the short side is the width
        p.nHeigth = w;
    }
}

void MyVideoViewModel::inMeetingAdjustVideoParam(VideoParamObj& p) {
    if (IsSize(p, 1080, 1920)) {
        p.nWidth = 720;
        p.nHeigth = 1280;
    }
    const int64_t b = int64_t(std::trunc(bitrateBudget(p.nWidth, p.nHeigth, p.nFrameRate)));
    const int32_t lo = int32_t(double(b) * 0.5);
    const int32_t hi = int32_t(double(b) * 1.3);
    if (p.nBitrate <= lo)
        p.nBitrate = lo;
    else if (p.nBitrate >= hi)
        p.nBitrate = hi;
}

void MyVideoViewModel::saveTheAdjustVideoParam(const VideoParamObj& p) {
    SavedVideoParam s{p.nWidth, p.nHeigth, p.nFrameRate, p.nBitrate};
    auto& defaults = UserDefaults::standard();
    defaults.set(kVideoParamKey, Value(s.archive()));
    defaults.set(kSavedVideoParamRoomIDKey, Value(int64_t(currentRoomID())));
}

void MyVideoViewModel::OnSetVideoParamByRemote(const VideoParamObj& remote) {
    auto av = AVService::sharedInstance();
    if (!av->hasCamera) return;
    if (!usable(remote)) return;
    VideoParamObj p = remote;
    beforStartVideoCapture(p);
    inMeetingAdjustVideoParam(p);
    saveTheAdjustVideoParam(p);
    av->applyVideoParam(&p);
    prepareAndStartVideoCaptureParam();
    setStill(m_stillName.c_str(), p);
}

void MyVideoViewModel::prepareAndStartVideoCaptureParam() {
    auto av = AVService::sharedInstance();
    if (!av->hasCamera || !m_capture) return;
    if (isFirstStart) {
        VideoRenderManagerAdaptor renders;
        const uint64_t id = renders.addLocalRender(preView, weak_from_this(),
                                                   VideoRenderManagerAdaptor::Action(&MyVideoViewModel::renderNotifyCallback));
        if (m_device) m_device->setDisplayMode(id, 3);
        isFirstStart = false;
    }
    m_capture->start(isFront);
    auto p = av->videoParam();
    if (usable(*p)) m_capture->prepareWithWidth(p->nWidth, p->nHeigth, p->nFrameRate);
    m_capture->getRoomMaxVideoWidth(videoMaxWidth, videoMaxHeight);
    m_capture->setDelegate(weak_from_this());
    changeVideoParameters();
    av->videoMaxWidth = videoMaxWidth;
    av->videoMaxHeight = videoMaxHeight;
}

const char* MyVideoViewModel::stillPictureName(int32_t rotation) {
    if (rotation == 270) return "disable_right";
    if (rotation == 90) return "disable_left";
    return "disable";
}

void MyVideoViewModel::changeVideoParameters() {
    auto av = AVService::sharedInstance();
    auto p = av->videoParam();
    const int bar = VideoCapture::statusBarOrientation();
    int32_t rotation = 0;
    if (bar == 4) rotation = isFront ? 270 : 90;       // landscape left
    else if (bar == 3) rotation = isFront ? 90 : 270;  // landscape right
    p->rotationAngle = rotation;
    setStill(stillPictureName(rotation), *p);
    auto& defaults = UserDefaults::standard();
    p->nBeautyLevel = int32_t(std::clamp<int64_t>(defaults.integer(kBeautySwitchKey), 0, 5));
    p->bHFlip = !defaults.boolean(kVideoMirroringKey);
    av->applyVideoParam(p.get());
}

void MyVideoViewModel::setStill(const char* name, const VideoParamObj& p) {
    m_stillName = name;
    m_imageRef = UIImage::imageNamed(name);
    auto picture = pixelBufferFromCGImage(m_imageRef, p);
    std::lock_guard<std::mutex> lock(m_stillMutex);
    m_imagePixelBuffer = std::move(picture);
}

std::shared_ptr<PixelBuffer> MyVideoViewModel::imagePixelBuffer() const {
    std::lock_guard<std::mutex> lock(m_stillMutex);
    return m_imagePixelBuffer;
}

std::shared_ptr<PixelBuffer> MyVideoViewModel::pixelBufferFromCGImage(const UIImageRef& image, const VideoParamObj& p) {
    if (p.nWidth <= 0 || p.nHeigth <= 0) return nullptr;
    auto buffer = PixelBuffer::Create(p.nWidth, p.nHeigth, zmmedia::kPixelFormat32BGRA);
    if (!buffer || !buffer->lockBaseAddress()) return nullptr;
    uint8_t* base = buffer->baseAddress();
    const size_t stride = buffer->bytesPerRow();
    const Bitmap* bitmap = image ? &image->bitmap() : nullptr;
    const bool drawable = bitmap && bitmap->width > 0 && bitmap->height > 0;
    for (int y = 0; y < p.nHeigth; ++y) {
        uint8_t* row = base + size_t(y) * stride;
        for (int x = 0; x < p.nWidth; ++x) {
            // The image's pixels are native-endian ARGB words: B, G, R, A in memory here.
            uint32_t argb = 0xff202020;
            if (drawable) argb = bitmap->at(int(int64_t(x) * bitmap->width / p.nWidth), int(int64_t(y) * bitmap->height / p.nHeigth));
            row[x * 4 + 0] = uint8_t(argb);
            row[x * 4 + 1] = uint8_t(argb >> 8);
            row[x * 4 + 2] = uint8_t(argb >> 16);
            row[x * 4 + 3] = 0xff;
        }
    }
    buffer->unlockBaseAddress();
    return buffer;
}

void MyVideoViewModel::captureOutput(VideoCapture*, PixelBuffer& pixelBuffer) {
    if (m_av.expired()) return;  // the meeting is over
    if (m_broadcastOff->load()) {
        auto still = imagePixelBuffer();  // kept alive until written
        if (still) writeVideoSample(*still);
        return;
    }
    writeVideoSample(pixelBuffer);
}

void MyVideoViewModel::writeVideoSample(PixelBuffer& buffer) {
    if (!ZMNetworking::shareInstance()->networkSettingReceive.get()) return;
    if (!m_device || buffer.pixelFormat() != zmmedia::kPixelFormat32BGRA) return;
    if (!buffer.lockBaseAddress()) return;
    const int w = buffer.width(), h = buffer.height();
    const size_t packed = size_t(w) * 4;
    if (uint8_t* base = buffer.baseAddress()) {
        const double now = double(std::time(nullptr));
        if (buffer.bytesPerRow() == packed) {
            m_device->writeVideoSample(now, base, uint64_t(packed) * h, w, h);
        } else {
            // The core reads packed rows: copy padded ones first.
            std::vector<uint8_t> rows(packed * size_t(h));
            for (int y = 0; y < h; ++y)
                std::copy_n(base + size_t(y) * buffer.bytesPerRow(), packed, rows.data() + size_t(y) * packed);
            m_device->writeVideoSample(now, rows.data(), rows.size(), w, h);
        }
    }
    buffer.unlockBaseAddress();
}

void MyVideoViewModel::stopCapture() {
    if (m_capture) {
        m_capture->stop();
        m_capture->setDelegate({});
    }
    if (m_device) m_device->stopCapture();
}

void MyVideoViewModel::startVideoDeviceCapture() {
    if (!m_captureParam) m_captureParam = std::make_unique<Video_CapEnc_ParamObj>();
    if (m_device) m_device->startCapture(m_captureParam.get());
    changeVideoParameters();
}

void MyVideoViewModel::stopVideoDeviceCapture() {
    if (!m_captureParam) m_captureParam = std::make_unique<Video_CapEnc_ParamObj>();
    if (m_device) {
        m_device->getParam(m_captureParam.get());
        m_device->stopCapture();
    }
}

void MyVideoViewModel::startVideoCaptureSessionRunning() {
    if (m_capture) m_capture->startSessionRunning();
}

void MyVideoViewModel::stopVideoCaptureSessionRunning() {
    if (m_capture) m_capture->stopSessionRunning();
}
