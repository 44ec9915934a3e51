// The sparse factorisation of non-linear circuits against the dense one: it must serve exactly when partial
// pivoting keeps its pivot order, and then give the same numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "circuits/solver/elements.h"
#include "circuits/solver/sparselu.h"
#include "helpers.h"

using namespace Voltaris;
using circuits_test::load;

namespace {

bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

struct Dense {
    explicit Dense(const std::vector<double>& v, int n) : n(n), data(v), rows(static_cast<std::size_t>(n)) {
        for (int i = 0; i < n; ++i) rows[static_cast<std::size_t>(i)] = data.data() + static_cast<std::size_t>(i * n);
    }
    int n;
    std::vector<double> data;
    std::vector<double*> rows;
};

// Dense factorisation and solve as the circuit runs them; returns the result, the pivots and x.
Circuit::FactorResult denseSolve(const std::vector<double>& a, int n, std::vector<double>& x, std::vector<int>& ipvt) {
    Dense d(a, n);
    std::size_t nn = static_cast<std::size_t>(n);
    std::vector<double> scale(nn);
    std::vector<int> first(nn), last(nn);
    ipvt.assign(nn, 0);
    auto r = Circuit::lu_factor_checked(d.rows.data(), n, ipvt.data(), scale.data(), first.data(), last.data());
    Circuit::lu_solve_profiled(d.rows.data(), n, ipvt.data(), x.data(), first.data(), last.data());
    return r;
}

}  // namespace

TEST(CircuitSparseLU, ServesExactlyWhilePartialPivotingKeepsItsPivots) {
    // Small whole numbers make ties of magnitude common, so the tie rule (the later row wins) is exercised.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> small(-3, 3), pct(0, 99);
    int reused = 0, refused = 0;
    for (int trial = 0; trial < 300; ++trial) {
        int n = 1 + trial % 18;
        std::size_t nn = static_cast<std::size_t>(n);
        std::vector<std::uint8_t> pattern(nn * nn, 0);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                pattern[static_cast<std::size_t>(i * n + j)] = (std::abs(i - j) <= 1 || pct(rng) < 12) ? 1 : 0;
        auto fill = [&](std::vector<double>& a) {
            a.assign(nn * nn, 0.0);
            for (std::size_t k = 0; k < nn * nn; ++k)
                if (pattern[k]) a[k] = small(rng) * (pct(rng) < 20 ? 0.5 : 1.0);
        };
        std::vector<double> a;
        std::vector<int> ipvt;
        std::vector<double> x(nn);
        fill(a);
        if (denseSolve(a, n, x, ipvt) != Circuit::FactorResult::Ok) continue;
        SparseLU lu;
        lu.build(pattern, n, ipvt.data());
        for (int round = 0; round < 6; ++round) {
            if (round > 0) fill(a);
            std::vector<double> b(nn), xd;
            for (auto& v : b) v = small(rng);
            xd = b;
            std::vector<int> p2;
            auto r = denseSolve(a, n, xd, p2);
            bool expect = r == Circuit::FactorResult::Ok && p2 == ipvt;
            Dense d(a, n);
            ASSERT_EQ(lu.factor(d.rows.data()), expect) << "trial " << trial << " round " << round;
            if (!expect) {
                ++refused;
                continue;
            }
            ++reused;
            lu.solve(b.data());
            for (std::size_t i = 0; i < nn; ++i) EXPECT_TRUE(same(b[i], xd[i])) << "trial " << trial << " row " << i;
        }
    }
    EXPECT_GT(reused, 100);
    EXPECT_GT(refused, 100);
}

TEST(CircuitSparseLU, TieRuleAndZeroPivots) {
    // Column 0 is {a00, 2, a20}: row 1 is the pivot, row 0 stands before it and row 2 after it, so a tie
    // with row 0 keeps row 1 and a tie with row 2 hands the pivot to row 2. The other columns keep
    // their pivots whatever a00 and a20 are.
    auto matrix = [](double a00, double a20) { return std::vector<double>{a00, 1, 0, 2, 0, 0, a20, 0, 1}; };
    std::vector<std::uint8_t> pattern(9, 1);
    std::vector<double> x(3);
    std::vector<int> ipvt;
    ASSERT_EQ(denseSolve(matrix(1, 0.5), 3, x, ipvt), Circuit::FactorResult::Ok);
    ASSERT_EQ(ipvt, (std::vector<int>{1, 1, 2}));
    SparseLU lu;
    lu.build(pattern, 3, ipvt.data());
    struct Case {
        double a00, a20;
        bool reused;
    };
    for (Case c : {Case{1, 0.5, true}, Case{-2, 0.5, true}, Case{2, -2, false}, Case{1, 2, false}, Case{1, -1.999, true},
                   Case{2.001, 0, false}, Case{0, 0, true}}) {
        auto a = matrix(c.a00, c.a20);
        Dense d(a, 3);
        EXPECT_EQ(lu.factor(d.rows.data()), c.reused) << c.a00 << " " << c.a20;
        std::vector<int> p2;
        bool denseKeeps = denseSolve(a, 3, x, p2) == Circuit::FactorResult::Ok && p2 == ipvt;
        EXPECT_EQ(denseKeeps, c.reused) << c.a00 << " " << c.a20;
    }
    // A non-number is refused (the dense factorisation then decides), and so is a zero pivot.
    auto n = matrix(std::nan(""), 0);
    Dense dn(n, 3);
    EXPECT_FALSE(lu.factor(dn.rows.data()));
    auto s = std::vector<double>{1, 0, 0, 2, 0, 0, 0, 0, 1};
    Dense d(s, 3);
    EXPECT_FALSE(lu.factor(d.rows.data()));
}

namespace {

// A random non-linear circuit in the netlist form: a resistor tree (so most of it has a path to ground)
// and elements of many kinds between random nets.
std::string randomCircuit(unsigned seed, int nets, int extra) {
    std::mt19937 rng(seed);
    auto pick = [&](int k) { return std::uniform_int_distribution<int>(0, k - 1)(rng); };
    auto net = [&](int i) { return i == 0 ? std::string("gnd") : "n" + std::to_string(i); };
    auto any = [&]() { return net(pick(nets)); };
    const double ohms[] = {100, 220, 1000, 4700, 10000};
    std::string s = "dcvoltage V1 gnd n1 " + std::to_string(3 + pick(10)) + "\n";
    for (int i = 1; i < nets; ++i)
        s += "resistor RT" + std::to_string(i) + " " + net(i) + " " + net(pick(i)) + " " + std::to_string(ohms[pick(5)]) + "\n";
    const char* two[] = {"resistor", "diode", "led", "zener", "capacitor", "inductor", "lamp", "tunnel", "inverter", "schmitt"};
    const char* three[] = {"npn", "pnp", "nmos", "pmos", "njfet", "opamp", "and"};
    for (int j = 0; j < extra; ++j) {
        std::string name = " X" + std::to_string(j) + " ";
        if (pick(3) == 0) {
            s += three[pick(7)] + name + any() + " " + any() + " " + any() + "\n";
        } else {
            std::string a = any(), b = any();
            if (a == b) b = net((pick(nets - 1) + 1 + (a == "gnd" ? 0 : std::stoi(a.substr(1)))) % nets);
            s += two[pick(10)] + name + a + " " + b + "\n";
        }
    }
    return s;
}

// Runs the circuit with and without the sparse factorisation and expects the same numbers every tick.
void expectSameRuns(const std::string& text, int ticks, Circuit::FactorCounts& total, const char* what) {
    auto a = load(text);
    auto b = load(text);
    b.circuit->setSparseFactorisation(false);
    for (int t = 0; t < ticks; ++t) {
        a.circuit->doTick();
        b.circuit->doTick();
        ASSERT_EQ(a.circuit->status(), b.circuit->status()) << what << " tick " << t;
        ASSERT_EQ(a.circuit->lastIterationCount(), b.circuit->lastIterationCount()) << what << " tick " << t;
        const auto& ea = a.circuit->elements();
        const auto& eb = b.circuit->elements();
        for (std::size_t k = 0; k < ea.size(); ++k) {
            ASSERT_TRUE(same(ea[k]->getCurrent(), eb[k]->getCurrent())) << what << " tick " << t << " element " << k;
            for (int l = 0; l < ea[k]->getLeadCount(); ++l)
                ASSERT_TRUE(same(ea[k]->getLeadVoltage(l), eb[k]->getLeadVoltage(l)))
                    << what << " tick " << t << " element " << k << " lead " << l;
        }
    }
    EXPECT_EQ(b.circuit->factorCounts().sparse, 0);
    const auto& f = a.circuit->factorCounts();
    total.sparse += f.sparse;
    total.dense += f.dense;
    total.rebuilds += f.rebuilds;
}

}  // namespace

TEST(CircuitSparseLU, RandomNonLinearCircuitsGiveTheSameNumbers) {
    Circuit::FactorCounts total;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::string text = randomCircuit(seed, 3 + static_cast<int>(seed % 20), 2 + static_cast<int>(seed % 13));
        expectSameRuns(text, 25, total, ("seed " + std::to_string(seed)).c_str());
        if (HasFatalFailure()) return;
    }
    // Both paths and changes of pivot order were met, or the comparison proves little.
    EXPECT_GT(total.sparse, 300);
    EXPECT_GT(total.rebuilds, 60);
}

namespace {

// 5 V into a ladder of series 1k, with 10k to ground on odd nodes and 220 ohm and a LED on even ones (10k
// on every node without the diodes).
std::string diodeLadder(int nodes, bool diodes = true) {
    std::string s = "dcvoltage V1 gnd n1 5\n";
    for (int i = 1; i < nodes; ++i) s += "resistor RS" + std::to_string(i) + " n" + std::to_string(i) + " n" + std::to_string(i + 1) + " 1k\n";
    for (int i = 2; i <= nodes; ++i) {
        std::string id = std::to_string(i);
        s += i % 2 || !diodes ? "resistor RG" + id + " n" + id + " gnd 10k\n"
                   : "resistor RD" + id + " n" + id + " d" + id + " 220\nled D" + id + " d" + id + " gnd\n";
    }
    return s;
}

}  // namespace

TEST(CircuitSparseLU, LadderOfDiodesReusesOneStructure) {
    std::string s = diodeLadder(40);
    Circuit::FactorCounts total;
    expectSameRuns(s, 50, total, "ladder");
    EXPECT_EQ(total.dense, 1);  // the first factorisation only
    EXPECT_EQ(total.rebuilds, 1);
    EXPECT_GT(total.sparse, 50);
}

namespace {

// Non-linear element whose conductance between its leads follows the tick count: its entries come and go
// in the matrix while the sparse structure stays. Zero stamps nothing.
class SwitchedLink : public CircuitElement {
public:
    SwitchedLink(std::function<double(int)> conductance, bool twoIterations)
        : conductance_(std::move(conductance)), twoIterations_(twoIterations) { allocLeads(); }
    int ticks = 0;
    void beginStep(Circuit&) override { ++ticks; }
    void stamp(Circuit& sim) override {
        sim.stampNonLinear(N(0));
        sim.stampNonLinear(N(1));
    }
    void step(Circuit& sim) override {
        if (double g = conductance_(ticks); g != 0) sim.stampConductance(N(0), N(1), g);
        if (twoIterations_ && sim.subIterations == 0) sim.converged = false;
    }
    bool nonLinear() override { return true; }

private:
    std::function<double(int)> conductance_;
    bool twoIterations_;
};

}  // namespace

TEST(CircuitSparseLU, EntriesStampedLateExtendTheStructure) {
    Circuit::FactorCounts counts[2];
    std::vector<double> volts[2];
    for (int run = 0; run < 2; ++run) {
        auto n = load("dcvoltage V1 gnd a 5\nresistor R1 a b 1k\nresistor R2 b gnd 1k\nresistor R3 a c 2k\n"
                      "resistor R4 c gnd 3k\nled D1 c gnd\n");
        // Starts conducting only after some ticks, long after the structure was first worked out.
        auto link = std::make_shared<SwitchedLink>([](int t) { return t > 5 ? 1e-3 * t : 0.0; }, true);
        n.circuit->AddElement(link);
        n.circuit->Connect(n.netAnchor[static_cast<std::size_t>(n.net("b"))].first,
                           n.netAnchor[static_cast<std::size_t>(n.net("b"))].second, link.get(), 0);
        n.circuit->Connect(n.netAnchor[static_cast<std::size_t>(n.net("c"))].first,
                           n.netAnchor[static_cast<std::size_t>(n.net("c"))].second, link.get(), 1);
        n.circuit->setSparseFactorisation(run == 0);
        for (int t = 0; t < 12; ++t) {
            n.circuit->doTick();
            volts[run].push_back(n.netVoltage("b"));
            volts[run].push_back(n.netVoltage("c"));
        }
        EXPECT_EQ(n.circuit->status(), CircuitStatus::Solved);
        counts[run] = n.circuit->factorCounts();
    }
    EXPECT_EQ(volts[0], volts[1]);
    EXPECT_NE(volts[0][0], volts[0][20]);  // the link changed the circuit
    EXPECT_GE(counts[0].rebuilds, 2);      // once for the first pivots, once for the new entries
    EXPECT_GT(counts[0].sparse, 10);
}

namespace {

// A random sparse system as rows: a band around the diagonal plus a few entries anywhere (each column
// entered once).
std::vector<SparseRow> sparseRows(std::mt19937& rng, int n, const std::vector<std::vector<int>>& cols) {
    std::uniform_int_distribution<int> small(-3, 3), pct(0, 99);
    std::vector<SparseRow> rows(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        for (int c : cols[static_cast<std::size_t>(i)]) {
            // Mostly a strong diagonal, as circuits make, so that pivot orders last a while.
            double v = c == i && pct(rng) < 85 ? 6 + small(rng) : small(rng) * (pct(rng) < 80 ? 0.5 : 1.0);
            rows[static_cast<std::size_t>(i)].add(c, v);
        }
    return rows;
}

}  // namespace

TEST(CircuitPivotingSparseLU, RefactorisingInPlaceMatchesAFreshFactorisation) {
    // Small whole numbers make ties common, so the tie rule and changes of pivot are both met.
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> pct(0, 99), small(-3, 3);
    int reused = 0, refused = 0, restructured = 0, partial = 0;
    for (int trial = 0; trial < 200; ++trial) {
        const int n = 2 + trial % 30;
        std::vector<std::vector<int>> cols(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (std::abs(i - j) <= 1 || pct(rng) < 8) cols[static_cast<std::size_t>(i)].push_back(j);
        PivotingSparseLU kept;
        std::vector<SparseRow> last = sparseRows(rng, n, cols);
        if (!kept.factor(last, n)) continue;
        for (int round = 0; round < 6; ++round) {
            // Now and then an entry appears, as a late stamp adds one.
            if (round == 3) cols[static_cast<std::size_t>(trial % n)].push_back((trial * 7) % n);
            auto rows = sparseRows(rng, n, cols);
            // Mostly only some rows change, as a non-linear iteration restamps its own rows only.
            if (round != 3 && pct(rng) < 70)
                for (int i = 0; i < n; ++i)
                    if (pct(rng) < 70) rows[static_cast<std::size_t>(i)] = last[static_cast<std::size_t>(i)];
            last = rows;
            PivotingSparseLU fresh;
            const bool ok = fresh.factor(rows, n);
            const bool expect = ok && fresh.pivotRows() == kept.pivotRows();
            bool rebuilt = false;
            ASSERT_EQ(kept.refactor(rows, nullptr, &rebuilt), expect) << "trial " << trial << " round " << round;
            restructured += rebuilt;
            if (!expect) {
                ++refused;
                // Factorised afresh, the next round refactorises with the new pivot order.
                if (ok) {
                    ASSERT_TRUE(kept.factor(rows, n));
                }
                continue;
            }
            ++reused;
            partial += kept.lastRefactoredRows() < n;
            std::vector<double> b(static_cast<std::size_t>(n)), xf;
            for (auto& v : b) v = small(rng);
            xf = b;
            fresh.solve(xf.data());
            kept.solve(b.data());
            for (int i = 0; i < n; ++i) EXPECT_TRUE(same(b[static_cast<std::size_t>(i)], xf[static_cast<std::size_t>(i)])) << "trial " << trial << " row " << i;
        }
    }
    EXPECT_GT(reused, 150);
    EXPECT_GT(refused, 150);
    EXPECT_GT(restructured, 200);
    EXPECT_GT(partial, 50);
}

TEST(CircuitPivotingSparseLU, ARefactorisationRefusesAChangedPivotAndNonNumbers) {
    // Column 0 is {a00, 2, a20}: row 1 is the pivot; a tie with row 0 keeps it, a tie with row 2 (the
    // later row) hands the pivot over, as a fresh factorisation would.
    auto rows = [](double a00, double a20) {
        std::vector<SparseRow> r(3);
        r[0].add(0, a00), r[0].add(1, 1);
        r[1].add(0, 2);
        r[2].add(0, a20), r[2].add(2, 1);
        return r;
    };
    PivotingSparseLU lu;
    ASSERT_TRUE(lu.factor(rows(1, 0.5), 3));
    ASSERT_EQ(lu.pivotRows(), (std::vector<int>{1, 0, 2}));
    struct Case {
        double a00, a20;
        bool reused;
    };
    for (Case c : {Case{1, 0.5, true}, Case{-2, 0.5, true}, Case{2, -2, false}, Case{1, 2, false}, Case{1, -1.999, true},
                   Case{2.001, 0, false}, Case{std::nan(""), 0, false}}) {
        EXPECT_EQ(lu.refactor(rows(c.a00, c.a20)), c.reused) << c.a00 << " " << c.a20;
        PivotingSparseLU fresh;
        if (c.a00 == c.a00) {
            ASSERT_TRUE(fresh.factor(rows(c.a00, c.a20), 3));
            EXPECT_EQ(fresh.pivotRows() == std::vector<int>({1, 0, 2}), c.reused) << c.a00 << " " << c.a20;
        }
        if (!c.reused) {  // back to the first pivot order
            ASSERT_TRUE(lu.factor(rows(1, 0.5), 3));
        }
    }
    // A pivot of zero: nothing to solve with.
    auto zero = rows(1, 0.5);
    zero[0].val[1] = 0;
    EXPECT_FALSE(lu.refactor(zero));
}

TEST(CircuitSparseLU, LargeNonLinearSystemsRefactoriseWithTheSameNumbers) {
    // Systems held sparsely (600 unknowns and more): the diode ladder, and a random circuit of many kinds.
    std::string ladder = diodeLadder(420);
    Circuit::FactorCounts total;
    expectSameRuns(ladder, 30, total, "ladder");
    if (HasFatalFailure()) return;
    EXPECT_EQ(total.dense, 1);  // the first factorisation only
    EXPECT_EQ(total.rebuilds, 1);
    EXPECT_GE(total.sparse, 30);
    Circuit::FactorCounts mixed;
    for (unsigned seed : {3u, 8u}) {
        std::string text = randomCircuit(seed, 640, 120);
        auto probe = load(text);
        probe.circuit->doTick();
        ASSERT_TRUE(probe.circuit->sparseSystem());
        expectSameRuns(text, 25, mixed, ("random " + std::to_string(seed)).c_str());
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(mixed.sparse, 20);
    EXPECT_GT(mixed.dense, 2);
}

// Its rows are the only ones stamped: nothing else makes the refactorisation work them out again.
TEST(CircuitSparseLU, ALargeSystemsRowsStampedOnlySometimesAreRefactorisedWhenTheyChange) {
    Netlist runs[2] = {load(diodeLadder(700, false)), load(diodeLadder(700, false))};
    for (int run = 0; run < 2; ++run) {
        Netlist& n = runs[run];
        // Conducts on odd ticks: its rows hold stamped values one tick and the values after analysis the next.
        auto link = std::make_shared<SwitchedLink>([](int t) { return t % 2 ? 2e-3 : 0.0; }, false);
        n.circuit->AddElement(link);
        for (auto [lead, net] : {std::pair{0, "n30"}, std::pair{1, "n300"}}) {
            const auto& anchor = n.netAnchor[static_cast<std::size_t>(n.net(net))];
            n.circuit->Connect(anchor.first, anchor.second, link.get(), lead);
        }
        n.circuit->setSparseFactorisation(run == 0);
    }
    std::vector<double> n300;
    for (int t = 0; t < 12; ++t) {
        for (auto& n : runs) n.circuit->doTick();
        const auto& ea = runs[0].circuit->elements();
        const auto& eb = runs[1].circuit->elements();
        for (std::size_t k = 0; k < ea.size(); ++k) {
            ASSERT_TRUE(same(ea[k]->getCurrent(), eb[k]->getCurrent())) << "tick " << t << " element " << k;
            for (int l = 0; l < ea[k]->getLeadCount(); ++l)
                ASSERT_TRUE(same(ea[k]->getLeadVoltage(l), eb[k]->getLeadVoltage(l))) << "tick " << t << " element " << k;
        }
        n300.push_back(runs[0].netVoltage("n300"));
    }
    ASSERT_TRUE(runs[0].circuit->sparseSystem());
    EXPECT_EQ(runs[0].circuit->status(), CircuitStatus::Solved);
    EXPECT_NE(n300[10], n300[11]);  // the link matters
    EXPECT_GT(runs[0].circuit->factorCounts().sparse, 10);
}
