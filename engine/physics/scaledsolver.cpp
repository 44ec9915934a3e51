#include "engine/physics/scaledsolver.h"

#include <cstdint>

#include "engine/physics/joints.h"

namespace eng::physics_detail {

namespace {

// The row solver reads the scales of the solver that is solving (one at a time on the frame loop).
btSingleConstraintRowSolver plainRow = nullptr;
const btSolverConstraint* rowsBegin = nullptr;
const btVector3* rowScales = nullptr;
int rowCount = 0;

btScalar resolveScaledRow(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
    // Friction rows of contacts come here too, from another array: compare addresses as integers (a
    // pointer difference across arrays is undefined and compiles to an exact division).
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(&c), first = reinterpret_cast<std::uintptr_t>(rowsBegin);
    if (!rowsBegin || at < first || at >= first + std::uintptr_t(rowCount) * sizeof(btSolverConstraint))
        return plainRow(a, b, c);
    const std::size_t i = (at - first) / sizeof(btSolverConstraint);
    const btVector3& s = rowScales[i];
    if (s.x() == 1 && s.y() == 1) return plainRow(a, b, c);
    btScalar delta = c.m_rhs - btScalar(c.m_appliedImpulse) * c.m_cfm;
    const btScalar dv1 = c.m_contactNormal1.dot(a.internalGetDeltaLinearVelocity()) +
                         c.m_relpos1CrossNormal.dot(a.internalGetDeltaAngularVelocity());
    const btScalar dv2 = c.m_contactNormal2.dot(b.internalGetDeltaLinearVelocity()) +
                         c.m_relpos2CrossNormal.dot(b.internalGetDeltaAngularVelocity());
    delta -= dv1 * c.m_jacDiagABInv;
    delta -= dv2 * c.m_jacDiagABInv;
    const btScalar sum = btScalar(c.m_appliedImpulse) + delta;
    if (sum < c.m_lowerLimit) {
        delta = c.m_lowerLimit - btScalar(c.m_appliedImpulse);
        c.m_appliedImpulse = c.m_lowerLimit;
    } else if (sum > c.m_upperLimit) {
        delta = c.m_upperLimit - btScalar(c.m_appliedImpulse);
        c.m_appliedImpulse = c.m_upperLimit;
    } else {
        c.m_appliedImpulse = sum;
    }
    // The angular components were scaled when the rows were made; the linear one is scaled here.
    a.internalApplyImpulse(c.m_contactNormal1 * a.internalGetInvMass() * s.x(), c.m_angularComponentA, delta);
    b.internalApplyImpulse(c.m_contactNormal2 * b.internalGetInvMass() * s.y(), c.m_angularComponentB, delta);
    return delta;
}

float finiteScale(float s) { return std::isfinite(s) && s >= 0 ? s : 1.0f; }

}  // namespace

ScaledSolver::ScaledSolver() {
    if (!plainRow) plainRow = getActiveConstraintRowSolverGeneric();
}

btScalar ScaledSolver::solveGroupCacheFriendlySetup(btCollisionObject** bodies, int numBodies,
                                                    btPersistentManifold** manifolds, int numManifolds,
                                                    btTypedConstraint** constraints, int numConstraints,
                                                    const btContactSolverInfo& info, btIDebugDraw* debug) {
    scales_.clear();  // made again by convertJoints for this solve
    btScalar r = btSequentialImpulseConstraintSolver::solveGroupCacheFriendlySetup(
        bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debug);
    // The solver picks its row functions again whenever the solver mode changes: wrap whichever it chose.
    if (getActiveConstraintRowSolverGeneric() != resolveScaledRow) {
        plainRow = getActiveConstraintRowSolverGeneric();
        setConstraintRowSolverGeneric(resolveScaledRow);
    }
    // The rows are final now: the row function finds this solver's scales (every world steps on the frame
    // loop, one at a time).
    const int rows = m_tmpSolverNonContactConstraintPool.size();
    if (scales_.size() != std::size_t(rows)) scales_.assign(std::size_t(rows), btVector3(1, 1, 0));
    rowsBegin = rows ? &m_tmpSolverNonContactConstraintPool[0] : nullptr;
    rowScales = scales_.data();
    rowCount = rows;
    return r;
}

ScaledSolver::~ScaledSolver() {
    if (rowScales == scales_.data() || rowsBegin == (m_tmpSolverNonContactConstraintPool.size() ? &m_tmpSolverNonContactConstraintPool[0] : nullptr))
        rowsBegin = nullptr, rowScales = nullptr, rowCount = 0;
}

void ScaledSolver::convertJoints(btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info) {
    btSequentialImpulseConstraintSolver::convertJoints(constraints, numConstraints, info);
    const int rows = m_tmpSolverNonContactConstraintPool.size();
    scales_.assign(std::size_t(rows), btVector3(1, 1, 0));
    int row = 0;
    for (int i = 0; i < numConstraints && i < m_tmpConstraintSizesPool.size(); ++i) {
        const int n = m_tmpConstraintSizesPool[i].m_numConstraintRows;
        auto* joint = static_cast<const Joint*>(constraints[i]->getUserConstraintPtr());
        const float sa = joint ? finiteScale(joint->massScale()) : 1.0f;
        const float sb = joint ? finiteScale(joint->connectedMassScale()) : 1.0f;
        for (int k = 0; k < n && row < rows; ++k, ++row) {
            if (sa == 1 && sb == 1) continue;
            btSolverConstraint& c = m_tmpSolverNonContactConstraintPool[row];
            const btSolverBody& a = m_tmpSolverBodyPool[c.m_solverBodyIdA];
            const btSolverBody& b = m_tmpSolverBodyPool[c.m_solverBodyIdB];
            const btScalar ka = (c.m_contactNormal1 * a.internalGetInvMass()).dot(c.m_contactNormal1) +
                                c.m_angularComponentA.dot(c.m_relpos1CrossNormal);
            const btScalar kb = (c.m_contactNormal2 * b.internalGetInvMass()).dot(c.m_contactNormal2) +
                                c.m_angularComponentB.dot(c.m_relpos2CrossNormal);
            const btScalar scaled = sa * ka + sb * kb;
            // The row's effective mass, and with it the impulses its errors ask for, follow the scales.
            const btScalar ratio = scaled > SIMD_EPSILON ? (ka + kb) / scaled : 0;
            c.m_jacDiagABInv *= ratio;
            c.m_rhs *= ratio;
            c.m_rhsPenetration *= ratio;
            c.m_cfm *= ratio;
            c.m_angularComponentA *= sa;
            c.m_angularComponentB *= sb;
            scales_[std::size_t(row)] = btVector3(sa, sb, 0);
        }
    }
}

}  // namespace eng::physics_detail
