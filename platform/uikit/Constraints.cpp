#include "platform/uikit/Constraints.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "platform/uikit/Controls.h"
#include "platform/uikit/LayoutSolver.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/UIKitBase.h"

namespace zmplatform {

using layout::Solver;

namespace {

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

bool IsHorizontal(NSLayoutAttribute a) {
    return a == NSLayoutAttribute::Left || a == NSLayoutAttribute::Right || a == NSLayoutAttribute::Leading ||
           a == NSLayoutAttribute::Trailing || a == NSLayoutAttribute::Width || a == NSLayoutAttribute::CenterX;
}

std::string ViewName(const UIView* v) {
    if (!v) return "nil";
    return v->accessibilityIdentifier().empty() ? "view" : "\"" + v->accessibilityIdentifier() + "\"";
}

std::string GuideName(const UILayoutGuide* g) {
    return std::string(g->kind() == UILayoutGuide::Kind::Content ? "contentLayoutGuide" : "frameLayoutGuide") +
           " of " + ViewName(g->owningView());
}

UIView* CommonAncestor(UIView* a, UIView* b) {
    if (!b) return a ? a->superview() : nullptr;
    for (UIView* v = a; v; v = v->superview()) {
        if (b->isDescendantOfView(v)) return v;
    }
    return nullptr;
}

UIView* NodeOf(const LayoutItem& item) { return item.view ? item.view : item.guide ? item.guide->owningView() : nullptr; }

UIView* TopOf(UIView* v) {
    while (v->superview()) v = v->superview();
    return v;
}

int Depth(const UIView* v) {
    int d = 0;
    for (; v; v = v->superview()) ++d;
    return d;
}

// Priorities as weights: each step of 125 is ten times as strong, so 750 outweighs 250 ten
// thousand times over; 1000 is required and never a weight (an intrinsic size held at 1000
// holds as 999: only required constraints outweigh it).
double PriorityWeight(float p) { return std::pow(10.0, std::min(p, 999.0f) / 125.0); }
// What the constraints leave open keeps the frame it had: weaker than any priority, a size
// firmer than a position (a view pinned by one edge keeps its size and moves).
constexpr double kStayWeight = 1e-3;
constexpr double kSizeStayWeight = 2e-3;

// Constants and multipliers a layout can mean: beyond a million points the solver's sums
// would lose the small numbers next to them.
bool SaneNumber(double v) { return std::isfinite(v) && std::fabs(v) <= 1e6; }

float ClampPriority(float p, const char* what) {
    if (std::isfinite(p) && p >= 1 && p <= 1000) return p;
    UIKitLog(std::string("a priority outside 1...1000 was clamped (") + what + ")");
    return std::isfinite(p) ? std::clamp(p, 1.0f, 1000.0f) : 1000.0f;
}

// Solver values carry rounding noise; a value within a millionth of a 1/64 point is that.
double Snap(double v) {
    const double r = std::round(v * 64) / 64;
    return std::fabs(r - v) < 1e-6 ? r : v;
}

template <class T>
void EraseOne(std::vector<T>& v, const T& x) {
    auto it = std::find(v.begin(), v.end(), x);
    if (it != v.end()) v.erase(it);
}

template <class T>
void AddOnce(std::vector<T>& v, const T& x) {
    if (std::find(v.begin(), v.end(), x) == v.end()) v.push_back(x);
}

}  // namespace

// The engine's state: one tree (a solver and what is in it) per root that is laid out.
//
// A constraint in a tree holds a reference on the records of the views its expression reads.
// A view laid out by constraints has four variables (its frame in its superview) with weak
// stays at its frame, and its intrinsic size as hugging and compression resistance; a view
// that is not contributes its frame and bounds origin as numbers, and the constraints that
// read them are added again when they change. Changes are queued (pending constraints,
// views whose intrinsic size changed) and taken at the tree's next solve.
struct LayoutEngineAccess {
    struct Tree;

    struct ViewRec {
        std::weak_ptr<UIView> weak;
        UIView* view = nullptr;
        bool laidOut = false;
        Solver::Var x = 0, y = 0, w = 0, h = 0;
        Solver::Handle stay[4] = {};
        Solver::Handle intrinsic[2][2] = {};  // [axis][hugging, compression]
        double intrinsicUsed[2] = {-1, -1};
        float intrinsicPriority[2][2] = {};
        bool content = false;
        Solver::Var cw = 0, ch = 0;
        Solver::Handle contentStay[2] = {};
        CGRect frame;     // as last read or set
        CGPoint origin;   // bounds origin as last read
        CGSize contentApplied{-1, -1};  // the content size last set
        double wrapWidth = -1;  // a multi-line label's width its height was measured at
        std::vector<NSLayoutConstraint*> users, frameUsers, originUsers;
    };

    struct ConsRec {
        std::weak_ptr<NSLayoutConstraint> weak;
        Solver::Handle handle = 0;
        bool required = false;  // as it went into the solver
        double constantUsed = 0;
        std::vector<UIView*> uses;
        std::vector<UIView*> vars;  // those of uses whose variables it reads (not only numbers)
    };

    // A constraint left out for contradicting required ones, with the views whose variables
    // its expression read (only compared, never followed).
    struct BrokenRec {
        std::weak_ptr<NSLayoutConstraint> weak;
        std::vector<UIView*> uses;
        std::vector<std::pair<UIView*, CGSize>> numbers;  // views it read as numbers, their sizes then
    };

    struct Tree {
        std::weak_ptr<UIView> rootWeak;
        UIView* root = nullptr;
        std::unique_ptr<Solver> solver = std::make_unique<Solver>();
        std::unordered_map<UIView*, ViewRec> views;
        std::unordered_map<NSLayoutConstraint*, ConsRec> cons;
        std::vector<BrokenRec> broken;
        std::vector<std::weak_ptr<UIView>> intrinsicDirty;
        std::vector<std::weak_ptr<UIView>> fresh;  // records still without intrinsic sizes and stays
        std::vector<std::weak_ptr<NSLayoutConstraint>> constantChanged;
        bool changed = false;
        bool rebuild = false;
        std::vector<std::pair<int, std::weak_ptr<UIView>>> order;  // laid out views, parents first
        bool orderStale = true;
        int busy = 0;         // solves of it under way (a frame observer may start another)
        bool orphan = false;  // dissolved while busy: dropped when the last solve ends
    };

    struct State {
        std::unordered_map<UIView*, std::unique_ptr<Tree>> trees;
        std::unordered_map<UIView*, Tree*> viewTree;
        std::vector<std::weak_ptr<NSLayoutConstraint>> pending;
        uint64_t seq = 0;
        uint64_t solutions = 0;
        LayoutEngine::Work retired;
        uint64_t framesSet = 0, rebuilds = 0;
    };
    // Never destroyed: views that die at exit still tell the engine.
    static State& S() {
        static State* s = new State;
        return *s;
    }

    static Tree* TreeOf(const NSLayoutConstraint* c) { return static_cast<Tree*>(c->m_tree); }

    static void Retire(Tree& t) {
        const auto& st = t.solver->stats();
        auto& r = S().retired;
        r.adds += st.adds;
        r.removes += st.removes;
        r.suggestions += st.suggestions;
        r.pivots += st.pivots;
    }

    static void Pend(NSLayoutConstraint* c) {
        if (c->m_pending) return;
        c->m_pending = true;
        S().pending.push_back(std::static_pointer_cast<NSLayoutConstraint>(c->shared_from_this()));
    }

    // Variables and stays for a view that constraints lay out.
    static ViewRec& Use(Tree& t, UIView* v, NSLayoutConstraint* c, ConsRec& cr) {
        auto [it, fresh] = t.views.try_emplace(v);
        ViewRec& r = it->second;
        if (fresh) {
            r.weak = v->ref();
            r.view = v;
            r.frame = v->frame();
            r.origin = v->bounds().origin;
            r.laidOut = v != t.root && !v->translatesAutoresizingMaskIntoConstraints();
            S().viewTree[v] = &t;
            t.orderStale = true;
            if (r.laidOut) {
                Solver& s = *t.solver;
                r.x = s.newVariable();
                r.y = s.newVariable();
                r.w = s.newVariable();
                r.h = s.newVariable();
                // Intrinsic sizes and stays come after the constraints being added: the
                // variables then enter the tableau through those (cheap), not through rows
                // the later constraints would have to pivot out of.
                t.fresh.push_back(r.weak);
            }
        }
        if (std::find(cr.uses.begin(), cr.uses.end(), v) == cr.uses.end()) {
            cr.uses.push_back(v);
            r.users.push_back(c);
        }
        return r;
    }

    static void Settle(Tree& t) {
        std::vector<std::weak_ptr<UIView>> fresh;
        fresh.swap(t.fresh);
        std::vector<ViewRec*> recs;
        for (const auto& w : fresh) {
            auto v = w.lock();
            if (!v) continue;
            auto it = t.views.find(v.get());
            if (it != t.views.end() && it->second.laidOut && !it->second.stay[0]) recs.push_back(&it->second);
        }
        for (ViewRec* r : recs) SetIntrinsic(t, *r);
        Solver& s = *t.solver;
        for (ViewRec* r : recs) {
            r->stay[0] = s.addEdit(r->x, kStayWeight, r->frame.origin.x);
            r->stay[1] = s.addEdit(r->y, kStayWeight, r->frame.origin.y);
            r->stay[2] = s.addEdit(r->w, kSizeStayWeight, r->frame.size.width);
            r->stay[3] = s.addEdit(r->h, kSizeStayWeight, r->frame.size.height);
        }
    }

    static void EnsureContent(Tree& t, ViewRec& r) {
        if (r.content) return;
        auto* sv = dynamic_cast<UIScrollView*>(r.view);
        const CGSize size = sv ? sv->contentSize() : CGSizeZero;
        r.content = true;
        t.orderStale = true;
        r.contentApplied = size;
        r.cw = t.solver->newVariable();
        r.ch = t.solver->newVariable();
        r.contentStay[0] = t.solver->addEdit(r.cw, kSizeStayWeight, size.width);
        r.contentStay[1] = t.solver->addEdit(r.ch, kSizeStayWeight, size.height);
    }

    // Hugging (not larger) and compression resistance (not smaller) per axis; a new size with
    // the same priorities moves the constants in place.
    static void SetIntrinsic(Tree& t, ViewRec& r) {
        Solver& s = *t.solver;
        CGSize size = r.view->intrinsicContentSize();
        auto* label = dynamic_cast<UILabel*>(r.view);
        if (label && label->numberOfLines() != 1 && label->preferredMaxLayoutWidth() <= 0 && r.wrapWidth > 0 &&
            size.height >= 0) {
            size.height = label->sizeThatFits({r.wrapWidth, 0}).height;
        }
        const double dims[2] = {size.width, size.height};
        const Solver::Var vars[2] = {r.w, r.h};
        for (int axis = 0; axis < 2; ++axis) {
            const auto ax = static_cast<UILayoutConstraintAxis>(axis);
            const float priorities[2] = {r.view->contentHuggingPriorityForAxis(ax),
                                         r.view->contentCompressionResistancePriorityForAxis(ax)};
            Solver::Handle* h = r.intrinsic[axis];
            const double old = r.intrinsicUsed[axis];
            if (h[0] && h[1] && dims[axis] >= 0 && priorities[0] == r.intrinsicPriority[axis][0] &&
                priorities[1] == r.intrinsicPriority[axis][1]) {
                if (dims[axis] == old) continue;
                if (s.shiftConstant(h[0], old - dims[axis]) && s.shiftConstant(h[1], old - dims[axis])) {
                    r.intrinsicUsed[axis] = dims[axis];
                    t.changed = true;
                    continue;
                }
                if (s.broken()) return;
            }
            for (int k = 0; k < 2; ++k) {
                if (h[k]) s.remove(h[k]);
                h[k] = 0;
            }
            r.intrinsicUsed[axis] = dims[axis];
            if (dims[axis] < 0) continue;
            for (int k = 0; k < 2; ++k) {
                r.intrinsicPriority[axis][k] = priorities[k];
                s.add({{vars[axis], 1}}, -dims[axis],
                      k == 0 ? layout::Relation::LessOrEqual : layout::Relation::GreaterOrEqual,
                      PriorityWeight(priorities[k]), &h[k]);
            }
        }
        t.changed = true;
    }

    static void UnmapView(Tree& t, UIView* v) {
        auto it = S().viewTree.find(v);
        if (it != S().viewTree.end() && it->second == &t) S().viewTree.erase(it);
    }

    static void DropRec(Tree& t, std::unordered_map<UIView*, ViewRec>::iterator it) {
        ViewRec& r = it->second;
        Solver& s = *t.solver;
        for (Solver::Handle h : r.stay) s.remove(h);
        for (auto& axis : r.intrinsic) {
            for (Solver::Handle h : axis) s.remove(h);
        }
        for (Solver::Handle h : r.contentStay) s.remove(h);
        UnmapView(t, r.view);
        t.views.erase(it);
        t.changed = true;
        t.orderStale = true;
    }

    static void Unuse(Tree& t, UIView* v, NSLayoutConstraint* c) {
        auto it = t.views.find(v);
        if (it == t.views.end()) return;
        ViewRec& r = it->second;
        EraseOne(r.users, c);
        EraseOne(r.frameUsers, c);
        EraseOne(r.originUsers, c);
        if (r.users.empty()) DropRec(t, it);
    }

    // Takes c out of its tree's solver.
    static void Forget(Tree& t, NSLayoutConstraint* c) {
        c->m_tree = nullptr;
        auto it = t.cons.find(c);
        if (it == t.cons.end()) return;
        ConsRec rec = std::move(it->second);
        t.cons.erase(it);
        if (rec.handle) t.solver->remove(rec.handle);
        for (UIView* v : rec.uses) Unuse(t, v, c);
        t.changed = true;
    }

    // retry: what it may have contradicted gets another chance (not when it is only taken
    // out to be added again with new numbers from a frame: a scroll step must not retry).
    // Only a required constraint can have stood in a broken one's way, and only one its
    // variables are linked to (through the constraints in the solver): the others stay out,
    // as retrying one that still contradicts costs the window a rebuild.
    static void Detach(NSLayoutConstraint* c, bool retry = true) {
        Tree* t = TreeOf(c);
        if (!t) return;
        std::vector<UIView*> from;
        bool required = false;
        if (auto it = t->cons.find(c); it != t->cons.end()) {
            from = it->second.vars;
            required = it->second.required;
        }
        Forget(*t, c);
        if (!retry || !required || t->broken.empty()) return;
        const std::unordered_set<UIView*> linked = Linked(*t, from);
        size_t keep = 0;
        for (size_t i = 0; i < t->broken.size(); ++i) {
            BrokenRec& br = t->broken[i];
            auto b = br.weak.lock();
            if (!b) continue;
            const bool touches = std::any_of(br.uses.begin(), br.uses.end(), [&](UIView* v) { return linked.count(v); });
            if (touches) {
                b->m_broken = false;
                Pend(b.get());
            } else {
                if (keep != i) t->broken[keep] = std::move(br);
                ++keep;
            }
        }
        t->broken.resize(keep);
    }

    // Whether a required constraint installed after c is in t and linked to c's variables.
    static bool LaterLinked(Tree& t, NSLayoutConstraint* c, const std::vector<UIView*>& vars) {
        for (UIView* v : Linked(t, vars)) {
            auto r = t.views.find(v);
            if (r == t.views.end()) continue;
            for (NSLayoutConstraint* u : r->second.users) {
                auto cr = t.cons.find(u);
                if (cr != t.cons.end() && cr->second.required && u->m_seq > c->m_seq) return true;
            }
        }
        return false;
    }

    // The views whose variables the constraints in t link to those of from's views.
    static std::unordered_set<UIView*> Linked(Tree& t, const std::vector<UIView*>& from) {
        std::unordered_set<UIView*> seen(from.begin(), from.end());
        std::unordered_set<NSLayoutConstraint*> walked;
        std::vector<UIView*> queue(from.begin(), from.end());
        while (!queue.empty()) {
            UIView* v = queue.back();
            queue.pop_back();
            auto r = t.views.find(v);
            if (r == t.views.end()) continue;
            for (NSLayoutConstraint* u : r->second.users) {
                auto cr = t.cons.find(u);
                // One that reads v only as a number links nothing through it.
                if (cr == t.cons.end() || std::find(cr->second.vars.begin(), cr->second.vars.end(), v) == cr->second.vars.end()) continue;
                if (!walked.insert(u).second) continue;
                for (UIView* w : cr->second.vars) {
                    if (seen.insert(w).second) queue.push_back(w);
                }
            }
        }
        return seen;
    }

    static void Repend(NSLayoutConstraint* c, bool retry = true) {
        Detach(c, retry);
        Pend(c);
    }

    // Builds first - multiplier x second - constant, measured in the common ancestor.
    struct Builder {
        Tree& t;
        NSLayoutConstraint* c;
        ConsRec& cr;
        std::vector<Solver::Term> terms;
        double k = 0;

        ViewRec& use(UIView* v) { return Use(t, v, c, cr); }
        // A view's own variable where constraints lay it out, else its frame's number.
        void frameTerm(UIView* v, ViewRec& r, Solver::Var var, double frameValue, double s) {
            if (r.laidOut) {
                terms.push_back({var, s});
                AddOnce(cr.vars, v);
            } else {
                k += s * frameValue;
                AddOnce(r.frameUsers, c);
            }
        }
        void origin(UIView* v, bool isX, double s) {
            ViewRec& r = use(v);
            frameTerm(v, r, isX ? r.x : r.y, isX ? r.frame.origin.x : r.frame.origin.y, s);
        }
        void length(UIView* v, bool isX, double s) {
            ViewRec& r = use(v);
            frameTerm(v, r, isX ? r.w : r.h, isX ? r.frame.size.width : r.frame.size.height, s);
        }
        void boundsOrigin(UIView* v, bool isX, double s) {
            ViewRec& r = use(v);
            k += s * (isX ? r.origin.x : r.origin.y);
            AddOnce(r.originUsers, c);
        }
        void contentLength(UIView* v, bool isX, double s) {
            ViewRec& r = use(v);
            EnsureContent(t, r);
            terms.push_back({isX ? r.cw : r.ch, s});
            AddOnce(cr.vars, v);
        }
        // The leading (top) edge of item in A's coordinates: its origin, then each view up to
        // A shifts it by its own origin less its bounds origin.
        void position(const LayoutItem& item, bool isX, UIView* A, double s) {
            UIView* p;
            if (item.view) {
                origin(item.view, isX, s);
                p = item.view->superview();
            } else {
                UIView* owner = item.guide->owningView();
                if (item.guide->kind() == UILayoutGuide::Kind::Content) {
                    p = owner;
                } else if (owner == A) {
                    boundsOrigin(owner, isX, s);
                    p = owner;
                } else {
                    origin(owner, isX, s);
                    p = owner->superview();
                }
            }
            for (; p && p != A; p = p->superview()) {
                origin(p, isX, s);
                boundsOrigin(p, isX, -s);
            }
        }
        void itemLength(const LayoutItem& item, bool isX, double s) {
            if (item.view) {
                length(item.view, isX, s);
            } else if (item.guide->kind() == UILayoutGuide::Kind::Content) {
                contentLength(item.guide->owningView(), isX, s);
            } else {
                length(item.guide->owningView(), isX, s);
            }
        }
        void attribute(const LayoutItem& item, NSLayoutAttribute a, UIView* A, double s) {
            const bool isX = IsHorizontal(a);
            if (IsSize(a)) {
                itemLength(item, isX, s);
                return;
            }
            double part = 0;
            switch (a) {
                case NSLayoutAttribute::Right:
                case NSLayoutAttribute::Trailing:
                case NSLayoutAttribute::Bottom: part = 1; break;
                case NSLayoutAttribute::CenterX:
                case NSLayoutAttribute::CenterY: part = 0.5; break;
                default: break;
            }
            if (item.view && item.view == A) {
                // The ancestor's own edges: a scroll view's are its content's.
                if (dynamic_cast<UIScrollView*>(A)) {
                    if (part != 0) contentLength(A, isX, s * part);
                } else {
                    boundsOrigin(A, isX, s);
                    if (part != 0) length(A, isX, s * part);
                }
                return;
            }
            position(item, isX, A, s);
            if (part != 0) itemLength(item, isX, s * part);
        }
    };

    static LayoutItem FirstOf(const NSLayoutConstraint* c) {
        LayoutItem i;
        i.view = c->firstItem();
        if (!i.view) i.guide = c->firstGuide();
        return i;
    }
    static LayoutItem SecondOf(const NSLayoutConstraint* c) {
        LayoutItem i;
        i.view = c->secondItem();
        if (!i.view) i.guide = c->secondGuide();
        return i;
    }

    static void Add(Tree& t, NSLayoutConstraint* c) {
        const bool reread = c->m_reread;
        c->m_reread = false;
        const LayoutItem first = FirstOf(c), second = SecondOf(c);
        UIView* n1 = NodeOf(first);
        UIView* n2 = NodeOf(second);
        const bool gone = !n1 || (c->m_hasSecond && !n2);
        UIView* A = gone ? nullptr : n2 ? CommonAncestor(n1, n2) : n1;
        if (gone || !A || !n1->isDescendantOfView(t.root) || (n2 && !n2->isDescendantOfView(t.root))) {
            if (!c->m_warned) {
                UIKitLog("a constraint whose views are gone or apart was skipped: " + c->description());
                c->m_warned = true;
            }
            return;
        }
        ConsRec& cr = t.cons[c];
        cr.weak = std::static_pointer_cast<NSLayoutConstraint>(c->shared_from_this());
        c->m_tree = &t;
        Builder b{t, c, cr, {}, 0};
        b.attribute(first, c->m_a1, A, 1);
        if (n2) b.attribute(second, c->m_a2, A, -c->m_multiplier);
        b.k -= c->m_constant;
        const layout::Relation rel = c->m_relation == NSLayoutRelation::Equal ? layout::Relation::Equal
                                     : c->m_relation == NSLayoutRelation::LessThanOrEqual
                                         ? layout::Relation::LessOrEqual
                                         : layout::Relation::GreaterOrEqual;
        const double strength = c->m_priority >= 1000 ? layout::kRequired : PriorityWeight(c->m_priority);
        Solver::Handle h = 0;
        const Solver::Result result = t.solver->add(b.terms, b.k, rel, strength, &h);
        if (result == Solver::Result::Added) {
            cr.handle = h;
            cr.required = strength >= layout::kRequired;
            cr.constantUsed = c->m_constant;
            t.changed = true;
            return;
        }
        if (result == Solver::Result::Failed) {
            // Not this constraint's fault: the tableau is built again, this one with the rest.
            Forget(t, c);
            Pend(c);
            t.rebuild = true;
            return;
        }
        // Contradicts the required constraints already in. Added again for a new size it reads
        // (a window that turned), it is not the later one if a later one it is linked to is
        // in: the solver is built again in installation order, so that a size always gets
        // the layout it got the first time. Otherwise this one, the later or the one just
        // changed, is broken.
        if (reread && !t.solver->broken() && LaterLinked(t, c, cr.vars)) {
            Forget(t, c);
            Pend(c);
            t.rebuild = true;
            return;
        }
        std::vector<UIView*> uses = cr.vars;
        std::vector<std::pair<UIView*, CGSize>> numbers;
        for (UIView* v : cr.uses) {
            auto r = t.views.find(v);
            if (r != t.views.end() && std::find(uses.begin(), uses.end(), v) == uses.end()) {
                numbers.emplace_back(v, r->second.frame.size);
            }
        }
        Forget(t, c);
        c->m_broken = true;
        // One record a constraint (one switched off and on while it contradicts comes back).
        t.broken.erase(std::remove_if(t.broken.begin(), t.broken.end(),
                                      [&](const BrokenRec& br) {
                                          auto b = br.weak.lock();
                                          return !b || b.get() == c;
                                      }),
                       t.broken.end());
        t.broken.push_back(
            {std::static_pointer_cast<NSLayoutConstraint>(c->shared_from_this()), std::move(uses), std::move(numbers)});
        if (!c->m_warned) {
            UIKitLog("unable to satisfy the constraints; the later one is broken (left out): " + c->description());
            c->m_warned = true;
        }
        if (t.solver->broken()) t.rebuild = true;
    }

    // Everything of t goes back to the queue; the solver starts empty.
    static void Clear(Tree& t) {
        Retire(t);
        for (auto& [c, cr] : t.cons) {
            if (auto sc = cr.weak.lock()) {
                sc->m_tree = nullptr;
                Pend(sc.get());
            }
        }
        t.cons.clear();
        for (auto& [v, r] : t.views) UnmapView(t, v);
        t.views.clear();
        t.orderStale = true;
        t.fresh.clear();
        t.constantChanged.clear();
        t.solver = std::make_unique<Solver>();
        t.changed = true;
    }

    static void Dissolve(std::unordered_map<UIView*, std::unique_ptr<Tree>>::iterator it) {
        Tree& t = *it->second;
        Clear(t);
        for (auto& br : t.broken) {
            if (auto b = br.weak.lock()) {
                b->m_broken = false;
                Pend(b.get());
            }
        }
        t.broken.clear();
        if (t.busy) {
            t.orphan = true;
            return;
        }
        S().trees.erase(it);
    }

    static void PurgeDead() {
        auto& trees = S().trees;
        for (auto it = trees.begin(); it != trees.end();) {
            if (it->second->rootWeak.expired()) {
                auto dead = it++;
                Dissolve(dead);
            } else {
                ++it;
            }
        }
    }

    // Pending constraints whose host is in root's tree, in installation order.
    static std::vector<NSLayoutConstraintRef> TakePending(UIView* root) {
        std::vector<NSLayoutConstraintRef> mine;
        auto& pending = S().pending;
        size_t keep = 0;
        for (size_t i = 0; i < pending.size(); ++i) {
            auto c = pending[i].lock();
            if (!c) continue;
            if (!c->m_installedOn) {
                c->m_pending = false;
                continue;
            }
            if (TopOf(c->m_installedOn) == root) {
                c->m_pending = false;
                mine.push_back(std::move(c));
                continue;
            }
            pending[keep++] = pending[i];
        }
        pending.resize(keep);
        std::stable_sort(mine.begin(), mine.end(),
                         [](const NSLayoutConstraintRef& a, const NSLayoutConstraintRef& b) { return a->m_seq < b->m_seq; });
        return mine;
    }

    static void SetFrameQuietly(UIView* v, const CGRect& f) {
        v->m_inSolver = true;
        v->setFrame(f);
        v->m_inSolver = false;
    }

    // Sets the frames (parents first) and content sizes the solution gives; a multi-line
    // label then measures its text at its width, and the tree is solved again if it must be.
    static void Apply(Tree& t) {
        // Frame observers run inside setFrame and may change views, constraints and this very
        // tree (even solve it again): records are looked up afresh for every view.
        for (int round = 0; round < 4; ++round) {
            if (t.orderStale) {
                t.order.clear();
                for (auto& [v, r] : t.views) {
                    if ((r.laidOut || r.content) && !r.weak.expired()) t.order.emplace_back(Depth(v), r.weak);
                }
                std::sort(t.order.begin(), t.order.end(), [](const auto& x, const auto& y) {
                    return x.first != y.first ? x.first < y.first : x.second.lock().get() < y.second.lock().get();
                });
                t.orderStale = false;
            }
            const std::vector<std::pair<int, std::weak_ptr<UIView>>> order = t.order;
            bool again = false;
            for (const auto& [depth, weak] : order) {
                const UIViewRef v = weak.lock();
                if (!v) continue;
                auto it = t.views.find(v.get());
                if (it == t.views.end()) continue;
                ViewRec& r = it->second;
                if (r.laidOut) {
                    const Solver& s = *t.solver;
                    const CGRect f = CGRectMake(Snap(s.value(r.x)), Snap(s.value(r.y)),
                                                std::max(0.0, Snap(s.value(r.w))), std::max(0.0, Snap(s.value(r.h))));
                    if (f != v->frame()) {
                        ++S().framesSet;
                        SetFrameQuietly(v.get(), f);
                    }
                    it = t.views.find(v.get());
                    if (it == t.views.end()) continue;
                    it->second.frame = v->frame();
                }
                if (it->second.content) {
                    if (auto* sv = dynamic_cast<UIScrollView*>(v.get())) {
                        ViewRec& c = it->second;
                        // A content size set by others since is what the open parts keep.
                        if (sv->contentSize() != c.contentApplied) {
                            t.solver->suggest(c.contentStay[0], sv->contentSize().width);
                            t.solver->suggest(c.contentStay[1], sv->contentSize().height);
                        }
                        const CGSize size{std::max(0.0, Snap(t.solver->value(c.cw))),
                                          std::max(0.0, Snap(t.solver->value(c.ch)))};
                        c.contentApplied = size;
                        if (size != sv->contentSize()) sv->setContentSize(size);
                    }
                }
            }
            for (const auto& [depth, weak] : order) {
                const UIViewRef v = weak.lock();
                auto* label = dynamic_cast<UILabel*>(v.get());
                if (!label || label->numberOfLines() == 1 || label->preferredMaxLayoutWidth() > 0) continue;
                auto it = t.views.find(v.get());
                if (it == t.views.end() || !it->second.laidOut) continue;
                ViewRec& r = it->second;
                const double w = v->frame().size.width;
                if (std::fabs(w - r.wrapWidth) < 0.5) continue;
                r.wrapWidth = w;
                const double h = w > 0 ? label->sizeThatFits({w, 0}).height : r.intrinsicUsed[1];
                if (h != r.intrinsicUsed[1]) {
                    SetIntrinsic(t, r);
                    again = true;
                }
            }
            if (!again) break;
        }
        t.changed = false;
    }

    static void Solve(UIView* root, int depth = 0) {
        PurgeDead();
        auto& slot = S().trees[root];
        if (!slot) {
            slot = std::make_unique<Tree>();
            slot->rootWeak = root->ref();
            slot->root = root;
        }
        Tree& t = *slot;
        ++t.busy;
        for (int round = 0;; ++round) {
            if (t.rebuild) {
                t.rebuild = false;
                ++S().rebuilds;
                Clear(t);
            }
            // New constants go into the tableau in place.
            std::vector<std::weak_ptr<NSLayoutConstraint>> shifted;
            shifted.swap(t.constantChanged);
            for (const auto& w : shifted) {
                auto c = w.lock();
                if (!c || TreeOf(c.get()) != &t) continue;
                auto it = t.cons.find(c.get());
                if (it == t.cons.end() || !it->second.handle) continue;
                if (t.solver->shiftConstant(it->second.handle, it->second.constantUsed - c->m_constant)) {
                    it->second.constantUsed = c->m_constant;
                    t.changed = true;
                } else if (t.solver->broken()) {
                    t.rebuild = true;
                    break;
                } else {
                    Repend(c.get());
                }
            }
            if (t.rebuild && round < 16) continue;
            const std::vector<NSLayoutConstraintRef> batch = TakePending(root);
            for (size_t i = 0; i < batch.size(); ++i) {
                if (t.rebuild) {
                    Pend(batch[i].get());  // taken again after the rebuild
                } else if (!batch[i]->m_tree) {
                    Add(t, batch[i].get());
                }
            }
            if (!t.rebuild) break;
            if (round == 16) {
                UIKitLog("the constraint solver could not recover; layout stays as it is");
                t.rebuild = false;
                break;
            }
        }
        Settle(t);
        std::vector<std::weak_ptr<UIView>> dirty;
        dirty.swap(t.intrinsicDirty);
        for (const auto& w : dirty) {
            auto v = w.lock();
            if (!v) continue;
            auto it = t.views.find(v.get());
            if (it != t.views.end() && it->second.laidOut) SetIntrinsic(t, it->second);
        }
        if (t.solver->broken()) {
            // An internal failure: the tableau is built again from the constraints.
            t.rebuild = true;
            --t.busy;
            if (depth < 2) return Solve(root, depth + 1);
            UIKitLog("the constraint solver could not recover; layout stays as it is");
            return;
        }
        if (t.changed) {
            ++S().solutions;
            Apply(t);
        }
        --t.busy;
        if (t.orphan && t.busy == 0) {
            auto it = S().trees.find(root);
            if (it != S().trees.end() && it->second.get() == &t) S().trees.erase(it);
        }
    }

    static ViewRec* RecOf(UIView* v, Tree** tree) {
        auto it = S().viewTree.find(v);
        if (it == S().viewTree.end()) return nullptr;
        auto r = it->second->views.find(v);
        // A record of a view that died at this address is not this view's.
        if (r == it->second->views.end() || r->second.weak.expired()) return nullptr;
        *tree = it->second;
        return &r->second;
    }

    // A broken constraint that read v's frame as a number may hold at v's new size (a window
    // that turned, a container given a new size): it is tried again. A move alone (a view
    // animated across the screen) retries nothing.
    static void RetryReaders(UIView* v) {
        bool any = false;
        for (const auto& [root, tree] : S().trees) any = any || !tree->broken.empty();
        if (!any) return;
        auto it = S().trees.find(TopOf(v));
        Tree* t = it == S().trees.end() ? nullptr : it->second.get();
        if (!t || t->broken.empty()) return;
        size_t keep = 0;
        for (size_t i = 0; i < t->broken.size(); ++i) {
            BrokenRec& br = t->broken[i];
            auto b = br.weak.lock();
            if (!b) continue;
            auto n = std::find_if(br.numbers.begin(), br.numbers.end(), [&](const auto& p) { return p.first == v; });
            if (n != br.numbers.end() && n->second != v->frame().size) {
                b->m_broken = false;
                Pend(b.get());
            } else {
                if (keep != i) t->broken[keep] = std::move(br);
                ++keep;
            }
        }
        t->broken.resize(keep);
    }

    static void GeometryChanged(UIView* v) {
        Tree* t = nullptr;
        ViewRec* r = RecOf(v, &t);
        if (!r || !r->laidOut) RetryReaders(v);
        if (!r) return;
        const CGRect f = v->frame();
        const CGPoint o = v->bounds().origin;
        std::vector<NSLayoutConstraint*> again, resized;
        if (o != r->origin) {
            r->origin = o;
            again = r->originUsers;
        }
        if (f != r->frame) {
            const bool sized = f.size != r->frame.size;
            r->frame = f;
            if (r->laidOut) {
                Solver& s = *t->solver;
                s.suggest(r->stay[0], f.origin.x);
                s.suggest(r->stay[1], f.origin.y);
                s.suggest(r->stay[2], f.size.width);
                s.suggest(r->stay[3], f.size.height);
                t->changed = true;
            } else if (sized) {
                resized = r->frameUsers;
            } else {
                again.insert(again.end(), r->frameUsers.begin(), r->frameUsers.end());
            }
        }
        // A frame that changed may free a broken constraint linked to its readers; a scroll
        // step (a bounds origin) retries nothing.
        for (NSLayoutConstraint* c : resized) {
            EraseOne(again, c);
            c->m_reread = true;
            Repend(c, true);  // may drop r
        }
        for (NSLayoutConstraint* c : again) Repend(c, false);
    }

    static void IntrinsicChanged(UIView* v) {
        Tree* t = nullptr;
        ViewRec* r = RecOf(v, &t);
        if (r && r->laidOut) t->intrinsicDirty.push_back(r->weak);
    }

    static void MaskChanged(UIView* v) {
        Tree* t = nullptr;
        ViewRec* r = RecOf(v, &t);
        if (!r) return;
        const std::vector<NSLayoutConstraint*> users = r->users;
        for (NSLayoutConstraint* c : users) Repend(c);
    }

    static void WalkMoved(UIView* v, UIView* top) {
        for (const NSLayoutConstraintRef& c : v->constraints()) {
            Tree* t = TreeOf(c.get());
            if (t && t->root != top) {
                Repend(c.get());
            } else if (!t && !c->m_pending && !c->m_broken) {
                Pend(c.get());
            }
        }
        for (const UIViewRef& s : v->subviews()) WalkMoved(s.get(), top);
    }

    static void TreeChanged(UIView* v) {
        Tree* t = nullptr;
        if (ViewRec* r = RecOf(v, &t)) {
            const std::vector<NSLayoutConstraint*> users = r->users;
            for (NSLayoutConstraint* c : users) Repend(c);
        }
        WalkMoved(v, TopOf(v));
        if (v->superview()) {
            auto it = S().trees.find(v);
            if (it != S().trees.end()) Dissolve(it);
        }
    }

    static void ViewDestroyed(UIView* v) {
        for (const NSLayoutConstraintRef& c : v->m_constraints) {
            c->m_installedOn = nullptr;
            Detach(c.get());
        }
        auto it = S().viewTree.find(v);
        if (it == S().viewTree.end()) return;
        Tree* t = it->second;
        auto r = t->views.find(v);
        if (r == t->views.end()) return;
        const std::vector<NSLayoutConstraint*> users = r->second.users;
        for (NSLayoutConstraint* c : users) Repend(c);
    }

    static void ConstantChanged(NSLayoutConstraint* c) {
        Tree* t = TreeOf(c);
        if (!t || c->m_pending) return ConstraintChanged(c);
        auto it = t->cons.find(c);
        if (it == t->cons.end() || !it->second.handle) return ConstraintChanged(c);
        t->constantChanged.push_back(std::static_pointer_cast<NSLayoutConstraint>(c->shared_from_this()));
    }

    static void ConstraintChanged(NSLayoutConstraint* c) {
        if (!c->m_installedOn) {
            c->m_seq = 0;
        } else if (c->m_seq == 0) {
            c->m_seq = ++S().seq;
        }
        c->m_warned = c->m_warned && c->m_installedOn;
        Detach(c);
        if (c->m_installedOn) Pend(c);
    }
};

// Constraints.

NSLayoutConstraint::~NSLayoutConstraint() {
    if (auto* t = LayoutEngineAccess::TreeOf(this)) LayoutEngineAccess::Forget(*t, this);
}

NSLayoutConstraint::NSLayoutConstraint(LayoutItem first, NSLayoutAttribute a1, LayoutItem second,
                                       NSLayoutAttribute a2, double multiplier, double constant,
                                       NSLayoutRelation relation)
    : m_hasFirst(bool(first)),
      m_hasSecond(bool(second)),
      m_a1(a1),
      m_a2(second ? a2 : NSLayoutAttribute::NotAnAttribute),
      m_relation(relation),
      m_multiplier(SaneNumber(multiplier) ? multiplier : 1),
      m_constant(SaneNumber(constant) ? constant : 0) {
    if (!SaneNumber(multiplier) || !SaneNumber(constant)) {
        UIKitLog("a constraint's multiplier or constant that is not a number or beyond a million was replaced (1, 0)");
    }
    if (first.view) m_first = first.view->ref();
    if (first.guide) m_firstGuide = std::static_pointer_cast<UILayoutGuide>(first.guide->shared_from_this());
    if (second.view) m_second = second.view->ref();
    if (second.guide) m_secondGuide = std::static_pointer_cast<UILayoutGuide>(second.guide->shared_from_this());
}

NSLayoutConstraintRef NSLayoutConstraint::constraintWithItem(LayoutItem first, NSLayoutAttribute a1,
                                                             NSLayoutRelation relation, LayoutItem second,
                                                             NSLayoutAttribute a2, double multiplier, double constant) {
    if (!first || a1 == NSLayoutAttribute::NotAnAttribute) {
        UIKitLog("a constraint needs a first view and attribute");
        return nullptr;
    }
    if (!second && !IsSize(a1)) {
        UIKitLog("a constraint on a position needs a second view");
        return nullptr;
    }
    if (relation != NSLayoutRelation::Equal && relation != NSLayoutRelation::LessThanOrEqual &&
        relation != NSLayoutRelation::GreaterThanOrEqual) {
        UIKitLog("a constraint with an unknown relation was refused");
        return nullptr;
    }
    return make<NSLayoutConstraint>(first, a1, second, a2, multiplier, constant, relation);
}

void NSLayoutConstraint::setConstant(double c) {
    UIKitCheckMainThread("NSLayoutConstraint::setConstant");
    if (!SaneNumber(c)) {
        UIKitLog("a constraint constant that is not a number or beyond a million was refused");
        return;
    }
    if (c == m_constant) return;
    m_constant = c;
    if (m_installedOn) LayoutEngine::constantChanged(this);
    if (UIView* f = firstItem()) {
        if (f->superview()) f->superview()->setNeedsLayout();
    }
    if (m_installedOn) m_installedOn->setNeedsLayout();
    UIView::ScheduleCommit();
}

void NSLayoutConstraint::setPriority(float p) {
    UIKitCheckMainThread("NSLayoutConstraint::setPriority");
    p = ClampPriority(p, "constraint");
    if (p == m_priority) return;
    m_priority = p;
    if (m_installedOn) {
        LayoutEngine::constraintChanged(this);
        m_installedOn->setNeedsLayout();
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
        UIView* first = NodeOf(LayoutEngineAccess::FirstOf(c.get()));
        UIView* second = NodeOf(LayoutEngineAccess::SecondOf(c.get()));
        UIView* host = second ? CommonAncestor(first, second) : first;
        if (!host || (c->m_hasSecond && !second)) {
            UIKitLog("a constraint between views without a common ancestor was not activated: " + c->description());
            continue;
        }
        if (UIView* v = c->firstItem()) v->setTranslatesAutoresizingMaskIntoConstraints(false);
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
    auto name = [](UIView* v, UILayoutGuide* g) { return g ? GuideName(g) : ViewName(v); };
    const char* rel = m_relation == NSLayoutRelation::Equal ? " == "
                      : m_relation == NSLayoutRelation::LessThanOrEqual ? " <= "
                                                                        : " >= ";
    std::string out = name(firstItem(), firstGuide()) + "." + AttrName(m_a1) + rel;
    if (m_hasSecond) {
        snprintf(buf, sizeof buf, "%g", m_multiplier);
        out += (m_multiplier != 1 ? std::string(buf) + " x " : "") + name(secondItem(), secondGuide()) + "." +
               AttrName(m_a2);
        snprintf(buf, sizeof buf, " + %g", m_constant);
        out += buf;
    } else {
        snprintf(buf, sizeof buf, "%g", m_constant);
        out += buf;
    }
    if (m_priority < 1000) {
        snprintf(buf, sizeof buf, " @%g", double(m_priority));
        out += buf;
    }
    return out;
}

CGRect UILayoutGuide::layoutFrame() const {
    UIView* owner = owningView();
    if (!owner) return CGRectZero;
    if (m_kind == Kind::Content) {
        if (auto* sv = dynamic_cast<UIScrollView*>(owner)) return {{0, 0}, sv->contentSize()};
        return {{0, 0}, owner->bounds().size};
    }
    return owner->bounds();
}

const std::shared_ptr<UILayoutGuide>& UIScrollView::contentLayoutGuide() {
    if (!m_contentGuide) m_contentGuide = make<UILayoutGuide>(this, UILayoutGuide::Kind::Content);
    return m_contentGuide;
}

const std::shared_ptr<UILayoutGuide>& UIScrollView::frameLayoutGuide() {
    if (!m_frameGuide) m_frameGuide = make<UILayoutGuide>(this, UILayoutGuide::Kind::Frame);
    return m_frameGuide;
}

// Content hugging and compression resistance.

UILayoutPriority UIView::contentHuggingPriorityForAxis(UILayoutConstraintAxis axis) const {
    return m_hugging[axis == UILayoutConstraintAxis::Vertical ? 1 : 0];
}

void UIView::setContentHuggingPriority(UILayoutPriority p, UILayoutConstraintAxis axis) {
    p = ClampPriority(p, "content hugging");
    UILayoutPriority& slot = m_hugging[axis == UILayoutConstraintAxis::Vertical ? 1 : 0];
    if (slot == p) return;
    slot = p;
    invalidateIntrinsicContentSize();
}

UILayoutPriority UIView::contentCompressionResistancePriorityForAxis(UILayoutConstraintAxis axis) const {
    return m_compression[axis == UILayoutConstraintAxis::Vertical ? 1 : 0];
}

void UIView::setContentCompressionResistancePriority(UILayoutPriority p, UILayoutConstraintAxis axis) {
    p = ClampPriority(p, "compression resistance");
    UILayoutPriority& slot = m_compression[axis == UILayoutConstraintAxis::Vertical ? 1 : 0];
    if (slot == p) return;
    slot = p;
    invalidateIntrinsicContentSize();
}

// The engine.

void LayoutEngine::invalidate() {
    for (auto& [root, t] : LayoutEngineAccess::S().trees) t->rebuild = true;
}

uint64_t LayoutEngine::solutions() { return LayoutEngineAccess::S().solutions; }

LayoutEngine::Work LayoutEngine::work() {
    auto& st = LayoutEngineAccess::S();
    Work w = st.retired;
    for (const auto& [root, t] : st.trees) {
        const auto& s = t->solver->stats();
        w.adds += s.adds;
        w.removes += s.removes;
        w.suggestions += s.suggestions;
        w.pivots += s.pivots;
    }
    w.framesSet = st.framesSet;
    w.rebuilds = st.rebuilds;
    return w;
}

void LayoutEngine::solve(UIView* root) { LayoutEngineAccess::Solve(root); }
void LayoutEngine::constraintChanged(NSLayoutConstraint* c) { LayoutEngineAccess::ConstraintChanged(c); }
void LayoutEngine::constantChanged(NSLayoutConstraint* c) { LayoutEngineAccess::ConstantChanged(c); }
void LayoutEngine::geometryChanged(UIView* v) { LayoutEngineAccess::GeometryChanged(v); }
void LayoutEngine::intrinsicChanged(UIView* v) { LayoutEngineAccess::IntrinsicChanged(v); }
void LayoutEngine::maskChanged(UIView* v) { LayoutEngineAccess::MaskChanged(v); }
void LayoutEngine::treeChanged(UIView* v) { LayoutEngineAccess::TreeChanged(v); }
void LayoutEngine::viewDestroyed(UIView* v) { LayoutEngineAccess::ViewDestroyed(v); }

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
    m_relation = NSLayoutRelation::Equal;
    m_targets.clear();
    m_targets.push_back({view, NSLayoutAttribute::NotAnAttribute, false, 0});
    m_hasTarget = true;
    return *this;
}

ConstraintChain& ConstraintChain::equalTo(const UILayoutGuideRef& guide) {
    m_relation = NSLayoutRelation::Equal;
    m_targets.clear();
    m_targets.push_back({nullptr, NSLayoutAttribute::NotAnAttribute, false, 0, guide.get()});
    m_hasTarget = true;
    return *this;
}

ConstraintChain& ConstraintChain::equalTo(ViewAttribute other) {
    m_relation = NSLayoutRelation::Equal;
    m_targets.clear();
    m_targets.push_back({other.view, other.attribute, false, 0, other.guide});
    m_hasTarget = true;
    return *this;
}

ConstraintChain& ConstraintChain::equalTo(double value) {
    m_relation = NSLayoutRelation::Equal;
    m_targets.clear();
    m_targets.push_back({nullptr, NSLayoutAttribute::NotAnAttribute, true, value});
    m_hasTarget = true;
    return *this;
}

ConstraintChain& ConstraintChain::equalTo(CGSize size) {
    m_relation = NSLayoutRelation::Equal;
    m_targets.clear();
    for (NSLayoutAttribute a : m_attrs) {
        const double v = a == NSLayoutAttribute::Height ? size.height : size.width;
        m_targets.push_back({nullptr, NSLayoutAttribute::NotAnAttribute, true, v});
    }
    m_hasTarget = true;
    return *this;
}

ConstraintChain& ConstraintChain::equalTo(CGPoint offset) {
    m_relation = NSLayoutRelation::Equal;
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
    m_multiplier = SaneNumber(m) ? m : 1;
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
            UIKitLog("a constraint chain without a target (equalTo, lessThanOrEqualTo, greaterThanOrEqualTo) was ignored");
            continue;
        }
        for (size_t i = 0; i < ch->m_attrs.size(); ++i) {
            const NSLayoutAttribute a = ch->m_attrs[i];
            const auto& t = ch->m_targets.size() == ch->m_attrs.size() ? ch->m_targets[i] : ch->m_targets.front();
            double constant = i < ch->m_constants.size() ? ch->m_constants[i] : 0;
            LayoutItem second;
            second.view = t.view;
            second.guide = t.guide;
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
            auto c = make<NSLayoutConstraint>(view, a, second, a2, second ? ch->m_multiplier : 1, constant, ch->m_relation);
            c->m_priority = ClampPriority(ch->m_priority, "constraint");
            c->m_made = true;
            if (mode == Mode::Update) {
                bool updated = false;
                for (UIView* host = view; host && !updated; host = host->superview()) {
                    for (const auto& old : host->constraints()) {
                        if (old->m_made && old->firstItem() == view && old->m_a1 == a &&
                            old->secondItem() == second.view && old->secondGuide() == second.guide &&
                            old->m_a2 == c->m_a2 && old->m_multiplier == c->m_multiplier &&
                            old->m_relation == c->m_relation) {
                            old->setConstant(constant);
                            old->setPriority(c->m_priority);
                            out.push_back(old);
                            ch->m_made.push_back(old);
                            updated = true;
                            break;
                        }
                    }
                }
                if (updated) continue;
            }
            UIView* other = NodeOf(second);
            UIView* host = other ? CommonAncestor(view, other) : view;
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
