// m16c_phases.cpp - the terminals on a three-phase supply: L, N and PE on phases 1, 2 and 3,
// each pair at the scenario's phases.u, in the order of phases.order. The co-processor's
// phase-rotation finding is that order.
#include "m16c_internal.h"

uint8_t m16c_phases(double *uln, double *ulpe, double *unpe) {
    double u = scenario_value("phases.u");
    if (u <= 0)
        return 0;
    *uln = *ulpe = *unpe = u;
    return scenario_value("phases.order") != 0 ? 1 : 0;
}
