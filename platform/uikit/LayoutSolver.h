// An incremental linear-constraint solver of the Cassowary kind (dual simplex over a tableau
// of restricted rows), the engine under constraint layout.
//
// Variables are created by the solver. A constraint is a linear expression related to zero
// (== 0, <= 0, >= 0) with a strength: required constraints must hold; the others are kept as
// well as their weights allow (the sum of weight x violation is least). Edit variables take
// suggested values at a strength below required, so a size or a position that changes often
// re-solves from the current tableau instead of from scratch.
//
// Adding a required constraint that contradicts the required ones already in returns
// Unsatisfiable and leaves the solver as it was (the same constraints, an optimal solution).
// After an internal failure (broken()) the tableau is in an unknown state and the owner must
// build it again from its constraints (see LayoutEngine, which does so).
//
// Not thread-safe: one owner, one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zmplatform::layout {

struct Symbol {
    enum Type : uint8_t { Invalid, External, Slack, Error, Dummy };
    uint32_t id = 0;
    Type type = Invalid;
    bool valid() const { return type != Invalid; }
};

// A row: constant + sum of coefficient x symbol, cells sorted by symbol id.
class Row {
public:
    struct Cell {
        Symbol sym;
        double coeff;
    };
    double constant = 0;
    std::vector<Cell> cells;

    double coefficientFor(uint32_t id) const;
    void insert(Symbol s, double coeff);
    // Adds other x coeff; the symbols that came in and went out are appended when asked for.
    void insertRow(const Row& other, double coeff, std::vector<Symbol>* in = nullptr,
                   std::vector<uint32_t>* out = nullptr);
    void remove(uint32_t id);
    void reverseSign();
    // Solves the row (== 0) for s: s = ...; s leaves the cells.
    void solveFor(Symbol s);
    // The row is lhs = ...; re-solves it for rhs.
    void solveFor(Symbol lhs, Symbol rhs);
    // Replaces s by row.
    bool substitute(uint32_t id, const Row& row);
};

enum class Relation { LessOrEqual, Equal, GreaterOrEqual };

// Weight of a required constraint (not a weight: a marker).
inline constexpr double kRequired = 1e300;

class Solver {
public:
    using Var = uint32_t;
    using Handle = uint32_t;
    struct Term {
        Var var;
        double coeff;
    };
    enum class Result { Added, Unsatisfiable, Failed };
    struct Stats {
        uint64_t adds = 0, removes = 0, suggestions = 0, pivots = 0;
    };

    Var newVariable();
    // expression (sum of terms + constant) relation 0.
    Result add(const std::vector<Term>& terms, double constant, Relation rel, double strength, Handle* out);
    void remove(Handle h);
    // The constraint's expression constant grows by dk; the tableau is updated in place (the
    // dual simplex restores feasibility). False, with nothing changed, when a required
    // constraint it was redundant with would then contradict it: remove and add it instead.
    bool shiftConstant(Handle h, double dk);
    // An edit: var == value at strength (below required).
    Handle addEdit(Var v, double strength, double value);
    void suggest(Handle edit, double value);
    double value(Var v) const;
    bool broken() const { return m_broken; }
    const Stats& stats() const { return m_stats; }
    size_t rowCount() const { return m_rows.size(); }

private:
    struct Tag {
        Symbol marker, other;
    };
    struct Entry {
        Tag tag;
        double strength;
        double markerCoeff = 1;  // the marker's coefficient in the row as made (before any reversal)
        bool edit = false;
        double editValue = 0;
    };
    Symbol make(Symbol::Type t) { return {m_nextId++, t}; }
    Row createRow(const std::vector<Term>& terms, double constant, Relation rel, double strength, Tag& tag,
                  double* markerCoeff = nullptr);
    static Symbol chooseSubject(const Row& row, const Tag& tag);
    enum class Artificial { Added, Refused, Failed };
    Artificial addWithArtificialVariable(const Row& row);
    void substitute(Symbol s, const Row& row);
    bool optimize(Row& objective);
    bool dualOptimize();
    Symbol enteringSymbol(const Row& objective) const;
    Symbol mainEnteringSymbol();
    void touch(Symbol s);
    Symbol dualEnteringSymbol(const Row& row) const;
    void removeMarkerEffects(Symbol marker, double strength);
    static Symbol anyPivotableSymbol(const Row& row);
    void pivotIn(Symbol leaving, Symbol entering);
    // The tableau's rows, kept with a column index (symbol -> basic rows that hold it).
    void insertBasic(Symbol basic, Row row);
    Row takeBasic(uint32_t basicId);
    std::vector<uint32_t> rowsWith(uint32_t symbolId) const;

    struct Basic {
        Symbol sym;
        Row row;
    };
    std::unordered_map<uint32_t, Basic> m_rows;
    std::unordered_map<uint32_t, std::unordered_set<uint32_t>> m_cols;
    std::unordered_map<Handle, Entry> m_entries;
    std::vector<Symbol> m_infeasible;
    Row m_objective;
    // Objective cells changed since the last search for an entering symbol (every other cell
    // is known not to be negative).
    std::vector<Symbol> m_touched;
    std::unique_ptr<Row> m_artificial;
    uint32_t m_nextId = 1;
    Handle m_nextHandle = 1;
    bool m_broken = false;
    Stats m_stats;
};

}  // namespace zmplatform::layout
