// Constraint layout: equalities between attributes of views,
//   first.attribute = multiplier x second.attribute + constant,
// solved per window in the turn's commit, before layoutSubviews.
//
// Only equalities are taken (another relation is refused with a console line). Attributes are
// measured in the coordinates of the two views' nearest common ancestor, so a multiplier on a
// position works against that ancestor's own edges (centreX = 0.5 x superview.centreX puts the
// centre at a quarter of the superview's width).
//
// A view laid out by constraints has translatesAutoresizingMaskIntoConstraints off (the
// maker turns it off for the views it constrains); its frame is what the solution gives.
// A view with it on keeps its frame: constraints may refer to it but do not move it. What the
// constraints leave open is filled from the intrinsic content size, then from the current
// frame. A set that cannot be satisfied (two constraints that disagree) is told on the console
// and nothing moves: the last frames stay until the set is mended. Constraints on views that
// are gone or have no common ancestor are skipped, with one console line per constraint.
//
// Visual formats: "H:" or "V:" (horizontal when left out), "|" the superview, "[name]" a
// view of the views table with an optional size "[name(==40)]", "[name(w)]" where w is a
// number, a metric or another view's name, and "-" spacing: "-n-", "-(n)-", "-metric-",
// "-(metric)-", or a bare "-" (8 points between views, 20 to the superview); an "==" before
// a number or a name is allowed. A format that does not parse gives no constraint and a
// console line that points at the fault.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIView.h"

namespace zmplatform {

enum class NSLayoutAttribute {
    NotAnAttribute, Left, Right, Top, Bottom, Leading, Trailing, Width, Height, CenterX, CenterY
};
enum class NSLayoutRelation { LessThanOrEqual = -1, Equal = 0, GreaterThanOrEqual = 1 };

class NSLayoutConstraint : public Object {
public:
    NSLayoutConstraint(UIView* first, NSLayoutAttribute a1, UIView* second, NSLayoutAttribute a2, double multiplier,
                       double constant);

    // Nullptr when the relation is not an equality (refused with a console line).
    static NSLayoutConstraintRef constraintWithItem(UIView* first, NSLayoutAttribute a1, NSLayoutRelation relation,
                                                    UIView* second, NSLayoutAttribute a2, double multiplier,
                                                    double constant);
    // The constraints of a visual format (see the head of this file); empty when it does not parse.
    static std::vector<NSLayoutConstraintRef> constraintsWithVisualFormat(const std::string& format,
                                                                         const std::map<std::string, double>& metrics,
                                                                         const std::map<std::string, UIViewRef>& views);
    // Installs (or uninstalls) on the nearest common ancestor of the items.
    static void activateConstraints(const std::vector<NSLayoutConstraintRef>& cs);
    static void deactivateConstraints(const std::vector<NSLayoutConstraintRef>& cs);

    UIView* firstItem() const { return m_first.lock().get(); }
    UIView* secondItem() const { return m_second.lock().get(); }
    NSLayoutAttribute firstAttribute() const { return m_a1; }
    NSLayoutAttribute secondAttribute() const { return m_a2; }
    NSLayoutRelation relation() const { return NSLayoutRelation::Equal; }
    double multiplier() const { return m_multiplier; }
    double constant() const { return m_constant; }
    // Takes effect at the next commit.
    void setConstant(double c);
    bool isActive() const { return m_installedOn != nullptr; }
    void setActive(bool on);
    const std::string& identifier() const { return m_identifier; }
    void setIdentifier(std::string id) { m_identifier = std::move(id); }
    std::string description() const;

private:
    friend class UIView;
    friend class ConstraintMaker;
    friend struct LayoutEngine;
    std::weak_ptr<UIView> m_first, m_second;
    bool m_hasSecond;
    NSLayoutAttribute m_a1, m_a2;
    double m_multiplier, m_constant;
    UIView* m_installedOn = nullptr;
    bool m_made = false;  // made by a ConstraintMaker
    bool m_warned = false;
    std::string m_identifier;
};

// An attribute of a view, the other side of a made constraint.
struct ViewAttribute {
    UIView* view = nullptr;
    NSLayoutAttribute attribute = NSLayoutAttribute::NotAnAttribute;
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

// One chain of a maker: first attributes, then what they equal.
//   make.top().equalTo(mas_bottom(other)).offset(8);
//   make.left().right().equalTo(superview);          // the same attributes of superview
//   make.edges().equalTo(superview).insets({8, 8, 8, 8});
//   make.size().equalTo(CGSize{40, 40});  make.width().equalTo(40);
//   make.center().equalTo(superview);  make.width().equalTo(mas_width(other)).multipliedBy(0.5);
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
    ConstraintChain& equalTo(ViewAttribute other);
    ConstraintChain& equalTo(double value);
    ConstraintChain& equalTo(CGSize size);
    ConstraintChain& equalTo(CGPoint offset);
    ConstraintChain& offset(double value);
    ConstraintChain& inset(double value) { return insets({value, value, value, value}); }
    ConstraintChain& insets(const UIEdgeInsets& insets);
    ConstraintChain& multipliedBy(double m);
    ConstraintChain& dividedBy(double d) { return multipliedBy(d != 0 ? 1 / d : 1); }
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
    };
    std::vector<NSLayoutAttribute> m_attrs;
    std::vector<Target> m_targets;  // one per attribute, or one for all
    std::vector<double> m_constants;
    double m_multiplier = 1;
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
    // Something that the solution depends on changed.
    static void invalidate();
    // Solves the constraints of root's tree and sets the frames of the views they lay out;
    // does nothing when nothing changed since the last solution.
    static void solve(UIView* root);
    // How many solutions were computed (for the tests).
    static uint64_t solutions();
};

}  // namespace zmplatform
