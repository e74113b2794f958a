#include "platform/quartz/Animation.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "framecore/base/WTime.h"
#include "platform/MainLoop.h"
#include "platform/quartz/LayerInternal.h"

namespace zmplatform {

double CACurrentMediaTime() { return static_cast<double>(WBASELIB::GetTickCount64()) / 1000.0; }

AnimValue Interpolate(const AnimValue& a, const AnimValue& b, double t) {
    AnimValue out = a;
    out.count = std::max(a.count, b.count);
    for (int i = 0; i < out.count; ++i) out.v[i] = a.v[i] + (b.v[i] - a.v[i]) * t;
    return out;
}

double CAMediaTimingFunction::apply(double t) const {
    t = std::clamp(t, 0.0, 1.0);
    const auto [x1, y1, x2, y2] = m_c;
    const auto bez = [](double p1, double p2, double s) {
        const double u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    // The curve's parameter whose x is t, by bisection (x rises with the parameter).
    double lo = 0, hi = 1, s = t;
    for (int i = 0; i < 60; ++i) {
        s = (lo + hi) / 2;
        if (bez(x1, x2, s) < t) lo = s;
        else hi = s;
    }
    return bez(y1, y2, s);
}

double CAAnimation::activeDuration() const {
    const double pass = effectiveDuration() * (autoreverses ? 2 : 1);
    return pass * std::max(1.0, repeatCount);
}

std::optional<AnimValue> CAAnimation::valueAt(double elapsed, const AnimValue& model) const {
    elapsed += timeOffset;
    const double d = effectiveDuration();
    const double active = activeDuration();
    const bool holdsBefore = fillMode == CAFillMode::Backwards || fillMode == CAFillMode::Both;
    const bool holdsAfter = fillMode == CAFillMode::Forwards || fillMode == CAFillMode::Both;
    if (elapsed < 0) {
        if (!holdsBefore) return std::nullopt;
        elapsed = 0;
    }
    if (elapsed >= active) {
        if (!holdsAfter || removedOnCompletion) return std::nullopt;
        elapsed = active;
    }
    const double cycle = d * (autoreverses ? 2 : 1);
    double inCycle = elapsed >= active ? cycle : std::fmod(elapsed, cycle);
    if (elapsed >= active && active > 0) inCycle = cycle;
    double inPass = inCycle;
    if (autoreverses && inCycle > d) inPass = 2 * d - inCycle;
    inPass = std::clamp(inPass, 0.0, d);
    const double fraction = d > 0 ? inPass / d : 1;
    const double progress = timingFunction ? timingFunction->apply(fraction) : fraction;
    return valueAtProgress(progress, inPass, model);
}

std::shared_ptr<CABasicAnimation> CABasicAnimation::animationWithKeyPath(std::string keyPath) {
    auto a = std::make_shared<CABasicAnimation>();
    a->keyPath = std::move(keyPath);
    return a;
}

AnimValue CABasicAnimation::from(const AnimValue& model) const {
    if (fromValue) return *fromValue;
    if (toValue && byValue) {
        AnimValue f = *toValue;
        for (int i = 0; i < f.count; ++i) f.v[i] -= byValue->v[i];
        return f;
    }
    return model;
}

AnimValue CABasicAnimation::to(const AnimValue& model) const {
    if (toValue) return *toValue;
    if (byValue) {
        AnimValue t = from(model);
        t.count = std::max(t.count, byValue->count);
        for (int i = 0; i < t.count; ++i) t.v[i] += byValue->v[i];
        return t;
    }
    return model;
}

AnimValue CABasicAnimation::valueAtProgress(double progress, double, const AnimValue& model) const {
    return Interpolate(from(model), to(model), progress);
}

std::shared_ptr<CASpringAnimation> CASpringAnimation::animationWithKeyPath(std::string keyPath) {
    auto a = std::make_shared<CASpringAnimation>();
    a->keyPath = std::move(keyPath);
    return a;
}

double CASpringAnimation::springFraction(double t) const {
    // x'' = -(k/m) x - (c/m) x', from x(0) = 1 (the whole distance left), x'(0) = -v0.
    const double m = mass > 0 ? mass : 1;
    const double w0 = std::sqrt(std::max(stiffness, 1e-9) / m);
    const double zeta = damping / (2 * std::sqrt(std::max(stiffness, 1e-9) * m));
    const double v0 = -initialVelocity;
    double x;
    if (zeta < 1) {
        const double wd = w0 * std::sqrt(1 - zeta * zeta);
        x = std::exp(-zeta * w0 * t) * (std::cos(wd * t) + (zeta * w0 + v0) / wd * std::sin(wd * t));
    } else {
        x = std::exp(-w0 * t) * (1 + (w0 + v0) * t);
    }
    return 1 - x;
}

double CASpringAnimation::settlingDuration() const {
    // The last time, in 1/60 s steps over at most 60 s, that the spring was off by more than 0.1 %.
    double last = 0;
    for (int i = 0; i <= 3600; ++i) {
        const double t = i / 60.0;
        if (std::fabs(1 - springFraction(t)) > 0.001) last = t;
    }
    return last + 1.0 / 60;
}

AnimValue CASpringAnimation::valueAtProgress(double, double elapsedInPass, const AnimValue& model) const {
    return Interpolate(from(model), to(model), springFraction(elapsedInPass));
}

std::shared_ptr<CAKeyframeAnimation> CAKeyframeAnimation::animationWithKeyPath(std::string keyPath) {
    auto a = std::make_shared<CAKeyframeAnimation>();
    a->keyPath = std::move(keyPath);
    return a;
}

AnimValue CAKeyframeAnimation::valueAtProgress(double progress, double, const AnimValue& model) const {
    if (values.empty()) return model;
    if (values.size() == 1) return values[0];
    const size_t n = values.size();
    std::vector<double> times = keyTimes;
    if (times.size() != n) {
        times.resize(n);
        for (size_t i = 0; i < n; ++i) times[i] = double(i) / (n - 1);
    }
    if (progress <= times.front()) return values.front();
    if (progress >= times.back()) return values.back();
    size_t seg = 0;
    while (seg + 1 < n - 1 && progress >= times[seg + 1]) ++seg;
    if (calculationMode == CAAnimationCalculationMode::Discrete) return values[seg];
    const double span = times[seg + 1] - times[seg];
    double local = span > 0 ? (progress - times[seg]) / span : 1;
    if (seg < timingFunctions.size()) local = timingFunctions[seg].apply(local);
    return Interpolate(values[seg], values[seg + 1], local);
}

// Transactions.

void TransactionGroup::add() {
    std::lock_guard<std::mutex> lock(mutex);
    ++pending;
}

void TransactionGroup::stopped() {
    std::unique_lock<std::mutex> lock(mutex);
    --pending;
    fireLocked(lock);
}

void TransactionGroup::commit() {
    std::unique_lock<std::mutex> lock(mutex);
    committed = true;
    fireLocked(lock);
}

void TransactionGroup::fireLocked(std::unique_lock<std::mutex>& lock) {
    if (!committed || pending > 0 || fired) return;
    fired = true;
    auto block = std::move(completion);
    lock.unlock();
    if (block) MainLoop::PostToMain(std::move(block));
}

namespace {

thread_local std::vector<std::shared_ptr<TransactionGroup>> t_transactions;

}  // namespace

std::shared_ptr<TransactionGroup> CurrentTransaction() {
    return t_transactions.empty() ? nullptr : t_transactions.back();
}

void CATransaction::begin() { t_transactions.push_back(std::make_shared<TransactionGroup>()); }

void CATransaction::commit() {
    if (t_transactions.empty()) return;
    const auto group = t_transactions.back();
    t_transactions.pop_back();
    group->commit();
}

void CATransaction::setCompletionBlock(std::function<void()> block) {
    if (t_transactions.empty()) return;
    std::lock_guard<std::mutex> lock(t_transactions.back()->mutex);
    t_transactions.back()->completion = std::move(block);
}

// The animation driver: a main-loop timer that ends the animations whose time is up, while
// any layer it watches has some.

namespace {

constexpr uint32_t kFrameMs = 16;

struct Driver {
    std::mutex mutex;  // guards everything below; never held while calling a layer
    LoopRef loop;
    LoopTimerId timer = 0;
    std::vector<std::weak_ptr<CALayer>> layers;
};

Driver& TheDriver() {
    static Driver* driver = new Driver;
    return *driver;
}

void DriverTick();

// On the main loop: makes sure the layer is watched and the timer runs.
void Watch(const std::weak_ptr<CALayer>& layer) {
    Driver& d = TheDriver();
    const LoopRef main = MainLoop::Main();
    std::lock_guard<std::mutex> lock(d.mutex);
    if (!d.loop.Alive() || !main.IsLoopThread()) {
        d.loop = main;
        d.timer = 0;
        d.layers.clear();
    }
    const auto same = [&](const std::weak_ptr<CALayer>& w) { return !w.owner_before(layer) && !layer.owner_before(w); };
    if (std::none_of(d.layers.begin(), d.layers.end(), same)) d.layers.push_back(layer);
    if (d.timer == 0) d.timer = main.AddTimer(kFrameMs, DriverTick);
}

void DriverTick() {
    Driver& d = TheDriver();
    std::vector<std::shared_ptr<CALayer>> live;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        for (const auto& w : d.layers) {
            if (auto l = w.lock()) live.push_back(std::move(l));
        }
    }
    const double now = CACurrentMediaTime();
    std::vector<std::weak_ptr<CALayer>> still;
    for (const auto& layer : live) {
        layer->finishAnimations(now);
        const auto& runs = layer->runningAnimations();
        if (std::any_of(runs.begin(), runs.end(), [](const auto& r) { return !r->done; })) still.push_back(layer);
    }
    std::lock_guard<std::mutex> lock(d.mutex);
    // Layers watched during this tick stay too.
    for (const auto& w : d.layers) {
        auto l = w.lock();
        if (!l) continue;
        const bool wasLive = std::any_of(live.begin(), live.end(), [&](const auto& x) { return x == l; });
        if (!wasLive) still.push_back(w);
    }
    d.layers = std::move(still);
    if (d.layers.empty() && d.timer != 0) {
        d.loop.CancelTimer(d.timer);
        d.timer = 0;
    }
}

}  // namespace

void WatchAnimatedLayer(const std::weak_ptr<CALayer>& layer) {
    const LoopRef main = MainLoop::Main();
    if (main.IsLoopThread()) Watch(layer);
    else main.Post([layer] { Watch(layer); });
}

// Display links.

struct CADisplayLink::Core : std::enable_shared_from_this<CADisplayLink::Core> {
    std::mutex mutex;  // guards the fields below; never held while calling the callback
    std::function<void(CADisplayLink&)> callback;
    CADisplayLink* owner = nullptr;
    LoopRef loop;
    LoopTimerId pending = 0;
    uint64_t startMs = 0;
    uint64_t frame = 0;
    double timestamp = 0;
    bool paused = false;
    bool started = false;
    bool invalid = false;

    static constexpr double kPeriodMs = 1000.0 / 60;

    // Schedules the first frame after now. Called with the mutex held.
    void scheduleLocked() {
        if (invalid || paused || !loop.Alive()) return;
        const uint64_t now = WBASELIB::GetTickCount64();
        const uint64_t next = (now - startMs) * 60 / 1000 + 1;  // frame n is due at n/60 s, rounded up to a ms
        frame = next;
        const uint64_t due = startMs + (next * 1000 + 59) / 60;
        std::weak_ptr<Core> weak = weak_from_this();
        pending = loop.PostDelayed(static_cast<uint32_t>(due - now), [weak] {
            if (auto core = weak.lock()) core->fire();
        });
    }

    void fire() {
        std::function<void(CADisplayLink&)> cb;
        CADisplayLink* link = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex);
            pending = 0;
            if (invalid || paused) return;
            timestamp = (static_cast<double>(startMs) + frame * kPeriodMs) / 1000.0;
            cb = callback;
            link = owner;
            scheduleLocked();
        }
        if (cb && link) cb(*link);
    }
};

std::shared_ptr<CADisplayLink> CADisplayLink::displayLinkWithCallback(std::function<void(CADisplayLink&)> callback) {
    auto core = std::make_shared<Core>();
    core->callback = std::move(callback);
    std::shared_ptr<CADisplayLink> link(new CADisplayLink(core));
    core->owner = link.get();
    return link;
}

CADisplayLink::~CADisplayLink() { invalidate(); }

bool CADisplayLink::addToMainLoop() {
    std::lock_guard<std::mutex> lock(m_core->mutex);
    if (m_core->invalid) return false;
    if (m_core->started) return true;
    m_core->loop = MainLoop::Main();
    if (!m_core->loop.Alive()) return false;
    m_core->started = true;
    m_core->startMs = WBASELIB::GetTickCount64();
    m_core->scheduleLocked();
    return true;
}

void CADisplayLink::invalidate() {
    std::function<void(CADisplayLink&)> drop;
    {
        std::lock_guard<std::mutex> lock(m_core->mutex);
        m_core->invalid = true;
        m_core->owner = nullptr;
        if (m_core->pending) m_core->loop.CancelTimer(m_core->pending);
        m_core->pending = 0;
        drop = std::move(m_core->callback);
    }
}

void CADisplayLink::setPaused(bool paused) {
    std::lock_guard<std::mutex> lock(m_core->mutex);
    if (m_core->paused == paused) return;
    m_core->paused = paused;
    if (paused) {
        if (m_core->pending) m_core->loop.CancelTimer(m_core->pending);
        m_core->pending = 0;
    } else if (m_core->started) {
        m_core->scheduleLocked();
    }
}

bool CADisplayLink::isPaused() const {
    std::lock_guard<std::mutex> lock(m_core->mutex);
    return m_core->paused;
}

double CADisplayLink::timestamp() const {
    std::lock_guard<std::mutex> lock(m_core->mutex);
    return m_core->timestamp;
}

double CADisplayLink::targetTimestamp() const {
    std::lock_guard<std::mutex> lock(m_core->mutex);
    return m_core->timestamp + 1.0 / 60;
}

}  // namespace zmplatform
