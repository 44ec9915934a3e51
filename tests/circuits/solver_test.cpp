// The solver's own rules: connecting, ground choice, floating groups, iteration limit, time rounding,
// factorisation, simplification, and the status of circuits it cannot solve.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <random>

#include "circuits/solver/circuit.h"
#include "circuits/solver/elements.h"
#include "circuits/solver/reactive.h"
#include "circuits/solver/sources.h"
#include "helpers.h"

using namespace Voltaris;
using circuits_test::load;

namespace {

// A non-linear element whose operating point never settles.
class Restless : public CircuitElement {
public:
    Restless() { allocLeads(); }
    void stamp(Circuit& sim) override { sim.stampNonLinear(N(0)); }
    void step(Circuit& sim) override {
        sim.stampResistor(N(0), N(1), 100);
        sim.converged = false;
    }
    bool nonLinear() override { return true; }
};

}  // namespace

TEST(CircuitSolver, EmptyCircuitDoesNotMoveTime) {
    Circuit c;
    c.doTicks(10);
    EXPECT_EQ(c.time, 0);
    EXPECT_EQ(c.status(), CircuitStatus::NotAnalyzed);
}

TEST(CircuitSolver, ZeroTicksAnalysesWithoutTicking) {
    Circuit c;
    auto r = c.Create<Resistor>();
    auto v = c.Create<DCVoltageSource>();
    c.Connect(v->lead1(), r->lead0());
    c.Connect(r->lead1(), v->lead0());
    EXPECT_TRUE(c.analyzePending());
    c.doTicks(0);
    EXPECT_FALSE(c.analyzePending());
    EXPECT_EQ(c.time, 0);
    EXPECT_EQ(r->getCurrent(), 0);
}

TEST(CircuitSolver, ConnectRulesLeftIdWins) {
    Circuit c;
    auto a = c.Create<Resistor>(), b = c.Create<Resistor>(), d = c.Create<Resistor>(), e = c.Create<Resistor>();
    c.Connect(0, 0, 1, 0);  // two free leads: one new id for both
    auto id = c.nodeMesh()[0][0];
    EXPECT_GT(id, 0);
    EXPECT_EQ(c.nodeMesh()[1][0], id);
    c.Connect(2, 0, 1, 0);  // free left takes the right's id
    EXPECT_EQ(c.nodeMesh()[2][0], id);
    c.Connect(3, 1, 3, 1);
    auto other = c.nodeMesh()[3][1];
    c.Connect(3, 1, 0, 0);  // two nets: only the right lead moves
    EXPECT_EQ(c.nodeMesh()[0][0], other);
    EXPECT_EQ(c.nodeMesh()[1][0], id);
    EXPECT_EQ(c.nodeMesh()[2][0], id);
    c.Connect(0, 5, 1, 1);  // a lead beyond the array lengthens it with zeros
    EXPECT_EQ(c.nodeMesh()[0].size(), 6u);
    EXPECT_EQ(c.nodeMesh()[0][2], 0);
    (void)a; (void)b; (void)d; (void)e;
}

TEST(CircuitSolver, SourceAndResistorSigns) {
    auto n = load("dcvoltage V1 n0 n1 5\nresistor R1 n1 n0 100\n");
    n.circuit->doTick();
    auto* r = n.element("R1");
    auto* v = n.element("V1");
    EXPECT_NEAR(r->getCurrent(), 0.05, 1e-12);
    EXPECT_NEAR(r->getVoltageDelta(), 5, 1e-12);
    EXPECT_NEAR(v->getCurrent(), 0.05, 1e-12);
    EXPECT_NEAR(v->getVoltageDelta(), 5, 1e-12);
    EXPECT_EQ(n.circuit->status(), CircuitStatus::Solved);
}

struct GroundCase {
    const char* name;
    const char* netlist;
    int floatingLinks;
    double groundedNetVoltage;  // voltage of net "a" after one tick
};

class GroundChoice : public ::testing::TestWithParam<GroundCase> {};

TEST_P(GroundChoice, Table) {
    const auto& p = GetParam();
    auto n = load(p.netlist);
    n.circuit->doTick();
    EXPECT_EQ(n.circuit->floatingGroupLinks(), p.floatingLinks);
    EXPECT_NEAR(n.netVoltage("a"), p.groundedNetVoltage, 1e-7);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, GroundChoice,
    ::testing::Values(
        // Battery and lamp in a loop, no ground element: ground is the battery's lead 0.
        GroundCase{"battery_lamp", "dcvoltage V1 a b 12\nlamp L1 b a\n", 0, 0.0},
        // A Ground element ends the scan: its net is ground, the battery floats on it.
        GroundCase{"ground_element", "ground G a\ndcvoltage V1 a b 5\nresistor R1 b a 10\n", 0, 0.0},
        // A voltage input puts ground on a node of its own, even with a Voltage element present.
        GroundCase{"voltage_input", "dcvoltage V1 a b 5\nresistor R1 b a 10\nvoltageinput VI c 3\nresistor R2 c d 10\n",
                   1, 0.0},
        // No voltage element at all: each connected group gets one 1e8 ohm link.
        GroundCase{"no_source", "resistor R1 a b 10\nresistor R2 c d 10\nresistor R3 d e 10\n", 2, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CircuitSolver, VoltageInputFloatingGroupGetsOneLink) {
    // With ground on its own node, the battery loop has no path to it and gets the 1e8 ohm link at its
    // lowest node, which then sits at 0 V while the rest follows the battery.
    auto n = load("dcvoltage V1 a b 5\nresistor R1 b a 10\nvoltageinput VI c 3\nresistor R2 c d 10\n");
    n.circuit->doTick();
    EXPECT_NEAR(n.netVoltage("b") - n.netVoltage("a"), 5, 1e-9);
    EXPECT_NEAR(n.netVoltage("c"), 3, 1e-9);
    EXPECT_NEAR(n.netVoltage("d"), 3, 1e-6);  // through 10 ohm into a 1e8 ohm link
}

TEST(CircuitSolver, UnconnectedLeadsShareOneNode) {
    // "-" leaves a lead unconnected; every such lead sits on the one node of id -1. When the first voltage
    // element's lead 0 is itself unconnected, that node is ground.
    auto n = load("dcvoltage V1 - top 5\nresistor R1 top - 100\nresistor R2 top - 100\n");
    n.circuit->doTick();
    EXPECT_NEAR(n.element("R1")->getCurrent(), 0.05, 1e-12);
    EXPECT_NEAR(n.element("R2")->getCurrent(), 0.05, 1e-12);
    EXPECT_NEAR(n.element("V1")->getCurrent(), 0.1, 1e-12);
}

TEST(CircuitSolver, NodeVoltageReachesEveryLeadOnTheNode) {
    Circuit c;
    auto v = c.Create<DCVoltageSource>();
    auto r = c.Create<Resistor>(1000.0);
    auto p = c.Create<Probe>();
    c.Connect(v->lead1(), r->lead0());
    c.Connect(r->lead1(), v->lead0());
    c.Connect(v->lead1(), p->lead0());
    c.Connect(v->lead1(), p->lead1());  // both probe leads on one node
    c.doTick();
    EXPECT_NEAR(p->getLeadVoltage(0), 5, 1e-12);
    EXPECT_NEAR(p->getLeadVoltage(1), 5, 1e-12);
    EXPECT_NEAR(p->getVoltageDelta(), 0, 1e-12);
}

namespace {

// A resistor whose value follows the ticks (as a sensor's would): its own beginStep and step are its work.
class CountingResistor : public Resistor {
public:
    int begun = 0, steps = 0;
    void beginStep(Circuit&) override { ++begun; }
    void stamp(Circuit& sim) override {
        sim.stampNonLinear(N(0));
        sim.stampNonLinear(N(1));
    }
    void step(Circuit& sim) override {
        ++steps;
        sim.stampResistor(N(0), N(1), 1000.0 * (begun + 1));
    }
    bool nonLinear() override { return true; }
};

}  // namespace

// Plain resistors and wires are passed over between stamps; kinds built on them are not, nor is an element
// added once the circuit was analysed.
TEST(CircuitSolver, EveryKindThatStepsIsStepped) {
    Circuit c;
    auto v = c.Create<DCVoltageSource>();
    auto w = c.Create<Wire>();
    auto r = c.Create<CountingResistor>();
    auto load = c.Create<Resistor>(1000.0);
    c.Connect(v->lead1(), w->lead0());
    c.Connect(w->lead1(), r->lead0());
    c.Connect(r->lead1(), load->lead0());
    c.Connect(load->lead1(), v->lead0());
    for (int t = 1; t <= 3; ++t) {
        c.doTick();
        EXPECT_EQ(r->begun, t);
        // The divider follows the resistance of this tick: 5 V * 1k / (1k + (t+1) k).
        EXPECT_NEAR(load->getLeadVoltage(0), 5.0 / (t + 2), 1e-9) << t;
        EXPECT_NEAR(load->getCurrent(), 5.0 / (t + 2) / 1000.0, 1e-12) << t;
        EXPECT_NEAR(w->getCurrent(), load->getCurrent(), 1e-12) << t;
    }
    EXPECT_GE(r->steps, 3);
    auto late = c.Create<CountingResistor>();  // not connected: no new analysis
    c.doTick();
    EXPECT_EQ(late->begun, 1);
    EXPECT_EQ(r->begun, 4);
}

TEST(CircuitSolver, LampOnlyCircuitMakesTwoIterations) {
    auto n = load("dcvoltage V1 a b 120\nlamp L1 b a\n");
    n.circuit->doTick();
    EXPECT_EQ(n.circuit->lastIterationCount(), 2);
    EXPECT_EQ(n.circuit->status(), CircuitStatus::Solved);
}

TEST(CircuitSolver, IterationLimitReportsNotConverged) {
    Circuit c;
    auto v = c.Create<DCVoltageSource>();
    auto x = c.Create<Restless>();
    c.Connect(v->lead1(), x->lead0());
    c.Connect(x->lead1(), v->lead0());
    c.doTick();
    EXPECT_EQ(c.lastIterationCount(), Circuit::maxIterations);
    EXPECT_EQ(c.status(), CircuitStatus::NotConverged);
    EXPECT_NEAR(x->getLeadVoltage(0), 5, 1e-9);  // the last solution is written back
    EXPECT_NEAR(c.time, 5e-6, 0);
}

TEST(CircuitSolver, TimeRoundingReachesExactlyOne) {
    auto n = load("dcvoltage V1 a b 1\nresistor R1 b a 10\n");
    n.circuit->doTicks(200000);
    EXPECT_EQ(n.circuit->time, 1.0);
    n.circuit->resetTime();
    EXPECT_EQ(n.circuit->time, 0.0);
}

TEST(CircuitSolver, SetTimeStepAsksForAnalysis) {
    auto n = load("dcvoltage V1 a b 1\nresistor R1 b a 10\n");
    n.circuit->doTick();
    n.circuit->setTimeStep(1e-3);
    EXPECT_TRUE(n.circuit->analyzePending());
    n.circuit->doTick();
    EXPECT_NEAR(n.circuit->time, 5e-6 + 1e-3, 1e-15);
}

TEST(CircuitSolver, WatchAppendsOneFramePerTick) {
    auto n = load("dcvoltage V1 a b 5\nresistor R1 b a 100\n");
    auto& frames = n.circuit->Watch(n.element("R1"));
    EXPECT_EQ(&frames, &n.circuit->Watch(n.element("R1")));
    n.circuit->doTicks(3);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_NEAR(frames[2].time, 1.5e-5, 1e-18);
    EXPECT_NEAR(frames[2].current, 0.05, 1e-12);
    EXPECT_NEAR(frames[2].voltage, 5, 1e-12);
}

TEST(CircuitSolver, SimplificationRemovesConstantsAndEqualities) {
    // Wires make equal unknowns, a battery against ground a constant: the system shrinks.
    auto n = load("ground G g\ndcvoltage V1 g a 5\nwire W1 a b\nresistor R1 b c 100\nresistor R2 c g 100\n");
    n.circuit->doTick();
    EXPECT_LT(n.circuit->matrixSize(), n.circuit->matrixFullSize());
    EXPECT_NEAR(n.netVoltage("c"), 2.5, 1e-12);
    EXPECT_NEAR(n.element("W1")->getCurrent(), 0.025, 1e-12);
}

TEST(CircuitSolver, LongWireChainKeepsItsVoltage) {
    // A chain of more equalities than the chain-shortening loop would follow in fixed steps.
    std::string text = "ground G g\ndcvoltage V1 g n0 5\n";
    for (int i = 0; i < 150; ++i)
        text += "wire W" + std::to_string(i) + " n" + std::to_string(150 - i) + " n" + std::to_string(149 - i) + "\n";
    text += "resistor R1 n150 g 100\n";
    auto n = load(text);
    n.circuit->doTick();
    EXPECT_EQ(n.circuit->status(), CircuitStatus::Solved);
    EXPECT_NEAR(n.netVoltage("n150"), 5, 1e-9);
    EXPECT_NEAR(n.element("R1")->getCurrent(), 0.05, 1e-9);
}

struct BadCase {
    const char* name;
    const char* netlist;
    CircuitStatus status;
};

class UnsolvableCircuits : public ::testing::TestWithParam<BadCase> {};

TEST_P(UnsolvableCircuits, StatusTellsTheCaller) {
    auto n = load(GetParam().netlist);
    n.circuit->doTicks(2);
    EXPECT_EQ(n.circuit->status(), GetParam().status);
    EXPECT_NEAR(n.circuit->time, 1e-5, 1e-18);  // time advances all the same
}

INSTANTIATE_TEST_SUITE_P(
    Rules, UnsolvableCircuits,
    ::testing::Values(
        // Two batteries of different voltage in parallel: after simplification the second source row has
        // nothing outside the constant columns; it stays as a zero row.
        BadCase{"parallel_batteries", "dcvoltage V1 a b 5\ndcvoltage V2 a b 3\nresistor R1 a b 10\n",
                CircuitStatus::Singular},
        // Two wires in parallel: the current split is undetermined.
        BadCase{"parallel_wires", "ground G g\ndcvoltage V1 g a 5\nwire W1 a b\nwire W2 a b\nresistor R1 b g 10\n",
                CircuitStatus::Singular},
        BadCase{"healthy", "ground G g\ndcvoltage V1 g a 5\nresistor R1 a g 10\n", CircuitStatus::Solved}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CircuitSolver, NonNumberSolutionIsSingularAndKeepsOldValues) {
    auto n = load("ground G g\ndcvoltage V1 g a 5\nresistor R1 a g 10\n");
    n.circuit->doTick();
    ASSERT_NEAR(n.netVoltage("a"), 5, 1e-12);
    static_cast<DCVoltageSource*>(n.element("V1"))->maxVoltage = std::nan("");
    n.circuit->needAnalyze();
    n.circuit->doTick();
    EXPECT_EQ(n.circuit->status(), CircuitStatus::Singular);
    EXPECT_FALSE(n.circuit->converged);
}

struct ResistanceCase {
    double r;
    bool clamped;
    double current;  // through R1 from a 1 V source
};

class ResistanceGuard : public ::testing::TestWithParam<ResistanceCase> {};

TEST_P(ResistanceGuard, NoInfiniteConductanceReachesTheSystem) {
    auto n = load("ground G g\ndcvoltage V1 g a 1\nresistor R1 a g 1\n");
    static_cast<Resistor*>(n.element("R1"))->resistance = GetParam().r;
    n.circuit->doTick();
    EXPECT_EQ(n.circuit->resistanceClamped(), GetParam().clamped);
    EXPECT_TRUE(std::isfinite(n.element("R1")->getCurrent()));
    EXPECT_NEAR(n.element("R1")->getCurrent(), GetParam().current, GetParam().current * 1e-9);
    EXPECT_EQ(n.circuit->status(), CircuitStatus::Solved);
}

INSTANTIATE_TEST_SUITE_P(Rules, ResistanceGuard,
                         ::testing::Values(ResistanceCase{0.0, true, 1e6}, ResistanceCase{-5.0, true, 1e6},
                                           ResistanceCase{std::nan(""), false, 0.0},
                                           ResistanceCase{HUGE_VAL, false, 0.0}, ResistanceCase{2.0, false, 0.5}));

// --- Factorisation ---------------------------------------------------------------------------------------

namespace {
struct Mat {
    explicit Mat(int n) : n(n), data(static_cast<std::size_t>(n * n)), rows(static_cast<std::size_t>(n)) {
        for (int i = 0; i < n; ++i) rows[static_cast<std::size_t>(i)] = data.data() + i * n;
    }
    int n;
    std::vector<double> data;
    std::vector<double*> rows;
    double& at(int i, int j) { return rows[static_cast<std::size_t>(i)][j]; }
};
}  // namespace

TEST(CircuitLU, PivotTiesGoToTheLaterRow) {
    Mat m(2);
    m.at(0, 0) = 1; m.at(0, 1) = 2;
    m.at(1, 0) = -1; m.at(1, 1) = 3;
    int ipvt[2];
    ASSERT_TRUE(Circuit::lu_factor(m.rows.data(), 2, ipvt));
    EXPECT_EQ(ipvt[0], 1);
}

TEST(CircuitLU, AllZeroRowReturnsFalseUntouched) {
    Mat m(2);
    m.at(0, 0) = 4; m.at(0, 1) = 1;
    int ipvt[2];
    EXPECT_FALSE(Circuit::lu_factor(m.rows.data(), 2, ipvt));
    EXPECT_EQ(m.at(0, 0), 4);
    EXPECT_EQ(m.at(1, 1), 0);
}

TEST(CircuitLU, ColumnOfNonNumbersDoesNotCrash) {
    Mat m(3);
    for (auto& x : m.data) x = 1;
    for (int i = 0; i < 3; ++i) m.at(i, 1) = std::nan("");
    int ipvt[3];
    double scale[3];
    EXPECT_EQ(Circuit::lu_factor_checked(m.rows.data(), 3, ipvt, scale), Circuit::FactorResult::NoPivot);
    for (int i : ipvt) {
        EXPECT_GE(i, 0);
        EXPECT_LT(i, 3);
    }
    double b[3] = {1, 2, 3};
    Circuit::lu_solve(m.rows.data(), 3, ipvt, b);
    EXPECT_TRUE(std::isnan(b[0]) || std::isnan(b[1]) || std::isnan(b[2]));
}

TEST(CircuitLU, ZeroPivotBecomesTinyAndIsReported) {
    Mat m(2);
    m.at(0, 0) = 1; m.at(0, 1) = 1;
    m.at(1, 0) = 1; m.at(1, 1) = 1;
    int ipvt[2];
    double scale[2];
    EXPECT_EQ(Circuit::lu_factor_checked(m.rows.data(), 2, ipvt, scale), Circuit::FactorResult::ZeroPivot);
    EXPECT_EQ(m.at(1, 1), 1e-18);
}

TEST(CircuitLU, ProfiledFactorisationGivesTheSameNumbers) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-5, 5);
    for (int trial = 0; trial < 40; ++trial) {
        int n = 2 + trial % 15;
        Mat a(n), b(n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) a.at(i, j) = b.at(i, j) = (std::abs(i - j) <= 1 + trial % 3 || u(rng) > 4) ? u(rng) : 0;
        std::vector<int> pa(static_cast<std::size_t>(n)), pb(static_cast<std::size_t>(n)), first(static_cast<std::size_t>(n)),
            last(static_cast<std::size_t>(n));
        std::vector<double> sa(static_cast<std::size_t>(n)), sb(static_cast<std::size_t>(n));
        auto ra = Circuit::lu_factor_checked(a.rows.data(), n, pa.data(), sa.data());
        auto rb = Circuit::lu_factor_checked(b.rows.data(), n, pb.data(), sb.data(), first.data(), last.data());
        ASSERT_EQ(ra, rb);
        EXPECT_EQ(pa, pb);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) EXPECT_EQ(a.at(i, j), b.at(i, j)) << trial;
        std::vector<double> xa(static_cast<std::size_t>(n)), xb;
        for (auto& x : xa) x = u(rng) > 0 ? u(rng) : 0;
        xb = xa;
        Circuit::lu_solve(a.rows.data(), n, pa.data(), xa.data());
        Circuit::lu_solve_profiled(b.rows.data(), n, pb.data(), xb.data(), first.data(), last.data());
        EXPECT_EQ(xa, xb) << trial;
    }
}

TEST(CircuitLU, AgreesWithGaussianEliminationOnRandomSystems) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-10, 10);
    for (int trial = 0; trial < 50; ++trial) {
        int n = 1 + trial % 12;
        Mat m(n), ref(n);
        std::vector<double> b(static_cast<std::size_t>(n)), x(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) m.at(i, j) = ref.at(i, j) = (u(rng) > 3 ? 0 : u(rng));
            m.at(i, i) += 25;  // well conditioned
            ref.at(i, i) = m.at(i, i);
            b[static_cast<std::size_t>(i)] = x[static_cast<std::size_t>(i)] = u(rng);
        }
        std::vector<int> ipvt(static_cast<std::size_t>(n));
        ASSERT_TRUE(Circuit::lu_factor(m.rows.data(), n, ipvt.data()));
        Circuit::lu_solve(m.rows.data(), n, ipvt.data(), x.data());
        // Residual of the original system.
        for (int i = 0; i < n; ++i) {
            double s = 0;
            for (int j = 0; j < n; ++j) s += ref.at(i, j) * x[static_cast<std::size_t>(j)];
            EXPECT_NEAR(s, b[static_cast<std::size_t>(i)], 1e-9) << "trial " << trial;
        }
    }
}

// --- Path checks -----------------------------------------------------------------------------------------

TEST(CircuitSolver, InductorWithoutPathIsReset) {
    // Inductor in series with a current source only: no path for its current but the source, which the
    // search skips.
    auto n = load("ground G g\ncurrentsource I1 g a 0.01\ninductor L1 a g 1\n");
    auto* l = static_cast<InductorElm*>(n.element("L1"));
    l->current = 0.5;
    n.circuit->doTicks(0);
    EXPECT_EQ(l->current, 0);
    auto m = load("ground G g\ndcvoltage V1 g a 1\nresistor R1 a b 10\ninductor L1 b g 1\n");
    auto* l2 = static_cast<InductorElm*>(m.element("L1"));
    l2->current = 0.0;
    l2->lead_volt[0] = 0.25;
    m.circuit->doTicks(0);
    EXPECT_EQ(l2->lead_volt[0], 0.25);  // a path exists: left alone
}

TEST(CircuitSolver, CapacitorShortedByWiresIsReset) {
    auto n = load("ground G g\ndcvoltage V1 g a 1\nresistor R1 a b 10\ncapacitor C1 b c\nwire W1 c b\n");
    auto* c = static_cast<CapacitorElm*>(n.element("C1"));
    c->voltdiff = 3;
    n.circuit->doTicks(0);
    EXPECT_EQ(c->voltdiff, 0.001);
}

// --- Texts -----------------------------------------------------------------------------------------------

TEST(SIUnitsText, NormalizeTable) {
    struct Row {
        double v;
        const char* text;
    };
    const Row rows[] = {{0, "0"},          {5e-15, "0"},        {1.5e-12, "1.5p"},   {2e-9, "2n"},
                        {4.7e-6, "4.7u"},  {0.0015, "1.5m"},    {-0.25, "-250m"},    {1, "1"},
                        {999, "999"},      {4700, "4.7K"},      {2.2e6, "2.2M"},     {3e9, "3G"},
                        {5e12, "5T"}};
    for (const auto& r : rows) EXPECT_EQ(SIUnits::Normalize(r.v), r.text) << r.v;
    EXPECT_EQ(SIUnits::Voltage(1.5), "1.5V");
    EXPECT_EQ(SIUnits::CurrentABS(-0.002), "2mA");
    EXPECT_EQ(SIUnits::VoltageRounded(2.125, 2), "2.12V");  // ties to even
}

namespace {

// 1,000 op-amps with their own outputs and random inputs, and 1,000 capacitors on random nets: a large
// non-linear system whose fill-in makes every iteration expensive.
std::string opampSwarm(int count, unsigned seed) {
    std::mt19937 rng(seed);
    auto net = [&](int n) { return "n" + std::to_string(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    std::string t = "ground G gnd\ndcvoltage V1 gnd n0 5\n";
    for (int i = 1; i < count; ++i) t += "opamp U" + std::to_string(i) + " " + net(count) + " " + net(count) + " n" + std::to_string(i) + "\n";
    for (int i = 0; i < count; ++i) t += "capacitor C" + std::to_string(i) + " " + net(count) + " " + net(count) + " 1u\n";
    return t;
}

}  // namespace

TEST(CircuitWorkLimit, ALargeNonLinearTickStopsWhenItsWorkIsSpent) {
    std::string text = opampSwarm(1000, 11);
    int iterations[2] = {0, 0};
    long long limits[2] = {Circuit::defaultTickWorkLimit, Circuit::defaultTickWorkLimit / 10};
    for (int k = 0; k < 2; ++k) {
        Netlist nl = load(text);
        nl.circuit->setTickWorkLimit(limits[k]);
        nl.circuit->doTick();
        // The tick ends once its work is spent, well before the iteration limit, and says so.
        EXPECT_GE(nl.circuit->lastTickWork(), limits[k]);
        EXPECT_LT(nl.circuit->lastIterationCount(), Circuit::maxIterations);
        EXPECT_EQ(nl.circuit->status(), CircuitStatus::NotConverged) << statusName(nl.circuit->status());
        EXPECT_GT(nl.circuit->time, 0.0);
        iterations[k] = nl.circuit->lastIterationCount();
    }
    EXPECT_LT(iterations[1], iterations[0]);
}

TEST(CircuitSparseSystem, ALargeLadderIsHeldSparselyAndSolvesExactly) {
    // 2,500 series and 2,500 shunt resistors of 1k (the element cap): node k has k-1 and k+1 and a shunt.
    const int n = 2500;
    std::string text = "ground G gnd\ndcvoltage V gnd n0 5\n";
    for (int i = 0; i < n - 1; ++i)
        text += "resistor R" + std::to_string(i) + " n" + std::to_string(i) + " n" + std::to_string(i + 1) +
                " 1k\nresistor S" + std::to_string(i) + " n" + std::to_string(i + 1) + " gnd 1k\n";
    // The exact voltages: a tridiagonal system (Thomas algorithm) in the node voltages v1..v(n-1).
    std::vector<double> diag(n, 3e-3), rhs(n, 0.0), v(n, 0.0);
    diag[n - 1] = 2e-3;  // the last node has one series neighbour
    rhs[1] = 5e-3;
    for (int k = 2; k < n; ++k) {
        double m = -1e-3 / diag[k - 1];
        diag[k] -= m * -1e-3;
        rhs[k] -= m * rhs[k - 1];
    }
    v[n - 1] = rhs[n - 1] / diag[n - 1];
    for (int k = n - 2; k >= 1; --k) v[k] = (rhs[k] + 1e-3 * v[k + 1]) / diag[k];

    // Run in a child so that its peak memory is its own.
    pid_t pid = fork();
    if (pid == 0) {
        Netlist nl = load(text);
        nl.circuit->doTick();
        bool ok = nl.circuit->sparseSystem() && nl.circuit->status() == CircuitStatus::Solved;
        for (int k : {1, 2, 10, 500, n - 1})
            ok = ok && std::fabs(nl.netVoltage("n" + std::to_string(k)) - v[k]) <= 1e-9 * std::max(1.0, std::fabs(v[k]));
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    rusage use{};
    ASSERT_EQ(wait4(pid, &status, 0, &use), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "sparse ladder solution differs";
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool sanitized = true;  // the address sanitizer's shadow memory and quarantine add to the peak
#else
    constexpr bool sanitized = false;
#endif
    if (!sanitized) {
        EXPECT_LT(use.ru_maxrss, 100 * 1024) << use.ru_maxrss << " KiB";
    }
}

TEST(CircuitSparseSystem, ALargeNonLinearSystemMatchesItsSmallPieces) {
    // 250 independent diode clamps with capacitors on one ground: one large sparse system whose every piece
    // must match the same piece solved alone (densely), tick after tick. The pieces are alike, so they
    // converge in the same iteration and the numbers can be compared closely.
    auto piece = [](int k) {
        std::string s = std::to_string(k);
        return "dcvoltage V" + s + " gnd a" + s + " 1.5\nresistor R" + s + " a" + s +
               " b" + s + " 1k\ndiode D" + s + " b" + s + " gnd\ncapacitor C" + s + " b" + s + " gnd 10n\n";
    };
    std::string all = "ground G gnd\n";
    for (int k = 0; k < 250; ++k) all += piece(k);
    Netlist big = load(all);
    big.circuit->doTicks(20);
    ASSERT_TRUE(big.circuit->sparseSystem());
    ASSERT_EQ(big.circuit->status(), CircuitStatus::Solved);
    for (int k : {0, 1, 77, 249}) {
        Netlist one = load("ground G gnd\n" + piece(k));
        one.circuit->doTicks(20);
        ASSERT_FALSE(one.circuit->sparseSystem());
        double want = one.netVoltage("b" + std::to_string(k)), got = big.netVoltage("b" + std::to_string(k));
        EXPECT_NEAR(got, want, 1e-9 * std::fabs(want)) << k;
    }
}
