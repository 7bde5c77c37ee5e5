/*
 * Passes the whole argv, program name included, and the standard streams to runQvrun, adding the
 * window runner only in QVRUN_WINDOW builds.
 */
#include "qvrun/Qvrun.h"
#ifdef QVRUN_WINDOW
#include "qvrun/window/WindowRun.h"
#endif

#include <iostream>

int main(int argc, char** argv)
{
#ifdef QVRUN_WINDOW
    return qvkm::qvrun::runQvrun(std::vector<std::string>(argv, argv + argc), std::cout, std::cerr,
                                 qvkm::qvrun::runWindow);
#else
    return qvkm::qvrun::runQvrun(std::vector<std::string>(argv, argv + argc), std::cout, std::cerr);
#endif
}
