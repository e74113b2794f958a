// The constraint solver on grids of boxes: each box has a width, a height, a left edge (at the
// root's or 2 after its left neighbour's right) and a top edge (at the root's or 4 below the
// box above), so 1,000 constraints are 250 boxes and 5,000 are 1,250.
//
// Measured, each against a yardstick in the same run (interleaved, same boxes, same values):
//   full solve   a fresh tree's first layout (every constraint added, every frame set) against
//                the former engine's way: the same equalities eliminated from scratch and the
//                same number of frames set on plain views;
//   edit (all)   the first box's top moves, so every box moves: one constant changed and the
//                tree laid out again, against the same from-scratch elimination and frames;
//   edit (one)   the last box's width changes, so one box changes: against the same yardstick.
// Each repetition times a batch of runs; min and median per run are printed with the ratios
// (the goal: an edit under 1 ms at 1,000 constraints).
//   bench_uikit_layout [repetitions]   (default 5)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/UIView.h"
#include "platform/video/PlatformInfo.h"

using namespace zmplatform;

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

constexpr double kW = 16, kH = 26, kGapX = 2, kGapY = 4;

struct Grid {
    UIViewRef root;
    std::vector<UIViewRef> boxes;
    NSLayoutConstraintRef firstTop, lastWidth;
};

Grid Build(int constraints) {
    const int boxes = constraints / 4;
    const int cols = 25;
    Grid g;
    g.root = make<UIView>(CGRectMake(0, 0, 2000, 20000));
    for (int i = 0; i < boxes; ++i) {
        auto box = make<UIView>(CGRectZero);
        g.root->addSubview(box);
        g.boxes.push_back(box);
    }
    for (int i = 0; i < boxes; ++i) {
        UIView* left = i % cols ? g.boxes[i - 1].get() : nullptr;
        UIView* above = i >= cols ? g.boxes[i - cols].get() : nullptr;
        auto made = g.boxes[i]->makeConstraints([&](ConstraintMaker& m) {
            m.width().equalTo(kW);
            m.height().equalTo(kH);
            if (left) {
                m.left().equalTo(mas_right(left)).offset(kGapX);
            } else {
                m.left().equalTo(0);
            }
            if (above) {
                m.top().equalTo(mas_bottom(above)).offset(kGapY);
            } else {
                m.top().equalTo(0);
            }
        });
        if (i == 0) g.firstTop = made[3];
        if (i == boxes - 1) g.lastWidth = made[0];
    }
    return g;
}

// The former engine: equalities solved by elimination (each pivot variable kept as an
// expression of the free ones), from scratch on every change.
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
        for (const auto& t : e.terms) add(t.first, t.second * scale);
        k += e.k * scale;
    }
    void compact() {
        terms.erase(std::remove_if(terms.begin(), terms.end(), [](const auto& t) { return std::fabs(t.second) < 1e-9; }),
                    terms.end());
    }
};

class Elimination {
public:
    explicit Elimination(int vars) : m_rows(vars), m_users(vars) {}
    bool add(const Expr& e) {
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
        if (r.terms.empty()) return std::fabs(r.k) < 1e-6;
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
        return true;
    }
    double value(int v) const { return m_rows[v] ? m_rows[v]->k : 0; }

private:
    std::vector<std::optional<Expr>> m_rows;
    std::vector<std::vector<int>> m_users;
};

// The grid's equalities (x, y, w, h per box) from scratch, then frames set on plain views.
double SolveOld(int constraints, double firstTop, double lastWidth, std::vector<UIViewRef>& plain) {
    const int boxes = constraints / 4;
    const int cols = 25;
    Elimination e(boxes * 4);
    for (int i = 0; i < boxes; ++i) {
        const int x = i * 4, y = x + 1, w = x + 2, h = x + 3;
        Expr ew, eh, el, et;
        ew.add(w, 1);
        ew.k = -(i == boxes - 1 ? lastWidth : kW);
        eh.add(h, 1);
        eh.k = -kH;
        el.add(x, 1);
        if (i % cols) {
            el.add((i - 1) * 4, -1);
            el.add((i - 1) * 4 + 2, -1);
            el.k = -kGapX;
        }
        et.add(y, 1);
        if (i >= cols) {
            et.add((i - cols) * 4 + 1, -1);
            et.add((i - cols) * 4 + 3, -1);
            et.k = -kGapY;
        } else {
            et.k = i == 0 ? -firstTop : 0;
        }
        e.add(ew);
        e.add(eh);
        e.add(el);
        e.add(et);
    }
    double check = 0;
    for (int i = 0; i < boxes; ++i) {
        const CGRect f = CGRectMake(e.value(i * 4), e.value(i * 4 + 1), e.value(i * 4 + 2), e.value(i * 4 + 3));
        plain[i]->setFrame(f);
        check += f.origin.y;
    }
    return check;
}

struct Row {
    std::vector<double> mine, yard;
};

void Print(const char* what, int constraints, const Row& r) {
    const double mmin = *std::min_element(r.mine.begin(), r.mine.end());
    const double ymin = *std::min_element(r.yard.begin(), r.yard.end());
    std::printf("%-11s %5d  solver min %9.4f ms median %9.4f ms | yardstick min %9.4f ms median %9.4f ms | "
                "ratio min %7.4f median %7.4f\n",
                what, constraints, mmin, Median(r.mine), ymin, Median(r.yard), mmin / ymin, Median(r.mine) / Median(r.yard));
}

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    PlatformInfo::shared().setBounds({0, 0, 375, 667});
    MainLoop loop;
    double check = 0;
    std::printf("constraint solver: %d repetitions (yardstick: the former from-scratch elimination)\n", repetitions);
    for (int constraints : {1000, 5000}) {
        std::vector<UIViewRef> plain;
        for (int i = 0; i < constraints / 4; ++i) plain.push_back(make<UIView>(CGRectZero));
        Row full, editAll, editOne;
        const int edits = constraints <= 1000 ? 50 : 10;
        for (int r = 0; r < repetitions; ++r) {
            // Full solve: a fresh grid's first layout.
            Grid g = Build(constraints);
            auto start = Clock::now();
            g.root->layoutIfNeeded();
            full.mine.push_back(Ms(start));
            start = Clock::now();
            check += SolveOld(constraints, 0, kW, plain);
            full.yard.push_back(Ms(start));
            check += g.boxes.back()->frame().origin.y;

            // Edits, interleaved with the yardstick doing the same change from scratch.
            for (int e = 0; e < edits; ++e) {
                const double top = 10 + (e % 2) * 10;
                start = Clock::now();
                g.firstTop->setConstant(top);
                g.root->layoutIfNeeded();
                editAll.mine.push_back(Ms(start));
                check += g.boxes.back()->frame().origin.y;
                start = Clock::now();
                check += SolveOld(constraints, top, kW, plain);
                editAll.yard.push_back(Ms(start));

                const double width = kW + 1 + (e % 2);
                start = Clock::now();
                g.lastWidth->setConstant(width);
                g.root->layoutIfNeeded();
                editOne.mine.push_back(Ms(start));
                check += g.boxes.back()->frame().size.width;
                start = Clock::now();
                check += SolveOld(constraints, top, width, plain);
                editOne.yard.push_back(Ms(start));
            }
        }
        Print("full solve", constraints, full);
        Print("edit (all)", constraints, editAll);
        Print("edit (one)", constraints, editOne);
    }
    std::printf("goal: an edit under 1 ms at 1,000 constraints (check %.0f)\n", check);
    return 0;
}
