// The solver against a brute-force reference: on small random systems (required and weighted
// equalities and inequalities, weak stays on every variable), whatever sequence of additions,
// removals, new constants and edits led to a set of constraints, the solution must be one the
// reference finds best for that set, and the required constraints must hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <vector>

#include "platform/uikit/LayoutSolver.h"

// Named, not anonymous: unity builds put this file next to others.
namespace layoutsolvertest {
using namespace zmplatform::layout;

struct ModelConstraint {
    std::vector<double> a;  // coefficient per variable
    double k = 0;           // a.x + k rel 0
    Relation rel = Relation::Equal;
    double strength = kRequired;
};

double Violation(const ModelConstraint& c, const std::vector<double>& x) {
    double e = c.k;
    for (size_t i = 0; i < x.size(); ++i) e += c.a[i] * x[i];
    switch (c.rel) {
        case Relation::Equal: return std::fabs(e);
        case Relation::LessOrEqual: return std::max(0.0, e);
        case Relation::GreaterOrEqual: return std::max(0.0, -e);
    }
    return 0;
}

// Sum of weight x violation, or nothing when a required constraint does not hold.
std::optional<double> Cost(const std::vector<ModelConstraint>& cs, const std::vector<double>& x, double tol) {
    double cost = 0;
    for (const auto& c : cs) {
        const double v = Violation(c, x);
        if (c.strength >= kRequired) {
            if (v > tol) return std::nullopt;
        } else {
            cost += c.strength * v;
        }
    }
    return cost;
}

// Solves the n x n system m y = r; false when singular.
bool SolveSquare(std::vector<std::vector<double>> m, std::vector<double> r, std::vector<double>& y) {
    const size_t n = r.size();
    for (size_t col = 0; col < n; ++col) {
        size_t piv = col;
        for (size_t i = col + 1; i < n; ++i) {
            if (std::fabs(m[i][col]) > std::fabs(m[piv][col])) piv = i;
        }
        if (std::fabs(m[piv][col]) < 1e-9) return false;
        std::swap(m[piv], m[col]);
        std::swap(r[piv], r[col]);
        for (size_t i = 0; i < n; ++i) {
            if (i == col) continue;
            const double f = m[i][col] / m[col][col];
            for (size_t j = col; j < n; ++j) m[i][j] -= f * m[col][j];
            r[i] -= f * r[col];
        }
    }
    y.resize(n);
    for (size_t i = 0; i < n; ++i) y[i] = r[i] / m[i][i];
    return true;
}

// The least cost over the points where n of the constraints' hyperplanes meet (the optimum of
// this piecewise-linear convex problem is at one of them; the stays make every direction
// cost something, so one exists); nothing when no such point satisfies the required ones.
std::optional<double> ReferenceCost(const std::vector<ModelConstraint>& cs, size_t n) {
    std::optional<double> best;
    std::vector<size_t> pick(n);
    const size_t m = cs.size();
    std::function<void(size_t, size_t)> walk = [&](size_t from, size_t depth) {
        if (depth == n) {
            std::vector<std::vector<double>> rows;
            std::vector<double> rhs, x;
            for (size_t i : pick) {
                rows.push_back(cs[i].a);
                rhs.push_back(-cs[i].k);
            }
            if (!SolveSquare(rows, rhs, x)) return;
            if (auto c = Cost(cs, x, 1e-7)) {
                if (!best || *c < *best) best = c;
            }
            return;
        }
        for (size_t i = from; i < m; ++i) {
            pick[depth] = i;
            walk(i + 1, depth + 1);
        }
    };
    walk(0, 0);
    return best;
}

struct Live {
    ModelConstraint c;
    Solver::Handle h = 0;
    bool edit = false;
    size_t var = 0;
};

// Drives one solver as the layout engine does: a required constraint the solver refuses is
// left out, and the solver is built again from the rest only if it reports itself broken.
class Harness {
public:
    Harness(size_t n, std::mt19937& rng) : m_n(n), m_rng(rng) { fresh(); }

    void fresh() {
        m_solver = std::make_unique<Solver>();
        m_vars.clear();
        for (size_t i = 0; i < m_n; ++i) m_vars.push_back(m_solver->newVariable());
        for (Live& l : m_live) enter(l);
    }

    // False when the constraint was refused (and left out).
    bool add(const ModelConstraint& c) {
        m_live.push_back({c});
        if (enter(m_live.back())) return true;
        m_live.pop_back();
        if (m_solver->broken()) {
            ++m_rebuilds;
            fresh();
        }
        return false;
    }

    void addStay(size_t var, double value, double strength) {
        ModelConstraint c;
        c.a.assign(m_n, 0);
        c.a[var] = 1;
        c.k = -value;
        c.strength = strength;
        Live l{c};
        l.edit = true;
        l.var = var;
        m_live.push_back(l);
        m_live.back().h = m_solver->addEdit(m_vars[var], strength, value);
    }

    void removeAt(size_t i) {
        m_solver->remove(m_live[i].h);
        m_live.erase(m_live.begin() + long(i));
    }

    // A new constant, in place when the solver can, else by a remove and an add.
    bool shift(size_t i, double dk) {
        Live& l = m_live[i];
        if (l.edit) {
            l.c.k -= dk;
            m_solver->suggest(l.h, -l.c.k);
            return true;
        }
        if (m_solver->shiftConstant(l.h, dk)) {
            l.c.k += dk;
            return true;
        }
        ModelConstraint c = l.c;
        c.k += dk;
        if (m_solver->broken()) {
            // The new constant contradicts the required ones: built again, it comes last.
            m_live.erase(m_live.begin() + long(i));
            fresh();
        } else {
            removeAt(i);
        }
        m_lastRefused = c;
        return add(c);
    }

    std::vector<double> values() const {
        std::vector<double> x;
        for (auto v : m_vars) x.push_back(m_solver->value(v));
        return x;
    }
    std::vector<ModelConstraint> model() const {
        std::vector<ModelConstraint> cs;
        for (const Live& l : m_live) cs.push_back(l.c);
        return cs;
    }
    size_t size() const { return m_live.size(); }
    bool isEdit(size_t i) const { return m_live[i].edit; }
    bool broken() const { return m_solver->broken(); }
    int rebuilds() const { return m_rebuilds; }
    ModelConstraint lastShifted() const { return m_lastRefused; }

private:
    bool enter(Live& l) {
        if (l.edit) {
            l.h = m_solver->addEdit(m_vars[l.var], l.c.strength, -l.c.k);
            return l.h != 0;
        }
        std::vector<Solver::Term> terms;
        for (size_t i = 0; i < m_n; ++i) {
            if (l.c.a[i] != 0) terms.push_back({m_vars[i], l.c.a[i]});
        }
        const auto r = m_solver->add(terms, l.c.k, l.c.rel, l.c.strength, &l.h);
        if (r == Solver::Result::Added) return true;
        return false;
    }

    size_t m_n;
    std::mt19937& m_rng;
    std::unique_ptr<Solver> m_solver;
    std::vector<Solver::Var> m_vars;
    std::vector<Live> m_live;
    ModelConstraint m_lastRefused;
    int m_rebuilds = 0;
};

ModelConstraint RandomConstraint(std::mt19937& rng, size_t n) {
    static const double kStrengths[] = {kRequired, kRequired, 1e6, 1e4, 1e2, 1.02};
    static const Relation kRelations[] = {Relation::Equal, Relation::LessOrEqual, Relation::GreaterOrEqual};
    ModelConstraint c;
    c.a.assign(n, 0);
    // One or two variables, as a layout's constraints have (x - y, w - 0.5 w'): small integers
    // and halves.
    const size_t terms = 1 + rng() % 2;
    for (size_t t = 0; t < terms; ++t) {
        static const double kCoeffs[] = {-2, -1, -0.5, 0.5, 1, 1, 2};
        c.a[rng() % n] += kCoeffs[rng() % 7];
    }
    c.k = double(int(rng() % 81) - 40);
    c.rel = kRelations[rng() % 3];
    c.strength = kStrengths[rng() % 6];
    return c;
}

std::string Describe(const std::vector<ModelConstraint>& cs, const std::vector<double>& x) {
    std::ostringstream o;
    for (const auto& c : cs) {
        for (double a : c.a) o << a << ' ';
        o << "+ " << c.k << (c.rel == Relation::Equal ? " == 0" : c.rel == Relation::LessOrEqual ? " <= 0" : " >= 0")
          << " @" << c.strength << '\n';
    }
    o << "solution:";
    for (double v : x) o << ' ' << v;
    return o.str();
}

}  // namespace layoutsolvertest

TEST(LayoutSolverTest, EverySequenceOfChangesEndsAtTheBestSolutionOfWhatIsIn) {
    using namespace layoutsolvertest;
    int refused = 0, checked = 0, rebuilds = 0;
    for (int seed = 1; seed <= 400; ++seed) {
        std::mt19937 rng(seed);
        const size_t n = 2 + rng() % 2;
        Harness h(n, rng);
        for (size_t i = 0; i < n; ++i) h.addStay(i, double(int(rng() % 41) - 20), 1e-3 * (1 + double(i % 2)));
        for (int step = 0; step < 40; ++step) {
            const unsigned op = rng() % 10;
            if (op < 5 || h.size() <= n) {
                const ModelConstraint c = RandomConstraint(rng, n);
                if (!h.add(c)) {
                    ++refused;
                    auto with = h.model();
                    with.push_back(c);
                    ASSERT_FALSE(ReferenceCost(with, n).has_value())
                        << "seed " << seed << " step " << step << ": refused a constraint that can hold\n"
                        << Describe(with, h.values());
                }
            } else if (op < 7) {
                size_t i = rng() % h.size();
                if (!h.isEdit(i)) h.removeAt(i);
            } else {
                const size_t i = rng() % h.size();
                if (!h.shift(i, double(int(rng() % 21) - 10))) {
                    ++refused;
                    auto with = h.model();
                    with.push_back(h.lastShifted());
                    ASSERT_FALSE(ReferenceCost(with, n).has_value())
                        << "seed " << seed << " step " << step << ": refused a new constant that can hold\n"
                        << Describe(with, h.values());
                }
            }
            ASSERT_FALSE(h.broken()) << "seed " << seed << " step " << step;
            const auto cs = h.model();
            const auto x = h.values();
            const auto ref = ReferenceCost(cs, n);
            ASSERT_TRUE(ref.has_value()) << "seed " << seed << " step " << step
                                         << ": the solver kept a set whose required part cannot hold\n"
                                         << Describe(cs, x);
            const auto got = Cost(cs, x, 1e-6);
            ASSERT_TRUE(got.has_value()) << "seed " << seed << " step " << step << ": a required constraint fails\n"
                                         << Describe(cs, x);
            ASSERT_NEAR(*got, *ref, 1e-7 * std::max(1.0, *ref))
                << "seed " << seed << " step " << step << ": not the best solution\n"
                << Describe(cs, x);
            ++checked;
        }
        rebuilds += h.rebuilds();
    }
    EXPECT_GT(refused, 0);  // contradictions were met, not only easy sets
    EXPECT_EQ(rebuilds, 0);  // and refusing one never needed the solver built again
    EXPECT_GT(checked, 0);
}

// Two required equalities that say the same (two views pinned to one edge by two layouts, say):
// the second is redundant. Taking either out leaves the other in force, whatever else pulls.
TEST(LayoutSolverTest, TakingOutOneOfTwoEqualRequiredConstraintsKeepsTheOther) {
    using namespace zmplatform::layout;
    struct Case {
        double stay;   // where a weak stay pulls the variable
        double sign;   // how the equality is written: sign x (y - 26) == 0
        int removed;   // which of the two goes
    };
    const Case cases[] = {{14, 1, 0}, {14, -1, 0}, {40, 1, 0}, {40, -1, 0}, {14, -1, 1}, {40, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stay " << c.stay << " sign " << c.sign << " removed " << c.removed);
        Solver s;
        const auto y = s.newVariable();
        s.addEdit(y, 2e-3, c.stay);
        Solver::Handle h[2] = {};
        for (auto& handle : h) {
            ASSERT_EQ(s.add({{y, c.sign}}, -26 * c.sign, Relation::Equal, kRequired, &handle), Solver::Result::Added);
        }
        // Something stronger than the stay that the equalities beat, so more rows hold them.
        Solver::Handle pull = 0;
        s.add({{y, 1}}, -30, Relation::GreaterOrEqual, 1e6, &pull);
        EXPECT_DOUBLE_EQ(s.value(y), 26);
        s.remove(h[c.removed]);
        EXPECT_DOUBLE_EQ(s.value(y), 26);
        s.remove(h[1 - c.removed]);
        EXPECT_DOUBLE_EQ(s.value(y), std::max(30.0, c.stay));
        EXPECT_FALSE(s.broken());
    }
}
