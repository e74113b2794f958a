#include "platform/uikit/LayoutSolver.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zmplatform::layout {

namespace {

bool SolverNearZero(double v) { return std::fabs(v) < 1e-8; }

auto CellAt(std::vector<Row::Cell>& cells, uint32_t id) {
    return std::lower_bound(cells.begin(), cells.end(), id, [](const Row::Cell& c, uint32_t k) { return c.sym.id < k; });
}

}  // namespace

// Rows.

double Row::coefficientFor(uint32_t id) const {
    auto it = std::lower_bound(cells.begin(), cells.end(), id, [](const Cell& c, uint32_t k) { return c.sym.id < k; });
    return it != cells.end() && it->sym.id == id ? it->coeff : 0.0;
}

void Row::insert(Symbol s, double coeff) {
    auto it = CellAt(cells, s.id);
    if (it != cells.end() && it->sym.id == s.id) {
        it->coeff += coeff;
        if (SolverNearZero(it->coeff)) cells.erase(it);
    } else if (!SolverNearZero(coeff)) {
        cells.insert(it, {s, coeff});
    }
}

void Row::insertRow(const Row& other, double coeff, std::vector<Symbol>* in, std::vector<uint32_t>* out) {
    constant += other.constant * coeff;
    if (other.cells.size() * 16 < cells.size()) {
        // A few cells into a long row (the objective, as a window is built): in place, the
        // same cells as the merge below makes.
        for (const Cell& oc : other.cells) {
            const double c = oc.coeff * coeff;
            auto it = CellAt(cells, oc.sym.id);
            if (it != cells.end() && it->sym.id == oc.sym.id) {
                const double sum = it->coeff + c;
                if (!SolverNearZero(sum)) {
                    it->coeff = sum;
                } else {
                    if (out) out->push_back(it->sym.id);
                    cells.erase(it);
                }
            } else if (!SolverNearZero(c)) {
                cells.insert(it, {oc.sym, c});
                if (in) in->push_back(oc.sym);
            }
        }
        return;
    }
    std::vector<Cell> merged;
    merged.reserve(cells.size() + other.cells.size());
    size_t i = 0, j = 0;
    while (i < cells.size() || j < other.cells.size()) {
        if (j == other.cells.size() || (i < cells.size() && cells[i].sym.id < other.cells[j].sym.id)) {
            merged.push_back(cells[i++]);
        } else if (i == cells.size() || other.cells[j].sym.id < cells[i].sym.id) {
            const double c = other.cells[j].coeff * coeff;
            if (!SolverNearZero(c)) {
                merged.push_back({other.cells[j].sym, c});
                if (in) in->push_back(other.cells[j].sym);
            }
            ++j;
        } else {
            const double c = cells[i].coeff + other.cells[j].coeff * coeff;
            if (!SolverNearZero(c)) {
                merged.push_back({cells[i].sym, c});
            } else if (out) {
                out->push_back(cells[i].sym.id);
            }
            ++i;
            ++j;
        }
    }
    cells.swap(merged);
}

void Row::remove(uint32_t id) {
    auto it = CellAt(cells, id);
    if (it != cells.end() && it->sym.id == id) cells.erase(it);
}

void Row::reverseSign() {
    constant = -constant;
    for (Cell& c : cells) c.coeff = -c.coeff;
}

void Row::solveFor(Symbol s) {
    auto it = CellAt(cells, s.id);
    const double coeff = -1.0 / it->coeff;
    cells.erase(it);
    constant *= coeff;
    for (Cell& c : cells) c.coeff *= coeff;
}

void Row::solveFor(Symbol lhs, Symbol rhs) {
    insert(lhs, -1.0);
    solveFor(rhs);
}

bool Row::substitute(uint32_t id, const Row& row) {
    auto it = CellAt(cells, id);
    if (it == cells.end() || it->sym.id != id) return false;
    const double coeff = it->coeff;
    cells.erase(it);
    insertRow(row, coeff);
    return true;
}

// The solver.

void Solver::insertBasic(Symbol basic, Row row) {
    for (const Row::Cell& c : row.cells) m_cols[c.sym.id].insert(basic.id);
    m_rows[basic.id] = {basic, std::move(row)};
}

Row Solver::takeBasic(uint32_t basicId) {
    auto it = m_rows.find(basicId);
    Row r = std::move(it->second.row);
    m_rows.erase(it);
    for (const Row::Cell& c : r.cells) {
        auto col = m_cols.find(c.sym.id);
        if (col == m_cols.end()) continue;
        col->second.erase(basicId);
        if (col->second.empty()) m_cols.erase(col);
    }
    return r;
}

std::vector<uint32_t> Solver::rowsWith(uint32_t symbolId) const {
    auto col = m_cols.find(symbolId);
    if (col == m_cols.end()) return {};
    std::vector<uint32_t> out(col->second.begin(), col->second.end());
    std::sort(out.begin(), out.end());
    return out;
}

Solver::Var Solver::newVariable() { return make(Symbol::External).id; }

double Solver::value(Var v) const {
    auto it = m_rows.find(v);
    return it == m_rows.end() ? 0.0 : it->second.row.constant;
}

Row Solver::createRow(const std::vector<Term>& terms, double constant, Relation rel, double strength, Tag& tag,
                      double* markerCoeff) {
    Row row;
    row.constant = constant;
    for (const Term& t : terms) {
        if (SolverNearZero(t.coeff)) continue;
        auto it = m_rows.find(t.var);
        if (it != m_rows.end()) {
            row.insertRow(it->second.row, t.coeff);
        } else {
            row.insert({t.var, Symbol::External}, t.coeff);
        }
    }
    const bool required = strength >= kRequired;
    if (rel != Relation::Equal) {
        const double coeff = rel == Relation::LessOrEqual ? 1.0 : -1.0;
        const Symbol slack = make(Symbol::Slack);
        tag.marker = slack;
        row.insert(slack, coeff);
        if (markerCoeff) *markerCoeff = coeff;
        if (!required) {
            const Symbol error = make(Symbol::Error);
            tag.other = error;
            row.insert(error, -coeff);
            m_objective.insert(error, strength);
            touch(error);
        }
    } else if (!required) {
        const Symbol plus = make(Symbol::Error), minus = make(Symbol::Error);
        tag.marker = plus;
        tag.other = minus;
        if (markerCoeff) *markerCoeff = -1.0;
        row.insert(plus, -1.0);
        row.insert(minus, 1.0);
        m_objective.insert(plus, strength);
        m_objective.insert(minus, strength);
        touch(plus);
        touch(minus);
    } else {
        const Symbol dummy = make(Symbol::Dummy);
        tag.marker = dummy;
        row.insert(dummy, 1.0);
        if (markerCoeff) *markerCoeff = 1.0;
    }
    if (row.constant < 0) row.reverseSign();
    return row;
}

Symbol Solver::chooseSubject(const Row& row, const Tag& tag) {
    for (const Row::Cell& c : row.cells) {
        if (c.sym.type == Symbol::External) return c.sym;
    }
    for (const Symbol& s : {tag.marker, tag.other}) {
        if ((s.type == Symbol::Slack || s.type == Symbol::Error) && row.coefficientFor(s.id) < 0) return s;
    }
    return {};
}

Solver::Result Solver::add(const std::vector<Term>& terms, double constant, Relation rel, double strength,
                           Handle* out) {
    ++m_stats.adds;
    Tag tag;
    double markerCoeff = 1;
    Row row = createRow(terms, constant, rel, strength, tag, &markerCoeff);
    Symbol subject = chooseSubject(row, tag);
    if (!subject.valid()) {
        const bool allDummies =
            std::all_of(row.cells.begin(), row.cells.end(), [](const Row::Cell& c) { return c.sym.type == Symbol::Dummy; });
        if (allDummies) {
            // Only required equalities make such a row, and nothing is changed yet.
            if (!SolverNearZero(row.constant)) return Result::Unsatisfiable;
            subject = tag.marker;
        }
    }
    if (!subject.valid()) {
        switch (addWithArtificialVariable(row)) {
            case Artificial::Added: break;
            case Artificial::Refused:
                // The tableau holds what it held (the pivots on the way kept it feasible); the
                // solution is made optimal again.
                if (!optimize(m_objective)) m_broken = true;
                return Result::Unsatisfiable;
            case Artificial::Failed: m_broken = true; return Result::Unsatisfiable;
        }
    } else {
        row.solveFor(subject);
        substitute(subject, row);
        insertBasic(subject, std::move(row));
    }
    const Handle h = m_nextHandle++;
    m_entries[h] = {tag, strength, markerCoeff};
    if (out) *out = h;
    if (!optimize(m_objective)) {
        m_broken = true;
        return Result::Failed;
    }
    return Result::Added;
}

Solver::Artificial Solver::addWithArtificialVariable(const Row& row) {
    const Symbol art = make(Symbol::Slack);
    insertBasic(art, row);
    m_artificial = std::make_unique<Row>(row);
    if (!optimize(*m_artificial)) {
        m_artificial.reset();
        return Artificial::Failed;
    }
    const bool success = SolverNearZero(m_artificial->constant);
    m_artificial.reset();
    if (!success) {
        // The artificial variable cannot reach 0, so it is basic (were it not, its value and
        // the artificial objective would be 0), and in no other row: its row goes, and the
        // rest is the tableau of the constraints that were in, as pivoted on the way.
        if (!m_rows.count(art.id)) return Artificial::Failed;
        takeBasic(art.id);
        return Artificial::Refused;
    }
    if (m_rows.count(art.id)) {
        Row r = takeBasic(art.id);
        if (r.cells.empty()) return Artificial::Added;
        const Symbol entering = anyPivotableSymbol(r);
        if (!entering.valid()) return Artificial::Failed;
        r.solveFor(art, entering);
        substitute(entering, r);
        insertBasic(entering, std::move(r));
    }
    for (uint32_t b : rowsWith(art.id)) m_rows[b].row.remove(art.id);
    m_cols.erase(art.id);
    m_objective.remove(art.id);
    return Artificial::Added;
}

void Solver::substitute(Symbol s, const Row& row) {
    auto col = m_cols.find(s.id);
    if (col != m_cols.end()) {
        std::vector<uint32_t> rows(col->second.begin(), col->second.end());
        std::sort(rows.begin(), rows.end());
        m_cols.erase(col);
        std::vector<Symbol> in;
        std::vector<uint32_t> out;
        for (uint32_t id : rows) {
            Basic& b = m_rows[id];
            const double coeff = b.row.coefficientFor(s.id);
            b.row.remove(s.id);
            in.clear();
            out.clear();
            b.row.insertRow(row, coeff, &in, &out);
            for (const Symbol& x : in) m_cols[x.id].insert(id);
            for (uint32_t x : out) {
                auto c = m_cols.find(x);
                if (c == m_cols.end()) continue;
                c->second.erase(id);
                if (c->second.empty()) m_cols.erase(c);
            }
            if (b.sym.type != Symbol::External && b.row.constant < 0) m_infeasible.push_back(b.sym);
        }
    }
    if (m_objective.substitute(s.id, row)) {
        for (const Row::Cell& c : row.cells) touch(c.sym);
    }
    if (m_artificial) m_artificial->substitute(s.id, row);
}

void Solver::pivotIn(Symbol leaving, Symbol entering) {
    ++m_stats.pivots;
    Row r = takeBasic(leaving.id);
    r.solveFor(leaving, entering);
    substitute(entering, r);
    insertBasic(entering, std::move(r));
}

// Weights run up to about 1e8, so taking effects out of the objective leaves rounding noise
// of about 1e-8 there; the weakest real coefficient (a stay's) is 1e-3.
constexpr double kObjectiveNoise = 1e-6;

void Solver::touch(Symbol s) {
    if (s.type != Symbol::Dummy) m_touched.push_back(s);
}

Symbol Solver::mainEnteringSymbol() {
    // Only cells changed since the last scan can have gone negative: the same symbol as a scan
    // of the whole objective finds (the lowest id), without the scan.
    std::sort(m_touched.begin(), m_touched.end(), [](Symbol a, Symbol b) { return a.id < b.id; });
    size_t keep = 0;
    for (size_t i = 0; i < m_touched.size(); ++i) {
        if (keep > 0 && m_touched[keep - 1].id == m_touched[i].id) continue;
        if (m_objective.coefficientFor(m_touched[i].id) < -kObjectiveNoise) m_touched[keep++] = m_touched[i];
    }
    m_touched.resize(keep);
    return m_touched.empty() ? Symbol{} : m_touched.front();
}

Symbol Solver::enteringSymbol(const Row& objective) const {
    for (const Row::Cell& c : objective.cells) {
        if (c.sym.type != Symbol::Dummy && c.coeff < -kObjectiveNoise) return c.sym;
    }
    return {};
}

bool Solver::optimize(Row& objective) {
    const bool main = &objective == &m_objective;
    for (;;) {
        const Symbol entering = main ? mainEnteringSymbol() : enteringSymbol(objective);
        if (!entering.valid()) return true;
        double ratio = std::numeric_limits<double>::max();
        Symbol leaving;
        for (uint32_t id : rowsWith(entering.id)) {
            const Basic& b = m_rows[id];
            if (b.sym.type == Symbol::External) continue;
            const double c = b.row.coefficientFor(entering.id);
            if (c < 0) {
                const double r = -b.row.constant / c;
                if (r < ratio || (r == ratio && b.sym.id < leaving.id)) {
                    ratio = r;
                    leaving = b.sym;
                }
            }
        }
        if (!leaving.valid()) return false;  // unbounded: cannot happen with positive weights
        pivotIn(leaving, entering);
    }
}

Symbol Solver::dualEnteringSymbol(const Row& row) const {
    Symbol entering;
    double ratio = std::numeric_limits<double>::max();
    for (const Row::Cell& c : row.cells) {
        if (c.coeff > 0 && c.sym.type != Symbol::Dummy) {
            const double r = m_objective.coefficientFor(c.sym.id) / c.coeff;
            if (r < ratio) {
                ratio = r;
                entering = c.sym;
            }
        }
    }
    return entering;
}

bool Solver::dualOptimize() {
    while (!m_infeasible.empty()) {
        const Symbol leaving = m_infeasible.back();
        m_infeasible.pop_back();
        auto it = m_rows.find(leaving.id);
        if (it == m_rows.end() || SolverNearZero(it->second.row.constant) || it->second.row.constant >= 0) continue;
        const Symbol entering = dualEnteringSymbol(it->second.row);
        if (!entering.valid()) {
            m_infeasible.clear();
            return false;
        }
        pivotIn(leaving, entering);
    }
    return true;
}

Symbol Solver::anyPivotableSymbol(const Row& row) {
    for (const Row::Cell& c : row.cells) {
        if (c.sym.type == Symbol::Slack || c.sym.type == Symbol::Error) return c.sym;
    }
    return {};
}

void Solver::removeMarkerEffects(Symbol marker, double strength) {
    auto it = m_rows.find(marker.id);
    if (it != m_rows.end()) {
        m_objective.insertRow(it->second.row, -strength);
        for (const Row::Cell& c : it->second.row.cells) touch(c.sym);
    } else {
        m_objective.insert(marker, -strength);
        touch(marker);
    }
}

void Solver::remove(Handle h) {
    auto e = m_entries.find(h);
    if (e == m_entries.end()) return;
    ++m_stats.removes;
    const Tag tag = e->second.tag;
    const double strength = e->second.strength;
    m_entries.erase(e);
    if (tag.marker.type == Symbol::Error) removeMarkerEffects(tag.marker, strength);
    if (tag.other.type == Symbol::Error) removeMarkerEffects(tag.other, strength);
    if (m_rows.count(tag.marker.id)) {
        takeBasic(tag.marker.id);
    } else {
        // The row that keeps the tableau feasible when the marker enters it.
        double r1 = std::numeric_limits<double>::max(), r2 = r1;
        Symbol first, second, third, dummy;
        for (uint32_t id : rowsWith(tag.marker.id)) {
            const Basic& b = m_rows[id];
            const double c = b.row.coefficientFor(tag.marker.id);
            if (c == 0) continue;
            if (b.sym.type == Symbol::Dummy) {
                // A required equality that was redundant with this one (its row holds only
                // dummies, all 0): it takes this one's place and every row keeps its value.
                // Any other row would put a value into that dummy and break it.
                if (!dummy.valid() || b.sym.id < dummy.id) dummy = b.sym;
            } else if (b.sym.type == Symbol::External) {
                third = b.sym;
            } else if (c < 0) {
                const double r = -b.row.constant / c;
                if (r < r1) {
                    r1 = r;
                    first = b.sym;
                }
            } else {
                const double r = b.row.constant / c;
                if (r < r2) {
                    r2 = r;
                    second = b.sym;
                }
            }
        }
        const Symbol leaving = dummy.valid() ? dummy : first.valid() ? first : second.valid() ? second : third;
        if (!leaving.valid()) {
            // The marker is in no row: the constraint left nothing behind.
            optimize(m_objective);
            return;
        }
        ++m_stats.pivots;
        Row r = takeBasic(leaving.id);
        r.solveFor(leaving, tag.marker);
        substitute(tag.marker, r);
    }
    if (!optimize(m_objective)) m_broken = true;
}

bool Solver::shiftConstant(Handle h, double dk) {
    auto e = m_entries.find(h);
    if (e == m_entries.end() || e->second.edit) return false;
    if (dk == 0) return true;
    // The row with the constant shifted is the old one with the marker m replaced by
    // m - dk / c (c its coefficient as made): the old tableau holds for that m.
    const Symbol marker = e->second.tag.marker;
    const double shift = dk / e->second.markerCoeff;
    std::vector<std::pair<uint32_t, double>> changed;
    auto own = m_rows.find(marker.id);
    if (own != m_rows.end()) {
        changed.emplace_back(marker.id, -shift);
    } else {
        for (uint32_t id : rowsWith(marker.id)) changed.emplace_back(id, m_rows[id].row.coefficientFor(marker.id) * shift);
    }
    // A dummy in the basis belongs to a required equality that was redundant: it must stay 0.
    for (const auto& [id, d] : changed) {
        const Basic& b = m_rows[id];
        if (b.sym.type == Symbol::Dummy && !SolverNearZero(b.row.constant + d)) return false;
    }
    ++m_stats.suggestions;
    for (const auto& [id, d] : changed) {
        Basic& b = m_rows[id];
        b.row.constant += d;
        if (b.row.constant < 0 && b.sym.type != Symbol::External) m_infeasible.push_back(b.sym);
    }
    if (!dualOptimize()) m_broken = true;
    return !m_broken;
}

Solver::Handle Solver::addEdit(Var v, double strength, double value) {
    Handle h = 0;
    if (add({{v, 1.0}}, 0, Relation::Equal, std::min(strength, 1e15), &h) != Result::Added) return 0;
    m_entries[h].edit = true;
    suggest(h, value);
    return h;
}

void Solver::suggest(Handle h, double value) {
    auto e = m_entries.find(h);
    if (e == m_entries.end() || !e->second.edit) return;
    const double delta = value - e->second.editValue;
    if (delta == 0) return;
    ++m_stats.suggestions;
    e->second.editValue = value;
    const Tag tag = e->second.tag;
    auto it = m_rows.find(tag.marker.id);
    if (it != m_rows.end()) {
        it->second.row.constant -= delta;
        if (it->second.row.constant < 0) m_infeasible.push_back(it->second.sym);
    } else if ((it = m_rows.find(tag.other.id)) != m_rows.end()) {
        it->second.row.constant += delta;
        if (it->second.row.constant < 0) m_infeasible.push_back(it->second.sym);
    } else {
        for (uint32_t id : rowsWith(tag.marker.id)) {
            Basic& b = m_rows[id];
            const double c = b.row.coefficientFor(tag.marker.id);
            if (c == 0) continue;
            b.row.constant += delta * c;
            if (b.row.constant < 0 && b.sym.type != Symbol::External) m_infeasible.push_back(b.sym);
        }
    }
    if (!dualOptimize()) m_broken = true;
}

}  // namespace zmplatform::layout
