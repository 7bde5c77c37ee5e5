/*
 * Passes the command line and the standard streams to runQvhelp and returns its status.
 */
#include "qvhelp/HelpViewer.h"

#include <iostream>

int main(int argc, char** argv) { return qvkm::help::runQvhelp(argc, argv, std::cout, std::cerr); }
