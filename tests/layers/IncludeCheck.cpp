// Compiled by the layer tests (CMakeLists.txt here) with one header named on
// the command line, in a library that links one layer.
#include GRAFIKI_LAYER_HEADER
