#include "platform/shell/SdlPresenter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/shell/InputInjector.h"
#include "platform/smartpen/PenSimulator.h"
#include "platform/video/PlatformInfo.h"

#if defined(ZM_HAVE_SDL2)
#include <SDL.h>
#endif

namespace zmplatform {

#if defined(ZM_HAVE_SDL2)

struct SdlWindowState {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;
    float scale = 1;
    uint32_t wakeEvent = 0;
    std::atomic<bool> closed{false};
    bool mouseDown = false;
    bool penDown = false;  // a Ctrl-drag: the simulated smart pen writes
    uint64_t finger = 1;
    bool hasPicture = false;

    void show() {
        if (!renderer || !texture) return;
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
    }
};

namespace {

// The loop's wait, in SDL's event queue. Input found there goes to the loop as posts, so each
// event is handled in a turn and the windows commit after it.
class SdlWaiter : public LoopWaiter {
public:
    SdlWaiter(std::weak_ptr<SdlWindowState> state, uint32_t wakeEvent) : m_state(std::move(state)), m_wakeEvent(wakeEvent) {}

    void wait(uint32_t ms) override {
        SDL_Event e;
        if (!SDL_WaitEventTimeout(&e, static_cast<int>(ms))) return;
        do {
            if (e.type == m_wakeEvent) continue;
            std::weak_ptr<SdlWindowState> weak = m_state;
            MainLoop::PostToMain([weak, e] {
                if (auto s = weak.lock()) Handle(*s, e);
            });
        } while (SDL_PollEvent(&e));
    }

    void wake() override {
        SDL_Event e{};
        e.type = m_wakeEvent;
        SDL_PushEvent(&e);
    }

    // A point of the simulated pen at p of the window, as a fraction of the window (the pen's
    // paper); false when no pen is connected.
    static bool PenStroke(UIWindow& window, int32_t touch, CGPoint p) {
        const CGRect b = window.bounds();
        if (b.size.width <= 0 || b.size.height <= 0) return false;
        const float x = static_cast<float>(std::clamp(p.x / b.size.width, 0.0, 1.0));
        const float y = static_cast<float>(std::clamp(p.y / b.size.height, 0.0, 1.0));
        return pen::PenSimulator::shared().penPoint(touch, x, y);
    }

    static void Handle(SdlWindowState& s, const SDL_Event& e) {
        UIWindow* key = UIApplication::sharedApplication().keyWindow();
        auto point = [&s](int x, int y) { return CGPoint{x / s.scale, y / s.scale}; };
        InputInjector typing([](uint32_t) {});
        switch (e.type) {
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT && key && !s.mouseDown && !s.penDown &&
                    (SDL_GetModState() & KMOD_CTRL)) {
                    s.penDown = PenStroke(*key, pen::kPenTouchDown, point(e.button.x, e.button.y));
                    break;
                }
                if (e.button.button != SDL_BUTTON_LEFT || !key || s.mouseDown) break;
                s.mouseDown = true;
                ++s.finger;
                InputInjector::touch(*key, s.finger, UITouchPhase::Began, point(e.button.x, e.button.y));
                break;
            case SDL_MOUSEMOTION:
                if (s.penDown && key) PenStroke(*key, pen::kPenTouchMove, point(e.motion.x, e.motion.y));
                if (!s.mouseDown || !key) break;
                InputInjector::touch(*key, s.finger, UITouchPhase::Moved, point(e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && s.penDown) {
                    s.penDown = false;
                    if (key) PenStroke(*key, pen::kPenTouchUp, point(e.button.x, e.button.y));
                    break;
                }
                if (e.button.button != SDL_BUTTON_LEFT || !s.mouseDown) break;
                s.mouseDown = false;
                if (key) InputInjector::touch(*key, s.finger, UITouchPhase::Ended, point(e.button.x, e.button.y));
                break;
            case SDL_TEXTINPUT:
                typing.type(e.text.text);
                break;
            case SDL_TEXTEDITING:
                typing.setMarkedText(e.edit.text);
                break;
            case SDL_KEYDOWN:
                if (e.key.keysym.sym == SDLK_BACKSPACE)
                    typing.backspace(1);
                else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER)
                    typing.returnKey();
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                    s.show();
                } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    if (!s.closed.exchange(true)) UIApplication::sharedApplication().terminate();
                }
                break;
            case SDL_QUIT:
                if (!s.closed.exchange(true)) UIApplication::sharedApplication().terminate();
                break;
            default:
                break;
        }
    }

private:
    std::weak_ptr<SdlWindowState> m_state;
    uint32_t m_wakeEvent;
};

// Drivers that show nothing to a person.
bool UsableVideoDriver(const char* name) {
    if (!name || !*name) return false;
    const std::string n = name;
    return n != "offscreen" && n != "dummy";
}

}  // namespace

bool SdlPresenter::available() { return true; }

SdlPresenter::SdlPresenter() : m_state(std::make_shared<SdlWindowState>()) {}

std::unique_ptr<SdlPresenter> SdlPresenter::open(const std::string& title, std::string* error) {
    auto fail = [error](std::string why) -> std::unique_ptr<SdlPresenter> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    if (SDL_WasInit(SDL_INIT_VIDEO)) return fail("a window is open already (one at a time)");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The pictures are drawn already: a plain software window, never OpenGL underneath (which
    // would load the GL driver and its threads only to copy a picture).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return fail(std::string("cannot open a window: ") + SDL_GetError() +
                    " (no display? --headless runs without one)");
    // Without a display SDL may fall back to a driver that draws into memory: the window would
    // run with nobody able to see, use or close it.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!UsableVideoDriver(driver)) {
        // Name the display that was given and could not be opened, or say that none was.
        std::string given;
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
            const char* value = std::getenv(name);
            if (!value || !*value) continue;
            given += std::string(given.empty() ? "" : " and ") + name + " \"" + value + "\"";
        }
        given = given.empty() ? "neither DISPLAY nor WAYLAND_DISPLAY is set" : given + " cannot be opened";
        std::string why = "cannot open a window: no usable display (" + given + "; SDL's video driver is \"" +
                          (driver ? driver : "") + "\"; --headless runs without one)";
        SDL_Quit();
        return fail(why);
    }
    std::unique_ptr<SdlPresenter> p(new SdlPresenter());
    SdlWindowState& s = *p->m_state;
    const ScreenRect b = PlatformInfo::shared().bounds();
    const double scale = PlatformInfo::shared().screenScale() > 0 ? PlatformInfo::shared().screenScale() : 1;
    s.scale = static_cast<float>(scale);
    const int w = static_cast<int>(std::ceil(b.width * scale)), h = static_cast<int>(std::ceil(b.height * scale));
    s.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_HIDDEN);
    if (!s.window) {
        std::string why = std::string("cannot create the window: ") + SDL_GetError();
        p.reset();
        return fail(why);
    }
    s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
    if (!s.renderer) {
        std::string why = std::string("cannot draw into the window: ") + SDL_GetError();
        p.reset();
        return fail(why);
    }
    s.wakeEvent = SDL_RegisterEvents(1);
    if (s.wakeEvent == static_cast<uint32_t>(-1)) {
        p.reset();
        return fail("SDL has no user event left to wake the loop with");
    }
    SDL_StartTextInput();
    return p;
}

SdlPresenter::~SdlPresenter() {
    detach();
    removeWaiter();
    SdlWindowState& s = *m_state;
    if (s.texture) SDL_DestroyTexture(s.texture);
    if (s.renderer) SDL_DestroyRenderer(s.renderer);
    if (s.window) SDL_DestroyWindow(s.window);
    s.texture = nullptr;
    s.renderer = nullptr;
    s.window = nullptr;
    SDL_StopTextInput();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

bool SdlPresenter::installWaiter(MainLoop& loop) {
    removeWaiter();
    if (!loop.SetWaiter(std::make_shared<SdlWaiter>(m_state, m_state->wakeEvent))) return false;
    m_loop = &loop;
    return true;
}

void SdlPresenter::removeWaiter() {
    if (m_loop) m_loop->SetWaiter(nullptr);
    m_loop = nullptr;
}

int SdlPresenter::pixelWidth() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(m_state->window, &w, &h);
    return w;
}

int SdlPresenter::pixelHeight() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(m_state->window, &w, &h);
    return h;
}

float SdlPresenter::scale() const { return m_state->scale; }
unsigned SdlPresenter::windowId() const { return SDL_GetWindowID(m_state->window); }
bool SdlPresenter::closed() const { return m_state->closed.load(); }

void SdlPresenter::attach(UIWindow& window) {
    Presenter::attach(window);
    SDL_ShowWindow(m_state->window);
}

void SdlPresenter::present(const Bitmap& picture) {
    SdlWindowState& s = *m_state;
    if (picture.width <= 0 || picture.height <= 0 || !s.renderer) return;
    if (!s.texture || s.textureWidth != picture.width || s.textureHeight != picture.height) {
        if (s.texture) SDL_DestroyTexture(s.texture);
        s.texture = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, picture.width,
                                      picture.height);
        s.textureWidth = picture.width;
        s.textureHeight = picture.height;
        if (!s.texture) return;
    }
    SDL_UpdateTexture(s.texture, nullptr, picture.pixels.data(), picture.width * 4);
    s.hasPicture = true;
    s.show();
}

#else  // no SDL2 in this build

struct SdlWindowState {};

bool SdlPresenter::available() { return false; }
SdlPresenter::SdlPresenter() = default;
std::unique_ptr<SdlPresenter> SdlPresenter::open(const std::string&, std::string* error) {
    if (error) *error = "this build has no window support (SDL2 was not found); --headless runs without it";
    return nullptr;
}
SdlPresenter::~SdlPresenter() = default;
bool SdlPresenter::installWaiter(MainLoop&) { return false; }
void SdlPresenter::removeWaiter() {}
int SdlPresenter::pixelWidth() const { return 0; }
int SdlPresenter::pixelHeight() const { return 0; }
float SdlPresenter::scale() const { return 1; }
unsigned SdlPresenter::windowId() const { return 0; }
bool SdlPresenter::closed() const { return true; }
void SdlPresenter::attach(UIWindow& window) { Presenter::attach(window); }
void SdlPresenter::present(const Bitmap&) {}

#endif

}  // namespace zmplatform
