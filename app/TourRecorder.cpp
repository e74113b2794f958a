#include "app/TourRecorder.h"

#include <cxxabi.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <typeinfo>

#include "ZODudu/WVideo/Render/VideoRenderEx.h"
#include "ZODudu/WVideo/Render/render_proxy_coded_video.h"
#include "ZODudu/WVideo/VideoEncoderThread.h"
#include "ZODudu/avqostransfer/WFecDecoder.h"
#include "ZODudu/waudiofilter/AudioSource.h"
#include "ZODudu/wmultiavmp/MediaSender.h"
#include "platform/shell/InputInjector.h"
#include "platform/shell/Presenter.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIViewController.h"

using namespace zmplatform;

namespace {

constexpr uint32_t kSampleMs = 100;
constexpr int kThumbnailDivisor = 4;
constexpr int kSheetColumns = 6;
constexpr int kSheetGap = 8;
constexpr uint32_t kSheetBackground = 0xFFFFFFFFu;
constexpr const char* kMeetingScreen = "MainViewController";

std::string ClassName(const void* object, const std::type_info& type) {
    (void)object;
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    const size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

void VisitController(UIViewController* vc, std::vector<std::string>& out, int depth = 0) {
    if (!vc || depth > 16) return;
    out.push_back(ClassName(vc, typeid(*vc)));
    if (auto* nav = dynamic_cast<UINavigationController*>(vc)) {
        VisitController(nav->topViewController(), out, depth + 1);
    } else if (auto* tabs = dynamic_cast<UITabBarController*>(vc)) {
        VisitController(tabs->selectedViewController(), out, depth + 1);
    }
    if (UIViewController* shown = vc->presentedViewController()) VisitController(shown, out, depth + 1);
}

// Identified views shown over at least half the window: the overlays that make a screen of
// their own (the entering overlay, a busy cover).
void CollectOverlays(UIView* view, double windowArea, std::vector<std::string>& out, int depth = 0) {
    if (!view || depth > 64 || view->isHidden()) return;
    const std::string& id = view->accessibilityIdentifier();
    if (!id.empty()) {
        const CGRect f = view->frame();
        if (f.size.width * f.size.height >= windowArea / 2 && InputInjector::isShown(view)) out.push_back("[" + id + "]");
    }
    for (const UIViewRef& sub : view->subviews()) CollectOverlays(sub.get(), windowArea, out, depth + 1);
}

// What the person sees as the screen: the shown controllers of every shown window, and the
// overlays over them.
std::string ScreenSignature() {
    std::vector<std::string> parts;
    for (UIWindow* w : UIApplication::sharedApplication().windows()) {
        if (!w || w->isHidden()) continue;
        VisitController(w->rootViewController().get(), parts);
        const CGRect b = w->bounds();
        CollectOverlays(w, b.size.width * b.size.height, parts);
        parts.push_back("|");
    }
    std::string out;
    for (const std::string& p : parts) out += p + " ";
    return out;
}

bool InMeeting(const std::string& signature) {
    return signature.find(std::string(" ") + kMeetingScreen + " ") != std::string::npos ||
           signature.rfind(std::string(kMeetingScreen) + " ", 0) == 0;
}

TourRecorder::MediaCounts ReadMediaCounts() {
    TourRecorder::MediaCounts c;
    c.framesEncoded = WVideo::CVideoEncoderThread::totalFramesEncoded();
    c.framesReceived = wvideo::RenderProxyCodecVideo::totalFramesReceived();
    c.framesDrawn = wvideo::VideoRenderEx::totalFramesDrawn();
    c.audioMissingFrames = audio_filter::EncodedAudioSource::totalMissingFrames();
    c.packetsLostForGood = avqos_transfer::WFecDecoder::totalLost();
    c.packetsRepairedByFec = avqos_transfer::WFecDecoder::totalRecovered();
    c.packetsResentOnNack = avqos_transfer::WFecDecoder::totalResentArrived();
    c.cameraTargetBitrate = wmultiavmp::CMediaSender::lastVideoTargetBitrate();
    c.cameraFeedbacks = wmultiavmp::CMediaSender::videoTransportFeedbacks();
    return c;
}

std::string Slug(const std::string& line) {
    std::string out;
    for (char c : line) {
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (word) {
            out += c;
        } else if (!out.empty() && out.back() != '-') {
            out += '-';
        }
        if (out.size() >= 40) break;
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out.empty() ? "step" : out;
}

std::string Html(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string Json(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// What a step checked, in words, for the page.
std::string Checked(const std::string& line) {
    std::istringstream in(line);
    std::string cmd, id;
    in >> cmd >> id;
    std::string rest;
    std::getline(in, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    if (cmd == "expect") return "\"" + id + "\" is " + rest;
    if (cmd == "wait-until") return "\"" + id + "\" became " + rest;
    if (cmd.rfind("expect-", 0) == 0) return line.substr(7);
    return std::string();
}

// A picture made smaller by averaging divisor x divisor blocks.
Bitmap Shrink(const Bitmap& b, int divisor) {
    Bitmap out(std::max(1, b.width / divisor), std::max(1, b.height / divisor));
    if (b.width <= 0 || b.height <= 0) return out;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            uint32_t sum[4] = {0, 0, 0, 0};
            int n = 0;
            for (int dy = 0; dy < divisor && y * divisor + dy < b.height; ++dy) {
                for (int dx = 0; dx < divisor && x * divisor + dx < b.width; ++dx) {
                    const uint32_t p = b.at(x * divisor + dx, y * divisor + dy);
                    for (int k = 0; k < 4; ++k) sum[k] += (p >> (8 * k)) & 0xFF;
                    ++n;
                }
            }
            uint32_t p = 0;
            for (int k = 0; k < 4; ++k) p |= (sum[k] / static_cast<uint32_t>(std::max(n, 1))) << (8 * k);
            out.at(x, y) = p;
        }
    }
    return out;
}

}  // namespace

bool TourRecorder::Prepare(const std::string& folder, std::string* why) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder)) {
        *why = "cannot make the output folder " + folder + (ec ? ": " + ec.message() : std::string());
        return false;
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        *why = "the output folder " + folder + " is not writable";
        return false;
    }
    const fs::path probe = fs::path(folder) / ".write-test";
    {
        std::ofstream test(probe);
        if (!test || !(test << "x") || !test.flush()) {
            *why = "the output folder " + folder + " is not writable";
            return false;
        }
    }
    fs::remove(probe, ec);
    // An earlier run's record: its numbered pictures would mix with this run's.
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        const bool numbered = name.size() > 8 && std::isdigit(static_cast<unsigned char>(name[0])) &&
                              e.path().extension() == ".png";
        if (numbered || name == "index.html" || name == "tour.png" || name == "transcript.txt" ||
            name == "summary.json")
            fs::remove(e.path(), ec);
    }
    return true;
}

TourRecorder::TourRecorder(std::string folder, MainLoop& loop)
    : m_folder(std::move(folder)), m_loop(loop), m_launch(std::chrono::steady_clock::now()) {
    m_timer = m_loop.AddTimer(kSampleMs, [this] { sample(); });
}

TourRecorder::~TourRecorder() {
    if (m_timer) m_loop.CancelTimer(m_timer);
}

double TourRecorder::sinceLaunchMs() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_launch).count();
}

double TourRecorder::CpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void TourRecorder::sample() {
    if (m_firstFrameAtMs < 0 && ReadMediaCounts().framesReceived > 0) m_firstFrameAtMs = sinceLaunchMs();
    const std::string signature = ScreenSignature();
    const bool meeting = InMeeting(signature);
    if (meeting && !m_inMeeting) {
        if (m_meetingAtMs < 0) m_meetingAtMs = sinceLaunchMs();
        m_meetingCpuStart = CpuSeconds();
        m_meetingWallStart = std::chrono::steady_clock::now();
    } else if (!meeting && m_inMeeting) {
        m_meetingCpu += CpuSeconds() - m_meetingCpuStart;
        m_meetingSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_meetingWallStart).count();
    }
    m_inMeeting = meeting;
}

void TourRecorder::step(const std::string& line, bool ok, const std::string& output, const std::string& error) {
    sample();
    Step s;
    s.line = line;
    s.ok = ok;
    s.output = output;
    s.error = error;
    s.atMs = sinceLaunchMs();
    const std::string signature = ScreenSignature();
    // An include line ends after its own steps, which took their pictures.
    const bool include = line.rfind("include", 0) == 0;
    if (!include && (signature != m_screen || m_pictures.empty() || !ok)) {
        UIWindow* key = UIApplication::sharedApplication().keyWindow();
        const Bitmap picture = key ? RenderWindow(*key) : Bitmap();
        if (picture.width > 0) {
            char name[96];
            std::snprintf(name, sizeof name, "%03zu-%s", m_pictures.size() + 1, Slug(line).c_str());
            std::string why;
            if (WriteSnapshot(picture, m_folder, name, &why)) {
                m_pictures.push_back({std::string(name) + ".png", Shrink(picture, kThumbnailDivisor)});
                s.newPicture = true;
            } else if (m_writeError.empty()) {
                m_writeError = why;
            }
        }
        m_screen = signature;
    }
    s.picture = m_pictures.empty() ? -1 : static_cast<int>(m_pictures.size()) - 1;
    m_steps.push_back(std::move(s));
}

void TourRecorder::finish(int status, FILE* out) {
    sample();
    if (m_inMeeting) {
        m_meetingCpu += CpuSeconds() - m_meetingCpuStart;
        m_meetingSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_meetingWallStart).count();
        m_inMeeting = false;
    }
    if (m_timer) {
        m_loop.CancelTimer(m_timer);
        m_timer = 0;
    }
    namespace fs = std::filesystem;
    const fs::path folder(m_folder);
    size_t failed = 0;
    for (const Step& s : m_steps) failed += s.ok ? 0 : 1;

    std::ofstream transcript(folder / "transcript.txt");
    for (const Step& s : m_steps)
        transcript << "> " << s.line << "\n" << s.output << (s.ok ? std::string("ok") : "error: " + s.error) << "\n";

    // The contact sheet: the thumbnails in rows.
    if (!m_pictures.empty()) {
        int cellW = 0, cellH = 0;
        for (const Picture& p : m_pictures) {
            cellW = std::max(cellW, p.thumbnail.width);
            cellH = std::max(cellH, p.thumbnail.height);
        }
        const int n = static_cast<int>(m_pictures.size());
        const int columns = std::min(n, kSheetColumns);
        const int rows = (n + columns - 1) / columns;
        Bitmap sheet(columns * (cellW + kSheetGap) + kSheetGap, rows * (cellH + kSheetGap) + kSheetGap,
                     kSheetBackground);
        for (int i = 0; i < n; ++i) {
            const Bitmap& t = m_pictures[static_cast<size_t>(i)].thumbnail;
            const int ox = kSheetGap + (i % columns) * (cellW + kSheetGap);
            const int oy = kSheetGap + (i / columns) * (cellH + kSheetGap);
            for (int y = 0; y < t.height; ++y)
                for (int x = 0; x < t.width; ++x) sheet.at(ox + x, oy + y) = t.at(x, y);
        }
        std::string why;
        if (!WriteSnapshot(sheet, m_folder, "tour", &why) && m_writeError.empty()) m_writeError = why;
    }

    const rusage usage = [] {
        rusage u{};
        ::getrusage(RUSAGE_SELF, &u);
        return u;
    }();
    const double peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    const MediaCounts media = ReadMediaCounts();
    const double cpuPerSecond = m_meetingSeconds > 0 ? m_meetingCpu / m_meetingSeconds : 0;
    const uint64_t lostOnTheWay = media.packetsRepairedByFec + media.packetsResentOnNack + media.packetsLostForGood;

    std::ofstream json(folder / "summary.json");
    json << "{\"status\": " << status << ", \"steps\": " << m_steps.size() << ", \"failedSteps\": " << failed
         << ", \"pictures\": " << m_pictures.size() << ",\n \"meetingScreenMs\": " << static_cast<long>(m_meetingAtMs)
         << ", \"firstRemoteFrameMs\": " << static_cast<long>(m_firstFrameAtMs)
         << ",\n \"meetingSeconds\": " << m_meetingSeconds << ", \"meetingCpuSeconds\": " << m_meetingCpu
         << ", \"cpuPerSecond\": " << cpuPerSecond << ", \"peakMemoryMB\": " << peakMb
         << ",\n \"framesSent\": " << media.framesEncoded << ", \"framesReceived\": " << media.framesReceived
         << ", \"framesShown\": " << media.framesDrawn << ", \"audioUnderruns\": " << media.audioMissingFrames
         << ",\n \"packetsLost\": " << lostOnTheWay << ", \"repairedByFec\": " << media.packetsRepairedByFec
         << ", \"resentOnNack\": " << media.packetsResentOnNack << ", \"lostForGood\": " << media.packetsLostForGood
         << ", \"cameraBitrate\": " << media.cameraTargetBitrate << ", \"cameraFeedbacks\": " << media.cameraFeedbacks
         << ", \"writeError\": " << Json(m_writeError) << "}\n";

    std::ofstream html(folder / "index.html");
    html << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>KALDOMeeting tour</title>\n"
            "<style>body{font-family:sans-serif}td{vertical-align:top;padding:4px 8px;border-bottom:1px solid #ddd}"
            ".ok{color:#080}.error{color:#b00;font-weight:bold}img{width:188px;border:1px solid #999}"
            "pre{margin:0;white-space:pre-wrap}</style></head><body>\n"
         << "<h1>KALDOMeeting tour: " << (status == 0 ? "every expectation held" : "an expectation failed")
         << "</h1>\n<p>" << m_steps.size() << " steps, " << failed << " failed, " << m_pictures.size()
         << " screens. <a href=\"tour.png\">All screens</a>, <a href=\"transcript.txt\">transcript</a>.</p>\n"
         << "<table>\n<tr><th>#</th><th>step</th><th>checked</th><th>result</th><th>screen</th></tr>\n";
    for (size_t i = 0; i < m_steps.size(); ++i) {
        const Step& s = m_steps[i];
        html << "<tr><td>" << i + 1 << "</td><td><code>" << Html(s.line) << "</code>";
        if (!s.output.empty()) html << "<pre>" << Html(s.output) << "</pre>";
        html << "</td><td>" << Html(Checked(s.line)) << "</td><td class=\"" << (s.ok ? "ok" : "error") << "\">"
             << (s.ok ? std::string("ok") : Html("error: " + s.error)) << "</td><td>";
        if (s.newPicture && s.picture >= 0) {
            const std::string& file = m_pictures[static_cast<size_t>(s.picture)].file;
            html << "<a href=\"" << Html(file) << "\"><img src=\"" << Html(file) << "\" alt=\"" << Html(file)
                 << "\"></a>";
        } else if (s.picture >= 0) {
            html << "(same screen)";
        }
        html << "</td></tr>\n";
    }
    html << "</table>\n</body></html>\n";

    auto ms = [](double v) { return v < 0 ? std::string("not reached") : std::to_string(static_cast<long>(v)) + " ms"; };
    std::fprintf(out, "summary: launch to the meeting screen: %s\n", ms(m_meetingAtMs).c_str());
    std::fprintf(out, "summary: launch to the first remote video frame: %s\n", ms(m_firstFrameAtMs).c_str());
    std::fprintf(out, "summary: CPU in the meeting: %.2f s per s over %.1f s (all threads)\n", cpuPerSecond,
                 m_meetingSeconds);
    std::fprintf(out, "summary: peak memory: %.0f MB\n", peakMb);
    std::fprintf(out, "summary: video frames sent %llu, received %llu, shown %llu\n",
                 static_cast<unsigned long long>(media.framesEncoded),
                 static_cast<unsigned long long>(media.framesReceived),
                 static_cast<unsigned long long>(media.framesDrawn));
    std::fprintf(out, "summary: audio underruns (20-ms frames concealed or silenced): %llu\n",
                 static_cast<unsigned long long>(media.audioMissingFrames));
    std::fprintf(out,
                 "summary: media packets lost on the way in %llu: repaired by FEC %llu, re-sent on NACK %llu, lost "
                 "for good %llu\n",
                 static_cast<unsigned long long>(lostOnTheWay),
                 static_cast<unsigned long long>(media.packetsRepairedByFec),
                 static_cast<unsigned long long>(media.packetsResentOnNack),
                 static_cast<unsigned long long>(media.packetsLostForGood));
    if (media.cameraTargetBitrate > 0 && media.cameraFeedbacks > 0)
        std::fprintf(out, "summary: our camera's bitrate, as the congestion controller settled it: %u kbit/s\n",
                     media.cameraTargetBitrate / 1000);
    else if (media.cameraTargetBitrate > 0)
        // No feedback ever reached the controller: its figure is the start value, not the link's.
        std::fprintf(out,
                     "summary: our camera's bitrate, as the congestion controller settled it: not settled (no "
                     "transport feedback from the receiver; its start value %u kbit/s)\n",
                     media.cameraTargetBitrate / 1000);
    else
        std::fprintf(out, "summary: our camera's bitrate, as the congestion controller settled it: not set\n");
    std::fprintf(out, "summary: %zu steps, %zu failed, %zu screens in %s\n", m_steps.size(), failed,
                 m_pictures.size(), m_folder.c_str());
    if (!m_writeError.empty()) std::fprintf(out, "summary: a picture was not written: %s\n", m_writeError.c_str());
    std::fflush(out);
}
