#pragma once
// Sparse LU of the simplified system for circuits that factorise in every iteration. The structure (row
// order, fill-in) is worked out once for a pivot order that the dense factorisation chose; each later
// factorisation reuses it and checks, column by column, that partial pivoting would still choose the same
// pivot rows (the largest magnitude, ties to the later row). When it would not, or when a value is not
// finite, `factor` says so and the caller falls back to the dense factorisation. A factorisation that
// passes the check performs the same products in the same order as the dense one, minus products with
// entries that are structurally zero (exact zeros there), so with finite numbers throughout it gives the
// same results, up to the sign of a zero.
#include <cstdint>
#include <vector>

namespace Voltaris {

class SparseLU {
public:
    // Works out the structure of the n x n system whose possibly non-zero entries are marked in `pattern`
    // (row-major, n*n) for the pivot rows `ipvt` (as the dense factorisation reports them).
    void build(const std::vector<std::uint8_t>& pattern, int n, const int* ipvt);
    // The same for a pattern with more entries, keeping the pivot order.
    void rebuild(const std::vector<std::uint8_t>& pattern) {
        std::vector<int> p = ipvt_;
        build(pattern, n_, p.data());
    }
    void clear();
    bool ready() const { return ready_; }
    int size() const { return n_; }
    // True when `ipvt` is the pivot order the structure was built for.
    bool samePivots(const int* ipvt) const;

    // Factorises the matrix given as row arrays (not changed). False when the pivot order no longer is
    // the one partial pivoting picks (a pivot of 0 or not finite included): nothing can then be solved
    // with it. Other entries are not tested: every entry of the factors takes part in a product of the
    // solve, so a value that is not finite leaves one in the solution, which the caller tests.
    bool factor(const double* const* a);
    // Solves in place with the last successful factorisation.
    void solve(double* b);

    std::size_t entries() const { return col_.size(); }

private:
    bool ready_ = false;
    int n_ = 0;
    std::vector<int> ipvt_;
    std::vector<int> rowOf_;   // row i of the permuted system is row rowOf_[i] of the matrix
    std::vector<int> start_;   // row i of L\U: entries start_[i] .. start_[i+1]-1, columns ascending
    std::vector<int> diag_;    // index of the diagonal entry of each row
    std::vector<int> col_;
    std::vector<std::uint8_t> before_;  // L entries: the row stood above the pivot row when it was chosen
    std::vector<double> val_;
    std::vector<double> mult_;   // 1 / pivot, as the dense factorisation scales its columns
    std::vector<double> pivAbs_;
    std::vector<double> work_;
};

// A sparse row: columns ascending, one value each.
struct SparseRow {
    std::vector<int> col;
    std::vector<double> val;
    // Adds x at column c (a new entry when missing); returns the entry's index and whether it is new.
    std::pair<std::size_t, bool> add(int c, double x);
    double at(int c) const;
};

// Sparse LU with its own partial pivoting (the largest magnitude of each column among the rows not yet
// chosen, ties to the later row), for systems too large to hold densely: memory and work grow with the
// entries and their fill-in, not with n squared. Eliminates column by column, merging sorted rows.
//
// A system factorised again and again with new values on the same entries (the iterations of a non-linear
// circuit) can be refactorised in place: the pivot order of the last factorisation and the structure it
// implies (rows of L\U with their fill-in) are kept, and each refactorisation only recomputes the values,
// checking column by column that partial pivoting would still choose the same rows. It performs the same
// products in the same order as `factor`, plus products with entries that are exactly zero, so with finite
// numbers it gives the same results up to the sign of a zero; when the check fails the caller factorises
// afresh, which picks the new pivots.
class PivotingSparseLU {
public:
    // Factorises the n rows (not changed). False when a column has no non-zero, finite pivot: the system
    // is singular and nothing can be solved with it. `work`, when given, grows by the entries merged.
    // With maxWork above 0 the factorisation gives up (false, exhausted()) once it has merged that many.
    bool factor(const std::vector<SparseRow>& rows, int n, long long* work = nullptr, long long maxWork = 0);
    bool exhausted() const { return exhausted_; }
    // The row chosen for each column by the last successful factorisation.
    const std::vector<int>& pivotRows() const { return pivotRow_; }

    // Forgets the pivot order and structure (the system's entries changed).
    void clear() { pivoted_ = refactored_ = structured_ = false; }
    // True when a pivot order is kept (the last `factor` succeeded) for `refactor` to try.
    bool canRefactor() const { return pivoted_; }
    // Factorises rows holding new values with the kept pivot order. The structure is worked out on the
    // first call after `factor` and again when a row gained entries (`restructured` then tells so).
    // False when partial pivoting would now choose another row for some column (or a pivot is 0 or not
    // finite): nothing can then be solved until the next successful factorisation.
    // `mayDiffer`, when given, marks (by row) the rows that may hold other entries or values than at the
    // last call; the others are taken to hold the same ones without being compared.
    bool refactor(const std::vector<SparseRow>& rows, long long* work = nullptr, bool* restructured = nullptr,
                  const std::uint8_t* mayDiffer = nullptr);
    // The multiply-adds (plus n) one refactorisation costs; 0 before the structure is worked out.
    long long refactorWork() const { return refactorWork_; }
    // Rows of L\U the last successful refactorisation worked out again (the others kept their factors).
    int lastRefactoredRows() const { return lastRedone_; }

    // Solves in place with the last successful factorisation or refactorisation: b holds the right side
    // by row and receives the solution by column.
    void solve(double* b) const;
    std::size_t entries() const;

private:
    void structure(const std::vector<SparseRow>& rows);
    bool clearWork(int from, int to);  // zeros the work entries of one row; false

    int n_ = 0;
    bool exhausted_ = false;
    bool pivoted_ = false;     // pivotRow_ holds the order of a successful factorisation
    bool refactored_ = false;  // the last success was a refactorisation: solve with the structure below
    std::vector<int> pivotRow_;                            // the row chosen for column k
    std::vector<std::vector<std::pair<int, double>>> lower_;  // per column: (row, multiplier)
    std::vector<SparseRow> upper_;                         // per column k: the pivot row from k on
    mutable std::vector<double> y_;

    // The kept structure: position i holds row pivotRow_[i]; its entries of L\U are start_[i] ..
    // start_[i+1]-1 (columns ascending, the diagonal at diag_[i]).
    bool structured_ = false;
    std::vector<int> structRow_;  // the pivot order it was worked out for
    std::vector<int> rowSize_;    // entries of each row then
    std::vector<int> start_, diag_, col_;
    std::vector<std::uint8_t> later_;  // L entry: its row comes after the pivot row (wins a tie)
    std::vector<double> val_;
    std::vector<double> pivAbs_;
    std::vector<double> w_;  // zeros between uses
    long long refactorWork_ = 0;
    // What the last refactorisation read of each row (by position, inStart_[i] .. inStart_[i+1]-1), while
    // `inKept_`: a row whose values are the same to the bit, eliminated only with rows that did not change
    // either, keeps its factors. `redone_` marks the rows worked out again in the refactorisation running.
    bool inKept_ = false;
    std::vector<int> inStart_;
    std::vector<double> in_;
    std::vector<std::uint8_t> redone_;
    int lastRedone_ = 0;
};

}  // namespace Voltaris
