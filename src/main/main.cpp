#include "lib/run.hpp"

int main() { veltrana::run(); }
