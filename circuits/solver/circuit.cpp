/*
 * Solves circuits by modified nodal analysis: the unknowns are the node voltages and the currents
 * of the voltage sources. Connect gives joined leads a common id, and analyze turns the ids into
 * node numbers, collects the constant stamps, ties floating groups to ground and lets simplify
 * shrink the system. From then on circuitRowInfo translates full row numbers into reduced ones for
 * stamping and write-back alike. Each tick lets the elements step, solves and hands the results
 * back; a non-linear circuit repeats this from the saved constant stamps until no element objects
 * or a limit is reached.
 */
#include "circuits/solver/circuit.h"

#include <algorithm>
#include <unordered_set>
#include <cfenv>
#include <cmath>
#include <limits>
#include <typeinfo>
#include <unordered_map>

#include "circuits/solver/elements.h"
#include "circuits/solver/reactive.h"
#include "circuits/solver/sources.h"
#include "engine/core/log.h"
#include "engine/core/text.h"

namespace Voltaris {

namespace {

// Also true for types derived from T, unlike the exact type test in listStepElements. A null
// pointer gives false.
template <class T>
bool isKind(ICircuitElement* e) {
    return dynamic_cast<T*>(e) != nullptr;
}

}  // namespace

// Returns string literals, so the caller frees nothing and the pointer stays valid. A value
// outside the four cases gives a question mark instead of a null pointer.
const char* statusName(CircuitStatus s) {
    switch (s) {
        case CircuitStatus::NotAnalyzed: return "not analyzed";
        case CircuitStatus::Solved: return "solved";
        case CircuitStatus::Singular: return "singular";
        case CircuitStatus::NotConverged: return "did not converge";
    }
    return "?";
}

Circuit::Circuit() = default;

// --- Building --------------------------------------------------------------------------------------------

void Circuit::AddElement(const ElementPtr& elm) {
    // A null element or one already present is ignored, so the other code can dereference the
    // stored pointers and an element has one index.
    if (!elm) return;
    for (auto& e : elements_)
        if (e.get() == elm.get()) return;
    elements_.push_back(elm);
    int c = std::max(0, elm->getLeadCount());
    // nodeMesh_ runs parallel to elements_, one row of net ids per element. The id -1 marks a lead
    // that no Connect has touched yet.
    nodeMesh_.emplace_back(static_cast<std::size_t>(c), std::int64_t{-1});
    if (elements_.size() != nodeMesh_.size()) throw std::logic_error("AddElement array length mismatch");
}

// A linear search by address; -1 means that the element was not added, which also covers a null
// pointer.
int Circuit::indexOf(const ICircuitElement* elm) const {
    for (std::size_t i = 0; i < elements_.size(); ++i)
        if (elements_[i].get() == elm) return static_cast<int>(i);
    return -1;
}

void Circuit::Connect(Lead left, Lead right) { Connect(left.elem, left.ndx, right.elem, right.ndx); }

void Circuit::Connect(ICircuitElement* leftElm, int leftLead, ICircuitElement* rightElm, int rightLead) {
    int l = indexOf(leftElm), r = indexOf(rightElm);
    if (l < 0 || r < 0) {
        eng::Log::error("circuit: Connect with an element that was not added");
        return;
    }
    Connect(l, leftLead, r, rightLead);
    // A new connection changes the node numbering, so the next doTicks must analyse again. The
    // overload that takes indexes does not set this flag itself.
    analyze_ = true;
}

void Circuit::Connect(int li, int a, int ri, int b) {
    int n = static_cast<int>(nodeMesh_.size());
    if (li < 0 || ri < 0 || li >= n || ri >= n || a < 0 || b < 0) return;
    auto& L = nodeMesh_[static_cast<std::size_t>(li)];
    if (static_cast<std::size_t>(a) >= L.size()) L.resize(static_cast<std::size_t>(a) + 1, 0);
    auto& R = nodeMesh_[static_cast<std::size_t>(ri)];
    if (static_cast<std::size_t>(b) >= R.size()) R.resize(static_cast<std::size_t>(b) + 1, 0);
    // The references are taken only after both resizes. When an element is connected to itself, L
    // and R are the same row, and the second resize could move the storage under an earlier
    // reference.
    std::int64_t& x = L[static_cast<std::size_t>(a)];
    std::int64_t& y = R[static_cast<std::size_t>(b)];
    // Two untouched leads open a new net. If just one is untouched, it joins the other's net: x =
    // -1 and y = 7 gives x = 7, and x = 7 and y = -1 gives y = 7.
    if (x == -1 && y == -1) {
        x = y = newId();
    } else {
        if (x == -1) x = y;
        y = x;
    }
}

ICircuitElement* Circuit::getElm(int n) const {
    if (n < 0 || n >= static_cast<int>(elements_.size())) return nullptr;
    return elements_[static_cast<std::size_t>(n)].get();
}

// Translates a node number into its net id. A number outside the node list gives 0.
std::int64_t Circuit::getNodeId(int n) const {
    if (n < 0 || n >= nodeCount()) return 0;
    return nodeList_[static_cast<std::size_t>(n)];
}

// Watching the same element again returns the same list. Each list lives behind its own pointer,
// so a returned reference stays valid when later calls make scopeMap_ grow.
std::vector<ScopeFrame>& Circuit::Watch(ICircuitElement* elm) {
    for (auto& [e, frames] : scopeMap_)
        if (e == elm) return *frames;
    scopeMap_.emplace_back(elm, std::make_unique<std::vector<ScopeFrame>>());
    return *scopeMap_.back().second;
}

// --- Stamping --------------------------------------------------------------------------------------------

void Circuit::stampMatrix(int i, int j, double x) {
    // Rows and columns count from 1, because number 0 is the ground node. Its voltage is zero by
    // definition, so it has no unknown, and elements may stamp it without a test of their own.
    if (i < 1 || j < 1) return;
    --i;
    --j;
    if (i >= circuitMatrixFullSize || j >= circuitMatrixFullSize) return;
    // After simplify the row and column given here still belong to the full system and are
    // translated through circuitRowInfo. A stamp into a row that was dropped has no effect.
    if (circuitNeedsMap) {
        int r = circuitRowInfo[static_cast<std::size_t>(i)].mapRow;
        if (r < 0 || r >= circuitMatrixSize) return;  // an unmarked row that simplification removed
        const RowInfo& rj = circuitRowInfo[static_cast<std::size_t>(j)];
        // The column's unknown is already known, so its product moves to the other side of the
        // equation. With a value of 5 and x = 0.1 the right side falls by 0.5.
        if (rj.type == RowInfo::ROW_CONST) {
            circuitRightSide[static_cast<std::size_t>(r)] -= rj.value * x;
            return;
        }
        if (rj.mapCol < 0 || rj.mapCol >= circuitMatrixSize) return;
        if (sparseMode_) {
            auto [p, fresh] = spRows_[static_cast<std::size_t>(r)].add(rj.mapCol, x);
            // A new entry shifts the positions behind it. The saved values get a zero at the same
            // place, since restoreStampedRows copies the two lists position by position.
            if (fresh) {
                auto& o = spOrig_[static_cast<std::size_t>(r)];
                o.insert(o.begin() + static_cast<std::ptrdiff_t>(p), 0.0);
            }
            if (!rowDirty_[static_cast<std::size_t>(r)]) {
                rowDirty_[static_cast<std::size_t>(r)] = 1;
                dirtyRows_.push_back(r);
            }
            return;
        }
        circuitMatrix[static_cast<std::size_t>(r)][rj.mapCol] += x;
        // The flag keeps a row from being listed twice, however many stamps it receives in one
        // iteration.
        if (!rowDirty_[static_cast<std::size_t>(r)]) {
            rowDirty_[static_cast<std::size_t>(r)] = 1;
            dirtyRows_.push_back(r);
        }
        // pattern_ remembers every place that has been stamped or was non-zero at the start. A
        // first use of a place tells solveNonLinear to rebuild its sparse structure, and tells
        // restoreStampedRows to reset that column too.
        std::uint8_t& m = pattern_[static_cast<std::size_t>(r) * static_cast<std::size_t>(circuitMatrixSize) +
                                   static_cast<std::size_t>(rj.mapCol)];
        if (!m) {
            m = 1;
            patternGrew_ = true;
            patternCols_[static_cast<std::size_t>(r)].push_back(rj.mapCol);
        }
        return;
    }
    // While analyze collects the constant stamps there is no map yet, so the full numbers address
    // the matrix directly.
    if (sparseMode_) {
        spRows_[static_cast<std::size_t>(i)].add(j, x);
        return;
    }
    circuitMatrix[static_cast<std::size_t>(i)][j] += x;
}

// Adds to the right side with the same numbering and translation as stampMatrix. During a tick the
// sum starts from origRightSide, so a value added in an earlier iteration does not pile up.
void Circuit::stampRightSide(int i, double x) {
    if (i < 1) return;
    --i;
    if (i >= circuitMatrixFullSize) return;
    if (circuitNeedsMap) {
        int r = circuitRowInfo[static_cast<std::size_t>(i)].mapRow;
        if (r < 0 || r >= circuitMatrixSize) return;
        circuitRightSide[static_cast<std::size_t>(r)] += x;
        return;
    }
    circuitRightSide[static_cast<std::size_t>(i)] += x;
}

// Announces that this row's right side will change from step to step. It has to be called during
// the constant stamps: simplify keeps marked rows, while an unmarked one may be dropped and its
// later stamps lost.
void Circuit::stampRightSide(int i) {
    if (i < 1 || i > circuitMatrixFullSize) return;
    circuitRowInfo[static_cast<std::size_t>(i - 1)].rsChanges = true;
}

// The matching announcement for matrix entries that change between iterations, with the same need
// to come before simplify.
void Circuit::stampNonLinear(int i) {
    if (i < 1 || i > circuitMatrixFullSize) return;
    circuitRowInfo[static_cast<std::size_t>(i - 1)].lsChanges = true;
}

// Writes the current g * (V(n1) - V(n2)) into the balance of both nodes. For 2 ohm from node 1 to
// ground, g is 0.5 and only the entry (1, 1) remains, as the others name node 0.
void Circuit::stampConductance(int n1, int n2, double g) {
    stampMatrix(n1, n1, g);
    stampMatrix(n2, n2, g);
    stampMatrix(n1, n2, -g);
    stampMatrix(n2, n1, -g);
}

void Circuit::stampResistor(int n1, int n2, double r) {
    // A NaN also fails r > 0, so it is tested apart and gives no warning. The flag limits the
    // message to one per analysis, since analyze clears it before stamping.
    if (!(r > 0) && !std::isnan(r) && !resistanceClamped_) {
        resistanceClamped_ = true;
        eng::Log::warning("circuit: a resistance of 0 ohm or below was replaced by 1e-6 ohm");
    }
    stampConductance(n1, n2, 1.0 / safeResistance(r));
}

// The current i leaves n1 and enters n2 through the source, hence the opposite signs.
void Circuit::stampCurrentSource(int n1, int n2, double i) {
    stampRightSide(n1, -i);
    stampRightSide(n2, i);
}

// Row k demands V(n2) - V(n1) = v, and column k brings the source's current into the balance of
// both nodes. With n1 on ground and v = 5, the row simply fixes V(n2) at 5. A positive current
// runs through the source from n1 to n2.
void Circuit::stampVoltageSource(int n1, int n2, int vs, double v) {
    int k = voltageIndex(vs);
    stampMatrix(k, n1, -1);
    stampMatrix(k, n2, 1);
    stampRightSide(k, v);
    stampMatrix(n1, k, 1);
    stampMatrix(n2, k, -1);
}

// The same equation for a source whose value varies. The row is marked so that simplify keeps it,
// and updateVoltageSource adds the value of the moment in each iteration.
void Circuit::stampVoltageSource(int n1, int n2, int vs) {
    int k = voltageIndex(vs);
    stampMatrix(k, n1, -1);
    stampMatrix(k, n2, 1);
    stampRightSide(k);
    stampMatrix(n1, k, 1);
    stampMatrix(n2, k, -1);
}

void Circuit::updateVoltageSource(int, int, int vs, double v) { stampRightSide(voltageIndex(vs), v); }

// Extends the row of a source that is stamped separately, adding coef * (V(n1) - V(n2)) to its
// left side. The sign is therefore reversed at the output: coef = -2 raises the source's voltage
// by twice the controlling difference.
void Circuit::stampVCVS(int n1, int n2, double coef, int vs) {
    int k = voltageIndex(vs);
    stampMatrix(k, n1, coef);
    stampMatrix(k, n2, -coef);
}

// A current of g * (V(vn1) - V(vn2)) leaves cn1 and enters cn2. With both pairs equal this is
// stampConductance.
void Circuit::stampVCCS(int cn1, int cn2, int vn1, int vn2, double g) {
    stampMatrix(cn1, vn1, g);
    stampMatrix(cn2, vn2, g);
    stampMatrix(cn1, vn2, -g);
    stampMatrix(cn2, vn1, -g);
}

// Carries gain times the current of source vs from n1 to n2. That current is an unknown of the
// system, so the source must exist even if it only serves to measure.
void Circuit::stampCCCS(int n1, int n2, int vs, double gain) {
    int k = voltageIndex(vs);
    stampMatrix(n1, k, gain);
    stampMatrix(n2, k, -gain);
}

// --- LU --------------------------------------------------------------------------------------------------

Circuit::FactorResult Circuit::lu_factor_checked(double** a, int n, int* ipvt, double* scale, int* first, int* last,
                                                 long long* products) {
    // Factors a in place, column by column with partial pivoting: the multipliers of L end up
    // below the diagonal (its ones are implied), U on and above it. ipvt[j] names the row
    // exchanged with row j. The optional first and last arrays bound the non-zero part of each
    // row, so that known zeros are skipped here and in lu_solve_profiled.
    if (n == 0) return FactorResult::Ok;
    long long count = 0;
    for (int i = 0; i < n; ++i) {
        double largest = 0;
        int f = -1;
        if (first) {
            // The scales are never read, so with profiles only the row's start and whether it has a
            // non-zero magnitude (a NaN has none) are needed.
            for (int j = 0; j < n; ++j) {
                double x = a[i][j];
                if (f < 0 && x != 0) f = j;
                if (std::fabs(x) > 0) {
                    largest = std::fabs(x);
                    break;
                }
            }
        } else {
            for (int j = 0; j < n; ++j) {
                double x = std::fabs(a[i][j]);
                if (x > largest) largest = x;
            }
        }
        if (largest == 0) {
            // Left as it stands; the solve then walks every entry, as it would without profiles.
            if (first) std::fill(first, first + n, 0);
            if (last) std::fill(last, last + n, n - 1);
            // This leaves before any entry of the matrix has changed, so there are no factors and
            // ipvt is not filled in.
            return FactorResult::ZeroRow;
        }
        scale[i] = 1.0 / largest;
        if (first) first[i] = f < 0 ? 0 : f;
    }
    auto from = [first](int i) { return first ? first[i] : 0; };
    FactorResult result = FactorResult::Ok;
    for (int j = 0; j < n; ++j) {
        // With profiles: above the first non-zero of column j (rows above j no longer move) every entry
        // of the column stays zero, and so does every product with it.
        int top = 0;
        if (first) {
            top = j;
            for (int k = 0; k < j; ++k)
                if (a[k][j] != 0) {
                    top = k;
                    break;
                }
        }
        // Entries above the diagonal become those of U. The products start at the later of the
        // row's first non-zero and the column's, because an earlier product has a zero factor.
        for (int i = top; i < j; ++i) {
            double q = a[i][j];
            int k0 = std::max(from(i), top);
            for (int k = k0; k < i; ++k) q -= a[i][k] * a[k][j];
            a[i][j] = q;
            count += i > k0 ? i - k0 : 0;
        }
        double largest = 0;
        int largestRow = -1;
        // The same elimination on and below the diagonal, which also picks the pivot. The largest
        // magnitude wins, and this keeps the multipliers at or below 1 in size.
        for (int i = j; i < n; ++i) {
            double q = a[i][j];
            int k0 = std::max(from(i), top);
            if (k0 < j) {
                for (int k = k0; k < j; ++k) q -= a[i][k] * a[k][j];
                a[i][j] = q;
                count += j - k0;
            }
            double x = std::fabs(q);
            if (x >= largest) {  // ties go to the later row; a NaN never qualifies
                largest = x;
                largestRow = i;
            }
        }
        if (largestRow < 0) {
            // Every candidate is NaN: keep the diagonal row; the NaN then reaches the solution and the
            // status reports the system as singular.
            largestRow = j;
            result = FactorResult::NoPivot;
        }
        if (largestRow != j) {
            // Exchanges row pointers and not numbers. Afterwards the storage no longer holds the
            // rows in index order, so they have to be reached through the pointers.
            std::swap(a[largestRow], a[j]);
            scale[largestRow] = scale[j];
            if (first) std::swap(first[largestRow], first[j]);
        }
        ipvt[j] = largestRow;
        if (a[j][j] == 0.0) {
            a[j][j] = 1e-18;
            if (result == FactorResult::Ok) result = FactorResult::ZeroPivot;
        }
        if (j != n - 1) {
            double mult = 1.0 / a[j][j];
            for (int i = j + 1; i < n; ++i)
                if (from(i) <= j) a[i][j] *= mult;  // a row that starts later holds a zero here
        }
    }
    // Finds the last non-zero of each row of U for the back substitution. It has to wait until the
    // end, because elimination can fill places that began as zero.
    if (last)
        for (int i = 0; i < n; ++i) {
            int l = n - 1;
            while (l > i && a[i][l] == 0) --l;
            last[i] = l;
        }
    // Adds the multiplications done plus one unit per row; in solveNonLinear this sum counts
    // against the tick's work limit.
    if (products) *products += count + n;
    return result;
}

// Replaces b by the solution, using the factors, row exchanges and profiles of lu_factor_checked.
// It follows the same steps as lu_solve but leaves out products outside the profiles.
void Circuit::lu_solve_profiled(double** a, int n, const int* ipvt, double* b, const int* first, const int* last) {
    int i;
    for (i = 0; i < n; ++i) {
        int row = ipvt[i];
        double swap = b[row];
        b[row] = b[i];
        b[i] = swap;
        if (swap != 0) break;
    }
    // bi is the first non-zero of the exchanged right side. Everything before it stays zero in the
    // forward pass, so the sums may start there. If b is all zero, the forward loop does not run
    // at all.
    int bi = i++;
    for (; i < n; ++i) {
        int row = ipvt[i];
        double tot = b[row];
        b[row] = b[i];
        for (int j = std::max(bi, first[i]); j < i; ++j) tot -= a[i][j] * b[j];
        b[i] = tot;
    }
    for (i = n - 1; i >= 0; --i) {
        double tot = b[i];
        for (int j = i + 1; j <= last[i]; ++j) tot -= a[i][j] * b[j];
        b[i] = tot / a[i][i];
    }
}

// The variant without profiles. False means that a row held no non-zero magnitude; a replaced zero
// pivot or a NaN pivot still returns true.
bool Circuit::lu_factor(double** a, int n, int* ipvt) {
    std::vector<double> scale(static_cast<std::size_t>(std::max(n, 1)));
    return lu_factor_checked(a, n, ipvt, scale.data()) != FactorResult::ZeroRow;
}

// Forward, then back substitution in b. For rows (2, 1) and (4, 6), lu_factor leaves (4, 6) and
// (0.5, -2) with ipvt = {1, 1}. A right side of (4, 16) is exchanged to (16, 4), the forward pass
// gives (16, -4), and the back pass gives 2 for the second unknown and (16 - 12) / 4 = 1 for the
// first.
void Circuit::lu_solve(double** a, int n, const int* ipvt, double* b) {
    int i;
    for (i = 0; i < n; ++i) {
        int row = ipvt[i];
        double swap = b[row];
        b[row] = b[i];
        b[i] = swap;
        if (swap != 0) break;
    }
    int bi = i++;
    for (; i < n; ++i) {
        int row = ipvt[i];
        double tot = b[row];
        b[row] = b[i];
        for (int j = bi; j < i; ++j) tot -= a[i][j] * b[j];
        b[i] = tot;
    }
    for (i = n - 1; i >= 0; --i) {
        double tot = b[i];
        for (int j = i + 1; j < n; ++j) tot -= a[i][j] * b[j];
        b[i] = tot / a[i][i];
    }
}

// --- Analysis --------------------------------------------------------------------------------------------

// The dense matrices of n rows: origStore_ sized to matStore_, each row reached through a pointer.
void Circuit::pointRows(std::size_t n) {
    // matStore_ must already hold n * n values. The row pointers lead into both stores, so they
    // have to be set again whenever either store is replaced, as simplify does.
    origStore_.assign(n * n, 0.0);
    circuitMatrix.resize(n);
    origMatrix.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        circuitMatrix[i] = matStore_.data() + i * n;
        origMatrix[i] = origStore_.data() + i * n;
    }
}

void Circuit::allocMatrix(int n) {
    std::size_t nn = static_cast<std::size_t>(n);
    // The choice depends on the size of the full system. It stays in force after simplify, even if
    // the reduced system is much smaller.
    sparseMode_ = n >= sparseFrom;
    spRows_.clear();
    spOrig_.clear();
    if (sparseMode_) {
        // Swapping with an empty vector gives the memory back, while clear would keep the
        // capacity.
        std::vector<double>().swap(matStore_);
        std::vector<double>().swap(origStore_);
        std::vector<std::uint8_t>().swap(pattern_);
        circuitMatrix.clear();
        origMatrix.clear();
        spRows_.resize(nn);
    } else {
        matStore_.assign(nn * nn, 0.0);
        pointRows(nn);
    }
    circuitRightSide.assign(nn, 0.0);
    origRightSide.assign(nn, 0.0);
    circuitRowInfo.assign(nn, RowInfo{});
    circuitPermute.assign(nn, 0);
    luWork_.assign(nn, 0.0);
    circuitMatrixSize = circuitMatrixFullSize = n;
    // Switches the translation off, so that the constant stamps of a new analysis go by full row
    // numbers until simplify has built the next map.
    circuitNeedsMap = false;
}

// Builds the system anew from the connections. The order is binding: elements need their node and
// source numbers before they stamp, the links to ground must be in before simplify removes rows,
// and a linear system is factorised last.
void Circuit::analyze() {
    // 1. Ground.
    bool groundElm = false, voltageInput = false;
    int firstVoltage = -1;
    for (std::size_t k = 0; k < elements_.size(); ++k) {
        ICircuitElement* e = elements_[k].get();
        if (isKind<Ground>(e)) {
            groundElm = true;
            break;
        }
        if (firstVoltage < 0 && isKind<Voltage>(e)) firstVoltage = static_cast<int>(k);
        if (isKind<VoltageInput>(e)) voltageInput = true;
    }
    std::int64_t groundId;
    // With a ground element, a VoltageInput or no voltage source, node 0 is a fresh reference that
    // no net carries. Otherwise the net at lead 0 of the first voltage source becomes the
    // reference.
    if (groundElm || firstVoltage < 0 || voltageInput || nodeMesh_[static_cast<std::size_t>(firstVoltage)].empty())
        groundId = newId();
    else
        groundId = nodeMesh_[static_cast<std::size_t>(firstVoltage)][0];

    nodeList_.clear();
    internalList_.clear();
    internalOwner_.clear();
    std::unordered_map<std::int64_t, int> nodeIndex;
    // A node's number is its position in nodeList_, and the three lists grow together so that one
    // number serves them all. An id that is already known changes nothing.
    auto addNode = [&](std::int64_t id, bool internal, ICircuitElement* owner, int lead) {
        if (nodeIndex.count(id)) return;
        nodeIndex.emplace(id, static_cast<int>(nodeList_.size()));
        nodeList_.push_back(id);
        internalList_.push_back(internal);
        internalOwner_.emplace_back(owner, lead);
    };
    // The reference comes first and so gets number 0, the number that stampMatrix leaves out.
    addNode(groundId, false, nullptr, 0);

    // 2. Numbering.
    int vsCount = 0;
    for (std::size_t k = 0; k < elements_.size(); ++k) {
        ICircuitElement* e = elements_[k].get();
        int c = std::max(0, e->getLeadCount());
        auto& ids = nodeMesh_[k];
        if (ids.size() != static_cast<std::size_t>(c)) ids.resize(static_cast<std::size_t>(c), 0);
        for (int i = 0; i < c; ++i) {
            std::int64_t d = ids[static_cast<std::size_t>(i)];
            auto it = nodeIndex.find(d);
            if (it == nodeIndex.end()) {
                // nodeCount() is the number the next node will receive, so it has to be read
                // before addNode appends it.
                e->setLeadNode(i, nodeCount());
                addNode(d, false, nullptr, 0);
            } else {
                e->setLeadNode(i, it->second);
                // Write-back skips node 0, so a lead on ground has to receive its zero here or it
                // would keep an old voltage.
                if (it->second == 0) e->setLeadVoltage(i, 0);
            }
        }
        int internal = std::max(0, e->getInternalLeadCount());
        // Internal nodes are numbered as further leads behind the outer ones: an element with
        // three leads finds its first internal node at lead 3. The fresh id keeps other elements
        // off that node.
        for (int j = 0; j < internal; ++j) {
            e->setLeadNode(c + j, nodeCount());
            addNode(newId(), true, e, c + j);
        }
        vsCount += std::max(0, e->getVoltageSourceCount());
    }

    // 3. Voltage sources.
    voltageSources_.assign(static_cast<std::size_t>(vsCount), nullptr);
    circuitNonLinear = false;
    {
        int v = 0;
        for (auto& ep : elements_) {
            ICircuitElement* e = ep.get();
            if (e->nonLinear()) circuitNonLinear = true;
            int n = std::max(0, e->getVoltageSourceCount());
            for (int j = 0; j < n && v < vsCount; ++j) {
                voltageSources_[static_cast<std::size_t>(v)] = e;
                e->setVoltageSource(j, v);
                ++v;
            }
        }
    }

    // 4. Allocation.
    int N = nodeCount() + vsCount - 1;
    allocMatrix(N);
    resistanceClamped_ = false;

    // 5. Constant stamps.
    for (auto& e : elements_) e->stamp(*this);

    // Has to come before the path checks, since findPath walks the incidence lists built here.
    buildLinks();

    // 6. Reachability from ground: one 1e8 ohm link per group of nodes with no conducting path to it.
    {
        int nc = nodeCount();
        std::vector<std::vector<int>> edges(static_cast<std::size_t>(nc));
        std::vector<char> flag(static_cast<std::size_t>(nc), 0);
        std::vector<int> work;
        auto nodeOf = [nc](ICircuitElement* e, int lead) {
            int n = e->getLeadNode(lead);
            return (n >= 0 && n < nc) ? n : -1;
        };
        // Marks a node once and queues it; spread then follows the conducting leads from the
        // queued nodes until no new one turns up.
        auto raise = [&](int n) {
            if (n < 0 || flag[static_cast<std::size_t>(n)]) return;
            flag[static_cast<std::size_t>(n)] = 1;
            work.push_back(n);
        };
        for (auto& ep : elements_) {
            ICircuitElement* e = ep.get();
            int c = e->getLeadCount();
            for (int i = 0; i < c; ++i) {
                int ni = nodeOf(e, i);
                if (ni < 0) continue;
                for (int j = 0; j < c; ++j) {
                    if (j == i) continue;
                    int nj = nodeOf(e, j);
                    if (nj >= 0 && e->leadsAreConnected(i, j)) edges[static_cast<std::size_t>(ni)].push_back(nj);
                }
            }
        }
        auto spread = [&]() {
            while (!work.empty()) {
                int n = work.back();
                work.pop_back();
                for (int m : edges[static_cast<std::size_t>(n)]) raise(m);
            }
        };
        // Ground itself and every lead that an element declares as grounded are the starting
        // points.
        raise(0);
        for (auto& ep : elements_) {
            ICircuitElement* e = ep.get();
            int c = e->getLeadCount();
            for (int i = 0; i < c; ++i)
                if (e->leadIsGround(i)) raise(nodeOf(e, i));
        }
        spread();
        floatingLinks_ = 0;
        // A node still unmarked belongs to a floating group, whose voltages would have no
        // reference. It is linked to ground, and spreading from it marks its whole group, so two
        // separate groups of three nodes get two links and not six. Internal nodes are left out.
        for (int n = 1; n < nc; ++n) {
            if (flag[static_cast<std::size_t>(n)] || internalList_[static_cast<std::size_t>(n)]) continue;
            stampResistor(0, n, floatingGroupResistance);
            ++floatingLinks_;
            raise(n);
            spread();
        }
    }

    // 7. Path checks.
    for (auto& ep : elements_) {
        ICircuitElement* e = ep.get();
        // The stored current of an inductor needs a way back from one end to the other outside the
        // inductor. Where none exists the element is reset; the depth of -1 searches without a
        // limit.
        if (isKind<InductorElm>(e)) {
            if (!findPath(PathType::INDUCT, e, e->getLeadNode(0), e->getLeadNode(1), -1)) e->reset();
        } else if (isKind<CapacitorElm>(e)) {
            // A capacitor whose ends are joined by wires cannot hold its stored voltage, so it is
            // reset.
            if (findPath(PathType::SHORT, e, e->getLeadNode(0), e->getLeadNode(1), -1)) e->reset();
        }
    }

    // 8-11. Simplification, compaction, factorisation.
    simplify();
    analyze_ = false;
    haveMatrix_ = true;
    factorSingular_ = false;
    // A linear matrix is factorised once here and its ticks only solve with it, so a change to a
    // constant stamp takes effect only after another analysis. A non-linear system is factorised
    // in each iteration by solveNonLinear.
    if (!circuitNonLinear && sparseMode_) {
        factorSingular_ = !spLU_.factor(spRows_, circuitMatrixSize);
        noteStatus(factorSingular_ ? CircuitStatus::Singular : CircuitStatus::Solved);
    } else if (!circuitNonLinear) {
        auto r = lu_factor_checked(circuitMatrix.data(), circuitMatrixSize, circuitPermute.data(), luWork_.data(),
                                   luFirst_.data(), luLast_.data());
        factorSingular_ = r != FactorResult::Ok;
        noteStatus(factorSingular_ ? CircuitStatus::Singular : CircuitStatus::Solved);
    } else if (status_ == CircuitStatus::NotAnalyzed) {
        // A non-linear system has not been solved at this point. The first analysis records a
        // provisional status that the next tick replaces; later ones keep the last tick's status.
        status_ = CircuitStatus::Solved;
    }
}

void Circuit::buildLinks() {
    int nc = nodeCount();
    // Write-back lists: for each node, every lead that carries its id, in element order. (Writing only the
    // first such lead of an element would leave a stale voltage on the others: a resistor with both leads
    // on one net would report a current, a timer with its reset pin tied to its supply would stay reset.)
    std::vector<std::vector<std::pair<ICircuitElement*, int>>> per(static_cast<std::size_t>(nc));
    std::vector<std::vector<std::pair<int, int>>> incidence(static_cast<std::size_t>(nc));
    std::unordered_map<std::int64_t, int> nodeIndex;
    for (int n = 0; n < nc; ++n)
        if (!internalList_[static_cast<std::size_t>(n)]) nodeIndex.emplace(nodeList_[static_cast<std::size_t>(n)], n);
    // Holds the index of the last element noted at each node. The incidence list thereby names an
    // element once per node, with its first lead there, even if several of its leads share the
    // net.
    std::vector<int> seenInc(static_cast<std::size_t>(nc), -1);
    for (std::size_t k = 0; k < elements_.size(); ++k) {
        ICircuitElement* e = elements_[k].get();
        const auto& ids = nodeMesh_[k];
        for (std::size_t i = 0; i < ids.size(); ++i) {
            auto it = nodeIndex.find(ids[i]);
            if (it == nodeIndex.end()) continue;
            per[static_cast<std::size_t>(it->second)].emplace_back(e, static_cast<int>(i));
        }
        int c = e->getLeadCount();
        for (int i = 0; i < c; ++i) {
            int n = e->getLeadNode(i);
            if (n < 0 || n >= nc) continue;
            if (seenInc[static_cast<std::size_t>(n)] != static_cast<int>(k)) {
                seenInc[static_cast<std::size_t>(n)] = static_cast<int>(k);
                incidence[static_cast<std::size_t>(n)].emplace_back(static_cast<int>(k), i);
            }
        }
    }
    // An internal node has a single owner, recorded when analyze numbered it, and no id in
    // nodeMesh_ that the loop above could find.
    for (int n = 0; n < nc; ++n)
        if (internalList_[static_cast<std::size_t>(n)])
            per[static_cast<std::size_t>(n)].push_back(internalOwner_[static_cast<std::size_t>(n)]);
    // Packs the lists per node into flat arrays. The entries of node n run from wbStart_[n] up to,
    // but not including, wbStart_[n + 1]; lists of 2, 3 and 1 entries give the starts 0, 2, 5 and
    // the end mark 6. incStart_ and inc_ follow the same scheme.
    wbStart_.assign(static_cast<std::size_t>(nc) + 1, 0);
    wbElem_.clear();
    wbLead_.clear();
    incStart_.assign(static_cast<std::size_t>(nc) + 1, 0);
    inc_.clear();
    for (int n = 0; n < nc; ++n) {
        wbStart_[static_cast<std::size_t>(n)] = static_cast<int>(wbElem_.size());
        for (auto& [e, l] : per[static_cast<std::size_t>(n)]) {
            wbElem_.push_back(e);
            wbLead_.push_back(l);
        }
        incStart_[static_cast<std::size_t>(n)] = static_cast<int>(inc_.size());
        for (auto& p : incidence[static_cast<std::size_t>(n)]) inc_.push_back(p);
    }
    wbStart_[static_cast<std::size_t>(nc)] = static_cast<int>(wbElem_.size());
    incStart_[static_cast<std::size_t>(nc)] = static_cast<int>(inc_.size());
    // Ground (node 0) is never written back.
    wbOnce_.clear();
    // wbOnce_ names each element with a lead away from ground once, in order of first appearance.
    std::unordered_set<ICircuitElement*> seen;
    for (std::size_t p = nc > 1 ? static_cast<std::size_t>(wbStart_[1]) : wbElem_.size(); p < wbElem_.size(); ++p)
        if (seen.insert(wbElem_[p]).second) wbOnce_.push_back(wbElem_[p]);
    std::unordered_map<ICircuitElement*, std::size_t> slot;
    for (std::size_t q = 0; q < wbOnce_.size(); ++q) slot.emplace(wbOnce_[q], q);
    // Sorts the same entries by element. Counts are kept one place ahead, so that running sums
    // turn them into starts: two elements with 2 and 3 leads give 0, 2, 3 and then 0, 2, 5.
    wbElemStart_.assign(wbOnce_.size() + 1, 0);
    for (int n = 1; n < nc; ++n)
        for (int p = wbStart_[static_cast<std::size_t>(n)]; p < wbStart_[static_cast<std::size_t>(n) + 1]; ++p)
            ++wbElemStart_[slot[wbElem_[static_cast<std::size_t>(p)]] + 1];
    for (std::size_t q = 0; q < wbOnce_.size(); ++q) wbElemStart_[q + 1] += wbElemStart_[q];
    wbByElem_.resize(wbElem_.size() - (nc > 1 ? static_cast<std::size_t>(wbStart_[1]) : wbElem_.size()));
    // A movable copy of the starts serves as write cursors, which leaves wbElemStart_ itself
    // intact for writeBack.
    std::vector<int> fill(wbElemStart_.begin(), wbElemStart_.end() - 1);
    for (int n = 1; n < nc; ++n)
        for (int p = wbStart_[static_cast<std::size_t>(n)]; p < wbStart_[static_cast<std::size_t>(n) + 1]; ++p)
            wbByElem_[static_cast<std::size_t>(fill[slot[wbElem_[static_cast<std::size_t>(p)]]]++)] = {
                wbLead_[static_cast<std::size_t>(p)], n};
    // The cast is done once here and not in each iteration. An element that is no CircuitElement
    // gets a null entry, and writeBack then goes through the interface.
    wbDirect_.resize(wbOnce_.size());
    for (std::size_t q = 0; q < wbOnce_.size(); ++q) wbDirect_[q] = dynamic_cast<CircuitElement*>(wbOnce_[q]);
    nodeVolts_.assign(static_cast<std::size_t>(std::max(nc, 1)), 0.0);
    sourceCurrents_.assign(voltageSources_.size(), 0.0);
}

void Circuit::listStepElements() {
    stepElems_.clear();
    for (auto& e : elements_) {
        // Only the exact types Resistor and Wire are left out of the per-tick calls; a type
        // derived from one of them still takes part.
        const std::type_info& t = typeid(*e);
        if (t != typeid(Resistor) && t != typeid(Wire)) stepElems_.push_back(e.get());
    }
    // runTick compares this count with the current one and lists the elements again when they
    // differ.
    stepElemsFor_ = elements_.size();
}

// Writes a solution back when it holds no non-number, one element at a time: each element's leads, then
// its current, then the voltage sources' currents (a current set there is not recomputed over). False,
// with nothing written, when some value is not a number.
// A row's value in the solution x of c unknowns: NaN where the row maps to no unknown.
static double rowValue(const RowInfo& ri, const double* x, int c) {
    if (ri.type == RowInfo::ROW_CONST) return ri.value;
    if (ri.mapCol >= 0 && ri.mapCol < c) return x[ri.mapCol];
    return std::numeric_limits<double>::quiet_NaN();
}

bool Circuit::writeBack(const double* x) {
    const int c = circuitMatrixSize;
    const int nodes = nodeCount();
    double* nv = nodeVolts_.data();
    // Expands the reduced solution to the full unknowns. With 4 nodes, rows 0 to 2 become the
    // voltages of nodes 1 to 3 and row 3 the current of source 0. A NaN ends the loop while only
    // these scratch arrays have been touched.
    for (int j = 0; j < circuitMatrixFullSize; ++j) {
        const double v = rowValue(circuitRowInfo[static_cast<std::size_t>(j)], x, c);
        if (std::isnan(v)) return false;
        if (j < nodes - 1)
            nv[j + 1] = v;
        else
            sourceCurrents_[static_cast<std::size_t>(j - (nodes - 1))] = v;
    }
    const std::pair<int, int>* leads = wbByElem_.data();
    for (std::size_t q = 0; q < wbOnce_.size(); ++q) {
        const int from = wbElemStart_[q], to = wbElemStart_[q + 1];
        // Either way, leadVoltagesStored follows once all of the element's leads are in, so that
        // what it derives from them does not mix old and new voltages.
        if (CircuitElement* ce = wbDirect_[q]) {
            for (int p = from; p < to; ++p) ce->storeLeadVoltage(leads[p].first, nv[leads[p].second]);
            ce->leadVoltagesStored();
        } else {
            ICircuitElement* e = wbOnce_[q];
            for (int p = from; p < to; ++p) e->storeLeadVoltage(leads[p].first, nv[leads[p].second]);
            e->leadVoltagesStored();
        }
    }
    for (std::size_t s = 0; s < sourceCurrents_.size(); ++s)
        voltageSources_[s]->setCurrent(static_cast<int>(s), sourceCurrents_[s]);
    return true;
}

// Path search. The search visits the same edges as a depth-first walk over simple paths, but breadth
// first: a path of at most `depth` steps exists exactly when the shortest one is that short, so the answer
// is the same while the time stays linear in the circuit's size.
bool Circuit::findPath(PathType type, ICircuitElement* firstElm, int from, int dest, int depth) {
    int nc = nodeCount();
    // A node reaches itself without any step. A negative depth means no limit, and a depth of 0
    // accepts only this case.
    if (from == dest) return true;
    if (from < 0 || from >= nc || depth == 0) return false;
    std::vector<int> dist(static_cast<std::size_t>(nc), -1);
    std::vector<int> queue;
    queue.push_back(from);
    dist[static_cast<std::size_t>(from)] = 0;
    double firstCurrent = firstElm ? firstElm->getCurrent() : 0.0;
    bool found = false;
    // Decides which elements the path may cross. The element under test is shut out, since it
    // would otherwise count as its own way round.
    auto pass = [&](ICircuitElement* e) {
        if (e == firstElm) return false;
        switch (type) {
            case PathType::INDUCT: return !isKind<CurrentSource>(e);
            case PathType::VOLTAGE: return e->isWire() || isKind<Voltage>(e);
            case PathType::SHORT: return e->isWire();
            case PathType::CAP_V: return e->isWire() || isKind<CapacitorElm>(e) || isKind<Voltage>(e);
        }
        return false;
    };
    std::size_t head = 0;
    // The first visit records the shortest distance, so a node is queued once. Reaching dest ends
    // the search without queueing it.
    auto visit = [&](int n, int d) {
        if (n < 0 || n >= nc || found) return;
        if (n == dest) {
            found = true;
            return;
        }
        if (dist[static_cast<std::size_t>(n)] >= 0) return;
        dist[static_cast<std::size_t>(n)] = d;
        queue.push_back(n);
    };
    auto expandElement = [&](ICircuitElement* e, int x, int n1, int d) {
        if (x < 0) return;
        // A grounded lead leads to node 0 as well, although no connection to that node shows in
        // its lead list.
        if (e->leadIsGround(x)) visit(0, d + 1);
        // Inductors in series must carry one current, so another inductor is passable only if its
        // current fits the loop. If the first carries 2 A, one entered at lead 0 must carry -2 A
        // and one entered at lead 1 must carry 2 A, within 1e-10.
        if (type == PathType::INDUCT && isKind<InductorElm>(e)) {
            double c = e->getCurrent();
            if (x == 0) c = -c;
            if (std::fabs(c - firstCurrent) > 1e-10) return;
        }
        int lc = e->getLeadCount();
        for (int y = 0; y < lc; ++y)
            if (y != x && e->leadsAreConnected(x, y)) visit(e->getLeadNode(y), d + 1);
        (void)n1;
    };
    while (head < queue.size() && !found) {
        int n1 = queue[head++];
        int d = dist[static_cast<std::size_t>(n1)];
        if (depth >= 0 && d >= depth) continue;
        // Grounded leads do not appear in the incidence list of node 0, so leaving ground takes a
        // pass over all elements.
        if (n1 == 0) {
            for (auto& ep : elements_) {
                ICircuitElement* e = ep.get();
                if (!pass(e)) continue;
                int lc = e->getLeadCount();
                for (int l = 0; l < lc && !found; ++l)
                    if (e->leadIsGround(l)) visit(e->getLeadNode(l), d + 1);
                // Stays -1 if no lead sits on node 0, in which case expandElement returns at once.
                int x = -1;
                for (int l = 0; l < lc; ++l)
                    if (e->getLeadNode(l) == 0) {
                        x = l;
                        break;
                    }
                expandElement(e, x, n1, d);
                if (found) break;
            }
            continue;
        }
        for (int p = incStart_[static_cast<std::size_t>(n1)]; p < incStart_[static_cast<std::size_t>(n1) + 1] && !found; ++p) {
            ICircuitElement* e = elements_[static_cast<std::size_t>(inc_[static_cast<std::size_t>(p)].first)].get();
            if (!pass(e)) continue;
            expandElement(e, inc_[static_cast<std::size_t>(p)].second, n1, d);
        }
    }
    return found;
}

// Shrinks the system before it is solved. A row with one unknown fixes it as a constant, and a row
// that equates two unknowns merges them; the row is dropped in both cases. The remaining unknowns
// are renumbered and the kept rows copied into a smaller system.
void Circuit::simplify() {
    const int N = circuitMatrixFullSize;
    auto& info = circuitRowInfo;
    auto& M = circuitMatrix;
    auto& rhs = circuitRightSide;
    auto at = [&](int k) -> RowInfo& { return info[static_cast<std::size_t>(k)]; };

    for (int i = 0; i < N; ++i) {
        RowInfo& re = at(i);
        // A row whose entries or right side will change later cannot fix an unknown for good, and
        // a dropped row has already been used.
        if (re.lsChanges || re.dropRow || re.rsChanges) continue;
        double rsadd = 0, qv = 0;
        int qp = -1, qm = -1;
        bool other = false;
        // Returns false once the row is known to hold more than a pair.
        auto visit = [&](int j, double q) {
            // Sorts the row's entries: known columns go into rsadd, the first unknown into qp with
            // its coefficient qv, and a second one into qm only if its coefficient is exactly the
            // opposite.
            if (at(j).type == RowInfo::ROW_CONST) {
                rsadd -= at(j).value * q;
                return true;
            }
            if (q == 0) return true;
            if (qp == -1) {
                qp = j;
                qv = q;
                return true;
            }
            if (qm == -1 && q == -qv) {
                qm = j;
                return true;
            }
            other = true;
            return false;
        };
        if (sparseMode_) {
            const SparseRow& row = spRows_[static_cast<std::size_t>(i)];
            for (std::size_t p = 0; p < row.col.size() && visit(row.col[p], row.val[p]); ++p) {
            }
        } else {
            for (int j = 0; j < N && visit(j, M[static_cast<std::size_t>(i)][j]); ++j) {
            }
        }
        if (other) continue;
        // A row with nothing outside the constant columns fixes no unknown: it stays as it is, a zero row
        // (or a contradiction) that the factorisation then reports as singular.
        if (qp == -1) continue;
        RowInfo* e = &at(qp);
        if (qm == -1) {
            // The unknown may already stand for another one, so the constant is given to the end
            // of that chain.
            for (int k = 0; e->type == RowInfo::ROW_EQUAL && k <= N; ++k) e = &at(e->nodeEq);
            if (e->type == RowInfo::ROW_EQUAL) {
                e->type = RowInfo::ROW_NORMAL;
                continue;
            }
            if (e->type == RowInfo::ROW_NORMAL) {
                e->type = RowInfo::ROW_CONST;
                // For 2x - y = 4 with y already known to be 6, rsadd is 6 and x becomes (6 + 4) /
                // 2 = 5.
                e->value = (rsadd + rhs[static_cast<std::size_t>(i)]) / qv;
                at(i).dropRow = true;
                // The new constant may leave an earlier row with a single unknown or a pair, so
                // all rows are looked at again. The loop's increment turns -1 into 0.
                i = -1;  // restart from the first row
                continue;
            }
            continue;
        }
        // Only a pair with a right side of zero says that two unknowns are equal. A 5 V source
        // between two nodes leaves 5 here, and its row stays.
        if (rsadd + rhs[static_cast<std::size_t>(i)] != 0) continue;
        if (e->type == RowInfo::ROW_NORMAL) {
            // Never let two unknowns name each other: a second row joining the same pair (two wires in
            // parallel) stays in the system instead of closing a loop of equalities.
            bool loop = false;
            RowInfo* t = &at(qm);
            for (int k = 0; t->type == RowInfo::ROW_EQUAL && k <= N; ++k) {
                if (t->nodeEq == qp) {
                    loop = true;
                    break;
                }
                t = &at(t->nodeEq);
            }
            if (loop) continue;
            e->type = RowInfo::ROW_EQUAL;
            e->nodeEq = qm;
            at(i).dropRow = true;
        } else if (at(qm).type == RowInfo::ROW_NORMAL) {
            bool loop = false;
            RowInfo* t = &at(qp);
            for (int k = 0; t->type == RowInfo::ROW_EQUAL && k <= N; ++k) {
                if (t->nodeEq == qm) {
                    loop = true;
                    break;
                }
                t = &at(t->nodeEq);
            }
            if (loop) continue;
            at(qm).type = RowInfo::ROW_EQUAL;
            at(qm).nodeEq = qp;
            at(i).dropRow = true;
        }
    }

    // Column map. Equality chains are followed to their end (bounded by the size; loops cannot form).
    int c = 0;
    for (int k = 0; k < N; ++k) {
        RowInfo& ri = at(k);
        if (ri.type == RowInfo::ROW_NORMAL) {
            ri.mapCol = c++;
        } else if (ri.type == RowInfo::ROW_EQUAL) {
            for (int s = 0; s <= N; ++s) {
                RowInfo& e = at(ri.nodeEq);
                if (e.type != RowInfo::ROW_EQUAL || e.nodeEq == k) break;
                ri.nodeEq = e.nodeEq;
            }
        } else {
            ri.mapCol = -1;
        }
    }
    // A second pass is needed because a chain may end at an unknown with a higher number, whose
    // column was not yet assigned when the first pass met it. An unknown equal to a constant
    // becomes a constant itself.
    for (int k = 0; k < N; ++k) {
        RowInfo& ri = at(k);
        if (ri.type != RowInfo::ROW_EQUAL) continue;
        RowInfo& e = at(ri.nodeEq);
        if (e.type == RowInfo::ROW_CONST) {
            ri.type = RowInfo::ROW_CONST;
            ri.value = e.value;
            ri.mapCol = -1;
        } else {
            ri.mapCol = e.type == RowInfo::ROW_NORMAL ? e.mapCol : -1;
        }
    }

    // Compaction into c x c.
    std::size_t cc = static_cast<std::size_t>(c);
    std::vector<double> store(sparseMode_ ? 0 : cc * cc, 0.0);
    std::vector<SparseRow> rows(sparseMode_ ? cc : 0);
    std::vector<double> newRhs(cc, 0.0);
    int r = 0;
    for (int k = 0; k < N; ++k) {
        RowInfo& rk = at(k);
        // The mapRow of -1 makes stampMatrix and stampRightSide ignore later stamps into this row.
        if (rk.dropRow) {
            rk.mapRow = -1;
            continue;
        }
        if (r >= c) {  // more rows than columns cannot happen with the rules above; keep memory safe
            rk.mapRow = -1;
            continue;
        }
        rk.mapRow = r;
        double* row = sparseMode_ ? nullptr : store.data() + static_cast<std::size_t>(r) * cc;
        newRhs[static_cast<std::size_t>(r)] = rhs[static_cast<std::size_t>(k)];
        // Merged unknowns share a column, so their coefficients add up: 0.5 and 0.25 become 0.75.
        // Constant columns move to the right side, as in stampMatrix.
        auto put = [&](int l, double x) {
            const RowInfo& rl = at(l);
            if (rl.type == RowInfo::ROW_CONST)
                newRhs[static_cast<std::size_t>(r)] -= rl.value * x;
            else if (rl.mapCol >= 0 && rl.mapCol < c)
                row ? void(row[rl.mapCol] += x) : void(rows[static_cast<std::size_t>(r)].add(rl.mapCol, x));
        };
        if (sparseMode_) {
            const SparseRow& from = spRows_[static_cast<std::size_t>(k)];
            for (std::size_t p = 0; p < from.col.size(); ++p) put(from.col[p], from.val[p]);
        } else {
            for (int l = 0; l < N; ++l) put(l, M[static_cast<std::size_t>(k)][l]);
        }
        ++r;
    }

    if (sparseMode_) {
        // The order is changed before the copies below are taken, so the working rows and their
        // saved values agree in layout.
        if (c >= reorderThreshold) reorder(rows, newRhs, c);
        spRows_ = std::move(rows);
        spOrig_.resize(cc);
        for (std::size_t i = 0; i < cc; ++i) spOrig_[i] = spRows_[i].val;
    } else {
        if (c >= reorderThreshold) reorder(store, newRhs, c);
        matStore_ = std::move(store);
        pointRows(cc);
        std::copy(matStore_.begin(), matStore_.end(), origStore_.begin());
    }
    circuitRightSide = std::move(newRhs);
    origRightSide = circuitRightSide;
    // Only the reduced size changes. circuitMatrixFullSize stays as it was, because stamps and
    // write-back still count in full rows.
    circuitMatrixSize = c;
    circuitPermute.assign(cc, 0);
    luWork_.assign(cc, 0.0);
    luFirst_.assign(cc, 0);
    // Before any factorisation (a zero row stops it early) the profile covers every column.
    luLast_.assign(cc, c - 1);
    solution_.assign(cc, 0.0);
    rowDirty_.assign(cc, 0);
    dirtyRows_.clear();
    mayDiffer_.assign(sparseMode_ ? cc : 0, 0);
    differRows_.clear();
    patternCols_.assign(sparseMode_ ? 0 : cc, {});
    if (!sparseMode_) {
        // Records where the constant stamps left non-zeros. Places that elements stamp later
        // during the ticks are added by stampMatrix.
        pattern_.resize(cc * cc);
        for (std::size_t rr = 0; rr < cc; ++rr)
            for (std::size_t k = 0; k < cc; ++k) {
                bool nz = matStore_[rr * cc + k] != 0;
                pattern_[rr * cc + k] = nz;
                if (nz) patternCols_[rr].push_back(static_cast<int>(k));
            }
    }
    patternGrew_ = false;
    // Factors kept from an earlier analysis belong to another structure and must not be reused.
    sparse_.clear();
    spLU_.clear();
    sparseBackoff_ = sparseWait_ = 0;
    fullRestore_ = false;
    rhsSave_.assign(cc, 0.0);
    // From here on stamps are translated, so this may only be set once the maps and the compacted
    // system are complete.
    circuitNeedsMap = true;
}

// Fill-reducing order for larger systems: the unknowns keep their numbers in the full system, but rows and
// columns of the simplified one are renumbered (reverse Cuthill-McKee on the pattern), so that the dense
// factorisation, which skips exact zeros, stays close to the band of the circuit instead of filling in the
// couplings of nodes numbered far apart. Only the order of the arithmetic changes, and with it the last
// bits of the results; small systems keep their natural order.
void Circuit::reorder(std::vector<double>& store, std::vector<double>& rhs, int c) {
    std::size_t cc = static_cast<std::size_t>(c);
    std::vector<std::vector<int>> adj(cc);
    for (int r = 0; r < c; ++r)
        for (int k = 0; k < c; ++k)
            if (r != k && (store[static_cast<std::size_t>(r) * cc + static_cast<std::size_t>(k)] != 0 ||
                           store[static_cast<std::size_t>(k) * cc + static_cast<std::size_t>(r)] != 0))
                adj[static_cast<std::size_t>(r)].push_back(k);
    std::vector<int> perm = reversedCuthillMcKee(adj);
    std::vector<double> ps(cc * cc, 0.0), pr(cc, 0.0);
    for (std::size_t r = 0; r < cc; ++r) {
        // perm gives the new place of an old number. Rows and columns move by the same rule, which
        // keeps diagonal entries on the diagonal: with perm = {2, 0, 1} the entry (0, 1) lands at
        // (2, 0).
        std::size_t nr = static_cast<std::size_t>(perm[r]);
        pr[nr] = rhs[r];
        for (std::size_t k = 0; k < cc; ++k) ps[nr * cc + static_cast<std::size_t>(perm[k])] = store[r * cc + k];
    }
    store = std::move(ps);
    rhs = std::move(pr);
    applyOrder(perm, c);
}

// The same order for a system held sparsely.
void Circuit::reorder(std::vector<SparseRow>& rows, std::vector<double>& rhs, int c) {
    std::size_t cc = static_cast<std::size_t>(c);
    std::vector<std::vector<int>> adj(cc);
    for (int r = 0; r < c; ++r)
        for (std::size_t p = 0; p < rows[static_cast<std::size_t>(r)].col.size(); ++p) {
            int k = rows[static_cast<std::size_t>(r)].col[p];
            if (k == r || rows[static_cast<std::size_t>(r)].val[p] == 0) continue;
            adj[static_cast<std::size_t>(r)].push_back(k);
            adj[static_cast<std::size_t>(k)].push_back(r);
        }
    // A coupling stored in both directions was entered twice on each side. Duplicates would
    // falsify the degrees, and the sorting gives the ascending order that the dense version has by
    // construction.
    for (auto& a : adj) {
        std::sort(a.begin(), a.end());
        a.erase(std::unique(a.begin(), a.end()), a.end());
    }
    std::vector<int> perm = reversedCuthillMcKee(adj);
    std::vector<SparseRow> pr(cc);
    std::vector<double> prhs(cc, 0.0);
    for (std::size_t r = 0; r < cc; ++r) {
        std::size_t nr = static_cast<std::size_t>(perm[r]);
        prhs[nr] = rhs[r];
        SparseRow& to = pr[nr];
        for (std::size_t p = 0; p < rows[r].col.size(); ++p) to.add(perm[static_cast<std::size_t>(rows[r].col[p])], rows[r].val[p]);
    }
    rows = std::move(pr);
    rhs = std::move(prhs);
    applyOrder(perm, c);
}

// Walks each connected part breadth first, from its unvisited unknown of lowest degree, and
// numbers the result backwards. Coupled unknowns thus get numbers close together. The outer loop
// starts again for every part that the walk did not reach.
std::vector<int> Circuit::reversedCuthillMcKee(const std::vector<std::vector<int>>& adj) {
    const int c = static_cast<int>(adj.size());
    const std::size_t cc = adj.size();
    auto degree = [&](int v) { return adj[static_cast<std::size_t>(v)].size(); };
    std::vector<char> seen(cc, 0);
    std::vector<int> order;
    order.reserve(cc);
    while (order.size() < cc) {
        int start = -1;
        for (int v = 0; v < c; ++v)
            if (!seen[static_cast<std::size_t>(v)] && (start < 0 || degree(v) < degree(start))) start = v;
        seen[static_cast<std::size_t>(start)] = 1;
        std::size_t head = order.size();
        order.push_back(start);
        while (head < order.size()) {
            int v = order[head++];
            std::vector<int> next;
            for (int w : adj[static_cast<std::size_t>(v)])
                if (!seen[static_cast<std::size_t>(w)]) {
                    seen[static_cast<std::size_t>(w)] = 1;
                    next.push_back(w);
                }
            // The stable sort keeps neighbours of equal degree in adjacency order, so the same
            // circuit gives the same numbering.
            std::stable_sort(next.begin(), next.end(), [&](int a, int b) { return degree(a) < degree(b); });
            order.insert(order.end(), next.begin(), next.end());
        }
    }
    std::vector<int> perm(cc);
    // The reversal: a visiting order of 2, 0, 1 gives unknown 2 the new number 2, unknown 0 the
    // number 1 and unknown 1 the number 0.
    for (std::size_t i = 0; i < cc; ++i) perm[static_cast<std::size_t>(order[i])] = c - 1 - static_cast<int>(i);
    return perm;
}

// Carries the new order into the row and column maps. Without this, later stamps and the
// write-back would address the places from before the move. Dropped rows and constants keep their
// -1.
void Circuit::applyOrder(const std::vector<int>& perm, int c) {
    for (auto& ri : circuitRowInfo) {
        if (ri.mapRow >= 0 && ri.mapRow < c) ri.mapRow = perm[static_cast<std::size_t>(ri.mapRow)];
        if (ri.type != RowInfo::ROW_CONST && ri.mapCol >= 0 && ri.mapCol < c) ri.mapCol = perm[static_cast<std::size_t>(ri.mapCol)];
    }
}

// --- Ticking ---------------------------------------------------------------------------------------------

void Circuit::noteStatus(CircuitStatus s) {
    // Acts only on a change, so a circuit that stays singular over many ticks logs one warning and
    // not one per tick.
    if (s == status_) return;
    status_ = s;
    if (s == CircuitStatus::Singular)
        eng::Log::warning("circuit: the system is singular; its solution is not meaningful");
    else if (s == CircuitStatus::NotConverged)
        eng::Log::warning("circuit: the non-linear elements did not settle within the iteration or work limit of a tick");
}

void Circuit::doTicks(int n) {
    if (elements_.empty()) return;
    // This precedes the test of n, so a call with n = 0 still performs a pending analysis without
    // advancing the time.
    if (analyze_) {
        analyze();
        if (analyze_) return;
    }
    if (n < 1) return;
    for (int t = 0; t < n; ++t) {
        runTick();
        if (!haveMatrix_) break;
        // runTick has already advanced the time, so a frame carries the time at the end of its
        // tick.
        for (auto& [e, frames] : scopeMap_) frames->push_back(ICircuitComponentExtensions::GetScopeFrame(*e, time));
    }
}

// Advances the circuit by one time step. A linear circuit takes one pass of stepping, solving and
// writing back; a non-linear one repeats the pass with elements restamped around the latest
// solution.
void Circuit::runTick() {
    if (stepElemsFor_ != elements_.size()) listStepElements();
    for (ICircuitElement* e : stepElems_) e->beginStep(*this);
    const int c = circuitMatrixSize;
    const int nodes = nodeCount();
    bool singular = factorSingular_;
    bool limitHit = false;
    int iter = 0;
    tickWork_ = 0;
    workSpent_ = false;
    for (;; ++iter) {
        // Assumed true until something clears it, so an iteration in which no element objects
        // counts as settled.
        converged = true;
        subIterations = iter;
        std::copy(origRightSide.begin(), origRightSide.end(), circuitRightSide.begin());
        // A linear matrix holds its factors at this point and must not be overwritten with the
        // constant stamps.
        if (circuitNonLinear) restoreStampedRows();
        for (ICircuitElement* e : stepElems_) e->step(*this);
        if (circuitNonLinear) {
            // The elements judge the voltages of the previous iteration, so the first pass always
            // solves. When they agree later, the solution already written back stands and the new
            // stamps go unused.
            if (iter > 0 && converged) break;
            singular = solveNonLinear();
            if (workSpent_) {
                // No solution this iteration: the elements keep the last one.
                singular = false;
                limitHit = true;
                break;
            }
        } else if (sparseMode_) {
            // A singular system has no factors to solve with: the non-numbers then report it.
            if (factorSingular_) std::fill(circuitRightSide.begin(), circuitRightSide.end(), std::numeric_limits<double>::quiet_NaN());
            else spLU_.solve(circuitRightSide.data());
        } else {
            lu_solve_profiled(circuitMatrix.data(), c, circuitPermute.data(), circuitRightSide.data(), luFirst_.data(),
                              luLast_.data());
        }
        const double* x = circuitRightSide.data();
        if (!writeBack(x)) {
            // A non-number: the leads up to it are written node by node. Elements take their lead voltages
            // first and work out their currents once all are in, before any voltage source's current is set.
            const std::size_t firstWritten = wbStart_.size() > 1 ? static_cast<std::size_t>(wbStart_[1]) : wbElem_.size();
            std::size_t written = firstWritten;
            bool stored = false;
            // Runs once, either before the first source current or after the loop. If all nodes
            // were written, each element is called once; otherwise only the owners of the leads
            // reached so far are called.
            auto leadsStored = [&] {
                if (stored) return;
                stored = true;
                if (written == wbElem_.size())
                    for (ICircuitElement* e : wbOnce_) e->leadVoltagesStored();
                else
                    for (std::size_t p = firstWritten; p < written; ++p) wbElem_[p]->leadVoltagesStored();
            };
            for (int j = 0; j < circuitMatrixFullSize; ++j) {
                const double v = rowValue(circuitRowInfo[static_cast<std::size_t>(j)], x, c);
                if (std::isnan(v)) {
                    converged = false;
                    singular = true;
                    break;
                }
                if (j < nodes - 1) {
                    int node = j + 1;
                    for (int p = wbStart_[static_cast<std::size_t>(node)]; p < wbStart_[static_cast<std::size_t>(node) + 1]; ++p)
                        wbElem_[static_cast<std::size_t>(p)]->storeLeadVoltage(wbLead_[static_cast<std::size_t>(p)], v);
                    written = static_cast<std::size_t>(wbStart_[static_cast<std::size_t>(node) + 1]);
                } else {
                    leadsStored();
                    int s = j - (nodes - 1);
                    voltageSources_[static_cast<std::size_t>(s)]->setCurrent(s, v);
                }
            }
            leadsStored();
        }
        if (!circuitNonLinear) break;
        // Each iteration costs its unknowns (stamping, solving, writing back) and its factorisation.
        tickWork_ += c;
        // The work limit ends a tick of a large circuit sooner than the iteration count would.
        if (iter + 1 >= maxIterations || tickWork_ >= tickWorkLimit_) {
            limitHit = true;
            break;
        }
    }
    lastIterations_ = iter + 1;
    // A singular result takes precedence over a limit, so the status names the more specific
    // cause.
    if (singular)
        noteStatus(CircuitStatus::Singular);
    else if (limitHit)
        noteStatus(CircuitStatus::NotConverged);
    else
        noteStatus(CircuitStatus::Solved);
    // Rounding to 12 decimals keeps binary errors from adding up over many ticks: 0.1 + 0.2 comes
    // out as 0.3 and not as 0.30000000000000004.
    time = SIUnits::RoundHalfEven(time + timeStep_, 12);
}

// Unless the dense factorisation last worked on the matrix, restoring it from origMatrix only needs the
// rows that were stamped since, and in them only the entries that can be non-zero.
void Circuit::restoreStampedRows() {
    if (sparseMode_) {
        for (int r : dirtyRows_) {
            const std::size_t ur = static_cast<std::size_t>(r);
            // Works only because both lists have the same layout, which stampMatrix keeps up when
            // it inserts an entry.
            std::copy(spOrig_[ur].begin(), spOrig_[ur].end(), spRows_[ur].val.begin());
            rowDirty_[ur] = 0;
        }
        dirtyRows_.clear();
        return;
    }
    // A dense factorisation overwrites the matrix and exchanges row pointers, so every row is
    // copied back by index, whether it was stamped or not.
    if (fullRestore_) {
        const std::size_t cc = static_cast<std::size_t>(circuitMatrixSize);
        for (std::size_t r = 0; r < cc; ++r) {
            std::copy(origMatrix[r], origMatrix[r] + cc, circuitMatrix[r]);
            rowDirty_[r] = 0;
        }
        dirtyRows_.clear();
        fullRestore_ = false;
        return;
    }
    for (int r : dirtyRows_) {
        std::size_t ur = static_cast<std::size_t>(r);
        const double* from = origMatrix[ur];
        double* to = circuitMatrix[ur];
        for (int k : patternCols_[ur]) to[k] = from[k];
        rowDirty_[ur] = 0;
    }
    dirtyRows_.clear();
}

// Factorises and solves this iteration's system; true when it is singular. The sparse factorisation serves
// while it reproduces the dense one (same pivots, finite numbers); anything else (a changed pivot order, a
// zero or non-finite pivot, a non-finite right side or solution) goes through the dense factorisation,
// whose pivot order the sparse one then adopts.
bool Circuit::solveNonLinear() {
    const int c = circuitMatrixSize;
    const std::size_t cc = static_cast<std::size_t>(c);
    double* b = circuitRightSide.data();
    if (sparseMode_) {
        // One factorisation may not run far past what is left of the tick's work.
        const long long room = std::max<long long>(tickWorkLimit_ - tickWork_, c);
        // After a failed reuse, some iterations go straight to a full factorisation, so that the
        // cost of failing is not paid each time.
        if (sparseWait_ > 0) {
            --sparseWait_;
        } else if (sparseOn_ && spLU_.canRefactor()) {
            // The kept pivot order and structure, values refactorised in place; the same numbers as a
            // fresh factorisation while partial pivoting keeps its pivots and everything stays finite.
            if (spLU_.refactorWork() > room) {
                tickWork_ += spLU_.refactorWork();
                workSpent_ = true;
                return false;
            }
            bool restructured = false;
            // Collects the rows whose values may differ from those the last successful
            // refactorisation read. After a failure the list is kept and keeps growing; after a
            // success it starts again with the rows stamped now, since those will be restored and
            // stamped anew.
            auto markDirty = [this] {
                for (int r : dirtyRows_)
                    if (!mayDiffer_[static_cast<std::size_t>(r)]) {
                        mayDiffer_[static_cast<std::size_t>(r)] = 1;
                        differRows_.push_back(r);
                    }
            };
            markDirty();
            const bool ok = spLU_.refactor(spRows_, &tickWork_, &restructured, mayDiffer_.data());
            if (ok) {
                // What it read of the rows stamped now is what the next one compares with.
                for (int r : differRows_) mayDiffer_[static_cast<std::size_t>(r)] = 0;
                differRows_.clear();
                markDirty();
            }
            if (restructured) ++factorCounts_.rebuilds;
            if (ok) {
                // The solve overwrites the right side, and the full factorisation needs the
                // original if this solution turns out not to be finite.
                std::copy(b, b + cc, rhsSave_.begin());
                spLU_.solve(b);
                bool finite = true;
                for (std::size_t i = 0; i < cc; ++i) finite = finite && std::isfinite(b[i]);
                if (finite) {
                    ++factorCounts_.sparse;
                    factorCounts_.rows += spLU_.lastRefactoredRows();
                    sparseBackoff_ = 0;
                    return false;
                }
                std::copy(rhsSave_.begin(), rhsSave_.end(), b);
            }
            // The pause doubles with each failure: 1, 2, 4 and so on up to 64 iterations. A
            // success sets it back to zero.
            sparseBackoff_ = std::min(std::max(1, 2 * sparseBackoff_), 64);
            sparseWait_ = sparseBackoff_;
        }
        // In sparse mode this counts factorisations that start afresh instead of reusing the kept
        // structure.
        ++factorCounts_.dense;
        bool ok = spLU_.factor(spRows_, c, &tickWork_, std::max<long long>(tickWorkLimit_ - tickWork_, c));
        // Tells runTick that the limit cut the factorisation short, so that the NaN values set
        // below are not taken for a singular system.
        workSpent_ = spLU_.exhausted();
        if (ok) spLU_.solve(b);
        else std::fill(b, b + cc, std::numeric_limits<double>::quiet_NaN());
        return !ok;
    }
    if (sparseWait_ > 0) {
        --sparseWait_;
    } else if (sparseOn_ && c > 0 && sparse_.ready()) {
        // Elements have stamped places the kept structure does not know, so it is extended before
        // it is used.
        if (patternGrew_) {
            sparse_.rebuild(pattern_);
            patternGrew_ = false;
            ++factorCounts_.rebuilds;
        }
        tickWork_ += static_cast<long long>(sparse_.entries());
        if (sparse_.factor(circuitMatrix.data())) {
            std::copy(b, b + cc, rhsSave_.begin());
            sparse_.solve(b);
            // A value that is not finite anywhere (right side, factors, solution) shows here; the dense
            // factorisation then decides, as it treats products with zeros differently.
            bool finite = true;
            for (std::size_t i = 0; i < cc; ++i) finite = finite && std::isfinite(b[i]);
            if (finite) {
                ++factorCounts_.sparse;
                sparseBackoff_ = 0;
                return false;
            }
            std::copy(rhsSave_.begin(), rhsSave_.end(), b);
        }
        sparseBackoff_ = std::min(std::max(1, 2 * sparseBackoff_), 64);
        sparseWait_ = sparseBackoff_;
    }
    ++factorCounts_.dense;
    auto fr = lu_factor_checked(circuitMatrix.data(), c, circuitPermute.data(), luWork_.data(), luFirst_.data(),
                                luLast_.data(), &tickWork_);
    lu_solve_profiled(circuitMatrix.data(), c, circuitPermute.data(), b, luFirst_.data(), luLast_.data());
    // The matrix now holds factors, so the next iteration has to restore it completely.
    fullRestore_ = true;
    // The sparse structure is built from a sound dense result only, and only if its places or
    // pivot order are out of date. During a pause it is left alone.
    if (sparseOn_ && sparseWait_ == 0 && fr == FactorResult::Ok && c > 0 &&
        (patternGrew_ || !sparse_.samePivots(circuitPermute.data()))) {
        sparse_.build(pattern_, c, circuitPermute.data());
        patternGrew_ = false;
        ++factorCounts_.rebuilds;
    }
    return fr != FactorResult::Ok;
}

// --- Helpers ---------------------------------------------------------------------------------------------

namespace SIUnits {

double RoundHalfEven(double v, int digits) {
    // Doubles of this size have no decimals left to round, and non-finite values pass through
    // unchanged.
    if (!std::isfinite(v) || std::fabs(v) >= 1e16) return v;
    digits = std::clamp(digits, 0, 15);
    double p = std::pow(10.0, digits);
    double s = v * p;
    if (std::fabs(s) >= 1e16) return v;
    // A value halfway between two neighbours goes to the even one: with 2 digits 0.125 scales to
    // 12.5 and gives 0.12, while 0.375 scales to 37.5 and gives 0.38.
    return std::nearbyint(s) / p;  // the default rounding mode is to nearest, ties to even
}

// Scales the value to the nearest lower prefix, so 0.0047 becomes 4.7 with the suffix m. A limit
// belongs to the larger prefix: exactly 1000 becomes 1 with K. Magnitudes below 1e-14 count as
// zero and lose their sign.
std::string Normalize(double v) {
    double a = std::fabs(v);
    if (a < 1e-14) return "0";
    const char* suffix = "";
    double s = v;
    if (a < 1e-9) { s = v * 1e12; suffix = "p"; }
    else if (a < 1e-6) { s = v * 1e9; suffix = "n"; }
    else if (a < 1e-3) { s = v * 1e6; suffix = "u"; }
    else if (a < 1) { s = v * 1e3; suffix = "m"; }
    else if (a < 1e3) { s = v; }
    else if (a < 1e6) { s = v * 0.001; suffix = "K"; }
    else if (a < 1e9) { s = v * 1e-6; suffix = "M"; }
    else if (a < 1e12) { s = v * 1e-9; suffix = "G"; }
    else { s = v * 1e-12; suffix = "T"; }
    return eng::text::general(s) + suffix;
}

std::string Normalize(double v, const std::string& unit) { return Normalize(v) + unit; }
// Rounds before scaling, so the digits count decimals of the plain unit: 0.0123456 with 3 digits
// becomes 0.012 and is shown as 12 with the suffix m.
std::string NormalizeRounded(double v, int digits) { return Normalize(RoundHalfEven(v, digits)); }
std::string NormalizeRounded(double v, int digits, const std::string& unit) { return NormalizeRounded(v, digits) + unit; }
std::string Voltage(double v) { return Normalize(v) + "V"; }
std::string VoltageRounded(double v, int digits) { return NormalizeRounded(v, digits, "V"); }
std::string VoltageABS(double v) { return Normalize(std::fabs(v)) + "V"; }
std::string Current(double i) { return Normalize(i) + "A"; }
std::string CurrentRounded(double i, int digits) { return NormalizeRounded(i, digits, "A"); }
std::string CurrentABS(double i) { return Normalize(std::fabs(i)) + "A"; }

}  // namespace SIUnits

namespace ICircuitComponentExtensions {
// Copies the element's values of this moment. The initialiser goes by position, so its order must
// match the fields of ScopeFrame.
ScopeFrame GetScopeFrame(ICircuitElement& elm, double time) { return {time, elm.getCurrent(), elm.getVoltageDelta()}; }
std::string GetCurrentString(ICircuitElement& elm) { return SIUnits::Current(elm.getCurrent()); }
std::string GetVoltageString(ICircuitElement& elm) { return SIUnits::Voltage(elm.getVoltageDelta()); }
}  // namespace ICircuitComponentExtensions

}  // namespace Voltaris
