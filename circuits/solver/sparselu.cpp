#include "circuits/solver/sparselu.h"

#include <algorithm>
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

void SparseLU::build(const std::vector<std::uint8_t>& pattern, int n, const int* ipvt) {
    const std::size_t nn = static_cast<std::size_t>(n);
    n_ = n;
    ipvt_.assign(ipvt, ipvt + n);
    // The row order the dense factorisation ends with: it swaps whole rows j and ipvt[j] at step j.
    rowOf_.resize(nn);
    for (int i = 0; i < n; ++i) rowOf_[static_cast<std::size_t>(i)] = i;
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

bool SparseLU::factor(const double* const* a) {
    if (!ready_) return false;
    const int* col = col_.data();
    const int* start = start_.data();
    const int* diag = diag_.data();
    const std::uint8_t* before = before_.data();
    double* val = val_.data();
    double* w = work_.data();
    for (int i = 0; i < n_; ++i) {
        const double* src = a[rowOf_[static_cast<std::size_t>(i)]];
        const int s = start[i], d = diag[i], e = start[i + 1];
        // Entries outside the structure are exact zeros of the matrix.
        for (int p = s; p < e; ++p) w[col[p]] = src[col[p]];
        for (int p = s; p < d; ++p) {
            const int k = col[p];
            const double x = w[k];
            // Row i was a candidate for the pivot of column k: it must not have won.
            const double ax = std::fabs(x), piv = pivAbs_[static_cast<std::size_t>(k)];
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

}  // namespace Voltaris
