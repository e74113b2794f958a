#include "platform/uikit/Constraints.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "platform/uikit/UIKitBase.h"

namespace zmplatform {

namespace {

uint64_t g_generation = 1;
uint64_t g_solutions = 0;

const char* AttrName(NSLayoutAttribute a) {
    switch (a) {
        case NSLayoutAttribute::Left: return "left";
        case NSLayoutAttribute::Right: return "right";
        case NSLayoutAttribute::Top: return "top";
        case NSLayoutAttribute::Bottom: return "bottom";
        case NSLayoutAttribute::Leading: return "leading";
        case NSLayoutAttribute::Trailing: return "trailing";
        case NSLayoutAttribute::Width: return "width";
        case NSLayoutAttribute::Height: return "height";
        case NSLayoutAttribute::CenterX: return "centerX";
        case NSLayoutAttribute::CenterY: return "centerY";
        default: return "none";
    }
}

bool IsSize(NSLayoutAttribute a) { return a == NSLayoutAttribute::Width || a == NSLayoutAttribute::Height; }

std::string ViewName(const UIView* v) {
    if (!v) return "nil";
    return v->accessibilityIdentifier().empty() ? "view" : "\"" + v->accessibilityIdentifier() + "\"";
}

UIView* CommonAncestor(UIView* a, UIView* b) {
    if (!b) return a ? a->superview() : nullptr;
    for (UIView* v = a; v; v = v->superview()) {
        if (b->isDescendantOfView(v)) return v;
    }
    return nullptr;
}

// A linear expression over the solver's variables.
struct Expr {
    std::vector<std::pair<int, double>> terms;
    double k = 0;

    void add(int var, double c) {
        if (c == 0) return;
        for (auto& t : terms) {
            if (t.first == var) {
                t.second += c;
                return;
            }
        }
        terms.emplace_back(var, c);
    }
    void addExpr(const Expr& e, double scale) {
        if (scale == 0) return;
        for (const auto& t : e.terms) add(t.first, t.second * scale);
        k += e.k * scale;
    }
    void compact() {
        terms.erase(std::remove_if(terms.begin(), terms.end(), [](const auto& t) { return std::fabs(t.second) < 1e-9; }),
                    terms.end());
    }
};

// Equalities solved by elimination: each pivot variable is kept as an expression of the free
// ones; a new equation is reduced against them.
class Elimination {
public:
    enum class Result { Added, Redundant, Conflict };

    int newVar() {
        m_rows.emplace_back();
        m_users.emplace_back();
        return int(m_rows.size()) - 1;
    }

    // e = 0.
    Result add(const Expr& e) {
        Expr r;
        r.k = e.k;
        for (const auto& [v, c] : e.terms) {
            if (m_rows[v]) {
                r.addExpr(*m_rows[v], c);
            } else {
                r.add(v, c);
            }
        }
        r.compact();
        if (r.terms.empty()) return std::fabs(r.k) < 1e-6 ? Result::Redundant : Result::Conflict;
        size_t best = 0;
        for (size_t i = 1; i < r.terms.size(); ++i) {
            if (std::fabs(r.terms[i].second) > std::fabs(r.terms[best].second)) best = i;
        }
        const int p = r.terms[best].first;
        const double cp = r.terms[best].second;
        Expr def;
        for (const auto& [v, c] : r.terms) {
            if (v != p) def.add(v, -c / cp);
        }
        def.k = -r.k / cp;
        // Rows that use p now use its definition.
        std::vector<int> users;
        users.swap(m_users[p]);
        for (int q : users) {
            if (!m_rows[q]) continue;
            Expr& row = *m_rows[q];
            double a = 0;
            for (auto it = row.terms.begin(); it != row.terms.end(); ++it) {
                if (it->first == p) {
                    a = it->second;
                    row.terms.erase(it);
                    break;
                }
            }
            if (a == 0) continue;
            row.addExpr(def, a);
            row.compact();
            for (const auto& t : def.terms) m_users[t.first].push_back(q);
        }
        for (const auto& t : def.terms) m_users[t.first].push_back(p);
        m_rows[p] = std::move(def);
        return Result::Added;
    }

    double value(int v) const {
        if (!m_rows[v]) return 0;
        return m_rows[v]->k;  // every variable is pinned once the defaults are in
    }

    double evaluate(const Expr& e) const {
        double out = e.k;
        for (const auto& [v, c] : e.terms) out += c * value(v);
        return out;
    }

private:
    std::vector<std::optional<Expr>> m_rows;
    std::vector<std::vector<int>> m_users;
};

struct ViewVars {
    int x = -1, y = -1, w = -1, h = -1;
};

class Problem {
public:
    explicit Problem(UIView* root) : m_root(root) {}

    bool laidOut(const UIView* v) const { return v != m_root && !v->translatesAutoresizingMaskIntoConstraints(); }

    const ViewVars& vars(UIView* v) {
        auto it = m_vars.find(v);
        if (it != m_vars.end()) return it->second;
        ViewVars vv;
        vv.x = m_solver.newVar();
        vv.y = m_solver.newVar();
        vv.w = m_solver.newVar();
        vv.h = m_solver.newVar();
        m_order.push_back(v);
        return m_vars.emplace(v, vv).first->second;
    }

    // The position of v's frame origin in root's coordinates (transforms are not applied).
    Expr absX(UIView* v) { return absolute(v, true); }
    Expr absY(UIView* v) { return absolute(v, false); }

    Expr absolute(UIView* v, bool isX) {
        Expr e;
        if (v == m_root) return e;
        if (laidOut(v)) {
            e.add(isX ? vars(v).x : vars(v).y, 1);
            return e;
        }
        UIView* parent = v->superview();
        e = absolute(parent, isX);
        const CGRect f = v->frame();
        e.k += (isX ? f.origin.x : f.origin.y) - (isX ? parent->bounds().origin.x : parent->bounds().origin.y);
        return e;
    }

    Expr length(UIView* v, bool isX) {
        Expr e;
        if (laidOut(v)) {
            e.add(isX ? vars(v).w : vars(v).h, 1);
        } else {
            e.k = isX ? v->bounds().size.width : v->bounds().size.height;
        }
        return e;
    }

    // attribute of v measured in ancestor's coordinates.
    Expr attribute(UIView* v, NSLayoutAttribute a, UIView* ancestor) {
        const bool isX = a == NSLayoutAttribute::Left || a == NSLayoutAttribute::Right ||
                         a == NSLayoutAttribute::Leading || a == NSLayoutAttribute::Trailing ||
                         a == NSLayoutAttribute::Width || a == NSLayoutAttribute::CenterX;
        if (IsSize(a)) return length(v, isX);
        Expr e;
        if (v == ancestor) {
            // The ancestor's own edges in its own coordinates.
            const CGRect b = v->bounds();
            e.k = isX ? b.origin.x : b.origin.y;
        } else {
            e = absolute(v, isX);
            const Expr base = absolute(ancestor, isX);
            e.addExpr(base, -1);
            e.k -= isX ? ancestor->bounds().origin.x : ancestor->bounds().origin.y;
        }
        switch (a) {
            case NSLayoutAttribute::Right:
            case NSLayoutAttribute::Trailing:
            case NSLayoutAttribute::Bottom: e.addExpr(length(v, isX), 1); break;
            case NSLayoutAttribute::CenterX:
            case NSLayoutAttribute::CenterY: e.addExpr(length(v, isX), 0.5); break;
            default: break;
        }
        return e;
    }

    Elimination& solver() { return m_solver; }
    const std::vector<UIView*>& order() const { return m_order; }
    const ViewVars* find(UIView* v) const {
        auto it = m_vars.find(v);
        return it == m_vars.end() ? nullptr : &it->second;
    }

private:
    UIView* m_root;
    Elimination m_solver;
    std::unordered_map<UIView*, ViewVars> m_vars;
    std::vector<UIView*> m_order;
};

void Collect(UIView* v, std::vector<NSLayoutConstraint*>& out, std::vector<UIView*>& views) {
    views.push_back(v);
    for (const auto& c : v->constraints()) out.push_back(c.get());
    for (const auto& s : v->subviews()) Collect(s.get(), out, views);
}

int Depth(const UIView* v) {
    int d = 0;
    for (; v; v = v->superview()) ++d;
    return d;
}

}  // namespace

// Constraints.

NSLayoutConstraint::NSLayoutConstraint(UIView* first, NSLayoutAttribute a1, UIView* second, NSLayoutAttribute a2,
                                       double multiplier, double constant)
    : m_hasSecond(second != nullptr),
      m_a1(a1),
      m_a2(second ? a2 : NSLayoutAttribute::NotAnAttribute),
      m_multiplier(std::isfinite(multiplier) ? multiplier : 1),
      m_constant(std::isfinite(constant) ? constant : 0) {
    if (first) m_first = first->ref();
    if (second) m_second = second->ref();
}

NSLayoutConstraintRef NSLayoutConstraint::constraintWithItem(UIView* first, NSLayoutAttribute a1,
                                                             NSLayoutRelation relation, UIView* second,
                                                             NSLayoutAttribute a2, double multiplier, double constant) {
    if (relation != NSLayoutRelation::Equal) {
        UIKitLog("only equal constraints are laid out; an inequality was refused");
        return nullptr;
    }
    if (!first || a1 == NSLayoutAttribute::NotAnAttribute) {
        UIKitLog("a constraint needs a first view and attribute");
        return nullptr;
    }
    if (!second && !IsSize(a1)) {
        UIKitLog("a constraint on a position needs a second view");
        return nullptr;
    }
    return make<NSLayoutConstraint>(first, a1, second, a2, multiplier, constant);
}

void NSLayoutConstraint::setConstant(double c) {
    UIKitCheckMainThread("NSLayoutConstraint::setConstant");
    if (!std::isfinite(c) || c == m_constant) return;
    m_constant = c;
    LayoutEngine::invalidate();
    if (UIView* f = firstItem()) {
        if (f->superview()) f->superview()->setNeedsLayout();
        UIView::ScheduleCommit();
    }
}

void NSLayoutConstraint::setActive(bool on) {
    auto self = std::static_pointer_cast<NSLayoutConstraint>(shared_from_this());
    if (on) {
        activateConstraints({self});
    } else {
        deactivateConstraints({self});
    }
}

void NSLayoutConstraint::activateConstraints(const std::vector<NSLayoutConstraintRef>& cs) {
    for (const auto& c : cs) {
        if (!c || c->isActive()) continue;
        UIView* first = c->firstItem();
        UIView* second = c->secondItem();
        UIView* host = second ? CommonAncestor(first, second) : first;
        if (!host) {
            UIKitLog("a constraint between views without a common ancestor was not activated: " + c->description());
            continue;
        }
        if (first) first->setTranslatesAutoresizingMaskIntoConstraints(false);
        host->addConstraint(c);
    }
}

void NSLayoutConstraint::deactivateConstraints(const std::vector<NSLayoutConstraintRef>& cs) {
    for (const auto& c : cs) {
        if (c && c->m_installedOn) c->m_installedOn->removeConstraint(c.get());
    }
}

std::string NSLayoutConstraint::description() const {
    char buf[64];
    std::string out = ViewName(firstItem()) + "." + AttrName(m_a1) + " == ";
    if (m_hasSecond) {
        snprintf(buf, sizeof buf, "%g", m_multiplier);
        out += (m_multiplier != 1 ? std::string(buf) + " x " : "") + ViewName(secondItem()) + "." + AttrName(m_a2);
        snprintf(buf, sizeof buf, " + %g", m_constant);
        out += buf;
    } else {
        snprintf(buf, sizeof buf, "%g", m_constant);
        out += buf;
    }
    return out;
}

// The solver.

void LayoutEngine::invalidate() { ++g_generation; }
uint64_t LayoutEngine::solutions() { return g_solutions; }

void LayoutEngine::solve(UIView* root) {
    if (root->m_solvedGen == g_generation) return;
    std::vector<NSLayoutConstraint*> all;
    std::vector<UIView*> views;
    Collect(root, all, views);
    root->m_solvedGen = g_generation;
    if (all.empty()) return;
    ++g_solutions;

    Problem problem(root);
    for (NSLayoutConstraint* c : all) {
        UIView* first = c->firstItem();
        UIView* second = c->secondItem();
        const bool gone = !first || (c->m_hasSecond && !second);
        UIView* ancestor = gone ? nullptr : (second ? CommonAncestor(first, second) : first);
        if (gone || !ancestor || !first->isDescendantOfView(root) || (second && !second->isDescendantOfView(root))) {
            if (!c->m_warned) {
                UIKitLog("a constraint whose views are gone or apart was skipped: " + c->description());
                c->m_warned = true;
            }
            continue;
        }
        Expr e = problem.attribute(first, c->m_a1, ancestor);
        if (second) {
            e.addExpr(problem.attribute(second, c->m_a2, ancestor), -c->m_multiplier);
        }
        e.k -= c->m_constant;
        if (problem.solver().add(e) == Elimination::Result::Conflict) {
            UIKitLog("unable to satisfy the constraints; the views keep their last frames. The conflict: " +
                     c->description());
            root->m_solvedGen = g_generation;
            return;
        }
    }
    // What is left open: sizes from the intrinsic content size or the frame, then positions
    // from the frame.
    const std::vector<UIView*> laid = problem.order();
    for (UIView* v : laid) {
        const ViewVars vv = problem.vars(v);
        const CGSize intrinsic = v->intrinsicContentSize();
        const CGSize own = v->bounds().size;
        Expr w, h;
        w.add(vv.w, 1);
        w.k = -(intrinsic.width >= 0 ? intrinsic.width : own.width);
        h.add(vv.h, 1);
        h.k = -(intrinsic.height >= 0 ? intrinsic.height : own.height);
        problem.solver().add(w);
        problem.solver().add(h);
    }
    for (UIView* v : laid) {
        const ViewVars vv = problem.vars(v);
        UIView* parent = v->superview();
        Expr px = problem.absX(parent), py = problem.absY(parent);
        const CGRect f = v->frame();
        Expr x, y;
        x.add(vv.x, 1);
        x.addExpr(px, -1);
        x.k -= f.origin.x - parent->bounds().origin.x;
        y.add(vv.y, 1);
        y.addExpr(py, -1);
        y.k -= f.origin.y - parent->bounds().origin.y;
        problem.solver().add(x);
        problem.solver().add(y);
    }
    // Frames, parents first.
    std::vector<UIView*> sorted = laid;
    std::stable_sort(sorted.begin(), sorted.end(), [](UIView* a, UIView* b) { return Depth(a) < Depth(b); });
    for (UIView* v : sorted) {
        const ViewVars* vv = problem.find(v);
        UIView* parent = v->superview();
        const double ax = problem.solver().value(vv->x), ay = problem.solver().value(vv->y);
        const double px = problem.solver().evaluate(problem.absX(parent)) - parent->bounds().origin.x;
        const double py = problem.solver().evaluate(problem.absY(parent)) - parent->bounds().origin.y;
        const double w = std::max(0.0, problem.solver().value(vv->w));
        const double h = std::max(0.0, problem.solver().value(vv->h));
        v->m_inSolver = true;
        v->setFrame(CGRectMake(ax - px, ay - py, w, h));
        v->m_inSolver = false;
    }
    root->m_solvedGen = g_generation;
}

// Visual formats.

namespace {

class FormatParser {
public:
    FormatParser(const std::string& f, const std::map<std::string, double>& metrics,
                 const std::map<std::string, UIViewRef>& views)
        : m_f(f), m_metrics(metrics), m_views(views) {}

    std::vector<NSLayoutConstraintRef> parse() {
        std::vector<NSLayoutConstraintRef> out;
        if (m_f.compare(0, 2, "H:") == 0) {
            m_pos = 2;
        } else if (m_f.compare(0, 2, "V:") == 0) {
            m_pos = 2;
            m_vertical = true;
        }
        const NSLayoutAttribute lead = m_vertical ? NSLayoutAttribute::Top : NSLayoutAttribute::Leading;
        const NSLayoutAttribute trail = m_vertical ? NSLayoutAttribute::Bottom : NSLayoutAttribute::Trailing;
        const NSLayoutAttribute size = m_vertical ? NSLayoutAttribute::Height : NSLayoutAttribute::Width;

        bool atSuper = false;     // the last item was the leading "|"
        UIView* last = nullptr;   // the last view
        std::optional<double> gap;  // spacing read since the last item
        bool sawItem = false;
        skip();
        while (m_pos < m_f.size()) {
            const char ch = m_f[m_pos];
            if (ch == '|') {
                ++m_pos;
                if (!sawItem) {
                    atSuper = true;
                } else if (last) {
                    UIView* sv = last->superview();
                    if (!sv) return fail("\"|\" needs the view before it to have a superview");
                    if (gap) out.push_back(make<NSLayoutConstraint>(sv, trail, last, trail, 1, *gap));
                    last = nullptr;
                } else {
                    return fail("\"|\" must follow a view");
                }
                sawItem = true;
                gap.reset();
            } else if (ch == '-') {
                ++m_pos;
                skip();
                if (m_pos < m_f.size() && (m_f[m_pos] == '[' || m_f[m_pos] == '|')) {
                    gap = (atSuper && !last) || m_f[m_pos] == '|' ? 20.0 : 8.0;
                } else {
                    auto v = readValue();
                    if (!v) return fail("a spacing must be a number or a metric");
                    gap = *v;
                    skip();
                    if (m_pos >= m_f.size() || m_f[m_pos] != '-') return fail("a spacing must end with \"-\"");
                    ++m_pos;
                }
            } else if (ch == '[') {
                ++m_pos;
                const std::string name = readName();
                auto it = m_views.find(name);
                if (name.empty() || it == m_views.end() || !it->second) return fail("unknown view \"" + name + "\"");
                UIView* view = it->second.get();
                view->setTranslatesAutoresizingMaskIntoConstraints(false);
                skip();
                if (m_pos < m_f.size() && m_f[m_pos] == '(') {
                    ++m_pos;
                    skip();
                    if (m_f.compare(m_pos, 2, "==") == 0) m_pos += 2;
                    skip();
                    const size_t save = m_pos;
                    const std::string other = readName();
                    auto ov = m_views.find(other);
                    if (!other.empty() && ov != m_views.end() && m_metrics.find(other) == m_metrics.end()) {
                        out.push_back(make<NSLayoutConstraint>(view, size, ov->second.get(), size, 1, 0));
                    } else {
                        m_pos = save;
                        auto v = readValue();
                        if (!v) return fail("a size must be a number, a metric or a view");
                        out.push_back(make<NSLayoutConstraint>(view, size, nullptr, NSLayoutAttribute::NotAnAttribute, 1, *v));
                    }
                    skip();
                    if (m_pos >= m_f.size() || m_f[m_pos] != ')') return fail("a size must end with \")\"");
                    ++m_pos;
                }
                skip();
                if (m_pos >= m_f.size() || m_f[m_pos] != ']') return fail("a view must end with \"]\"");
                ++m_pos;
                if (gap) {
                    if (last) {
                        out.push_back(make<NSLayoutConstraint>(view, lead, last, trail, 1, *gap));
                    } else if (atSuper) {
                        UIView* sv = view->superview();
                        if (!sv) return fail("\"|\" needs the view after it to have a superview");
                        out.push_back(make<NSLayoutConstraint>(view, lead, sv, lead, 1, *gap));
                    }
                } else if (last) {
                    out.push_back(make<NSLayoutConstraint>(view, lead, last, trail, 1, 0));
                } else if (atSuper) {
                    UIView* sv = view->superview();
                    if (!sv) return fail("\"|\" needs the view after it to have a superview");
                    out.push_back(make<NSLayoutConstraint>(view, lead, sv, lead, 1, 0));
                }
                last = view;
                atSuper = false;
                sawItem = true;
                gap.reset();
            } else {
                return fail(std::string("unexpected \"") + ch + "\"");
            }
            skip();
        }
        if (gap) return fail("a spacing must be followed by a view or \"|\"");
        return out;
    }

private:
    std::vector<NSLayoutConstraintRef> fail(const std::string& why) {
        UIKitLog("visual format \"" + m_f + "\" at " + std::to_string(m_pos) + ": " + why);
        return {};
    }
    void skip() {
        while (m_pos < m_f.size() && std::isspace(static_cast<unsigned char>(m_f[m_pos]))) ++m_pos;
    }
    std::string readName() {
        const size_t start = m_pos;
        while (m_pos < m_f.size() && (std::isalnum(static_cast<unsigned char>(m_f[m_pos])) || m_f[m_pos] == '_')) ++m_pos;
        return m_f.substr(start, m_pos - start);
    }
    // A number, a metric, or either in parentheses, with an optional "==" in front.
    std::optional<double> readValue() {
        skip();
        bool paren = false;
        if (m_pos < m_f.size() && m_f[m_pos] == '(') {
            paren = true;
            ++m_pos;
            skip();
        }
        if (m_f.compare(m_pos, 2, "==") == 0) m_pos += 2;
        skip();
        std::optional<double> out;
        if (m_pos < m_f.size() && (std::isdigit(static_cast<unsigned char>(m_f[m_pos])) || m_f[m_pos] == '.' ||
                                   m_f[m_pos] == '-' || m_f[m_pos] == '+')) {
            size_t used = 0;
            try {
                out = std::stod(m_f.substr(m_pos), &used);
            } catch (...) {
                return std::nullopt;
            }
            m_pos += used;
        } else {
            const std::string name = readName();
            auto it = m_metrics.find(name);
            if (name.empty() || it == m_metrics.end()) return std::nullopt;
            out = it->second;
        }
        skip();
        if (paren) {
            if (m_pos >= m_f.size() || m_f[m_pos] != ')') return std::nullopt;
            ++m_pos;
        }
        if (out && !std::isfinite(*out)) return std::nullopt;
        return out;
    }

    const std::string& m_f;
    const std::map<std::string, double>& m_metrics;
    const std::map<std::string, UIViewRef>& m_views;
    size_t m_pos = 0;
    bool m_vertical = false;
};

}  // namespace

std::vector<NSLayoutConstraintRef> NSLayoutConstraint::constraintsWithVisualFormat(
    const std::string& format, const std::map<std::string, double>& metrics, const std::map<std::string, UIViewRef>& views) {
    return FormatParser(format, metrics, views).parse();
}

// The maker.

ConstraintChain& ConstraintChain::equalTo(UIView* view) {
    m_targets.clear();
    m_targets.push_back({view, NSLayoutAttribute::NotAnAttribute, false, 0});
    m_hasTarget = true;
    return *this;
}

ConstraintChain& ConstraintChain::equalTo(ViewAttribute other) {
    m_targets.clear();
    m_targets.push_back({other.view, other.attribute, false, 0});
    m_hasTarget = true;
    return *this;
}

ConstraintChain& ConstraintChain::equalTo(double value) {
    m_targets.clear();
    m_targets.push_back({nullptr, NSLayoutAttribute::NotAnAttribute, true, value});
    m_hasTarget = true;
    return *this;
}

ConstraintChain& ConstraintChain::equalTo(CGSize size) {
    m_targets.clear();
    for (NSLayoutAttribute a : m_attrs) {
        const double v = a == NSLayoutAttribute::Height ? size.height : size.width;
        m_targets.push_back({nullptr, NSLayoutAttribute::NotAnAttribute, true, v});
    }
    m_hasTarget = true;
    return *this;
}

ConstraintChain& ConstraintChain::equalTo(CGPoint offset) {
    m_targets.clear();
    for (NSLayoutAttribute a : m_attrs) {
        const bool vertical = a == NSLayoutAttribute::Top || a == NSLayoutAttribute::Bottom ||
                              a == NSLayoutAttribute::CenterY || a == NSLayoutAttribute::Height;
        m_targets.push_back({nullptr, NSLayoutAttribute::NotAnAttribute, true, vertical ? offset.y : offset.x});
    }
    m_hasTarget = true;
    return *this;
}

ConstraintChain& ConstraintChain::offset(double value) {
    m_constants.assign(m_attrs.size(), 0);
    for (double& c : m_constants) c = value;
    return *this;
}

ConstraintChain& ConstraintChain::insets(const UIEdgeInsets& in) {
    m_constants.assign(m_attrs.size(), 0);
    for (size_t i = 0; i < m_attrs.size(); ++i) {
        switch (m_attrs[i]) {
            case NSLayoutAttribute::Top: m_constants[i] = in.top; break;
            case NSLayoutAttribute::Left:
            case NSLayoutAttribute::Leading: m_constants[i] = in.left; break;
            case NSLayoutAttribute::Bottom: m_constants[i] = -in.bottom; break;
            case NSLayoutAttribute::Right:
            case NSLayoutAttribute::Trailing: m_constants[i] = -in.right; break;
            default: break;
        }
    }
    return *this;
}

ConstraintChain& ConstraintChain::multipliedBy(double m) {
    m_multiplier = std::isfinite(m) ? m : 1;
    return *this;
}

ConstraintChain& ConstraintMaker::chain() {
    m_chains.push_back(std::make_unique<ConstraintChain>());
    return *m_chains.back();
}

std::vector<NSLayoutConstraintRef> ConstraintMaker::install(Mode mode) {
    UIKitCheckMainThread("ConstraintMaker::install");
    std::vector<NSLayoutConstraintRef> out;
    UIView* view = m_view;
    if (mode == Mode::Remake) {
        for (UIView* host = view; host; host = host->superview()) {
            std::vector<NSLayoutConstraintRef> drop;
            for (const auto& c : host->constraints()) {
                if (c->m_made && c->firstItem() == view) drop.push_back(c);
            }
            host->removeConstraints(drop);
        }
    }
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    for (const auto& ch : m_chains) {
        if (!ch->m_hasTarget) {
            UIKitLog("a constraint chain without equalTo was ignored");
            continue;
        }
        for (size_t i = 0; i < ch->m_attrs.size(); ++i) {
            const NSLayoutAttribute a = ch->m_attrs[i];
            const auto& t = ch->m_targets.size() == ch->m_attrs.size() ? ch->m_targets[i] : ch->m_targets.front();
            double constant = i < ch->m_constants.size() ? ch->m_constants[i] : 0;
            UIView* second = t.view;
            NSLayoutAttribute a2 = t.attr == NSLayoutAttribute::NotAnAttribute ? a : t.attr;
            if (t.valueOnly) {
                constant += t.value;
                if (IsSize(a)) {
                    second = nullptr;
                    a2 = NSLayoutAttribute::NotAnAttribute;
                } else {
                    second = view->superview();
                    a2 = a;
                    if (!second) {
                        UIKitLog("a position made from a number needs a superview; ignored");
                        continue;
                    }
                }
            }
            auto c = make<NSLayoutConstraint>(view, a, second, a2, second ? ch->m_multiplier : 1, constant);
            c->m_made = true;
            if (mode == Mode::Update) {
                bool updated = false;
                for (UIView* host = view; host && !updated; host = host->superview()) {
                    for (const auto& old : host->constraints()) {
                        if (old->m_made && old->firstItem() == view && old->m_a1 == a && old->secondItem() == second &&
                            old->m_a2 == c->m_a2 && old->m_multiplier == c->m_multiplier) {
                            old->setConstant(constant);
                            out.push_back(old);
                            ch->m_made.push_back(old);
                            updated = true;
                            break;
                        }
                    }
                }
                if (updated) continue;
            }
            UIView* host = second ? CommonAncestor(view, second) : view;
            if (!host) {
                UIKitLog("a made constraint between views without a common ancestor was ignored: " + c->description());
                continue;
            }
            host->addConstraint(c);
            out.push_back(c);
            ch->m_made.push_back(c);
        }
    }
    return out;
}

std::vector<NSLayoutConstraintRef> UIView::makeConstraints(const std::function<void(ConstraintMaker&)>& block) {
    ConstraintMaker m(this);
    if (block) block(m);
    return m.install(ConstraintMaker::Mode::Make);
}

std::vector<NSLayoutConstraintRef> UIView::updateConstraints(const std::function<void(ConstraintMaker&)>& block) {
    ConstraintMaker m(this);
    if (block) block(m);
    return m.install(ConstraintMaker::Mode::Update);
}

std::vector<NSLayoutConstraintRef> UIView::remakeConstraints(const std::function<void(ConstraintMaker&)>& block) {
    ConstraintMaker m(this);
    if (block) block(m);
    return m.install(ConstraintMaker::Mode::Remake);
}

}  // namespace zmplatform
