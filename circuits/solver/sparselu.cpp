/*
 * Solves linear systems by sparse LU elimination in two ways. SparseLU takes its pivot order from
 * a dense factorisation: build works out the row order and fill-in, factor runs on new values and
 * refuses when a pivot would have been chosen differently, and solve uses the result.
 * PivotingSparseLU picks its own pivots in factor, and refactor repeats the elimination in that
 * order, skipping rows whose inputs did not change. Both keep buffers between calls, so order
 * matters: build before factor in the first, factor before refactor in the second, and solve only
 * after a success.
 */
#include "circuits/solver/sparselu.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <queue>

namespace Voltaris {

void SparseLU::clear() {
    ready_ = false;
    n_ = 0;
}

bool SparseLU::samePivots(const int* ipvt) const {
    return ready_ && std::equal(ipvt_.begin(), ipvt_.end(), ipvt);
}

// pattern is an n by n byte matrix stored by rows. factor reads only the marked places and the
// fill-in derived from them, so each place that can become non-zero must be marked.
void SparseLU::build(const std::vector<std::uint8_t>& pattern, int n, const int* ipvt) {
    const std::size_t nn = static_cast<std::size_t>(n);
    n_ = n;
    ipvt_.assign(ipvt, ipvt + n);
    // The row order the dense factorisation ends with: it swaps whole rows j and ipvt[j] at step j.
    rowOf_.resize(nn);
    for (int i = 0; i < n; ++i) rowOf_[static_cast<std::size_t>(i)] = i;
    // The swaps apply in turn: ipvt {2, 2, 2} turns 0, 1, 2 into 2, 1, 0 and then into 2, 0, 1.
    for (int j = 0; j < n; ++j) std::swap(rowOf_[static_cast<std::size_t>(j)], rowOf_[static_cast<std::size_t>(ipvt[j])]);

    // Symbolic elimination row by row: row i gains the upper part of every row k it eliminates with, and
    // the rows are eliminated in ascending k, the new columns included.
    start_.assign(nn + 1, 0);
    diag_.assign(nn, 0);
    col_.clear();
    std::vector<std::uint8_t> mark(nn, 0);
    std::vector<int> row;
    std::priority_queue<int, std::vector<int>, std::greater<int>> lower;
    for (int i = 0; i < n; ++i) {
        row.clear();
        const std::uint8_t* p = pattern.data() + static_cast<std::size_t>(rowOf_[static_cast<std::size_t>(i)]) * nn;
        auto add = [&](int j) {
            if (mark[static_cast<std::size_t>(j)]) return;
            mark[static_cast<std::size_t>(j)] = 1;
            row.push_back(j);
            // Fill-in from row k lies right of k, so the heap still yields columns in ascending
            // order while it grows.
            if (j < i) lower.push(j);
        };
        for (int j = 0; j < n; ++j)
            if (p[j]) add(j);
        add(i);  // the pivot position, even when it starts empty
        while (!lower.empty()) {
            int k = lower.top();
            lower.pop();
            for (int q = diag_[static_cast<std::size_t>(k)] + 1; q < start_[static_cast<std::size_t>(k) + 1]; ++q)
                add(col_[static_cast<std::size_t>(q)]);
        }
        std::sort(row.begin(), row.end());
        start_[static_cast<std::size_t>(i)] = static_cast<int>(col_.size());
        for (int j : row) {
            mark[static_cast<std::size_t>(j)] = 0;
            if (j == i) diag_[static_cast<std::size_t>(i)] = static_cast<int>(col_.size());
            col_.push_back(j);
        }
        start_[static_cast<std::size_t>(i) + 1] = static_cast<int>(col_.size());
    }

    // For the pivot check: where each row of column k stood when the dense factorisation chose row
    // ipvt[k] for it, i.e. before or after the chosen row in its scan.
    before_.assign(col_.size(), 0);
    {
        std::vector<int> count(nn + 1, 0);
        for (int i = 0; i < n; ++i)
            for (int p = start_[static_cast<std::size_t>(i)]; p < diag_[static_cast<std::size_t>(i)]; ++p)
                ++count[static_cast<std::size_t>(col_[static_cast<std::size_t>(p)]) + 1];
        // This is a counting sort: after the sums, count[k] to count[k + 1] is the range of byCol
        // for the lower entries of column k, and fill holds the next free slot of each range.
        for (std::size_t k = 0; k < nn; ++k) count[k + 1] += count[k];
        std::vector<int> byCol(static_cast<std::size_t>(count[nn]));
        std::vector<int> fill(count.begin(), count.end() - 1);
        for (int i = 0; i < n; ++i)
            for (int p = start_[static_cast<std::size_t>(i)]; p < diag_[static_cast<std::size_t>(i)]; ++p)
                byCol[static_cast<std::size_t>(fill[static_cast<std::size_t>(col_[static_cast<std::size_t>(p)])]++)] = p;
        // rowAt[pos]: the matrix row standing at position pos; posOf is its inverse.
        std::vector<int> rowAt(nn), posOf(nn), finalRow(col_.size());
        for (int i = 0; i < n; ++i) {
            rowAt[static_cast<std::size_t>(i)] = posOf[static_cast<std::size_t>(i)] = i;
            for (int p = start_[static_cast<std::size_t>(i)]; p < diag_[static_cast<std::size_t>(i)]; ++p)
                finalRow[static_cast<std::size_t>(p)] = rowOf_[static_cast<std::size_t>(i)];
        }
        for (int k = 0; k < n; ++k) {
            for (int q = count[static_cast<std::size_t>(k)]; q < count[static_cast<std::size_t>(k) + 1]; ++q) {
                int p = byCol[static_cast<std::size_t>(q)];
                // Read before the swap of step k, since the dense scan saw the rows where the
                // first k swaps had left them.
                before_[static_cast<std::size_t>(p)] = posOf[static_cast<std::size_t>(finalRow[static_cast<std::size_t>(p)])] < ipvt[k];
            }
            int a = rowAt[static_cast<std::size_t>(k)], b = rowAt[static_cast<std::size_t>(ipvt[k])];
            std::swap(rowAt[static_cast<std::size_t>(k)], rowAt[static_cast<std::size_t>(ipvt[k])]);
            posOf[static_cast<std::size_t>(a)] = ipvt[k];
            posOf[static_cast<std::size_t>(b)] = k;
        }
    }

    val_.assign(col_.size(), 0.0);
    mult_.assign(nn, 0.0);
    pivAbs_.assign(nn, 0.0);
    work_.assign(nn, 0.0);
    ready_ = true;
}

// Refills the factors from the row pointers in a and checks each pivot on the way. After false,
// val_ mixes new rows with earlier contents, so solve may follow only a true result.
bool SparseLU::factor(const double* const* a) {
    if (!ready_) return false;
    const int* col = col_.data();
    const int* start = start_.data();
    const int* diag = diag_.data();
    const std::uint8_t* before = before_.data();
    double* val = val_.data();
    double* w = work_.data();
    for (int i = 0; i < n_; ++i) {
        // w needs no clearing between rows: each column of the row's structure is overwritten
        // here, and the updates below stay within that structure, fill-in included.
        const double* src = a[rowOf_[static_cast<std::size_t>(i)]];
        const int s = start[i], d = diag[i], e = start[i + 1];
        // Entries outside the structure are exact zeros of the matrix.
        for (int p = s; p < e; ++p) w[col[p]] = src[col[p]];
        for (int p = s; p < d; ++p) {
            const int k = col[p];
            const double x = w[k];
            // Row i was a candidate for the pivot of column k: it must not have won.
            const double ax = std::fabs(x), piv = pivAbs_[static_cast<std::size_t>(k)];
            // The dense scan gives a tie to the later row. With a pivot of 2, a row that stood
            // before the chosen one may also reach 2, while one after it must stay below. The
            // negated tests also reject a NaN.
            if (before[p] ? !(ax <= piv) : !(ax < piv)) return false;
            const double l = x * mult_[static_cast<std::size_t>(k)];
            w[k] = l;
            for (int q = diag[k] + 1; q < start[k + 1]; ++q) w[col[q]] -= l * val[q];
        }
        const double pivot = w[i];
        const double ap = std::fabs(pivot);
        if (!(ap > 0) || !std::isfinite(pivot)) return false;
        pivAbs_[static_cast<std::size_t>(i)] = ap;
        mult_[static_cast<std::size_t>(i)] = 1.0 / pivot;
        for (int p = s; p < e; ++p) val[p] = w[col[p]];
    }
    return true;
}

// Takes b in the matrix's row order and overwrites it with the solution in column order. For rows
// {0, 2} and {4, 1} with b {6, 9}, the row order is 1, 0, so y starts as 9, 6 and ends as 1.5, 3.
void SparseLU::solve(double* b) {
    const int* col = col_.data();
    const int* start = start_.data();
    const int* diag = diag_.data();
    const double* val = val_.data();
    double* y = work_.data();
    for (int i = 0; i < n_; ++i) y[i] = b[rowOf_[static_cast<std::size_t>(i)]];
    for (int i = 0; i < n_; ++i) {
        double t = y[i];
        for (int p = start[i]; p < diag[i]; ++p) t -= val[p] * y[col[p]];
        y[i] = t;
    }
    for (int i = n_ - 1; i >= 0; --i) {
        double t = y[i];
        for (int p = diag[i] + 1; p < start[i + 1]; ++p) t -= val[p] * y[col[p]];
        y[i] = t / val[diag[i]];
    }
    std::copy(y, y + n_, b);
}

// Keeps col sorted and free of duplicates. When the returned flag is true, entries after the new
// one have shifted, so positions handed out earlier for them are stale. An entry that sums to zero
// stays stored.
std::pair<std::size_t, bool> SparseRow::add(int c, double x) {
    auto it = std::lower_bound(col.begin(), col.end(), c);
    std::size_t p = static_cast<std::size_t>(it - col.begin());
    if (it != col.end() && *it == c) {
        val[p] += x;
        return {p, false};
    }
    col.insert(it, c);
    val.insert(val.begin() + static_cast<std::ptrdiff_t>(p), x);
    return {p, true};
}

double SparseRow::at(int c) const {
    auto it = std::lower_bound(col.begin(), col.end(), c);
    return it != col.end() && *it == c ? val[static_cast<std::size_t>(it - col.begin())] : 0.0;
}

// Eliminates with partial pivoting on a copy of the rows; missing rows count as empty, which ends
// in false. The cost is added to work even on failure, and exhausted_ tells a spent budget from a
// column without a usable pivot.
bool PivotingSparseLU::factor(const std::vector<SparseRow>& rows, int n, long long* work, long long maxWork) {
    const std::size_t nn = static_cast<std::size_t>(n);
    n_ = n;
    exhausted_ = false;
    pivoted_ = refactored_ = false;
    std::vector<SparseRow> w(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(std::min(nn, rows.size())));
    w.resize(nn);
    // The rows holding an entry in each column; fill-in adds to them (a row may be listed twice).
    std::vector<std::vector<int>> inCol(nn);
    for (std::size_t i = 0; i < nn; ++i)
        for (int c : w[i].col)
            if (c >= 0 && c < n) inCol[static_cast<std::size_t>(c)].push_back(static_cast<int>(i));
    std::vector<char> chosen(nn, 0);
    pivotRow_.assign(nn, -1);
    lower_.assign(nn, {});
    upper_.assign(nn, {});
    long long merged = 0;
    SparseRow next;
    bool ok = true;
    for (int k = 0; k < n && ok; ++k) {
        // Tested once per column, so the total can pass maxWork by the cost of one column; zero or
        // less means no limit.
        if (maxWork > 0 && merged > maxWork) {
            exhausted_ = true;
            ok = false;
            break;
        }
        // The reference stays valid during the merges, because fill-in appends only to the lists
        // of columns right of k.
        const auto& cands = inCol[static_cast<std::size_t>(k)];
        int best = -1;
        double bestAbs = 0;
        for (int i : cands) {
            if (chosen[static_cast<std::size_t>(i)]) continue;
            double a = std::fabs(w[static_cast<std::size_t>(i)].at(k));
            // The largest magnitude wins and a tie goes to the higher row index, whatever the
            // order of the list: rows 1 and 3 both at 2 give row 3.
            if (a > 0 && a >= bestAbs && (a > bestAbs || i > best)) best = i, bestAbs = a;  // a NaN never qualifies
        }
        if (best < 0 || !std::isfinite(bestAbs)) {
            ok = false;
            break;
        }
        chosen[static_cast<std::size_t>(best)] = 1;
        pivotRow_[static_cast<std::size_t>(k)] = best;
        SparseRow& piv = upper_[static_cast<std::size_t>(k)];
        {
            SparseRow& src = w[static_cast<std::size_t>(best)];
            // Exact zeros left of k were skipped, not removed, and are dropped here. The first
            // kept entry is then the pivot, on which solve relies.
            auto from = std::lower_bound(src.col.begin(), src.col.end(), k) - src.col.begin();
            piv.col.assign(src.col.begin() + from, src.col.end());
            piv.val.assign(src.val.begin() + from, src.val.end());
            std::vector<int>().swap(src.col);
            std::vector<double>().swap(src.val);
        }
        const double pv = piv.val[0];
        std::vector<int> seen;
        for (int i : cands) {
            std::size_t ui = static_cast<std::size_t>(i);
            if (chosen[ui]) continue;
            SparseRow& r = w[ui];
            double v = r.at(k);
            if (v == 0) continue;  // a second listing, or an exact zero
            double l = v / pv;
            lower_[static_cast<std::size_t>(k)].emplace_back(i, l);
            // r := r - l * piv, without column k.
            next.col.clear();
            next.val.clear();
            // b starts past the pivot. With r {0: 2, 2: 5} and piv {0: 4, 1: 8}, l is 0.5 and the
            // merge gives {1: -4, 2: 5}.
            std::size_t a = 0, b = 1;
            while (a < r.col.size() && r.col[a] < k) next.col.push_back(r.col[a]), next.val.push_back(r.val[a]), ++a;
            if (a < r.col.size() && r.col[a] == k) ++a;
            while (a < r.col.size() || b < piv.col.size()) {
                if (b >= piv.col.size() || (a < r.col.size() && r.col[a] < piv.col[b])) {
                    next.col.push_back(r.col[a]), next.val.push_back(r.val[a]), ++a;
                } else if (a >= r.col.size() || piv.col[b] < r.col[a]) {
                    next.col.push_back(piv.col[b]), next.val.push_back(-l * piv.val[b]);
                    // Without this listing the row would be missed when that later column picks
                    // its pivot and eliminates.
                    inCol[static_cast<std::size_t>(piv.col[b])].push_back(i);
                    ++b;
                } else {
                    next.col.push_back(r.col[a]), next.val.push_back(r.val[a] - l * piv.val[b]), ++a, ++b;
                }
            }
            merged += static_cast<long long>(r.col.size() + piv.col.size());
            std::swap(r.col, next.col);
            std::swap(r.val, next.val);
        }
    }
    if (work) *work += merged + n;
    pivoted_ = ok;
    return ok;
}

// Symbolic elimination in the kept pivot order, row by row: the row at position i gains the upper part of
// every row k it is eliminated with, in ascending k, the new columns included.
void PivotingSparseLU::structure(const std::vector<SparseRow>& rows) {
    const std::size_t nn = static_cast<std::size_t>(n_);
    start_.assign(nn + 1, 0);
    diag_.assign(nn, 0);
    col_.clear();
    later_.clear();
    rowSize_.assign(nn, 0);
    std::vector<std::uint8_t> mark(nn, 0);
    std::vector<int> row;
    std::priority_queue<int, std::vector<int>, std::greater<int>> lower;
    long long products = n_;
    for (int i = 0; i < n_; ++i) {
        const std::size_t ui = static_cast<std::size_t>(i);
        const int r = pivotRow_[ui];
        row.clear();
        auto add = [&](int j) {
            if (mark[static_cast<std::size_t>(j)]) return;
            mark[static_cast<std::size_t>(j)] = 1;
            row.push_back(j);
            if (j < i) lower.push(j);
        };
        const SparseRow& src = rows[static_cast<std::size_t>(r)];
        rowSize_[static_cast<std::size_t>(r)] = static_cast<int>(src.col.size());
        for (int c : src.col) add(c);
        add(i);
        while (!lower.empty()) {
            const int k = lower.top();
            lower.pop();
            const int from = diag_[static_cast<std::size_t>(k)] + 1, to = start_[static_cast<std::size_t>(k) + 1];
            products += to - from;
            for (int q = from; q < to; ++q) add(col_[static_cast<std::size_t>(q)]);
        }
        std::sort(row.begin(), row.end());
        start_[ui] = static_cast<int>(col_.size());
        for (int j : row) {
            mark[static_cast<std::size_t>(j)] = 0;
            if (j == i) diag_[ui] = static_cast<int>(col_.size());
            col_.push_back(j);
            // Set when this row has a higher index than the pivot row of column j: it would have
            // won a tie in factor, so refactor must find it strictly smaller.
            later_.push_back(j < i && r > pivotRow_[static_cast<std::size_t>(j)]);
        }
        start_[ui + 1] = static_cast<int>(col_.size());
    }
    val_.assign(col_.size(), 0.0);
    pivAbs_.assign(nn, 0.0);
    w_.assign(nn, 0.0);
    structRow_ = pivotRow_;
    refactorWork_ = products;
    structured_ = true;
    // in_ stores the input values in pivot order: rows of 3, 1 and 2 entries start at 0, 3 and 4,
    // with 6 in total. rowSize_ is indexed by matrix row instead.
    inStart_.assign(nn + 1, 0);
    for (std::size_t i = 0; i < nn; ++i)
        inStart_[i + 1] = inStart_[i] + rowSize_[static_cast<std::size_t>(pivotRow_[i])];
    in_.assign(static_cast<std::size_t>(inStart_[nn]), 0.0);
    redone_.assign(nn, 1);
    inKept_ = false;
}

// Restores the all-zero w_ that refactor expects at the start of a row, and returns false so that
// a failed check can return through it.
bool PivotingSparseLU::clearWork(int from, int to) {
    for (int p = from; p < to; ++p) w_[static_cast<std::size_t>(col_[static_cast<std::size_t>(p)])] = 0.0;
    // Rows after this one still hold factors of the earlier values: all are worked out at the next call.
    inKept_ = false;
    return false;
}

namespace {
// Compares bit patterns, not values: 0.0 and -0.0 count as different, so a skipped row would have
// given exactly the same result.
bool sameBits(const double* a, const double* b, std::size_t n) {
    for (std::size_t q = 0; q < n; ++q)
        if (std::bit_cast<std::uint64_t>(a[q]) != std::bit_cast<std::uint64_t>(b[q])) return false;
    return true;
}
}  // namespace

// Repeats the elimination in the pivot order of the last successful factor; false means that this
// order cannot serve the given rows. mayDiffer is indexed by matrix row, and a 0 is the caller's
// word that the row has not changed since the previous call. With null, the rows themselves are
// compared.
bool PivotingSparseLU::refactor(const std::vector<SparseRow>& rows, long long* work, bool* restructured,
                                const std::uint8_t* mayDiffer) {
    if (restructured) *restructured = false;
    if (!pivoted_ || rows.size() < static_cast<std::size_t>(n_)) return false;
    const std::size_t nn = static_cast<std::size_t>(n_);
    bool fresh = !structured_ || structRow_ != pivotRow_;
    // Only the number of entries is compared. That is enough while rows change through
    // SparseRow::add, which inserts columns but never removes one.
    for (std::size_t r = 0; r < nn && !fresh; ++r)
        fresh = (!mayDiffer || mayDiffer[r]) && rows[r].col.size() != static_cast<std::size_t>(rowSize_[r]);
    if (fresh) {
        for (std::size_t r = 0; r < nn; ++r)
            for (int c : rows[r].col)
                if (c < 0 || c >= n_) return false;  // entries outside the system: only `factor` takes those
        structure(rows);
        if (restructured) *restructured = true;
    }
    // Stays false until the pass succeeds, so solve does not read half-updated factors.
    refactored_ = false;
    if (work) *work += refactorWork_;
    const int* col = col_.data();
    const int* start = start_.data();
    const int* diag = diag_.data();
    const std::uint8_t* later = later_.data();
    double* val = val_.data();
    double* w = w_.data();
    double* pivAbs = pivAbs_.data();
    std::uint8_t* redone = redone_.data();
    const bool kept = inKept_;
    int count = 0;
    // w is all zeros between rows: each row's entries are gathered and cleared at its end.
    for (int i = 0; i < n_; ++i) {
        const int s = start[i], d = diag[i], e = start[i + 1];
        const int r = pivotRow_[static_cast<std::size_t>(i)];
        // The same inputs give the same factors (and pass the same pivot checks): the rows a non-linear
        // iteration did not restamp, and that depend on no restamped row, are not worked out again.
        bool redo = !kept;
        // A redone row forces those that eliminate with it: if position 2 is redone, so is
        // position 5 when it has a lower entry in column 2. Flags left of i are already set in
        // this pass.
        for (int p = s; p < d && !redo; ++p) redo = redone[col[p]] != 0;
        if (!redo && (!mayDiffer || mayDiffer[r])) {
            const SparseRow& src = rows[static_cast<std::size_t>(r)];
            redo = !sameBits(in_.data() + inStart_[static_cast<std::size_t>(i)], src.val.data(), src.val.size());
        }
        redone[i] = redo;
        if (!redo) continue;
        ++count;
        const SparseRow& src = rows[static_cast<std::size_t>(r)];
        const std::size_t m = src.col.size();
        double* in = in_.data() + inStart_[static_cast<std::size_t>(i)];
        std::copy(src.val.begin(), src.val.end(), in);
        for (std::size_t q = 0; q < m; ++q) w[src.col[q]] = src.val[q];
        for (int p = s; p < d; ++p) {
            const int k = col[p];
            const double x = w[k];
            // This row was a candidate for the pivot of column k: it must not have won (a NaN fails too).
            const double ax = std::fabs(x), piv = pivAbs[k];
            if (later[p] ? !(ax < piv) : !(ax <= piv)) return clearWork(s, e);
            const double l = x / val[diag[k]];  // divided, as `factor` does, for the same numbers
            w[k] = l;
            for (int q = diag[k] + 1; q < start[k + 1]; ++q) w[col[q]] -= l * val[q];
        }
        const double pivot = w[i];
        const double ap = std::fabs(pivot);
        if (!(ap > 0) || !std::isfinite(pivot)) return clearWork(s, e);
        pivAbs[i] = ap;
        for (int p = s; p < e; ++p) {
            val[p] = w[col[p]];
            w[col[p]] = 0.0;
        }
    }
    inKept_ = true;
    lastRedone_ = count;
    refactored_ = true;
    return true;
}

// Overwrites b with the solution, using the refactored arrays or, when refactored_ is false, the
// lists from factor. y_ is scratch space kept in the object, so two solves on one object must not
// overlap.
void PivotingSparseLU::solve(double* b) const {
    const std::size_t nn = static_cast<std::size_t>(n_);
    if (refactored_) {
        // The same order of operations as below, row by row.
        const int* col = col_.data();
        const int* start = start_.data();
        const int* diag = diag_.data();
        const double* val = val_.data();
        y_.resize(nn);
        double* y = y_.data();
        for (int i = 0; i < n_; ++i) {
            double t = b[pivotRow_[static_cast<std::size_t>(i)]];
            for (int p = start[i]; p < diag[i]; ++p) t -= val[p] * y[col[p]];
            y[i] = t;
        }
        for (int i = n_ - 1; i >= 0; --i) {
            double t = y[i];
            for (int p = diag[i] + 1; p < start[i + 1]; ++p) t -= val[p] * y[col[p]];
            y[i] = t / val[diag[i]];
        }
        std::copy(y, y + n_, b);
        return;
    }
    y_.assign(nn, 0.0);
    for (std::size_t k = 0; k < nn; ++k) {
        double yk = b[pivotRow_[k]];
        y_[k] = yk;
        // b is still in matrix row order and is used up by these updates; y_ keeps the reduced
        // values, which frees b to receive the solution by column.
        for (const auto& [i, l] : lower_[k]) b[i] -= l * yk;
    }
    for (std::size_t k = nn; k-- > 0;) {
        const SparseRow& u = upper_[k];
        double s = y_[k];
        for (std::size_t p = 1; p < u.col.size(); ++p) s -= u.val[p] * b[u.col[p]];
        b[k] = s / u.val[0];
    }
}

std::size_t PivotingSparseLU::entries() const {
    // The kept structure counts entries that may be zero, while the lists from factor leave out
    // multipliers that were exactly zero, so the two counts can differ for one matrix.
    if (refactored_) return col_.size();
    std::size_t e = 0;
    for (std::size_t k = 0; k < upper_.size(); ++k) e += upper_[k].col.size() + lower_[k].size();
    return e;
}

}  // namespace Voltaris
