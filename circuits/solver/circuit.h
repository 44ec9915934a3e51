#pragma once
// Modified nodal analysis with a fixed time step. Elements join through 64-bit lead ids; an analysis
// numbers the nodes, builds and simplifies the system and (for linear circuits) factorises it once; each
// tick re-stamps what changes, solves, and writes node voltages and source currents back.
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "circuits/solver/sparselu.h"

namespace Voltaris {

class Circuit;
class CircuitElement;

// The element interface; its declared order is the order the solver documents for implementers.
class ICircuitElement {
public:
    virtual ~ICircuitElement() = default;
    virtual void beginStep(Circuit& sim) = 0;
    virtual void step(Circuit& sim) = 0;
    virtual void stamp(Circuit& sim) = 0;
    virtual void reset() = 0;
    virtual int getLeadNode(int lead) = 0;
    virtual void setLeadNode(int lead, int node) = 0;
    virtual int getLeadCount() = 0;
    virtual int getInternalLeadCount() = 0;
    virtual double getLeadVoltage(int lead) = 0;
    virtual void setLeadVoltage(int lead, double volts) = 0;
    // The solver's write-back: every lead's voltage stored, then one call per element for what follows from
    // them (its current), instead of once per lead.
    virtual void storeLeadVoltage(int lead, double volts) { setLeadVoltage(lead, volts); }
    virtual void leadVoltagesStored() {}
    virtual double getCurrent() = 0;
    virtual void setCurrent(int voltageSource, double amperes) = 0;
    virtual double getVoltageDelta() = 0;
    virtual int getVoltageSourceCount() = 0;
    virtual void setVoltageSource(int n, int voltageSource) = 0;
    virtual bool leadsAreConnected(int leadA, int leadB) = 0;
    virtual bool leadIsGround(int lead) = 0;
    virtual bool isWire() = 0;
    virtual bool nonLinear() = 0;
};

using ElementPtr = std::shared_ptr<ICircuitElement>;

// One row (and the column of the same number) of the full system.
struct RowInfo {
    static constexpr int ROW_NORMAL = 0;
    static constexpr int ROW_CONST = 1;
    static constexpr int ROW_EQUAL = 2;
    int nodeEq = 0;   // the unknown this one equals (ROW_EQUAL)
    int type = ROW_NORMAL;
    int mapCol = 0;   // column in the simplified system; -1 for a constant
    int mapRow = 0;   // row in the simplified system; -1 for a dropped row
    double value = 0; // value of a constant
    bool rsChanges = false;
    bool lsChanges = false;
    bool dropRow = false;
};

struct ScopeFrame {
    double time = 0;
    double current = 0;
    double voltage = 0;
};

// What the last analysis or tick found; the solver keeps its rules, this only tells the caller.
enum class CircuitStatus {
    NotAnalyzed,   // nothing analysed yet
    Solved,
    Singular,      // an all-zero row, a zero pivot or a non-number in the solution
    NotConverged,  // a non-linear circuit still moving after the iteration limit
};
const char* statusName(CircuitStatus s);

// An error about one element; the solver itself never raises it.
class CircuitException : public std::runtime_error {
public:
    CircuitException(const std::string& what, ICircuitElement* element)
        : std::runtime_error(what), element(element) {}
    ICircuitElement* element;
};

class Circuit {
public:
    // A handle on one lead of one element.
    struct Lead {
        ICircuitElement* elem = nullptr;
        int ndx = 0;
    };

    enum class PathType { INDUCT = 0, VOLTAGE = 1, SHORT = 2, CAP_V = 3 };

    static constexpr int maxIterations = 5000;
    static constexpr double floatingGroupResistance = 1e8;
    // Stand-in for a resistance of 0 or below, which would put an infinite conductance in the system.
    static constexpr double minResistance = 1e-6;

    Circuit();
    Circuit(const Circuit&) = delete;
    Circuit& operator=(const Circuit&) = delete;

    // --- Building ---
    void AddElement(const ElementPtr& elm);
    template <class T, class... Args>
    std::shared_ptr<T> Create(Args&&... args) {
        auto e = std::make_shared<T>(std::forward<Args>(args)...);
        AddElement(e);
        return e;
    }
    void Connect(Lead left, Lead right);
    void Connect(ICircuitElement* leftElm, int leftLead, ICircuitElement* rightElm, int rightLead);
    void Connect(const ElementPtr& l, int leftLead, const ElementPtr& r, int rightLead) {
        Connect(l.get(), leftLead, r.get(), rightLead);
    }
    void Connect(int leftIndex, int leftLead, int rightIndex, int rightLead);
    void needAnalyze() { analyze_ = true; }

    // --- Running and reading ---
    void doTick() { doTicks(1); }
    void doTicks(int n);
    void resetTime() { time = 0; }
    std::vector<ScopeFrame>& Watch(ICircuitElement* elm);

    double time = 0;
    double getTimeStep() const { return timeStep_; }
    void setTimeStep(double dt) { timeStep_ = dt; analyze_ = true; }
    const std::vector<ElementPtr>& elements() const { return elements_; }
    const std::vector<std::vector<std::int64_t>>& nodeMesh() const { return nodeMesh_; }
    int nodeCount() const { return static_cast<int>(nodeList_.size()); }
    ICircuitElement* getElm(int n) const;
    std::int64_t getNodeId(int n) const;
    int indexOf(const ICircuitElement* elm) const;
    bool analyzePending() const { return analyze_; }

    CircuitStatus status() const { return status_; }
    int lastIterationCount() const { return lastIterations_; }
    // The work one tick of a non-linear circuit may spend: per iteration its unknowns plus the products of
    // its factorisation. When it is spent the tick ends as NotConverged, so a large circuit that keeps
    // moving costs a bounded time per tick (the default is a few tenths of a second).
    static constexpr long long defaultTickWorkLimit = 200000000;
    void setTickWorkLimit(long long work) { tickWorkLimit_ = work > 0 ? work : defaultTickWorkLimit; }
    long long tickWorkLimit() const { return tickWorkLimit_; }
    long long lastTickWork() const { return tickWork_; }
    int matrixSize() const { return circuitMatrixSize; }
    int matrixFullSize() const { return circuitMatrixFullSize; }
    bool isNonLinear() const { return circuitNonLinear; }
    const std::vector<RowInfo>& rowInfo() const { return circuitRowInfo; }
    // Number of 1e8 ohm links the last analysis added for groups with no path to ground.
    int floatingGroupLinks() const { return floatingLinks_; }
    // True when some stamped resistance was not positive and the stand-in took its place.
    bool resistanceClamped() const { return resistanceClamped_; }

    // --- Stamping (indexes count from 1; 0 is ground and is dropped) ---
    void stampMatrix(int i, int j, double x);
    void stampRightSide(int i, double x);
    void stampRightSide(int i);
    void stampNonLinear(int i);
    void stampConductance(int n1, int n2, double g);
    void stampResistor(int n1, int n2, double r);
    void stampCurrentSource(int n1, int n2, double i);
    void stampVoltageSource(int n1, int n2, int vs, double v);
    void stampVoltageSource(int n1, int n2, int vs);
    void updateVoltageSource(int n1, int n2, int vs, double v);
    void stampVCVS(int n1, int n2, double coef, int vs);
    void stampVCCS(int cn1, int cn2, int vn1, int vn2, double g);
    void stampCCCS(int n1, int n2, int vs, double gain);
    void panic(const char*, ICircuitElement*) {}

    // The resistance the solver stamps for r: r itself when positive, the stand-in for 0 or below, and an
    // open circuit for a non-number.
    static double safeResistance(double r) {
        if (r > 0) return r;
        return r != r ? std::numeric_limits<double>::infinity() : minResistance;
    }

    bool converged = true;
    int subIterations = 0;

    // Row arrays: a[i] is row i. Crout's method with partial pivoting.
    static bool lu_factor(double** a, int n, int* ipvt);
    static void lu_solve(double** a, int n, const int* ipvt, double* b);
    enum class FactorResult { Ok, ZeroRow, ZeroPivot, NoPivot };
    // The same factorisation, telling why a system is singular. With `first` and `last` it also keeps each
    // row's profile (first non-zero column, carried through row swaps; last non-zero column of U) and skips
    // the products of entries that are exactly zero: the same numbers for finite entries, much less work
    // for the sparse systems circuits make.
    // `products`, when given, grows by the multiply-adds performed (plus n): the work the factorisation cost.
    static FactorResult lu_factor_checked(double** a, int n, int* ipvt, double* scale, int* first = nullptr,
                                          int* last = nullptr, long long* products = nullptr);
    static void lu_solve_profiled(double** a, int n, const int* ipvt, double* b, const int* first, const int* last);

    // Non-linear circuits factorise through a sparse structure kept from one iteration and tick to the
    // next while partial pivoting keeps choosing the same pivots; otherwise through the dense method above
    // (large systems: through a sparse factorisation that picks its pivots afresh). Both give the same
    // numbers; switching the kept structure off is for comparisons.
    void setSparseFactorisation(bool on) { sparseOn_ = on; }
    struct FactorCounts {
        long long sparse = 0;   // factorisations that reused the kept structure
        long long dense = 0;    // factorisations of non-linear circuits that chose their pivots afresh
        long long rebuilds = 0; // structures worked out (new pivot order or new entries)
        long long rows = 0;     // rows of the factors the sparse ones worked out again (the rest kept)
    };
    const FactorCounts& factorCounts() const { return factorCounts_; }

    // Systems of this many unknowns (before simplification) and more are held and factorised sparsely from
    // the first stamp: memory grows with the entries, not with the square of the size.
    static constexpr int sparseFrom = 600;
    bool sparseSystem() const { return sparseMode_; }

    // Path search used by the analysis (exposed for tests).
    bool findPath(PathType type, ICircuitElement* firstElm, int from, int dest, int depth);

private:
    void analyze();
    void simplify();
    void reorder(std::vector<double>& store, std::vector<double>& rhs, int c);
    void reorder(std::vector<SparseRow>& rows, std::vector<double>& rhs, int c);
    std::vector<int> reversedCuthillMcKee(const std::vector<std::vector<int>>& adj);
    void applyOrder(const std::vector<int>& perm, int c);
    static constexpr int reorderThreshold = 16;  // simplified systems from this size on are renumbered
    void buildLinks();
    void runTick();
    void restoreStampedRows();
    bool solveNonLinear();
    void noteStatus(CircuitStatus s);
    void allocMatrix(int n);
    void pointRows(std::size_t n);
    int voltageIndex(int vs) const { return nodeCount() + vs; }

    double timeStep_ = 5e-6;
    bool analyze_ = true;
    std::vector<ElementPtr> elements_;
    std::vector<std::vector<std::int64_t>> nodeMesh_;
    std::int64_t nextId_ = 1;
    std::int64_t newId() { return nextId_++; }

    std::vector<std::int64_t> nodeList_;
    std::vector<bool> internalList_;
    std::vector<std::pair<ICircuitElement*, int>> internalOwner_;  // per node: element and lead, internal only
    std::vector<ICircuitElement*> voltageSources_;

    // The matrices: contiguous storage, rows reached through pointers so a pivot swap moves pointers.
    std::vector<double> matStore_, origStore_;
    std::vector<double*> circuitMatrix, origMatrix;
    std::vector<double> circuitRightSide, origRightSide;
    std::vector<RowInfo> circuitRowInfo;
    std::vector<int> circuitPermute;
    std::vector<double> luWork_;
    std::vector<int> luFirst_, luLast_;
    std::vector<double> solution_;
    int circuitMatrixSize = 0;
    int circuitMatrixFullSize = 0;
    bool circuitNonLinear = false;
    bool circuitNeedsMap = false;
    bool haveMatrix_ = false;
    bool factorSingular_ = false;

    // Non-linear circuits: rows stamped since the last restore (only these differ from origMatrix, unless
    // the dense factorisation, which serves whenever the sparse one cannot, worked on the matrix in place),
    // the entries that may be non-zero (the matrix after analysis plus every entry stamped since), and the
    // sparse factorisation reused while partial pivoting keeps its pivot order.
    std::vector<std::uint8_t> rowDirty_;
    std::vector<int> dirtyRows_;
    bool fullRestore_ = false;
    std::vector<std::uint8_t> pattern_;
    std::vector<std::vector<int>> patternCols_;  // per row, the columns marked in pattern_
    bool patternGrew_ = false;
    SparseLU sparse_;
    bool sparseOn_ = true;
    // Large systems: the rows (the full system during analysis, then the simplified one), their values
    // after analysis, and their factorisation.
    bool sparseMode_ = false;
    std::vector<SparseRow> spRows_;
    std::vector<std::vector<double>> spOrig_;
    PivotingSparseLU spLU_;
    // Rows that may differ from what the last successful refactorisation read: the rows stamped then and
    // at every attempt since. Only these are compared (the others hold their values after analysis).
    std::vector<std::uint8_t> mayDiffer_;
    std::vector<int> differRows_;
    // After the sparse factorisation failed, the next attempts wait for this many dense ones (doubling up
    // to a limit while it keeps failing), so a circuit whose pivots keep changing pays little for it.
    int sparseBackoff_ = 0;
    int sparseWait_ = 0;
    FactorCounts factorCounts_;
    std::vector<double> rhsSave_;

    // Write-back, built once per analysis: for node j (from 1), the leads that receive its voltage.
    std::vector<int> wbStart_;
    std::vector<ICircuitElement*> wbElem_;
    std::vector<int> wbLead_;
    std::vector<ICircuitElement*> wbOnce_;  // the elements written to, each once, in write-back order
    // The same leads by element, so that each element is visited once a solve: wbOnce_[q] receives the
    // (lead, node) pairs wbByElem_[wbElemStart_[q] .. wbElemStart_[q+1]-1], in node order; wbDirect_[q]
    // is the element as one of ours (its leads stored without a virtual call), or null.
    std::vector<int> wbElemStart_;
    std::vector<std::pair<int, int>> wbByElem_;
    std::vector<CircuitElement*> wbDirect_;
    std::vector<double> nodeVolts_, sourceCurrents_;
    bool writeBack(const double* x);
    // The elements whose beginStep and step may do something (all but plain resistors and wires, whose
    // stamps never change), for the elements there were when it was made.
    std::vector<ICircuitElement*> stepElems_;
    std::size_t stepElemsFor_ = static_cast<std::size_t>(-1);
    void listStepElements();

    // Node incidence for the path search: per node, (element index, first lead on it).
    std::vector<int> incStart_;
    std::vector<std::pair<int, int>> inc_;

    std::vector<std::pair<ICircuitElement*, std::unique_ptr<std::vector<ScopeFrame>>>> scopeMap_;

    CircuitStatus status_ = CircuitStatus::NotAnalyzed;
    int lastIterations_ = 0;
    long long tickWorkLimit_ = defaultTickWorkLimit;
    long long tickWork_ = 0;
    bool workSpent_ = false;  // a factorisation gave up for the tick's work limit
    int floatingLinks_ = 0;
    bool resistanceClamped_ = false;
};

// Texts of quantities with SI prefixes ("1.5mA", "4.7KV").
namespace SIUnits {
std::string Normalize(double v);
std::string Normalize(double v, const std::string& unit);
std::string NormalizeRounded(double v, int digits);
std::string NormalizeRounded(double v, int digits, const std::string& unit);
std::string Voltage(double v);
std::string VoltageRounded(double v, int digits);
std::string VoltageABS(double v);
std::string Current(double i);
std::string CurrentRounded(double i, int digits);
std::string CurrentABS(double i);
double RoundHalfEven(double v, int digits);
}  // namespace SIUnits

namespace ICircuitComponentExtensions {
ScopeFrame GetScopeFrame(ICircuitElement& elm, double time);
std::string GetCurrentString(ICircuitElement& elm);
std::string GetVoltageString(ICircuitElement& elm);
}  // namespace ICircuitComponentExtensions

}  // namespace Voltaris
