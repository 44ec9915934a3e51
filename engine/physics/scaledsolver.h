#pragma once
// The sequential-impulse solver with joint mass scales: a joint's rows see its own body's inverse mass
// and inverse inertia multiplied by massScale and the connected body's by connectedMassScale. (1, 1) is
// the plain joint; contacts never see the scales. The joint is found through the constraint's user
// pointer (the eng::Joint), body A being the joint's own body.
#include <vector>

#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>

namespace eng::physics_detail {

class ScaledSolver final : public btSequentialImpulseConstraintSolver {
public:
    ScaledSolver();
    ~ScaledSolver() override;

protected:
    btScalar solveGroupCacheFriendlySetup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                                          int numManifolds, btTypedConstraint** constraints, int numConstraints,
                                          const btContactSolverInfo& info, btIDebugDraw* debug) override;
    void convertJoints(btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info) override;

private:
    std::vector<btVector3> scales_;  // per joint row: (own scale, connected scale, 0); (1, 1) for none
};

}  // namespace eng::physics_detail
