// Constraint layout: relations between attributes of views (and layout guides),
//   first.attribute {==, <=, >=} multiplier x second.attribute + constant,   at a priority,
// solved per window in the turn's commit, before layoutSubviews.
//
// Each window (each tree that is laid out) keeps one incremental solver (LayoutSolver.h).
// Priorities run from 1 to 1000; 1000 is required, the others are kept as well as they can be,
// a higher priority before a lower one. A change (a constraint added, removed or given another
// constant or priority, a frame that constraints read, an intrinsic size) re-solves only from
// what it touches; a commit with nothing changed does no solver work at all.
//
// Attributes are measured in the coordinates of the two items' nearest common ancestor. The
// ancestor's own edges are its bounds (for a scroll view: its content, whose size then comes
// from the constraints; its width and height stay those of its frame). A scroll view's
// contentLayoutGuide is its content area, its frameLayoutGuide its frame (seen from inside it,
// it moves with the offset). The bounds origin of a view between an item and the ancestor
// shifts the item, as it does on screen.
//
// A view laid out by constraints has translatesAutoresizingMaskIntoConstraints off (the
// maker turns it off for the views it constrains); its frame is what the solution gives.
// A view with it on keeps its frame: constraints may refer to it but do not move it.
// A view with an intrinsic content size holds it with its content hugging priority (not
// larger) and its compression resistance priority (not smaller), per axis (defaults 250 and
// 750); a multi-line label without preferredMaxLayoutWidth takes the height of its text at
// the width it was given. What the constraints leave open keeps the frame the view had when
// it came under constraints or was last given from outside (a size before a position).
//
// A constant or multiplier that is not a number or beyond a million is not taken (a console
// line; a new constraint gets 0 and 1).
//
// Required constraints that contradict each other: the later one is broken (left out) and
// told on the console once; the rest of the window is laid out as usual. It is tried again
// when a required constraint linked to it (through shared views) goes away or is made
// optional, and when a frame it or such a constraint reads changes size (a window that
// turns); changes elsewhere in the window and scroll steps leave it out at no cost. Constraints on views that are gone or have no
// common ancestor are skipped, with one console line per constraint.
//
// Visual formats: "H:" or "V:" (horizontal when left out), "|" the superview, "[name]" a
// view of the views table with an optional size "[name(==40)]", "[name(w)]" where w is a
// number, a metric or another view's name, and "-" spacing: "-n-", "-(n)-", "-metric-",
// "-(metric)-", or a bare "-" (8 points between views, 20 to the superview); an "==" before
// a number or a name is allowed. A format that does not parse gives no constraint and a
// console line that points at the fault.
//
// Main-thread-only (UIKitBase.h), the engine's state included.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/uikit/UIView.h"

namespace zmplatform {

enum class NSLayoutAttribute {
    NotAnAttribute, Left, Right, Top, Bottom, Leading, Trailing, Width, Height, CenterX, CenterY
};
enum class NSLayoutRelation { LessThanOrEqual = -1, Equal = 0, GreaterThanOrEqual = 1 };

// A rectangle that takes part in constraints without being a view; a scroll view has two.
class UILayoutGuide : public Object {
public:
    enum class Kind { Content, Frame };
    UILayoutGuide(UIView* owner, Kind kind) : m_kind(kind) {
        if (owner) m_owner = owner->ref();
    }
    // Nullptr once the owning view is gone.
    UIView* owningView() const { return m_owner.lock().get(); }
    Kind kind() const { return m_kind; }
    // In the owning view's coordinates.
    CGRect layoutFrame() const;

private:
    std::weak_ptr<UIView> m_owner;
    Kind m_kind;
};
using UILayoutGuideRef = std::shared_ptr<UILayoutGuide>;

// One side of a constraint: a view, a layout guide or nothing.
struct LayoutItem {
    LayoutItem() = default;
    LayoutItem(std::nullptr_t) {}
    LayoutItem(UIView* v) : view(v) {}
    LayoutItem(const UIViewRef& v) : view(v.get()) {}
    LayoutItem(UILayoutGuide* g) : guide(g) {}
    LayoutItem(const UILayoutGuideRef& g) : guide(g.get()) {}
    UIView* view = nullptr;
    UILayoutGuide* guide = nullptr;
    explicit operator bool() const { return view || guide; }
};

class NSLayoutConstraint : public Object {
public:
    NSLayoutConstraint(LayoutItem first, NSLayoutAttribute a1, LayoutItem second, NSLayoutAttribute a2,
                       double multiplier, double constant, NSLayoutRelation relation = NSLayoutRelation::Equal);
    ~NSLayoutConstraint() override;

    // Nullptr (and a console line) without a first item and attribute, or for a position
    // without a second item.
    static NSLayoutConstraintRef constraintWithItem(LayoutItem first, NSLayoutAttribute a1, NSLayoutRelation relation,
                                                    LayoutItem second, NSLayoutAttribute a2, double multiplier,
                                                    double constant);
    // The constraints of a visual format (see the head of this file); empty when it does not parse.
    static std::vector<NSLayoutConstraintRef> constraintsWithVisualFormat(const std::string& format,
                                                                         const std::map<std::string, double>& metrics,
                                                                         const std::map<std::string, UIViewRef>& views);
    // Installs (or uninstalls) on the nearest common ancestor of the items.
    static void activateConstraints(const std::vector<NSLayoutConstraintRef>& cs);
    static void deactivateConstraints(const std::vector<NSLayoutConstraintRef>& cs);

    // The views (nullptr for a guide or nothing) and guides of the two sides.
    UIView* firstItem() const { return m_first.lock().get(); }
    UIView* secondItem() const { return m_second.lock().get(); }
    UILayoutGuide* firstGuide() const { return m_firstGuide.lock().get(); }
    UILayoutGuide* secondGuide() const { return m_secondGuide.lock().get(); }
    NSLayoutAttribute firstAttribute() const { return m_a1; }
    NSLayoutAttribute secondAttribute() const { return m_a2; }
    NSLayoutRelation relation() const { return m_relation; }
    double multiplier() const { return m_multiplier; }
    double constant() const { return m_constant; }
    // Takes effect at the next commit.
    void setConstant(double c);
    // 1...1000 (UILayoutPriorityRequired); others are clamped into it with a console line.
    float priority() const { return m_priority; }
    void setPriority(float p);
    bool isActive() const { return m_installedOn != nullptr; }
    void setActive(bool on);
    const std::string& identifier() const { return m_identifier; }
    void setIdentifier(std::string id) { m_identifier = std::move(id); }
    std::string description() const;

private:
    friend class UIView;
    friend class ConstraintMaker;
    friend struct LayoutEngine;
    friend struct LayoutEngineAccess;
    std::weak_ptr<UIView> m_first, m_second;
    std::weak_ptr<UILayoutGuide> m_firstGuide, m_secondGuide;
    bool m_hasFirst, m_hasSecond;
    NSLayoutAttribute m_a1, m_a2;
    NSLayoutRelation m_relation = NSLayoutRelation::Equal;
    float m_priority = 1000;
    double m_multiplier, m_constant;
    UIView* m_installedOn = nullptr;
    bool m_made = false;  // made by a ConstraintMaker
    bool m_warned = false;
    // The solver's side (Constraints.cpp).
    void* m_tree = nullptr;  // the window tree it is solved in
    uint64_t m_seq = 0;      // order of installation: the later of two contradicting ones is broken
    bool m_pending = false;
    bool m_broken = false;
    bool m_reread = false;  // taken out to be added again because a size it reads changed
    std::string m_identifier;
};

// An attribute of a view, the other side of a made constraint.
struct ViewAttribute {
    UIView* view = nullptr;
    NSLayoutAttribute attribute = NSLayoutAttribute::NotAnAttribute;
    UILayoutGuide* guide = nullptr;
};
inline ViewAttribute mas_left(UIView* v) { return {v, NSLayoutAttribute::Left}; }
inline ViewAttribute mas_right(UIView* v) { return {v, NSLayoutAttribute::Right}; }
inline ViewAttribute mas_top(UIView* v) { return {v, NSLayoutAttribute::Top}; }
inline ViewAttribute mas_bottom(UIView* v) { return {v, NSLayoutAttribute::Bottom}; }
inline ViewAttribute mas_leading(UIView* v) { return {v, NSLayoutAttribute::Leading}; }
inline ViewAttribute mas_trailing(UIView* v) { return {v, NSLayoutAttribute::Trailing}; }
inline ViewAttribute mas_width(UIView* v) { return {v, NSLayoutAttribute::Width}; }
inline ViewAttribute mas_height(UIView* v) { return {v, NSLayoutAttribute::Height}; }
inline ViewAttribute mas_centerX(UIView* v) { return {v, NSLayoutAttribute::CenterX}; }
inline ViewAttribute mas_centerY(UIView* v) { return {v, NSLayoutAttribute::CenterY}; }
inline ViewAttribute mas_left(const UIViewRef& v) { return mas_left(v.get()); }
inline ViewAttribute mas_right(const UIViewRef& v) { return mas_right(v.get()); }
inline ViewAttribute mas_top(const UIViewRef& v) { return mas_top(v.get()); }
inline ViewAttribute mas_bottom(const UIViewRef& v) { return mas_bottom(v.get()); }
inline ViewAttribute mas_leading(const UIViewRef& v) { return mas_leading(v.get()); }
inline ViewAttribute mas_trailing(const UIViewRef& v) { return mas_trailing(v.get()); }
inline ViewAttribute mas_width(const UIViewRef& v) { return mas_width(v.get()); }
inline ViewAttribute mas_height(const UIViewRef& v) { return mas_height(v.get()); }
inline ViewAttribute mas_centerX(const UIViewRef& v) { return mas_centerX(v.get()); }
inline ViewAttribute mas_centerY(const UIViewRef& v) { return mas_centerY(v.get()); }
inline ViewAttribute mas_left(const UILayoutGuideRef& g) { return {nullptr, NSLayoutAttribute::Left, g.get()}; }
inline ViewAttribute mas_right(const UILayoutGuideRef& g) { return {nullptr, NSLayoutAttribute::Right, g.get()}; }
inline ViewAttribute mas_top(const UILayoutGuideRef& g) { return {nullptr, NSLayoutAttribute::Top, g.get()}; }
inline ViewAttribute mas_bottom(const UILayoutGuideRef& g) { return {nullptr, NSLayoutAttribute::Bottom, g.get()}; }
inline ViewAttribute mas_leading(const UILayoutGuideRef& g) { return {nullptr, NSLayoutAttribute::Leading, g.get()}; }
inline ViewAttribute mas_trailing(const UILayoutGuideRef& g) { return {nullptr, NSLayoutAttribute::Trailing, g.get()}; }
inline ViewAttribute mas_width(const UILayoutGuideRef& g) { return {nullptr, NSLayoutAttribute::Width, g.get()}; }
inline ViewAttribute mas_height(const UILayoutGuideRef& g) { return {nullptr, NSLayoutAttribute::Height, g.get()}; }
inline ViewAttribute mas_centerX(const UILayoutGuideRef& g) { return {nullptr, NSLayoutAttribute::CenterX, g.get()}; }
inline ViewAttribute mas_centerY(const UILayoutGuideRef& g) { return {nullptr, NSLayoutAttribute::CenterY, g.get()}; }

// One chain of a maker: first attributes, then what they equal (or are at most / at least).
//   make.top().equalTo(mas_bottom(other)).offset(8);
//   make.left().right().equalTo(superview);          // the same attributes of superview
//   make.edges().equalTo(superview).insets({8, 8, 8, 8});
//   make.size().equalTo(CGSize{40, 40});  make.width().equalTo(40);
//   make.center().equalTo(superview);  make.width().equalTo(mas_width(other)).multipliedBy(0.5);
//   make.right().lessThanOrEqualTo(superview).offset(-8);  make.width().greaterThanOrEqualTo(8);
//   make.left().equalTo(0).priority(750);  make.edges().equalTo(scroll->contentLayoutGuide());
// A number for a position attribute means the superview's same attribute plus the number.
// offset adds to the constant; inset moves every edge inwards (right and bottom negative).
class ConstraintChain {
public:
    ConstraintChain& left() { return add(NSLayoutAttribute::Left); }
    ConstraintChain& right() { return add(NSLayoutAttribute::Right); }
    ConstraintChain& top() { return add(NSLayoutAttribute::Top); }
    ConstraintChain& bottom() { return add(NSLayoutAttribute::Bottom); }
    ConstraintChain& leading() { return add(NSLayoutAttribute::Leading); }
    ConstraintChain& trailing() { return add(NSLayoutAttribute::Trailing); }
    ConstraintChain& width() { return add(NSLayoutAttribute::Width); }
    ConstraintChain& height() { return add(NSLayoutAttribute::Height); }
    ConstraintChain& centerX() { return add(NSLayoutAttribute::CenterX); }
    ConstraintChain& centerY() { return add(NSLayoutAttribute::CenterY); }
    ConstraintChain& edges() { return top().left().bottom().right(); }
    ConstraintChain& size() { return width().height(); }
    ConstraintChain& center() { return centerX().centerY(); }

    ConstraintChain& equalTo(UIView* view);
    ConstraintChain& equalTo(const UIViewRef& view) { return equalTo(view.get()); }
    ConstraintChain& equalTo(const UILayoutGuideRef& guide);
    ConstraintChain& equalTo(ViewAttribute other);
    ConstraintChain& equalTo(double value);
    // Any number (equalTo(0) is the number 0, not a null view).
    template <class N, std::enable_if_t<std::is_arithmetic_v<N>, int> = 0>
    ConstraintChain& equalTo(N value) {
        return equalTo(static_cast<double>(value));
    }
    ConstraintChain& equalTo(CGSize size);
    ConstraintChain& equalTo(CGPoint offset);
    // The same targets as equalTo, with another relation.
    template <class T>
    ConstraintChain& lessThanOrEqualTo(T&& target) {
        equalTo(std::forward<T>(target));
        m_relation = NSLayoutRelation::LessThanOrEqual;
        return *this;
    }
    template <class T>
    ConstraintChain& greaterThanOrEqualTo(T&& target) {
        equalTo(std::forward<T>(target));
        m_relation = NSLayoutRelation::GreaterThanOrEqual;
        return *this;
    }
    ConstraintChain& offset(double value);
    ConstraintChain& inset(double value) { return insets({value, value, value, value}); }
    ConstraintChain& insets(const UIEdgeInsets& insets);
    ConstraintChain& multipliedBy(double m);
    ConstraintChain& dividedBy(double d) { return multipliedBy(d != 0 ? 1 / d : 1); }
    ConstraintChain& priority(float p) {
        m_priority = p;
        return *this;
    }
    ConstraintChain& priorityRequired() { return priority(1000); }
    ConstraintChain& priorityHigh() { return priority(750); }
    ConstraintChain& priorityMedium() { return priority(500); }
    ConstraintChain& priorityLow() { return priority(250); }
    // The made constraints of this chain (after the block has run), one per attribute.
    const std::vector<NSLayoutConstraintRef>& constraints() const { return m_made; }

private:
    friend class ConstraintMaker;
    ConstraintChain& add(NSLayoutAttribute a) {
        m_attrs.push_back(a);
        return *this;
    }
    struct Target {
        UIView* view = nullptr;           // nullptr: a constant (size) or the superview (position)
        NSLayoutAttribute attr = NSLayoutAttribute::NotAnAttribute;  // NotAnAttribute: the same
        bool valueOnly = false;
        double value = 0;
        UILayoutGuide* guide = nullptr;
    };
    std::vector<NSLayoutAttribute> m_attrs;
    std::vector<Target> m_targets;  // one per attribute, or one for all
    std::vector<double> m_constants;
    double m_multiplier = 1;
    NSLayoutRelation m_relation = NSLayoutRelation::Equal;
    float m_priority = 1000;
    bool m_hasTarget = false;
    std::vector<NSLayoutConstraintRef> m_made;
};

class ConstraintMaker {
public:
    explicit ConstraintMaker(UIView* view) : m_view(view) {}
    ConstraintChain& left() { return chain().left(); }
    ConstraintChain& right() { return chain().right(); }
    ConstraintChain& top() { return chain().top(); }
    ConstraintChain& bottom() { return chain().bottom(); }
    ConstraintChain& leading() { return chain().leading(); }
    ConstraintChain& trailing() { return chain().trailing(); }
    ConstraintChain& width() { return chain().width(); }
    ConstraintChain& height() { return chain().height(); }
    ConstraintChain& centerX() { return chain().centerX(); }
    ConstraintChain& centerY() { return chain().centerY(); }
    ConstraintChain& edges() { return chain().edges(); }
    ConstraintChain& size() { return chain().size(); }
    ConstraintChain& center() { return chain().center(); }

    enum class Mode { Make, Update, Remake };
    // Builds what the block asked for and installs it on the view.
    std::vector<NSLayoutConstraintRef> install(Mode mode);

private:
    ConstraintChain& chain();
    UIView* m_view;
    std::vector<std::unique_ptr<ConstraintChain>> m_chains;
};

// The solver behind the windows' commits.
struct LayoutEngine {
    // Every window builds its solver again at its next commit.
    static void invalidate();
    // Brings root's solver up to date with what changed and sets the frames of the views the
    // constraints lay out; does nothing when nothing changed since the last solution.
    static void solve(UIView* root);
    // How many solutions changed anything (for the tests).
    static uint64_t solutions();
    // Solver work so far, over all windows (for the tests and benchmarks).
    struct Work {
        uint64_t adds = 0, removes = 0, suggestions = 0, pivots = 0, framesSet = 0, rebuilds = 0;
    };
    static Work work();

    // What views and constraints tell the engine.
    static void constraintChanged(NSLayoutConstraint* c);
    static void constantChanged(NSLayoutConstraint* c);
    static void geometryChanged(UIView* v);
    static void intrinsicChanged(UIView* v);
    static void maskChanged(UIView* v);
    // v was added to, moved in or removed from a superview.
    static void treeChanged(UIView* v);
    static void viewDestroyed(UIView* v);
};

}  // namespace zmplatform
