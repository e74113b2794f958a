#include <gtest/gtest.h>

#include <functional>

#include "platform/quartz/TextMeasurer.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/Controls.h"
#include "UIKitFixture.h"

using namespace zmplatform;
using uikittest::ConsoleLines;
using uikittest::UIKitFixture;

class ConstraintTest : public UIKitFixture {
protected:
    void SetUp() override {
        UIKitFixture::SetUp();
        root = make<UIView>(CGRectMake(0, 0, 300, 200));
        a = make<UIView>(CGRectMake(0, 0, 10, 10));
        b = make<UIView>(CGRectMake(0, 0, 10, 10));
        a->setAccessibilityIdentifier("a");
        b->setAccessibilityIdentifier("b");
        root->addSubview(a);
        root->addSubview(b);
    }
    UIViewRef root, a, b;
};

TEST_F(ConstraintTest, Table) {
    struct Case {
        const char* name;
        std::function<void(UIView* root, UIView* a, UIView* b)> setUp;
        CGRect expectA;
    };
    const Case cases[] = {
        {"edges with insets",
         [](UIView* r, UIView* a, UIView*) {
             a->makeConstraints([&](ConstraintMaker& m) { m.edges().equalTo(r).insets({10, 20, 30, 40}); });
         },
         CGRectMake(20, 10, 240, 160)},
        {"size and centre",
         [](UIView* r, UIView* a, UIView*) {
             a->makeConstraints([&](ConstraintMaker& m) {
                 m.size().equalTo(CGSize{40, 20});
                 m.center().equalTo(r);
             });
         },
         CGRectMake(130, 90, 40, 20)},
        {"top equals the other's bottom, with an offset",
         [](UIView* r, UIView* a, UIView* b) {
             b->makeConstraints([&](ConstraintMaker& m) {
                 m.top().left().equalTo(r);
                 m.width().equalTo(100);
                 m.height().equalTo(50);
             });
             a->makeConstraints([&](ConstraintMaker& m) {
                 m.top().equalTo(mas_bottom(b)).offset(8);
                 m.left().equalTo(mas_right(b));
                 m.right().equalTo(r).offset(-5);
                 m.height().equalTo(mas_height(b));
             });
         },
         CGRectMake(100, 58, 195, 50)},
        {"multiplier on a size",
         [](UIView* r, UIView* a, UIView*) {
             a->makeConstraints([&](ConstraintMaker& m) {
                 m.width().equalTo(mas_width(r)).multipliedBy(0.5);
                 m.height().equalTo(mas_height(r)).dividedBy(4);
                 m.left().top().equalTo(r);
             });
         },
         CGRectMake(0, 0, 150, 50)},
        {"multiplier on a centre works in the superview's own coordinates",
         [](UIView* r, UIView* a, UIView*) {
             a->makeConstraints([&](ConstraintMaker& m) {
                 m.centerX().equalTo(mas_centerX(r)).multipliedBy(0.5);
                 m.centerY().equalTo(r);
                 m.size().equalTo(CGSize{20, 20});
             });
         },
         CGRectMake(65, 90, 20, 20)},
        {"numbers on positions are offsets from the superview",
         [](UIView*, UIView* a, UIView*) {
             a->makeConstraints([&](ConstraintMaker& m) {
                 m.left().equalTo(12);
                 m.top().equalTo(7);
                 m.width().height().equalTo(30);
             });
         },
         CGRectMake(12, 7, 30, 30)},
        {"visual format with metrics",
         [](UIView* r, UIView* a, UIView*) {
             const std::map<std::string, UIViewRef> views{{"_view", a->ref()}};
             const std::map<std::string, double> metrics{{"lrPadding", 44}, {"bottomPadding", 20}};
             r->addConstraints(NSLayoutConstraint::constraintsWithVisualFormat(
                 "H:|-(lrPadding)-[_view]-(lrPadding)-|", metrics, views));
             r->addConstraints(NSLayoutConstraint::constraintsWithVisualFormat(
                 "V:|-0-[_view]-(bottomPadding)-|", metrics, views));
         },
         CGRectMake(44, 0, 212, 180)},
        {"visual format chain with sizes and default spacing",
         [](UIView* r, UIView* a, UIView* b) {
             const std::map<std::string, UIViewRef> views{{"a", a->ref()}, {"b", b->ref()}};
             r->addConstraints(NSLayoutConstraint::constraintsWithVisualFormat("H:|-[b(==50)]-[a(b)]", {}, views));
             r->addConstraints(NSLayoutConstraint::constraintsWithVisualFormat("V:|[a(30)]", {}, views));
         },
         CGRectMake(78, 0, 50, 30)},
        {"an unconstrained size keeps the frame's",
         [](UIView* r, UIView* a, UIView*) {
             a->makeConstraints([&](ConstraintMaker& m) { m.right().bottom().equalTo(r); });
         },
         CGRectMake(290, 190, 10, 10)},
    };
    for (const Case& c : cases) {
        SetUp();
        c.setUp(root.get(), a.get(), b.get());
        root->layoutIfNeeded();
        EXPECT_EQ(a->frame(), c.expectA) << c.name << ": " << StringFromCGRect(a->frame());
        EXPECT_FALSE(Logged("unable to satisfy")) << c.name;
    }
}

TEST_F(ConstraintTest, UpdateChangesConstantsAndRemakeStartsOver) {
    std::vector<NSLayoutConstraintRef> made = a->makeConstraints([&](ConstraintMaker& m) {
        m.left().top().equalTo(root).offset(10);
        m.size().equalTo(CGSize{50, 50});
    });
    EXPECT_EQ(made.size(), 4u);
    root->layoutIfNeeded();
    EXPECT_EQ(a->frame(), CGRectMake(10, 10, 50, 50));
    // Update: the same attributes and other view change constant, others are added.
    a->updateConstraints([&](ConstraintMaker& m) {
        m.left().equalTo(root).offset(30);
        m.width().equalTo(80);
    });
    root->layoutIfNeeded();
    EXPECT_EQ(a->frame(), CGRectMake(30, 10, 80, 50));
    EXPECT_EQ(a->constraints().size(), 2u);  // the sizes live on a
    EXPECT_EQ(root->constraints().size(), 2u);
    // Remake drops every made constraint of the view first.
    a->remakeConstraints([&](ConstraintMaker& m) { m.edges().equalTo(root); });
    root->layoutIfNeeded();
    EXPECT_EQ(a->frame(), CGRectMake(0, 0, 300, 200));
    EXPECT_EQ(root->constraints().size(), 4u);
    EXPECT_TRUE(a->constraints().empty());
    // A kept constraint's constant moves the view at the next commit.
    auto window = makeWindow();
    window->addSubview(root);
    NSLayoutConstraintRef top;
    for (const auto& c : root->constraints()) {
        if (c->firstAttribute() == NSLayoutAttribute::Top) top = c;
    }
    ASSERT_TRUE(top);
    top->setConstant(25);
    EXPECT_EQ(a->frame().origin.y, 0);
    turn();
    EXPECT_EQ(a->frame(), CGRectMake(0, 25, 300, 175));
}

TEST_F(ConstraintTest, UnsatisfiableSetIsLoggedAndKeepsTheLastFrames) {
    a->makeConstraints([&](ConstraintMaker& m) {
        m.left().top().equalTo(root);
        m.size().equalTo(CGSize{40, 40});
    });
    root->layoutIfNeeded();
    ASSERT_EQ(a->frame(), CGRectMake(0, 0, 40, 40));
    auto clash = a->makeConstraints([&](ConstraintMaker& m) { m.right().equalTo(root); });  // 40 != 300
    root->layoutIfNeeded();
    EXPECT_TRUE(Logged("unable to satisfy"));
    EXPECT_EQ(a->frame(), CGRectMake(0, 0, 40, 40));
    // Mended: the next commit lays out again.
    ConsoleLines().clear();
    NSLayoutConstraint::deactivateConstraints(clash);
    a->updateConstraints([&](ConstraintMaker& m) { m.width().equalTo(60); });
    root->layoutIfNeeded();
    EXPECT_EQ(a->frame(), CGRectMake(0, 0, 60, 40));
    EXPECT_FALSE(Logged("unable to satisfy"));
}

TEST_F(ConstraintTest, IntrinsicSizeFillsWhatIsLeftOpen) {
    TextMeasurer::setShared(std::make_shared<FixedTextMeasurer>());
    auto label = make<UILabel>(CGRectZero);
    label->setFont(UIFont::systemFontOfSize(10));
    label->setText("abc");
    root->addSubview(label);
    label->makeConstraints([&](ConstraintMaker& m) {
        m.left().equalTo(mas_right(a)).offset(4);
        m.centerY().equalTo(mas_centerY(a));
    });
    root->layoutIfNeeded();
    EXPECT_EQ(label->frame(), CGRectMake(14, -1, 18, 12));
    // A new text changes the size at the next layout.
    label->setText("abcdef");
    root->layoutIfNeeded();
    EXPECT_EQ(label->frame().size, CGSizeMake(36, 12));
    TextMeasurer::setShared(nullptr);
}

TEST_F(ConstraintTest, ViewsLeftByTheirFramesAreNotMovedButCount) {
    // b keeps its frame (no constraints of its own); a hangs below it.
    b->setFrame(CGRectMake(50, 60, 70, 20));
    a->makeConstraints([&](ConstraintMaker& m) {
        m.top().equalTo(mas_bottom(b.get()));
        m.left().width().equalTo(b);
        m.height().equalTo(5);
    });
    root->layoutIfNeeded();
    EXPECT_EQ(b->frame(), CGRectMake(50, 60, 70, 20));
    EXPECT_EQ(a->frame(), CGRectMake(50, 80, 70, 5));
    // Between views in different branches, through their common ancestor.
    auto holder = make<UIView>(CGRectMake(100, 100, 100, 50));
    auto deep = make<UIView>(CGRectZero);
    root->addSubview(holder);
    holder->addSubview(deep);
    deep->makeConstraints([&](ConstraintMaker& m) {
        m.left().equalTo(mas_left(a.get()));
        m.top().equalTo(holder);
        m.size().equalTo(CGSize{10, 10});
    });
    root->layoutIfNeeded();
    EXPECT_EQ(deep->frame(), CGRectMake(-50, 0, 10, 10));
}

TEST_F(ConstraintTest, BadFormatsAndRelationsAreRefused) {
    const std::map<std::string, UIViewRef> views{{"a", a}};
    const char* bad[] = {"H:|-[missing]-|", "H:|-(nope)-[a]", "V:[a(==)]", "H:|-[a", "H:|-10-", "H:*[a]"};
    for (const char* f : bad) {
        ConsoleLines().clear();
        EXPECT_TRUE(NSLayoutConstraint::constraintsWithVisualFormat(f, {}, views).empty()) << f;
        EXPECT_TRUE(Logged("visual format")) << f;
    }
    // An inequality is a constraint like any other; a position needs a second item.
    auto atLeast = NSLayoutConstraint::constraintWithItem(a.get(), NSLayoutAttribute::Width,
                                                          NSLayoutRelation::GreaterThanOrEqual, nullptr,
                                                          NSLayoutAttribute::NotAnAttribute, 1, 10);
    ASSERT_TRUE(atLeast);
    EXPECT_EQ(atLeast->relation(), NSLayoutRelation::GreaterThanOrEqual);
    EXPECT_EQ(NSLayoutConstraint::constraintWithItem(a.get(), NSLayoutAttribute::Left,
                                                     NSLayoutRelation::LessThanOrEqual, nullptr,
                                                     NSLayoutAttribute::NotAnAttribute, 1, 10),
              nullptr);
    EXPECT_TRUE(Logged("needs a second view"));
    // A constraint whose other view went away is skipped, not crashed on.
    auto gone = make<UIView>(CGRectZero);
    root->addSubview(gone);
    a->makeConstraints([&](ConstraintMaker& m) { m.left().equalTo(mas_right(gone.get())); });
    gone->removeFromSuperview();
    gone.reset();
    root->layoutIfNeeded();
    EXPECT_TRUE(Logged("gone or apart"));
}
