#include "qvrun/Qvrun.h"

#include <iostream>

int main(int argc, char** argv)
{
    return qvkm::qvrun::runQvrun(std::vector<std::string>(argv, argv + argc), std::cout, std::cerr);
}
