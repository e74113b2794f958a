#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <limits>

#include "platform/quartz/TextMeasurer.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TableView.h"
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

// Inequalities, priorities and intrinsic sizes (6 points per character and 12 per line at
// font 10 with the fixed measurer).
TEST_F(ConstraintTest, InequalitiesAndPrioritiesTable) {
    TextMeasurer::setShared(std::make_shared<FixedTextMeasurer>());
    struct Case {
        const char* name;
        double rootWidth;
        std::function<void(UIView* root, UILabel* name, UILabel* count, UIView* a)> setUp;
        CGRect expectName, expectCount, expectA;
    };
    // Two labels on a row: name from the left, count 8 after it.
    auto row = [](UIView* r, UILabel* name, UILabel* count) {
        name->makeConstraints([&](ConstraintMaker& m) {
            m.left().equalTo(10);
            m.top().equalTo(r);
        });
        count->makeConstraints([&](ConstraintMaker& m) {
            m.left().equalTo(mas_right(name)).offset(8);
            m.top().equalTo(r);
        });
    };
    const CGRect none = CGRectMake(0, 0, 10, 10);
    const Case cases[] = {
        {"side by side, each as wide as its text", 300,
         [&](UIView* r, UILabel* name, UILabel* count, UIView*) { row(r, name, count); },
         CGRectMake(10, 0, 18, 12), CGRectMake(36, 0, 36, 12), none},
        {"a row wider than the texts: the lower hugging priority stretches", 300,
         [&](UIView* r, UILabel* name, UILabel* count, UIView*) {
             row(r, name, count);
             count->setContentHuggingPriority(251, UILayoutConstraintAxis::Horizontal);
             count->makeConstraints([&](ConstraintMaker& m) { m.right().equalTo(r).offset(-10); });
         },
         CGRectMake(10, 0, 236, 12), CGRectMake(254, 0, 36, 12), none},
        {"the same with the priorities the other way round", 300,
         [&](UIView* r, UILabel* name, UILabel* count, UIView*) {
             row(r, name, count);
             name->setContentHuggingPriority(1000, UILayoutConstraintAxis::Horizontal);
             count->makeConstraints([&](ConstraintMaker& m) { m.right().equalTo(r).offset(-10); });
         },
         CGRectMake(10, 0, 18, 12), CGRectMake(36, 0, 254, 12), none},
        {"too narrow: compression resistance 1000 keeps the count, the name gives way", 100,
         [&](UIView* r, UILabel* name, UILabel* count, UIView*) {
             name->setText("abcdefghij");
             row(r, name, count);
             count->setContentCompressionResistancePriority(1000, UILayoutConstraintAxis::Horizontal);
             count->makeConstraints([&](ConstraintMaker& m) { m.right().lessThanOrEqualTo(r).offset(-8); });
         },
         CGRectMake(10, 0, 38, 12), CGRectMake(56, 0, 36, 12), none},
        {"right edge at least 8 inside, room enough: the count keeps its text's width", 120,
         [&](UIView* r, UILabel* name, UILabel* count, UIView*) {
             count->setText("abcdefghij");
             row(r, name, count);
             count->makeConstraints([&](ConstraintMaker& m) { m.right().lessThanOrEqualTo(r).offset(-8); });
         },
         CGRectMake(10, 0, 18, 12), CGRectMake(36, 0, 60, 12), none},
        {"right edge at least 8 inside, too little room: the weaker resistance is shortened", 80,
         [&](UIView* r, UILabel* name, UILabel* count, UIView*) {
             count->setText("abcdefghij");
             row(r, name, count);
             name->setContentCompressionResistancePriority(751, UILayoutConstraintAxis::Horizontal);
             count->makeConstraints([&](ConstraintMaker& m) { m.right().lessThanOrEqualTo(r).offset(-8); });
         },
         CGRectMake(10, 0, 18, 12), CGRectMake(36, 0, 36, 12), none},
        {"at least 8 wide beats a weaker wish for 2", 300,
         [](UIView* r, UILabel*, UILabel*, UIView* a) {
             a->makeConstraints([&](ConstraintMaker& m) {
                 m.left().top().equalTo(0);
                 m.height().equalTo(10);
                 m.width().greaterThanOrEqualTo(8);
                 m.width().equalTo(2).priority(250);
             });
         },
         CGRectZero, CGRectZero, CGRectMake(0, 0, 8, 10)},
        {"the stronger of two wishes wins", 300,
         [](UIView* r, UILabel*, UILabel*, UIView* a) {
             a->makeConstraints([&](ConstraintMaker& m) {
                 m.left().top().equalTo(0);
                 m.height().equalTo(10);
                 m.width().equalTo(50).priority(500);
                 m.width().equalTo(80).priorityHigh();
             });
         },
         CGRectZero, CGRectZero, CGRectMake(0, 0, 80, 10)},
        {"a priority changed after installing", 300,
         [](UIView* r, UILabel*, UILabel*, UIView* a) {
             auto made = a->makeConstraints([&](ConstraintMaker& m) {
                 m.left().top().equalTo(0);
                 m.height().equalTo(10);
                 m.width().equalTo(50).priority(500);
                 m.width().equalTo(80).priorityHigh();
             });
             r->layoutIfNeeded();
             made[3]->setPriority(800);
         },
         CGRectZero, CGRectZero, CGRectMake(0, 0, 50, 10)},
        {"constraintWithItem with LessThanOrEqual caps a stronger wish", 300,
         [](UIView* r, UILabel*, UILabel*, UIView* a) {
             a->makeConstraints([&](ConstraintMaker& m) {
                 m.left().top().equalTo(0);
                 m.height().equalTo(10);
                 m.width().equalTo(100).priorityHigh();
             });
             NSLayoutConstraint::activateConstraints({NSLayoutConstraint::constraintWithItem(
                 a, NSLayoutAttribute::Width, NSLayoutRelation::LessThanOrEqual, r, NSLayoutAttribute::Width, 0.1, 5)});
         },
         CGRectZero, CGRectZero, CGRectMake(0, 0, 35, 10)},
        {"left equal to the number 0 is the superview's left", 300,
         [](UIView* r, UILabel*, UILabel*, UIView* a) {
             a->setFrame(CGRectMake(50, 50, 10, 10));
             a->makeConstraints([&](ConstraintMaker& m) {
                 m.left().equalTo(0);
                 m.top().equalTo(0);
             });
         },
         CGRectZero, CGRectZero, CGRectMake(0, 0, 10, 10)},
    };
    for (const Case& c : cases) {
        SetUp();
        root->setFrame(CGRectMake(0, 0, c.rootWidth, 200));
        auto name = make<UILabel>(CGRectZero);
        auto count = make<UILabel>(CGRectZero);
        for (auto* l : {name.get(), count.get()}) l->setFont(UIFont::systemFontOfSize(10));
        name->setText("abc");
        count->setText("abcdef");
        root->addSubview(name);
        root->addSubview(count);
        c.setUp(root.get(), name.get(), count.get(), a.get());
        root->layoutIfNeeded();
        if (c.expectName != CGRectZero) {
            EXPECT_EQ(name->frame(), c.expectName) << c.name << ": " << StringFromCGRect(name->frame());
            EXPECT_EQ(count->frame(), c.expectCount) << c.name << ": " << StringFromCGRect(count->frame());
        } else {
            EXPECT_EQ(a->frame(), c.expectA) << c.name << ": " << StringFromCGRect(a->frame());
        }
        EXPECT_FALSE(Logged("unable to satisfy")) << c.name;
    }
    TextMeasurer::setShared(nullptr);
}

// A scroll view at y 100 (laid out by constraints) whose content is laid out against its
// edges, its frame guide and a view outside it, at several offsets.
TEST_F(ConstraintTest, TilesInAScrolledScrollViewStayInPlace) {
    auto window = makeWindow();
    auto scroll = make<UIScrollView>(CGRectZero);
    auto marker = make<UIView>(CGRectMake(0, 50, 375, 10));  // kept by its frame
    auto tile = make<UIView>(CGRectZero);
    auto floating = make<UIView>(CGRectZero);
    auto follower = make<UIView>(CGRectZero);
    window->addSubview(marker);
    window->addSubview(scroll);
    for (auto* v : {tile.get(), floating.get(), follower.get()}) scroll->addSubview(v->ref());
    scroll->makeConstraints([&](ConstraintMaker& m) {
        m.top().equalTo(100);
        m.left().right().equalTo(window);
        m.height().equalTo(400);
    });
    tile->makeConstraints([&](ConstraintMaker& m) {
        m.top().equalTo(scroll).offset(400);
        m.left().equalTo(scroll).offset(20);
        m.size().equalTo(CGSize{100, 50});
    });
    floating->makeConstraints([&](ConstraintMaker& m) {
        m.top().equalTo(mas_top(scroll->frameLayoutGuide())).offset(10);
        m.right().equalTo(mas_right(scroll->frameLayoutGuide())).offset(-10);
        m.size().equalTo(CGSize{30, 30});
    });
    follower->makeConstraints([&](ConstraintMaker& m) {
        m.top().equalTo(mas_bottom(marker));
        m.left().equalTo(0);
        m.size().equalTo(CGSize{10, 10});
    });
    for (double offset : {0.0, 10.0, 300.0, 10.0, 0.0}) {
        scroll->setContentOffset({0, offset});
        turn();
        EXPECT_EQ(scroll->frame(), CGRectMake(0, 100, 375, 400)) << offset;
        EXPECT_EQ(tile->frame(), CGRectMake(20, 400, 100, 50)) << offset;
        EXPECT_EQ(tile->convertRectToView(tile->bounds(), nullptr), CGRectMake(20, 500 - offset, 100, 50)) << offset;
        EXPECT_EQ(floating->convertRectToView(floating->bounds(), nullptr), CGRectMake(335, 110, 30, 30)) << offset;
        EXPECT_EQ(follower->convertRectToView(follower->bounds(), nullptr), CGRectMake(0, 60, 10, 10)) << offset;
    }
    EXPECT_FALSE(Logged("unable to satisfy"));
}

// A content view pinned to a scroll view's edges (or its content guide), as wide as the scroll
// view, as tall as the tiles stacked in it: the content size comes from the constraints.
TEST_F(ConstraintTest, ContentSizeComesFromAPinnedContentView) {
    for (bool guides : {false, true}) {
        SetUp();
        auto scroll = make<UIScrollView>(CGRectMake(0, 0, 300, 400));
        root->addSubview(scroll);
        auto content = make<UIView>(CGRectZero);
        scroll->addSubview(content);
        content->makeConstraints([&](ConstraintMaker& m) {
            if (guides) {
                m.edges().equalTo(scroll->contentLayoutGuide());
                m.width().equalTo(mas_width(scroll->frameLayoutGuide()));
            } else {
                m.edges().equalTo(scroll);
                m.width().equalTo(scroll);
            }
        });
        UIView* above = nullptr;
        std::vector<UIViewRef> tiles;
        for (int i = 0; i < 5; ++i) {
            auto t = make<UIView>(CGRectZero);
            content->addSubview(t);
            t->makeConstraints([&](ConstraintMaker& m) {
                m.left().right().equalTo(content).insets({0, 10, 0, 10});
                m.height().equalTo(100);
                if (above) {
                    m.top().equalTo(mas_bottom(above)).offset(10);
                } else {
                    m.top().equalTo(content).offset(10);
                }
                if (i == 4) m.bottom().equalTo(content).offset(-10);
            });
            above = t.get();
            tiles.push_back(t);
        }
        root->layoutIfNeeded();
        EXPECT_EQ(scroll->contentSize(), CGSizeMake(300, 560)) << guides;
        EXPECT_EQ(content->frame(), CGRectMake(0, 0, 300, 560)) << guides;
        EXPECT_EQ(tiles[4]->frame(), CGRectMake(10, 450, 280, 100)) << guides;
        EXPECT_FALSE(Logged("unable to satisfy")) << guides;
        // One more tile's worth: the content grows at the next layout.
        tiles[4]->updateConstraints([&](ConstraintMaker& m) { m.height().equalTo(210); });
        root->layoutIfNeeded();
        EXPECT_EQ(scroll->contentSize(), CGSizeMake(300, 670)) << guides;
    }
}

// A wrapping label's height is its text's at the width the constraints give it.
TEST_F(ConstraintTest, MultiLineLabelTakesItsHeightAtItsSolvedWidth) {
    TextMeasurer::setShared(std::make_shared<FixedTextMeasurer>());
    auto label = make<UILabel>(CGRectZero);
    label->setFont(UIFont::systemFontOfSize(10));
    label->setNumberOfLines(0);
    label->setText("aaaa bbbb cccc dddd");  // 114 points on one line
    root->addSubview(label);
    NSLayoutConstraintRef right;
    label->makeConstraints([&](ConstraintMaker& m) {
        m.left().top().equalTo(10);
        m.right().equalTo(root).offset(-230);
    });
    for (const auto& c : root->constraints()) {
        if (c->firstAttribute() == NSLayoutAttribute::Right) right = c;
    }
    ASSERT_TRUE(right);
    a->makeConstraints([&](ConstraintMaker& m) {
        m.top().equalTo(mas_bottom(label)).offset(8);
        m.left().equalTo(label);
    });
    struct Step {
        double rightInset, width, height;
    };
    // Two words a line at 60, one at 30, all on one line at 200.
    for (const Step& s : {Step{230, 60, 24}, Step{260, 30, 48}, Step{90, 200, 12}, Step{230, 60, 24}}) {
        right->setConstant(-s.rightInset);
        root->layoutIfNeeded();
        EXPECT_EQ(label->frame(), CGRectMake(10, 10, s.width, s.height)) << s.width;
        EXPECT_EQ(a->frame().origin.y, 10 + s.height + 8) << s.width;
    }
    EXPECT_EQ(label->preferredMaxLayoutWidth(), 0);
    TextMeasurer::setShared(nullptr);
}

// Required constraints that contradict each other: the later one is broken and told once;
// views elsewhere in the window go on being laid out.
TEST_F(ConstraintTest, AConflictBreaksTheLaterConstraintAndFreezesOnlyItsOwnViews) {
    auto window = makeWindow();
    window->addSubview(root);
    root->makeConstraints([&](ConstraintMaker& m) { m.edges().equalTo(window); });
    struct Case {
        double first;
        NSLayoutRelation laterRelation;
        double later;
    };
    // An equality against an equality (either way round) and against an inequality.
    for (const Case& k : {Case{40, NSLayoutRelation::Equal, 60}, Case{60, NSLayoutRelation::Equal, 40},
                          Case{40, NSLayoutRelation::LessThanOrEqual, 30}}) {
        const std::string name = std::to_string(k.first) + " then " + std::to_string(k.later);
        ConsoleLines().clear();
        auto made = a->makeConstraints([&](ConstraintMaker& m) {
            m.left().top().equalTo(0);
            m.height().equalTo(10);
            m.width().equalTo(k.first);
        });
        auto later = a->makeConstraints([&](ConstraintMaker& m) {
            if (k.laterRelation == NSLayoutRelation::Equal) {
                m.width().equalTo(k.later);
            } else {
                m.width().lessThanOrEqualTo(k.later);
            }
        });
        NSLayoutConstraintRef bTop;
        auto bMade = b->makeConstraints([&](ConstraintMaker& m) {
            m.left().equalTo(10);
            m.top().equalTo(100);
            m.size().equalTo(CGSize{50, 20});
        });
        for (const auto& c : bMade) {
            if (c->firstAttribute() == NSLayoutAttribute::Top) bTop = c;
        }
        ASSERT_TRUE(bTop);
        turn();
        EXPECT_EQ(a->frame(), CGRectMake(0, 0, k.first, 10)) << name;
        EXPECT_EQ(b->frame(), CGRectMake(10, 100, 50, 20)) << name;
        // Later commits move the other views and do not tell the conflict again.
        for (int i = 1; i <= 3; ++i) {
            bTop->setConstant(100 + i * 10);
            turn();
            EXPECT_EQ(b->frame().origin.y, 100 + i * 10) << name;
            EXPECT_EQ(a->frame(), CGRectMake(0, 0, k.first, 10)) << name;
        }
        size_t told = 0;
        for (const auto& l : ConsoleLines()) told += l.find("unable to satisfy") != std::string::npos;
        EXPECT_EQ(told, 1u) << name;
        // Taking out the first width lets the broken one in.
        NSLayoutConstraint::deactivateConstraints({made[3]});
        turn();
        if (k.laterRelation == NSLayoutRelation::Equal) {
            EXPECT_EQ(a->frame().size.width, k.later) << name;
        } else {
            EXPECT_LE(a->frame().size.width, k.later) << name;
        }
        NSLayoutConstraint::deactivateConstraints(made);
        NSLayoutConstraint::deactivateConstraints(later);
        NSLayoutConstraint::deactivateConstraints(bMade);
    }
    // A constant changed into a contradiction with a constraint that agreed until then: the
    // changed one is broken; the other keeps the view.
    auto twice = a->makeConstraints([&](ConstraintMaker& m) {
        m.left().top().equalTo(0);
        m.height().equalTo(10);
        m.width().equalTo(40);
    });
    auto again = a->makeConstraints([&](ConstraintMaker& m) { m.width().equalTo(40); });
    turn();
    EXPECT_EQ(a->frame(), CGRectMake(0, 0, 40, 10));
    ConsoleLines().clear();
    twice[3]->setConstant(60);
    turn();
    EXPECT_EQ(a->frame(), CGRectMake(0, 0, 40, 10));
    EXPECT_TRUE(Logged("unable to satisfy"));
    again[0]->setConstant(70);
    turn();
    EXPECT_EQ(a->frame(), CGRectMake(0, 0, 70, 10));
    NSLayoutConstraint::deactivateConstraints(twice);
    NSLayoutConstraint::deactivateConstraints(again);
    // Views without a common ancestor: refused, told.
    auto stray = make<UIView>(CGRectZero);
    NSLayoutConstraint::activateConstraints({NSLayoutConstraint::constraintWithItem(
        a, NSLayoutAttribute::Left, NSLayoutRelation::Equal, stray, NSLayoutAttribute::Left, 1, 0)});
    EXPECT_TRUE(Logged("without a common ancestor"));
    EXPECT_TRUE(stray->constraints().empty());
    EXPECT_TRUE(a->constraints().empty());
}

// A screen of 300 labels laid out by constraints, half of them in a scroll view: a scroll step
// costs the solver nothing, and with a header pinned to the scroll view's frame only that
// header's constraint is solved again.
TEST_F(ConstraintTest, AScrollStepSolvesNothingOutsideTheScrollViewsContent) {
    TextMeasurer::setShared(std::make_shared<FixedTextMeasurer>());
    auto window = makeWindow();
    auto side = make<UIView>(CGRectZero);
    auto scroll = make<UIScrollView>(CGRectZero);
    auto content = make<UIView>(CGRectZero);
    window->addSubview(side);
    window->addSubview(scroll);
    scroll->addSubview(content);
    side->makeConstraints([&](ConstraintMaker& m) {
        m.left().top().bottom().equalTo(window);
        m.width().equalTo(100);
    });
    scroll->makeConstraints([&](ConstraintMaker& m) {
        m.left().equalTo(mas_right(side));
        m.top().bottom().right().equalTo(window);
    });
    content->makeConstraints([&](ConstraintMaker& m) {
        m.edges().equalTo(scroll);
        m.width().equalTo(scroll);
    });
    std::vector<std::shared_ptr<UILabel>> labels;
    for (UIView* column : {side.get(), content.get()}) {
        UIView* above = nullptr;
        for (int i = 0; i < 150; ++i) {
            auto l = make<UILabel>(CGRectZero);
            l->setFont(UIFont::systemFontOfSize(10));
            l->setText("label " + std::to_string(i));
            column->addSubview(l);
            l->makeConstraints([&](ConstraintMaker& m) {
                m.left().equalTo(4);
                if (above) {
                    m.top().equalTo(mas_bottom(above)).offset(4);
                } else {
                    m.top().equalTo(column);
                }
                if (i == 149 && column == content.get()) m.bottom().equalTo(column);
            });
            above = l.get();
            labels.push_back(l);
        }
    }
    turn();
    ASSERT_EQ(scroll->contentSize().height, 150 * 12 + 149 * 4);
    ASSERT_EQ(labels[299]->frame().origin.y, 149 * 16);
    auto step = [&](double offset) {
        const LayoutEngine::Work before = LayoutEngine::work();
        scroll->setContentOffset({0, offset});
        turn();
        const LayoutEngine::Work after = LayoutEngine::work();
        EXPECT_EQ(after.rebuilds, before.rebuilds);
        EXPECT_EQ(after.removes - before.removes, after.adds - before.adds);
        return std::make_pair(after.adds - before.adds + after.pivots - before.pivots, after.framesSet - before.framesSet);
    };
    for (double offset : {10.0, 20.0, 300.0}) {
        EXPECT_EQ(step(offset), std::make_pair(uint64_t(0), uint64_t(0))) << offset;
    }
    // A header that stays put: only its top constraint is added again, only its frame set.
    auto header = make<UIView>(CGRectZero);
    content->addSubview(header);
    header->makeConstraints([&](ConstraintMaker& m) {
        m.top().equalTo(mas_top(scroll->frameLayoutGuide()));
        m.left().right().equalTo(content);
        m.height().equalTo(20);
    });
    turn();
    for (double offset : {40.0, 50.0}) {
        const LayoutEngine::Work before = LayoutEngine::work();
        scroll->setContentOffset({0, offset});
        turn();
        const LayoutEngine::Work after = LayoutEngine::work();
        EXPECT_EQ(after.adds - before.adds, 1u) << offset;
        EXPECT_EQ(after.removes - before.removes, 1u) << offset;
        EXPECT_EQ(after.framesSet - before.framesSet, 1u) << offset;
        EXPECT_EQ(header->frame().origin.y, offset);
    }
    EXPECT_EQ(labels[299]->frame().origin.y, 149 * 16);
    TextMeasurer::setShared(nullptr);
}

// Frame observers run while the solution's frames are set: one that remakes constraints,
// removes a constrained view and lays the tree out again at once leaves a consistent layout.
TEST_F(ConstraintTest, FrameObserversMayChangeConstraintsWhileFramesAreSet) {
    auto c = make<UIView>(CGRectZero);
    root->addSubview(c);
    for (UIView* v : {a.get(), b.get(), c.get()}) {
        v->makeConstraints([&](ConstraintMaker& m) {
            m.top().equalTo(0);
            m.size().equalTo(CGSize{20, 20});
        });
    }
    NSLayoutConstraintRef aLeft = a->makeConstraints([&](ConstraintMaker& m) { m.left().equalTo(10); })[0];
    b->makeConstraints([&](ConstraintMaker& m) { m.left().equalTo(mas_right(c)); });
    c->makeConstraints([&](ConstraintMaker& m) { m.left().equalTo(mas_right(a)); });
    int calls = 0;
    a->addFrameObserver([&](UIView& view, const CGRect&, const CGRect& now) {
        ++calls;
        c->removeFromSuperview();
        b->remakeConstraints([&](ConstraintMaker& m) {
            m.top().equalTo(0);
            m.size().equalTo(CGSize{20, 20});
            m.left().equalTo(mas_right(a)).offset(5);
        });
        root->layoutIfNeeded();
    });
    root->layoutIfNeeded();
    EXPECT_GE(calls, 1);
    EXPECT_EQ(a->frame(), CGRectMake(10, 0, 20, 20));
    EXPECT_EQ(b->frame(), CGRectMake(35, 0, 20, 20));
    aLeft->setConstant(40);
    root->layoutIfNeeded();
    EXPECT_EQ(b->frame(), CGRectMake(65, 0, 20, 20));
    EXPECT_TRUE(Logged("gone or apart"));  // c's own constraints, left behind with it
}

// Numbers at the edge of what a double holds do not break the solver or the window.
TEST_F(ConstraintTest, HugeNumbersAreRefusedOrHarmless) {
    a->makeConstraints([&](ConstraintMaker& m) {
        m.left().top().equalTo(0);
        m.width().equalTo(1e300);
        m.height().equalTo(std::numeric_limits<double>::quiet_NaN());
    });
    b->makeConstraints([&](ConstraintMaker& m) {
        m.left().top().equalTo(0);
        m.size().equalTo(CGSize{30, 30});
        m.width().equalTo(mas_width(a)).multipliedBy(1e-300).priority(std::numeric_limits<float>::infinity());
    });
    root->layoutIfNeeded();
    EXPECT_TRUE(Logged("beyond a million"));
    EXPECT_EQ(a->frame().size, CGSizeMake(0, 0));
    EXPECT_EQ(b->frame().size.height, 30);
    a->updateConstraints([&](ConstraintMaker& m) { m.width().equalTo(50); });
    root->layoutIfNeeded();
    EXPECT_EQ(a->frame().size.width, 50);
}

// Cells laid out by constraints (a name from the leading edge, a number sized to its text at
// the trailing edge), reused while a table scrolls: every cell that shows has its labels
// where its own text puts them.
TEST_F(ConstraintTest, ReusedTableCellsKeepTheirConstrainedLayout) {
    TextMeasurer::setShared(std::make_shared<FixedTextMeasurer>());
    class Cell : public UITableViewCell {
    public:
        Cell(UITableViewCellStyle style, std::string id) : UITableViewCell(style, std::move(id)) {
            name = make<UILabel>(CGRectZero);
            number = make<UILabel>(CGRectZero);
            for (auto* l : {name.get(), number.get()}) {
                l->setFont(UIFont::systemFontOfSize(10));
                contentView()->addSubview(l->ref());
            }
            number->setContentHuggingPriority(1000, UILayoutConstraintAxis::Horizontal);
            number->makeConstraints([&](ConstraintMaker& m) {
                m.right().equalTo(contentView()).offset(-15);
                m.centerY().equalTo(contentView());
            });
            name->makeConstraints([&](ConstraintMaker& m) {
                m.left().equalTo(15);
                m.centerY().equalTo(contentView());
                m.right().equalTo(mas_left(number)).offset(-5);
            });
        }
        std::shared_ptr<UILabel> name, number;
    };
    class Source : public Object, public UITableViewDataSource {
    public:
        long numberOfRowsInSection(UITableView&, long) override { return 500; }
        UITableViewCellRef cellForRowAtIndexPath(UITableView& t, NSIndexPath p) override {
            auto c = t.dequeueReusableCellWithIdentifier("row", p);
            auto* cell = static_cast<Cell*>(c.get());
            cell->name->setText("n" + std::to_string(p.row));
            cell->number->setText(std::string(size_t(1 + p.row % 7), '9'));
            return c;
        }
    };
    const uint64_t rebuilds = LayoutEngine::work().rebuilds;
    auto window = makeWindow();
    auto table = make<UITableView>(CGRectMake(0, 0, 375, 667));
    table->registerClass<Cell>("row");
    auto source = make<Source>();
    table->setDataSource(source);
    window->addSubview(table);
    turn();
    for (CGFloat y : {0.0, 97.0, 1000.0, 5000.0, 20000.0 - 667, 40.0}) {
        table->setContentOffset({0, y});
        turn();
        ASSERT_FALSE(table->visibleCells().empty());
        for (NSIndexPath p : table->indexPathsForVisibleRows()) {
            auto* cell = static_cast<Cell*>(table->cellForRowAtIndexPath(p));
            ASSERT_NE(cell, nullptr);
            const double w = cell->contentView()->bounds().size.width;
            const double digits = 6.0 * double(1 + p.row % 7);
            EXPECT_EQ(cell->number->frame(), CGRectMake(w - 15 - digits, 16, digits, 12)) << p.row << " at " << y;
            EXPECT_EQ(cell->name->frame(), CGRectMake(15, 16, w - 15 - digits - 5 - 15, 12)) << p.row << " at " << y;
        }
    }
    EXPECT_FALSE(Logged("unable to satisfy"));
    EXPECT_FALSE(Logged("gone or apart"));
    EXPECT_EQ(LayoutEngine::work().rebuilds, rebuilds);  // reuse is solved incrementally throughout
    TextMeasurer::setShared(nullptr);
}

// Random edits (widths, gaps, which view a view hangs from) of required constraints with
// weaker wishes beside them, solved incrementally: after every commit each frame is where the
// required constraints put it, computed directly, and nothing is reported.
TEST_F(ConstraintTest, RandomEditsKeepFramesWhereTheConstraintsPutThem) {
    for (int seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed);
        auto window = makeWindow();
        const int n = 40;
        std::vector<UIViewRef> v;
        std::vector<int> parent(n);
        std::vector<double> off(n), width(n);
        std::vector<NSLayoutConstraintRef> left(n), wc(n);
        for (int i = 0; i < n; ++i) { v.push_back(make<UIView>(CGRectZero)); window->addSubview(v[i]); }
        auto makeLeft = [&](int i) {
            if (left[i]) NSLayoutConstraint::deactivateConstraints({left[i]});
            parent[i] = i == 0 ? -1 : int(rng() % (i + 1)) - 1;
            off[i] = double(rng() % 50);
            if (parent[i] < 0) left[i] = v[i]->makeConstraints([&](ConstraintMaker& m) { m.left().equalTo(off[i]); })[0];
            else left[i] = v[i]->makeConstraints([&](ConstraintMaker& m) { m.left().equalTo(mas_right(v[parent[i]])).offset(off[i]); })[0];
        };
        for (int i = 0; i < n; ++i) {
            width[i] = double(1 + rng() % 40);
            auto made = v[i]->makeConstraints([&](ConstraintMaker& m) {
                m.top().equalTo(0); m.height().equalTo(10);
                m.width().equalTo(width[i]);
                m.width().equalTo(double(rng() % 100)).priority(float(1 + rng() % 999));
                m.width().greaterThanOrEqualTo(double(rng() % 100)).priority(float(1 + rng() % 999));
            });
            wc[i] = made[2];
            makeLeft(i);
        }
        auto check = [&](int step) {
            std::vector<double> x(n);
            for (int i = 0; i < n; ++i) x[i] = parent[i] < 0 ? off[i] : x[parent[i]] + width[parent[i]] + off[i];
            for (int i = 0; i < n; ++i) {
                ASSERT_EQ(v[i]->frame(), CGRectMake(x[i], 0, width[i], 10)) << "seed " << seed << " step " << step << " view " << i;
            }
        };
        turn();
        check(0);
        for (int step = 1; step <= 60; ++step) {
            const int i = int(rng() % n);
            switch (rng() % 3) {
                case 0: width[i] = double(1 + rng() % 40); wc[i]->setConstant(width[i]); break;
                case 1: makeLeft(i); break;
                case 2: off[i] = double(rng() % 50); left[i]->setConstant(off[i]); break;
            }
            if (rng() % 3 == 0) turn();
            else continue;
            check(step);
            if (HasFatalFailure()) return;
        }
        turn();
        check(99);
        for (auto& l : ConsoleLines()) { ADD_FAILURE() << "seed " << seed << " " << l; }
        ConsoleLines().clear();
        if (HasFailure()) return;
    }
}

// A conflict that stays on a screen costs nothing when constraints elsewhere come and go (a
// broken constraint tried again while it still contradicts makes the window's solver start
// over); taking out a required constraint that stood in its way, even through a chain of
// others, or making it optional lets it in.
TEST_F(ConstraintTest, AStandingConflictIsTriedAgainOnlyWhenWhatBlocksItChanges) {
    auto window = makeWindow();
    window->addSubview(root);
    root->makeConstraints([&](ConstraintMaker& m) { m.edges().equalTo(window); });
    auto c = make<UIView>(CGRectZero);
    root->addSubview(c);
    std::vector<UIViewRef> rows;
    UIView* above = nullptr;
    for (int i = 0; i < 100; ++i) {
        auto v = make<UIView>(CGRectZero);
        root->addSubview(v);
        v->makeConstraints([&](ConstraintMaker& m) {
            m.left().greaterThanOrEqualTo(4);
            m.size().equalTo(CGSize{20, 10});
            if (above) m.top().equalTo(mas_bottom(above)).offset(2); else m.top().equalTo(root);
        });
        above = v.get();
        rows.push_back(v);
    }
    for (UIView* v : {a.get(), b.get(), c.get()}) {
        v->makeConstraints([&](ConstraintMaker& m) {
            m.left().top().equalTo(0);
            m.height().equalTo(10);
        });
    }
    auto atLeast = a->makeConstraints([&](ConstraintMaker& m) { m.width().greaterThanOrEqualTo(100); });
    auto cap = c->makeConstraints([&](ConstraintMaker& m) { m.width().lessThanOrEqualTo(50); });
    b->makeConstraints([&](ConstraintMaker& m) { m.width().equalTo(mas_width(c)); });
    auto within = a->makeConstraints([&](ConstraintMaker& m) { m.width().lessThanOrEqualTo(mas_width(b)); });
    turn();
    EXPECT_GE(a->frame().size.width, 100);
    EXPECT_LE(b->frame().size.width, 50);
    // Elsewhere: a weighted and a required constraint, in and out.
    auto weighted = rows[50]->makeConstraints([&](ConstraintMaker& m) { m.left().equalTo(8).priority(500); });
    auto required = rows[60]->makeConstraints([&](ConstraintMaker& m) { m.width().lessThanOrEqualTo(300); });
    turn();
    const LayoutEngine::Work before = LayoutEngine::work();
    for (int i = 0; i < 5; ++i) {
        for (const auto& set : {weighted, required}) {
            NSLayoutConstraint::deactivateConstraints(set);
            turn();
            NSLayoutConstraint::activateConstraints(set);
            turn();
        }
    }
    const LayoutEngine::Work after = LayoutEngine::work();
    EXPECT_EQ(after.rebuilds, before.rebuilds);
    EXPECT_LE(after.adds - before.adds, 20u);
    EXPECT_EQ(rows[50]->frame().origin.x, 8);
    size_t told = 0;
    for (const auto& l : ConsoleLines()) told += l.find("unable to satisfy") != std::string::npos;
    EXPECT_EQ(told, 1u);
    // The cap on c holds b (through b == c) and so a: without it, the broken one is in.
    NSLayoutConstraint::deactivateConstraints(cap);
    turn();
    EXPECT_GE(a->frame().size.width, 100);
    EXPECT_GE(b->frame().size.width, a->frame().size.width);
    // Back again, the cap is the later one and is broken, without the solver built again;
    // made optional, it gives way.
    const uint64_t rebuilds = LayoutEngine::work().rebuilds;
    NSLayoutConstraint::activateConstraints(cap);
    turn();
    EXPECT_GE(b->frame().size.width, 100);
    EXPECT_EQ(LayoutEngine::work().rebuilds, rebuilds);
    atLeast[0]->setPriority(500);
    turn();
    EXPECT_EQ(c->frame().size.width, 50);
    EXPECT_EQ(a->frame().size.width, 50);
    EXPECT_EQ(b->frame().size.width, 50);
}

// A constraint broken at one window size is tried again when the window turns: the one that
// reads the window's width, and the one that only contradicted through another that does.
TEST_F(ConstraintTest, AConstraintBrokenAtOneWindowSizeHoldsAtAnother) {
    auto window = makeWindow();
    window->addSubview(root);
    root->setFrame(CGRectMake(0, 0, 320, 480));
    auto c = make<UIView>(CGRectZero);
    root->addSubview(c);
    for (UIView* v : {a.get(), b.get(), c.get()}) {
        v->makeConstraints([&](ConstraintMaker& m) {
            m.left().top().equalTo(0);
            m.height().equalTo(10);
        });
    }
    a->makeConstraints([&](ConstraintMaker& m) { m.width().greaterThanOrEqualTo(100); });
    b->makeConstraints([&](ConstraintMaker& m) { m.width().greaterThanOrEqualTo(100); });
    a->makeConstraints([&](ConstraintMaker& m) { m.width().equalTo(root).offset(-300); });  // broken at 320
    c->makeConstraints([&](ConstraintMaker& m) { m.width().equalTo(root).offset(-300); });
    b->makeConstraints([&](ConstraintMaker& m) { m.width().equalTo(mas_width(c)); });  // broken at 320
    // Narrow, the widths are only at least 100 (what is left open keeps the frame it had).
    for (double width : {320.0, 568.0, 320.0, 480.0, 320.0}) {
        root->setFrame(CGRectMake(0, 0, width, 320));
        turn();
        EXPECT_EQ(c->frame().size.width, width - 300) << width;
        if (width - 300 >= 100) {
            EXPECT_EQ(a->frame().size.width, width - 300) << width;
            EXPECT_EQ(b->frame().size.width, width - 300) << width;
        } else {
            EXPECT_GE(a->frame().size.width, 100) << width;
            EXPECT_GE(b->frame().size.width, 100) << width;
        }
    }
    // Moved, not resized (an animation): the broken ones are not tried again, which would
    // cost the window a rebuild each step.
    const LayoutEngine::Work before = LayoutEngine::work();
    for (int x = 1; x <= 5; ++x) {
        root->setFrame(CGRectMake(x * 10, 0, 320, 320));
        turn();
    }
    EXPECT_EQ(LayoutEngine::work().rebuilds, before.rebuilds);
    EXPECT_EQ(c->frame().size.width, 20);
    size_t told = 0;
    for (const auto& l : ConsoleLines()) told += l.find("unable to satisfy") != std::string::npos;
    EXPECT_EQ(told, 2u);
}

// A constrained subtree moved to another window is laid out there, and goes on being laid out
// after the window it came from is gone.
TEST_F(ConstraintTest, ASubtreeMovedToAnotherWindowIsLaidOutThere) {
    auto first = makeWindow();
    auto second = makeWindow();
    auto box = make<UIView>(CGRectMake(10, 10, 100, 100));
    first->addSubview(box);
    auto kid = make<UIView>(CGRectZero);
    box->addSubview(kid);
    auto made = kid->makeConstraints([&](ConstraintMaker& m) { m.edges().equalTo(box).inset(5); });
    turn();
    EXPECT_EQ(kid->frame(), CGRectMake(5, 5, 90, 90));
    second->addSubview(box);
    box->setFrame(CGRectMake(0, 0, 200, 50));
    turn();
    EXPECT_EQ(kid->frame(), CGRectMake(5, 5, 190, 40));
    made[0]->setConstant(7);  // top
    turn();
    EXPECT_EQ(kid->frame(), CGRectMake(5, 7, 190, 38));
    first.reset();
    turn();
    box->setFrame(CGRectMake(0, 0, 100, 50));
    turn();
    EXPECT_EQ(kid->frame(), CGRectMake(5, 7, 90, 38));
}

// Random edits of constants and priorities and constraints switched on and off, on rows of
// views whose layout the priorities settle (all different, so one layout is best): after each
// commit the frames are those a solver built from scratch gives.
TEST_F(ConstraintTest, IncrementalEditsEndWhereAFreshSolveDoes) {
    int mismatches = 0;
    for (int seed = 1; seed <= 30 && mismatches < 3; ++seed) {
        std::mt19937 rng(seed);
        auto window = makeWindow();
        auto top = make<UIView>(CGRectMake(0, 0, 1000, 1000));
        window->addSubview(top);
        const int n = 12;
        std::vector<UIViewRef> v;
        std::vector<NSLayoutConstraintRef> all, weighted;
        std::vector<float> used;
        auto prio = [&]() {
            for (;;) {
                float p = float(1 + rng() % 999);
                if (std::find(used.begin(), used.end(), p) == used.end()) {
                    used.push_back(p);
                    return p;
                }
            }
        };
        for (int i = 0; i < n; ++i) {
            v.push_back(make<UIView>(CGRectZero));
            top->addSubview(v[i]);
        }
        for (int i = 0; i < n; ++i) {
            auto made = v[i]->makeConstraints([&](ConstraintMaker& m) {
                m.top().equalTo(10 * i);
                m.height().equalTo(10);
                m.width().greaterThanOrEqualTo(double(rng() % 20));
                m.width().equalTo(double(rng() % 100)).priority(prio());
                m.width().lessThanOrEqualTo(double(rng() % 100)).priority(prio());
                if (i > 0 && rng() % 2)
                    m.left().greaterThanOrEqualTo(mas_right(v[rng() % i])).offset(double(rng() % 10));
                else
                    m.left().greaterThanOrEqualTo(0);
                m.left().equalTo(double(rng() % 300)).priority(prio());
                if (i > 0 && rng() % 3 == 0)
                    m.width().equalTo(mas_width(v[rng() % i])).multipliedBy(0.5).priority(prio());
            });
            for (auto& c : made) {
                all.push_back(c);
                if (c->priority() < 1000)
                    weighted.push_back(c);
            }
        }
        turn();
        for (int step = 0; step < 30; ++step) {
            auto& c = all[rng() % all.size()];
            switch (rng() % 3) {
                case 0:
                    if (c->firstAttribute() != NSLayoutAttribute::Top &&
                        c->firstAttribute() != NSLayoutAttribute::Height)
                        c->setConstant(double(rng() % 100));
                    break;
                case 1: {
                    auto& w = weighted[rng() % weighted.size()];
                    w->setPriority(prio());
                    break;
                }
                case 2: {
                    auto& w = weighted[rng() % weighted.size()];
                    w->setActive(!w->isActive());
                    break;
                }
            }
            turn();
            std::vector<CGRect> inc;
            for (auto& x : v) inc.push_back(x->frame());
            LayoutEngine::invalidate();
            turn();
            for (int i = 0; i < n; ++i) {
                const CGRect f = v[i]->frame();
                if (std::fabs(f.origin.x - inc[i].origin.x) > 1e-6 ||
                    std::fabs(f.size.width - inc[i].size.width) > 1e-6) {
                    ADD_FAILURE() << "seed " << seed << " step " << step << " view " << i << " incremental x "
                                  << inc[i].origin.x << " w " << inc[i].size.width << " fresh x " << f.origin.x << " w "
                                  << f.size.width;
                    ++mismatches;
                }
            }
            if (mismatches)
                break;
        }
    }
}
